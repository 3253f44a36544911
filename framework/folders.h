// The program's folders and the resolvers every file name goes through.
//
// At start-up the library computes, once, where the program keeps its
// documents (DocFolder: the database, preset lists, reports) and its
// settings (DataFolder: the settings file):
//
//   documents base  the user's documents folder (XDG), else the program folder
//   data base       $XDG_DATA_HOME (~/.local/share), else the documents base
//   DocFolder       documents base + title + "/"
//   DataFolder      data base + title + "/"
//
// with three ways to move them: portable mode (key "Portable" above 0 in the
// settings file beside the program keeps both beside the program, in
// "data/" and the program folder), the environment variables "Velnorad_Doc"
// and "Velnorad_Dat" when the program enables the override, and a missing
// documents folder, which also sends documents to the program folder's
// "data/". The title is the application title with every "/" made "-".
//
// Folder texts are UTF-16 absolute paths ending in "/". File names are
// resolved by FullFile and FullDir against a folder word: "" or "*" is
// DocFolder, "**" DataFolder, "#p" ProgramFolder; the tokens "*doc*",
// "*dat*" and "*path*" inside a name stand for the same folders; a leading
// "~/" is the home folder; "../" steps up; ".ini" alone (any bare
// extension) is the program file's name with that extension.
//
// The state is process-wide and belongs to the GUI thread. Tests reset it
// with ResetLibraryForTesting and point it at a program file of their own.
#pragma once

#include <string_view>
#include <vector>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;

// The library's process-wide state (see the comment above).
struct LibraryState {
  WideString ProgramFile;    // full path of the program file
  WideString ProgramFolder;  // ends in "/"
  WideString DocFolder;      // ends in "/"
  WideString DataFolder;     // ends in "/" unless taken from the environment
  WideString DocBase;        // documents base, ends in "/"
  WideString AppDataBase;    // data base, ends in "/"
  int PortableMode = -1;     // "Portable" of the settings file; -1 until read
  int EnvOverride = -1;      // -1 ignored, 0 test at next SetFolders, 1 active
  WideString ApplicationTitle;  // the application's current title
  WideString AppTitle;          // the title kept by AppStart
  WideString VersionText;       // version of the program file
  WideString ProgramVersion;    // what the program declares as its version
  WideString TitleSuffix;
  WideString ProgramId;
  WideString HelpFile;
  std::vector<WideString> SysVars;  // name=value lines
  bool Started = false;
};

// The state, after the library start has run (it runs on first use).
LibraryState& Library();

// Back to the state before the library start, for tests.
void ResetLibraryForTesting();
// Names the program file (tests, and programs started through a loader).
// Does not start the library.
void SetProgramFile(std::u16string_view path);
// The application's current title (the program entry sets it before
// AppStart); the program file's name without extension until then.
void SetApplicationTitle(std::u16string_view title);
// The version the program declares (major.minor.release.build); the
// executable format has no version resource of its own.
void SetProgramVersion(std::u16string_view version);
// -1: environment ignored; 0: test it at the next SetFolders.
void SetEnvOverride(int value);

// The library's start routine: currency symbol emptied (amounts print as
// bare numbers), the app-wide TMyAdo made, system variables loaded from the
// resource "SysVars.txt", folders computed without creating them. Runs
// once; later calls do nothing.
void LibraryStart();
// Frees the app-wide TMyAdo and the system variables and clears the
// library's texts.
void LibraryShutdown();
// The program's start: keeps the title, computes the folders (creating them
// when `create`), reads the program's version and resolves the help file.
void AppStart(bool create);
// Computes the folders; see the comment at the top.
void SetFolders(bool create);

const WideString& ProgramFile();
const WideString& ProgramFolder();
const WideString& DocFolder();
const WideString& DataFolder();
// The application's title: the current title, else the kept one, else the
// program file's name without extension.
WideString ApplicationTitle();
// The program file's name without folder and extension.
WideString ProgramName();
// The title used in folder names: AppTitle, else the application's title,
// with "/" made "-".
WideString FolderTitle();

// The special folders the shell would name.
enum class SpecialFolderId { kPersonal, kAppData, kCommonAppData };
// The folder's path without a trailing "/". Throws zet::OsError when the
// user's home folder cannot be found.
WideString SpecialFolder(SpecialFolderId id);
// "*", "doc", "*doc": documents; "**", "app", "dat", "*app", "*dat": the
// user's data; "adat", "aapp": data shared by all users. The starred words
// get "/" and the title appended. Other words give an empty text.
WideString FolderOf(std::u16string_view word);

// An environment variable, empty when unset.
WideString GetEnv(std::u16string_view name);

// The absolute file name of `name` resolved against the folder word or path
// `folder`. An empty name is the program file.
WideString FullFile(std::u16string_view name, std::u16string_view folder = {});
// The absolute folder of `path` resolved against `folder`, ending in "/".
// With `take_path` the path is first cut to its folder part. An empty path
// is the folder itself.
WideString FullDir(std::u16string_view path, std::u16string_view folder = {},
                   bool take_path = false);

// Path helpers on "/" paths.
WideString ExtractFilePath(std::u16string_view path);  // up to and including the last "/"
WideString ExtractFileName(std::u16string_view path);  // after the last "/"
WideString ExtractFileExt(std::u16string_view path);   // from the last "." of the name, or ""
WideString ChangeFileExt(std::u16string_view path, std::u16string_view ext);
// True when `path` names an existing folder (errors count as "no").
bool DirectoryExists(std::u16string_view path);
// True when `path` names an existing file that is not a folder.
bool FileExists(std::u16string_view path);
// Creates the folder with all missing parents; false on failure.
bool ForceDirectories(std::u16string_view path);

// The value of `name` in the system-variable list, or `default_value`.
WideString GetSysVar(std::u16string_view name, std::u16string_view default_value = {});

}  // namespace zetfw
