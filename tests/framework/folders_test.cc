// The program's folders in a temporary home: normal, portable and overridden
// by the environment, with a missing documents folder; the resolvers; and
// the app-wide objects the library's start makes and its end frees.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "framework/folders.h"
#include "framework/insert_reopener.h"
#include "framework/resources.h"
#include "platform/dataset/memory_dataset.h"
#include "tests/framework/framework_fixture.h"

namespace {

using zettest::W;

// Checks where the library puts its documents and data folders, how it resolves names against
// them, and what its start creates and its shutdown releases. A test first arranges the disk,
// settings file or environment, then calls AppStart, SetFolders or LibraryStart, and only then
// reads the results, because the folders are worked out in those calls. The fixture gives each
// test its own home and program folder and resets the shared library state. The small helpers
// return paths with a closing slash, to compare directly with the library's folders.
class FoldersTest : public zettest::FrameworkFixture {
 protected:
  std::u16string Cwd() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? zet::Utf8ToWide(buffer) + u"/" : u"";
  }
  std::u16string prog() { return W(program_dir_) + u"/"; }
  std::u16string home() { return W(home_) + u"/"; }
};

TEST_F(FoldersTest, DocumentsAndDataUnderTheUsersFolders) {
  UseDocuments("Dokumente", true);
  zetfw::SetEnvOverride(0);
  zetfw::AppStart(true);
  EXPECT_EQ(zetfw::ProgramFolder(), prog());
  EXPECT_EQ(zetfw::DocFolder(), home() + u"Dokumente/Zettelon/");
  EXPECT_EQ(zetfw::DataFolder(), home() + u".local/share/Zettelon/");
  EXPECT_TRUE(zetfw::DirectoryExists(zetfw::DocFolder()));
  EXPECT_TRUE(zetfw::DirectoryExists(zetfw::DataFolder()));
  // The start also makes the documents folder the working directory, which is why the fixture
  // restores the old one afterwards.
  EXPECT_EQ(Cwd(), zetfw::DocFolder());
  EXPECT_EQ(zetfw::Library().PortableMode, 0);
  // FolderOf returns paths without a closing slash, unlike DocFolder and DataFolder. With a star
  // the result is the program's own folder, without it the parent: "*dat" ends in share/Zettelon
  // and "app" in share. An unknown code gives an empty string.
  EXPECT_EQ(zetfw::FolderOf(u"*"), home() + u"Dokumente/Zettelon");
  EXPECT_EQ(zetfw::FolderOf(u"DOC"), home() + u"Dokumente");
  EXPECT_EQ(zetfw::FolderOf(u"*dat"), home() + u".local/share/Zettelon");
  EXPECT_EQ(zetfw::FolderOf(u"app"), home() + u".local/share");
  EXPECT_EQ(zetfw::FolderOf(u"adat"), u"/usr/local/share");
  EXPECT_EQ(zetfw::FolderOf(u"x"), u"");
}

TEST_F(FoldersTest, WithoutCreateNothingIsMade) {
  UseDocuments("Dokumente", true);
  // With false the paths are still worked out, but neither folder is made on disk.
  zetfw::AppStart(false);
  EXPECT_EQ(zetfw::DocFolder(), home() + u"Dokumente/Zettelon/");
  EXPECT_FALSE(zetfw::DirectoryExists(zetfw::DocFolder()));
  EXPECT_FALSE(zetfw::DirectoryExists(zetfw::DataFolder()));
}

TEST_F(FoldersTest, MissingDocumentsFolderGoesBesideTheProgram) {
  UseDocuments("Dokumente", false);
  // SetUp made .local/share, so it has to go before the start for the data folder to fall back
  // beside the program as well.
  std::filesystem::remove_all(home_ / ".local");
  zetfw::AppStart(true);
  EXPECT_EQ(zetfw::DocFolder(), prog() + u"data/");
  EXPECT_EQ(zetfw::DataFolder(), prog() + u"Zettelon/");
  EXPECT_EQ(Cwd(), prog() + u"data/");
}

TEST_F(FoldersTest, PortableModes) {
  UseDocuments("Dokumente", true);
  for (int mode : {1, 2}) {
    // Each mode needs fresh library state, otherwise the second pass would start from the first
    // one's result. The program file is set again after the reset, and the settings file beside it
    // must be written before AppStart reads the mode.
    zetfw::ResetLibraryForTesting();
    zetfw::SetProgramFile(W(program_dir_ / "zettelon"));
    zettest::WriteFile(program_dir_ / "zettelon.ini",
                       "[Zettelon]\r\nPortable=" + std::to_string(mode) + "\r\n");
    zetfw::AppStart(true);
    EXPECT_EQ(zetfw::Library().PortableMode, mode);
    EXPECT_EQ(zetfw::DocFolder(), prog() + u"data/");
    // In both portable modes the data folder is the program folder itself, while documents get a
    // "data" folder below it.
    EXPECT_EQ(zetfw::DataFolder(), prog());
    EXPECT_TRUE(zetfw::DirectoryExists(prog() + u"data/"));
  }
}

TEST_F(FoldersTest, EnvironmentOverride) {
  UseDocuments("Dokumente", true);
  const std::filesystem::path share = dir_ / "share";
  env_.Set("Velnorad_Dat", (dir_ / "dat").string());
  // Zero switches the override on without marking it as used. It stays 0 while only the data
  // variable is set and becomes 1 once the documents variable takes effect.
  zetfw::SetEnvOverride(0);
  zetfw::AppStart(false);  // "Velnorad_Dat" alone does nothing
  EXPECT_EQ(zetfw::DocFolder(), home() + u"Dokumente/Zettelon/");
  EXPECT_EQ(zetfw::DataFolder(), home() + u".local/share/Zettelon/");
  EXPECT_EQ(zetfw::Library().EnvOverride, 0);

  env_.Set("Velnorad_Doc", share.string() + "/");
  // SetFolders works the folders out again from the changed environment, without another AppStart.
  zetfw::SetFolders(true);
  EXPECT_EQ(zetfw::Library().EnvOverride, 1);
  EXPECT_EQ(zetfw::DocFolder(), W(share) + u"/Zettelon/");
  // This variable gets neither the title nor a closing slash added, while the documents variable
  // has both appended.
  EXPECT_EQ(zetfw::DataFolder(), W(dir_ / "dat"));  // taken as it is
  EXPECT_TRUE(zetfw::DirectoryExists(W(share) + u"/Zettelon/"));

  env_.Set("Velnorad_Doc", share.string());  // no separator: runs into the title
  zetfw::SetFolders(false);
  EXPECT_EQ(zetfw::DocFolder(), W(share) + u"Zettelon/");
}

// The only thing missing here compared with the test above is SetEnvOverride(0): the variable is
// set, yet the documents folder stays in the home.
TEST_F(FoldersTest, EnvironmentIgnoredUnlessEnabled) {
  UseDocuments("Dokumente", true);
  env_.Set("Velnorad_Doc", (dir_ / "share").string() + "/");
  zetfw::AppStart(false);
  EXPECT_EQ(zetfw::DocFolder(), home() + u"Dokumente/Zettelon/");
}

TEST_F(FoldersTest, TitleWithSlash) {
  // A slash in the title would split the folder name into two levels, so it becomes a dash in the
  // path while AppTitle keeps the original.
  zetfw::SetApplicationTitle(u"Zettelon/Pro");
  zetfw::AppStart(false);
  EXPECT_EQ(zetfw::DocFolder(), home() + u"Zettelon-Pro/");  // no XDG documents: the home folder
  EXPECT_EQ(zetfw::Library().AppTitle, u"Zettelon/Pro");
}

TEST_F(FoldersTest, FullFileAndFullDir) {
  UseDocuments("Dokumente", true);
  zetfw::AppStart(true);
  const std::u16string doc = zetfw::DocFolder(), dat = zetfw::DataFolder();
  const std::filesystem::path existing = dir_ / "x" / "file.txt";
  // A real file and a real folder with a dot in its name show that the disk, not the dot, decides
  // whether the last part of a folder argument is dropped.
  std::filesystem::create_directories(dir_ / "x" / "ann.lee");
  zettest::WriteFile(existing, "x");
  const std::u16string x = W(dir_ / "x");

  // A name that is only an extension takes the program's name: ".ini" gives zettelon.ini. A prefix
  // such as "*dat*" in the name wins over the folder argument. Each "../" removes one level and
  // stops at the root, so "../../../a.txt" in /x/y/ is /a.txt. A leading slash or "~/" makes the
  // folder argument irrelevant.
  struct Case {
    std::u16string name, folder, expected;
  } files[] = {
      {u"", u"", prog() + u"zettelon"},
      {u".ini", u"#p", prog() + u"zettelon.ini"},
      {u".ini", u"", doc + u"zettelon.ini"},
      {u"a.txt", u"", doc + u"a.txt"},
      {u"a.txt", u"*", doc + u"a.txt"},
      {u"a.txt", u"**", dat + u"a.txt"},
      {u"*dat*x.ini", u"#p", dat + u"x.ini"},
      {u"*path*sub/y", u"", prog() + u"sub/y"},
      {u"a.txt", u"*doc*rep", doc + u"rep/a.txt"},
      {u"../a.txt", u"/x/y/", u"/x/a.txt"},
      {u"../../a.txt", u"/x/y", u"/a.txt"},
      {u"../../../a.txt", u"/x/y/", u"/a.txt"},
      {u"/a.txt", u"/d/x/", u"/a.txt"},
      {u"//a.txt", u"/d/x/", u"/a.txt"},
      {u"sub//b.txt", u"/x", u"/x/sub/b.txt"},
      {u"./a.txt", u"/x/", u"/x/./a.txt"},
      {u"a.txt", W(existing), x + u"/a.txt"},               // a file names its folder
      {u"a.txt", x + u"/ann.lee", x + u"/ann.lee/a.txt"},   // a dot is no file
      {u"a.txt", u"/home/nobody.here", u"/home/nobody.here/a.txt"},
      {u"a.txt", u"~/.config", home() + u".config/a.txt"},
      {u"~/b", u"/x/", home() + u"b"},
  };
  for (const Case& c : files) {
    EXPECT_EQ(zetfw::FullFile(c.name, c.folder), c.expected)
        << zet::WideToUtf8(c.name) << " in " << zet::WideToUtf8(c.folder);
  }
  // With take_path the part after the last slash counts as a file name and is cut, so
  // "/abs/file.txt" gives /abs/. Without it that part is a folder: "sub" in /x/ gives /x/sub/, and
  // ".cfg" stays a folder name instead of extending the program's name.
  struct DirCase {
    std::u16string path, folder;
    bool take_path;
    std::u16string expected;
  } dirs[] = {
      {u"", u"/x/y", false, u"/x/y/"},
      {u"", u"", false, doc},
      {u"sub", u"/x/", false, u"/x/sub/"},
      {u"../", u"/x/y/", false, u"/x/"},
      {u".cfg", u"/x/", false, u"/x/.cfg/"},
      {u"/abs/file.txt", u"", true, u"/abs/"},
      {u"file.txt", u"/x/", true, u"/x/"},
      {u"*dat*", u"", false, dat},
  };
  for (const DirCase& c : dirs) {
    EXPECT_EQ(zetfw::FullDir(c.path, c.folder, c.take_path), c.expected)
        << zet::WideToUtf8(c.path) << " in " << zet::WideToUtf8(c.folder);
  }
}

TEST_F(FoldersTest, PathHelpers) {
  EXPECT_EQ(zetfw::ExtractFilePath(u"/a/b.txt"), u"/a/");
  EXPECT_EQ(zetfw::ExtractFileName(u"/a/b.txt"), u"b.txt");
  // A dot in a folder name starts no extension, which is why ChangeFileExt below appends ".ini" to
  // /a.d/b instead of cutting at the first dot.
  EXPECT_EQ(zetfw::ExtractFileExt(u"/a.d/b"), u"");
  EXPECT_EQ(zetfw::ExtractFileExt(u"/a/b.tar.gz"), u".gz");
  EXPECT_EQ(zetfw::ChangeFileExt(u"/a.d/b", u".ini"), u"/a.d/b.ini");
  EXPECT_EQ(zetfw::ChangeFileExt(u"/a/b.exe", u".ini"), u"/a/b.ini");
}

TEST_F(FoldersTest, SystemVariablesFromTheBuiltInResource) {
  static const zetfw::BuiltInResource kTable[] = {
      {"SYSVARS_TXT", "RCDATA", "Firma=Muster AG\r\nOrt=Z\xC3\xBCrich\n\n"}};
  // The table goes in before the start so that the variables can come from it. Its name is found
  // without regard to case and with a dot for the underscore. GetSysVar returns decoded text,
  // ResToStr the raw bytes.
  zetfw::InstallResources(kTable);
  zetfw::LibraryStart();
  EXPECT_EQ(zetfw::GetSysVar(u"firma"), u"Muster AG");
  EXPECT_EQ(zetfw::GetSysVar(u"Ort"), u"Z\u00FCrich");
  EXPECT_EQ(zetfw::GetSysVar(u"Land", u"CH"), u"CH");
  EXPECT_EQ(zetfw::ResToStr(u"sysvars.txt"), "Firma=Muster AG\r\nOrt=Z\xC3\xBCrich\n\n");
  EXPECT_EQ(zetfw::ResToStr(u"SysVars.txt", u"BITMAP"), "");
  // Shutdown drops the variables, so the default comes back, but the resource itself stays until
  // RemoveResources.
  zetfw::LibraryShutdown();
  EXPECT_EQ(zetfw::GetSysVar(u"Firma", u"-"), u"-");
  zetfw::RemoveResources(kTable);
  EXPECT_EQ(zetfw::ResToStr(u"SysVars.txt"), "");
}

// The start makes the one app-wide TMyAdo, which re-opens a data set after a
// posted insert; the end frees it, and a data set it was attached to goes on
// without it.
TEST_F(FoldersTest, TheStartMakesTheAppWideInsertReopenerAndTheEndFreesIt) {
  EXPECT_EQ(zetfw::MyAdo(), nullptr);
  zetfw::AppStart(false);
  zetfw::TMyAdo* ado = zetfw::MyAdo();
  ASSERT_NE(ado, nullptr);
  // A second start keeps the existing object, so pointers to it stay good until shutdown.
  zetfw::LibraryStart();
  EXPECT_EQ(zetfw::MyAdo(), ado);

  zetdb::TMemoryDataSet ds;
  ds.SetName("aZettelon");
  ds.FieldDefs().Add("Nr", zetdb::ftInteger, 0, true);
  ds.CreateDataSet();
  int opened = 0;
  // Set after CreateDataSet, so the count covers only later openings.
  ds.AfterOpen = [&](zetdb::TDataSet*) { ++opened; };
  ado->Assign(&ds);
  const auto insert = [&](int nr) {
    ds.Append();
    ds.FieldByName("Nr")->SetAsInteger(nr);
    ds.Post();
  };
  insert(1);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(ado->Data().at("aZettelon"), "0");

  // The object is freed while the data set is still attached. The next insert must post without
  // reaching it: the record count rises to 2 and the open count stays at 1.
  zetfw::LibraryShutdown();
  EXPECT_EQ(zetfw::MyAdo(), nullptr);
  insert(2);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(ds.RecordCount(), 2);
}

}  // namespace
