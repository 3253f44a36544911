/*
 * Keeps one process-wide record of the program's folders and titles and turns file names into full
 * paths with it. The folder accessors go through Library, which starts the library on first use,
 * while start-up itself works on RawState so that it does not call itself. SetFolders fills in the
 * folders step by step, a later step overriding an earlier one. FullFile and FullDir both lead to
 * Resolve, which replaces folder words and tokens before it joins name and folder. A changed title
 * or program file reaches the folders only when SetFolders runs again.
 */
#include "framework/folders.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "framework/insert_reopener.h"
#include "framework/resources.h"
#include "framework/settings.h"
#include "framework/text_convert.h"
#include "framework/text_tokens.h"
#include "framework/versions.h"
#include "platform/os/environment.h"
#include "platform/os/folders.h"
#include "platform/os/os_error.h"
#include "platform/text/case_map.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"

namespace zetfw {

namespace {

LibraryState& RawState() {
  static LibraryState state;
  return state;
}

std::string Utf8(std::u16string_view text) { return zet::WideToUtf8(text); }

WideString ReadProgramFile() {
  std::string target(4096, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", target.data(), target.size());
    if (n < 0) return WideString();
    // readlink cuts a long path without an error, so a result that fills the buffer may be
    // incomplete and is read again with twice the room.
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return zet::Utf8ToWide(target);
    }
    target.resize(target.size() * 2);
  }
}

WideString WithSlash(WideString path) {
  if (!path.empty() && path.back() != u'/') path += u'/';
  return path;
}

// "~" and "~/..." name the home folder.
WideString ExpandHome(std::u16string_view path) {
  // The slash after "~" is kept: with the home folder "/home/u", "~/a" becomes "/home/u/a".
  // "~name" is no match and stays as it is, as does the whole text when the home folder cannot be
  // found.
  if (path == u"~" || path.substr(0, 2) == u"~/") {
    try {
      return zet::Utf8ToWide(zet::HomeFolder()) + WideString(path.substr(1));
    } catch (const zet::OsError&) {
    }
  }
  return WideString(path);
}

WideString CollapseSlashes(std::u16string_view path) {
  WideString result;
  result.reserve(path.size());
  for (char16_t c : path) {
    if (c == u'/' && !result.empty() && result.back() == u'/') continue;
    result += c;
  }
  return result;
}

WideString FolderWord(std::u16string_view folder) {
  if (folder.empty() || folder == u"*") return DocFolder();
  if (folder == u"**") return DataFolder();
  if (folder == u"#p") return ProgramFolder();
  return WideString(folder);
}

WideString ReplaceFolderTokens(WideString text) {
  // Leaving early keeps plain names from asking for the folders, which would start the library.
  if (text.find(u'*') == WideString::npos) return text;
  ReplaceAllIn(text, u"*doc*", DocFolder());
  ReplaceAllIn(text, u"*dat*", DataFolder());
  ReplaceAllIn(text, u"*path*", ProgramFolder());
  return text;
}

// The folder argument, resolved to a folder path ending in "/" (or empty).
// A folder argument that names an existing file stands for the file's
// folder; a name that merely looks like a file (a dot in its last part)
// is still a folder.
WideString ResolveFolder(std::u16string_view folder_arg) {
  WideString folder = ExpandHome(ReplaceFolderTokens(FolderWord(folder_arg)));
  // A text ending in "/" is taken as a folder without a look at the disk.
  if (!folder.empty() && folder.back() != u'/' && FileExists(folder)) {
    folder = ExtractFilePath(folder);
  }
  return WithSlash(std::move(folder));
}

// Steps up one folder for each leading "../" of `name`.
void ApplyParentSteps(WideString& name, WideString& folder) {
  // With folder "/a/b/" and name "../x", the name becomes "x" and the folder "/a/". The root "/"
  // stays "/" however many steps follow, and a folder without any other slash becomes empty. A
  // "../" further inside the name is left alone.
  while (name.substr(0, 3) == u"../") {
    name.erase(0, 3);
    if (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
    size_t slash = folder.rfind(u'/');
    folder = slash == WideString::npos ? WideString() : folder.substr(0, slash + 1);
  }
}

WideString Resolve(std::u16string_view name_arg, std::u16string_view folder_arg, bool is_dir) {
  WideString name = CollapseSlashes(name_arg);
  if (name.empty() && !is_dir) name = ProgramFile();
  name = ExpandHome(ReplaceFolderTokens(std::move(name)));
  WideString folder = ResolveFolder(folder_arg);
  // A bare extension takes the program's name: for the program file "/opt/tool", ".ini" becomes
  // "tool.ini". "." alone, names with ".." and names with a "/" are excluded, and so are folders,
  // so FullDir keeps ".cfg" as a folder name.
  if (!is_dir && name.size() > 1 && name.front() == u'.' &&
      name.find(u"..") == WideString::npos && name.find(u'/') == WideString::npos) {
    name = ChangeFileExt(ExtractFileName(ProgramFile()), name);
  }
  ApplyParentSteps(name, folder);
  // Tested after the tokens and "~" are replaced, so a name such as "*doc*a.txt" is already
  // absolute here and the folder argument has no effect on it.
  if (!name.empty() && name.front() == u'/') return name;
  return folder + name;
}

WideString DefaultApplicationTitle() {
  return ChangeFileExt(ExtractFileName(ProgramFile()), u"");
}

}  // namespace

LibraryState& Library() {
  LibraryStart();
  return RawState();
}

void ResetLibraryForTesting() {
  // The program file and titles are reset as well, so a test names its own program file after this
  // call, not before it.
  RawState() = LibraryState();
  FreeMyAdo();
}

void SetProgramFile(std::u16string_view path) { RawState().ProgramFile = WideString(path); }

void SetApplicationTitle(std::u16string_view title) {
  RawState().ApplicationTitle = WideString(title);
}

void SetProgramVersion(std::u16string_view version) {
  RawState().ProgramVersion = WideString(version);
}

void SetEnvOverride(int value) { RawState().EnvOverride = value; }

void LibraryStart() {
  LibraryState& state = RawState();
  if (state.Started) return;
  // Set before the work below, so that a call to Library made during start-up returns at once
  // instead of starting again.
  state.Started = true;
  MakeMyAdo();
  // Amounts print as bare numbers: no currency symbol, nothing around it.
  zet::FormatSettings fs = *zet::GetFormatSettings();
  fs.CurrencyString.clear();
  fs.CurrencyFormat = 0;
  zet::SetFormatSettings(std::move(fs));
  state.SysVars.clear();
  WideString vars = zet::DecodeText(ResToStr(u"SysVars.txt"));
  // Otherwise every value from a file with CR LF line ends would keep a trailing "\r".
  ReplaceAllIn(vars, u"\r\n", u"\n");
  while (!vars.empty()) {
    WideString line = CutTok(vars, u"\n");
    if (!line.empty()) state.SysVars.push_back(std::move(line));
  }
  SetFolders(false);
}

void LibraryShutdown() {
  // Started stays set and the folders are kept: later accessors still answer and do not start the
  // library again, while GetSysVar then finds nothing and gives its defaults.
  FreeMyAdo();
  LibraryState& state = RawState();
  state.SysVars.clear();
  state.AppTitle.clear();
  state.VersionText.clear();
  state.HelpFile.clear();
}

void AppStart(bool create) {
  LibraryState& state = Library();
  // The title must be kept before SetFolders, which builds the folder names from it, and the help
  // file comes last because "#p" needs the program folder. A title kept earlier is not replaced by
  // a second call.
  if (state.AppTitle.empty()) {
    state.AppTitle = state.ApplicationTitle.empty() ? DefaultApplicationTitle()
                                                    : state.ApplicationTitle;
  }
  SetFolders(create);
  state.VersionText = FileVersion(u"");
  if (!state.HelpFile.empty()) state.HelpFile = FullFile(state.HelpFile, u"#p");
}

WideString ApplicationTitle() {
  const LibraryState& state = RawState();
  if (!state.ApplicationTitle.empty()) return state.ApplicationTitle;
  if (!state.AppTitle.empty()) return state.AppTitle;
  return DefaultApplicationTitle();
}

WideString ProgramName() { return DefaultApplicationTitle(); }

WideString FolderTitle() {
  const LibraryState& state = RawState();
  // The order is the reverse of ApplicationTitle: once AppStart has kept a title, a later change
  // of the current title does not move the folders.
  WideString title = !state.AppTitle.empty()           ? state.AppTitle
                     : !state.ApplicationTitle.empty() ? state.ApplicationTitle
                                                       : DefaultApplicationTitle();
  for (char16_t& c : title) {
    if (c == u'/') c = u'-';
  }
  return title;
}

void SetFolders(bool create) {
  LibraryState& state = RawState();
  state.Started = true;
  // The plain words give the bare base folders; "*doc" and "*app" would already append the title,
  // which is added further down.
  state.DocBase = FolderOf(u"doc") + u"/";
  state.AppDataBase = FolderOf(u"app") + u"/";
  const WideString title = FolderTitle() + u"/";
  state.ProgramFolder = ExtractFilePath(ProgramFile());
  // Only Velnorad_Doc switches the override on; Velnorad_Dat alone leaves it at 0, to be tested
  // again at the next call.
  if (state.EnvOverride == 0 && !GetEnv(u"Velnorad_Doc").empty()) state.EnvOverride = 1;
  // The documents base is settled first because it is the fallback for the data base on the next
  // line.
  if (!DirectoryExists(state.DocBase)) state.DocBase = state.ProgramFolder;
  if (!DirectoryExists(state.AppDataBase)) state.AppDataBase = state.DocBase;
  state.DocFolder = state.DocBase + title;
  state.DataFolder = state.AppDataBase + title;
  // Beside the program the documents go to "data/" without the title, for example
  // "/opt/app/data/".
  if (state.DocBase == state.ProgramFolder) state.DocFolder = state.ProgramFolder + u"data/";
  if (state.PortableMode < 0) {
    // Read once, then kept in the state. The program folder is passed in because DataFolder is not
    // final yet: this very setting can move it.
    state.PortableMode = StrInt(IniRead(u"", u"Portable", u"0", state.ProgramFolder));
  }
  if (state.PortableMode > 0) {
    state.DocFolder = state.ProgramFolder + u"data/";
    state.DataFolder = state.ProgramFolder;
  }
  if (state.EnvOverride > 0) {
    WideString doc = GetEnv(u"Velnorad_Doc");
    // The value runs straight into the title, as it always has: a value
    // without a trailing "/" names a folder prefix.
    if (!doc.empty()) state.DocFolder = doc + title;
    WideString dat = GetEnv(u"Velnorad_Dat");
    // Taken without title or added "/"; ResolveFolder adds the slash when a name is resolved
    // against it.
    if (!dat.empty()) state.DataFolder = dat;
  }
  if (create) {
    ForceDirectories(state.DataFolder);
    // A failure for DataFolder is ignored, but without DocFolder the working directory stays where
    // it was.
    if (!ForceDirectories(state.DocFolder)) return;
  }
  if (DirectoryExists(state.DocFolder)) {
    (void)!chdir(Utf8(state.DocFolder).c_str());
  }
}

const WideString& ProgramFile() {
  LibraryState& state = RawState();
  // Asks the system only while no name is set, so a path given to SetProgramFile wins.
  if (state.ProgramFile.empty()) state.ProgramFile = ReadProgramFile();
  return state.ProgramFile;
}
const WideString& ProgramFolder() { return Library().ProgramFolder; }
const WideString& DocFolder() { return Library().DocFolder; }
const WideString& DataFolder() { return Library().DataFolder; }

WideString SpecialFolder(SpecialFolderId id) {
  std::string path;
  switch (id) {
    case SpecialFolderId::kPersonal: path = zet::DocumentsFolder(); break;
    case SpecialFolderId::kAppData: path = zet::UserDataFolder(); break;
    case SpecialFolderId::kCommonAppData: {
      // The first entry of $XDG_DATA_DIRS, the folder data shared by all
      // users is installed to.
      std::string dirs = zet::GetEnvironmentVariable("XDG_DATA_DIRS").value_or("");
      // Without a ":" the whole text is taken. An empty or relative first entry is replaced by the
      // default on the next line.
      path = dirs.substr(0, dirs.find(':'));
      if (path.empty() || path.front() != '/') path = "/usr/local/share";
      break;
    }
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return zet::Utf8ToWide(path);
}

WideString FolderOf(std::u16string_view word) {
  const WideString w = zet::WideLowerCase(word);
  WideString result;
  if (InList(w, u"*,doc,*doc")) result = SpecialFolder(SpecialFolderId::kPersonal);
  if (InList(w, u"**,app,dat,*app,*dat")) result = SpecialFolder(SpecialFolderId::kAppData);
  if (InList(w, u"adat,aapp")) result = SpecialFolder(SpecialFolderId::kCommonAppData);
  // A starred word matches here as well as in one of the lists above: "*doc" gives the documents
  // folder, "/" and the title.
  if (InList(w, u"*,**,*doc,*app,*dat")) {
    result += u'/';
    result += FolderTitle();
  }
  return result;
}

WideString GetEnv(std::u16string_view name) {
  if (name.empty()) return WideString();
  return zet::Utf8ToWide(zet::GetEnvironmentVariable(Utf8(name)).value_or(""));
}

WideString FullFile(std::u16string_view name, std::u16string_view folder) {
  return Resolve(name, folder, /*is_dir=*/false);
}

WideString FullDir(std::u16string_view path, std::u16string_view folder, bool take_path) {
  // With take_path "a/b.txt" is cut to "a/", and a path without any slash to nothing, which
  // resolves to the folder itself.
  WideString p = take_path ? ExtractFilePath(path) : WideString(path);
  return WithSlash(Resolve(p, folder, /*is_dir=*/true));
}

WideString ExtractFilePath(std::u16string_view path) {
  size_t slash = path.rfind(u'/');
  return slash == std::u16string_view::npos ? WideString() : WideString(path.substr(0, slash + 1));
}

WideString ExtractFileName(std::u16string_view path) {
  size_t slash = path.rfind(u'/');
  return WideString(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

WideString ExtractFileExt(std::u16string_view path) {
  WideString name = ExtractFileName(path);
  size_t dot = name.rfind(u'.');
  return dot == WideString::npos ? WideString() : name.substr(dot);
}

WideString ChangeFileExt(std::u16string_view path, std::u16string_view ext) {
  size_t slash = path.rfind(u'/');
  size_t dot = path.rfind(u'.');
  // A dot counts only behind the last slash: "/a.b/tool" with ".ini" becomes "/a.b/tool.ini". The
  // extension brings its own dot, and an empty one removes the old.
  if (dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash)) {
    return WideString(path.substr(0, dot)) + WideString(ext);
  }
  return WideString(path) + WideString(ext);
}

bool DirectoryExists(std::u16string_view path) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_directory(Utf8(path), ec);
}

bool FileExists(std::u16string_view path) {
  if (path.empty()) return false;
  std::error_code ec;
  auto status = std::filesystem::status(Utf8(path), ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool ForceDirectories(std::u16string_view path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(Utf8(path), ec);
  // create_directories also answers false for a folder that was there already, so the disk is
  // asked instead.
  return DirectoryExists(path);
}

WideString GetSysVar(std::u16string_view name, std::u16string_view default_value) {
  const LibraryState& state = Library();
  const WideString key = zet::WideLowerCase(name);
  for (const WideString& line : state.SysVars) {
    size_t eq = line.find(u'=');
    // Names match without regard to case and the first line wins. The value starts after the first
    // "=", so "a=b=c" gives "b=c", and "a=" gives an empty text rather than the default.
    if (eq != WideString::npos && zet::WideLowerCase(std::u16string_view(line).substr(0, eq)) == key) {
      return line.substr(eq + 1);
    }
  }
  return WideString(default_value);
}

}  // namespace zetfw
