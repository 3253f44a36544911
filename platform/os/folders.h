// The user's and the program's folders, in place of the Windows shell
// folders. All are absolute UTF-8 paths without a trailing slash (except
// "/"), read from the environment at each call so a changed environment is
// seen at once.
//
// The rules follow the XDG base-directory and user-dirs conventions:
//  - a XDG_*_HOME variable counts only when it holds an absolute path;
//  - the documents folder is XDG_DOCUMENTS_DIR from
//    $XDG_CONFIG_HOME/user-dirs.dirs ("$HOME/..." or an absolute path in
//    double quotes, backslash escapes allowed, the last line wins), else
//    the home folder.
#pragma once

#include <string>

namespace zet {

// $HOME, else the home folder of the user's account. Throws OsError when
// neither is known.
std::string HomeFolder();
// $TMPDIR when set and not empty, else /tmp.
std::string TemporaryFolder();
// The user's documents folder (see above).
std::string DocumentsFolder();
// Application data: $XDG_DATA_HOME, default ~/.local/share.
std::string UserDataFolder();
// Settings: $XDG_CONFIG_HOME, default ~/.config.
std::string UserConfigFolder();
// The folder of the running executable (from /proc/self/exe).
std::string ProgramFolder();

}  // namespace zet
