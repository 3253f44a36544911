// The settings file and the registry file: defaults, case, line ends,
// unchanged writes, concurrent writers, portable mode and the installation
// identifier.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "framework/ini_file.h"
#include "framework/settings.h"
#include "tests/framework/framework_fixture.h"
#include "tests/platform/os/child_process.h"

namespace {

using zettest::W;

// Exercises the settings file and the registry file by writing through the library and then
// comparing the bytes on disk. The fixture starts the library with a document folder and derives
// the path of the settings file from it; tests of portable mode put their own file beside the
// program and start the library again. Key gives every writer and number its own key name, such as
// w1k7, so that after concurrent writes a missing key shows whose update was lost.
std::u16string Key(int writer, int key) {
  std::string text = "w";
  text += std::to_string(writer);
  text += 'k';
  text += std::to_string(key);
  return W(text);
}

class SettingsTest : public zettest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    UseDocuments("Dokumente", true);
    zetfw::AppStart(true);
    // DataFolder is asked after AppStart, once the document folder is set. The path is only worked
    // out here; the file does not exist until a test writes it.
    ini_ = std::filesystem::path(zet::WideToUtf8(zetfw::DataFolder())) / "zettelon.ini";
  }
  std::filesystem::path ini_;
};

TEST_F(SettingsTest, DefaultsAndReadBack) {
  EXPECT_EQ(zetfw::IniFileName(), W(ini_));
  EXPECT_FALSE(std::filesystem::exists(ini_));
  EXPECT_EQ(zetfw::IniRead(u"", u"DBFile", u"none"), u"none");
  EXPECT_TRUE(zetfw::IniWrite(u"", u"DBFile", u""));  // empty for a missing key: nothing to write
  EXPECT_FALSE(std::filesystem::exists(ini_));
  EXPECT_TRUE(zetfw::IniWrite(u"", u"DBFile", u"/data/z\u00FCrich.vt2"));
  EXPECT_EQ(zetfw::IniRead(u"", u"dbfile"), u"/data/z\u00FCrich.vt2");
  // An empty section name stands for "zettelon", and sections and keys are found without regard to
  // case.
  EXPECT_EQ(zetfw::IniRead(u"ZETTELON", u"DBFILE"), u"/data/z\u00FCrich.vt2");
  EXPECT_EQ(zettest::ReadFile(ini_), "[zettelon]\nDBFile=/data/z\xC3\xBCrich.vt2\n");
  // Another section, another file, another folder.
  const std::filesystem::path other = dir_ / "other";
  EXPECT_TRUE(zetfw::IniWrite(u"Grid", u"Width", u"80", W(other), u"x.cfg"));
  EXPECT_EQ(zettest::ReadFile(other / "x.cfg"), "[Grid]\nWidth=80\n");
  EXPECT_EQ(zetfw::IniRead(u"grid", u"width", u"", W(other), u"x.cfg"), u"80");
  EXPECT_EQ(zetfw::IniRead(u"grid", u"height", u"7", W(other), u"x.cfg"), u"7");
}

TEST_F(SettingsTest, KeepsLineEndsCommentsAndOtherLines) {
  zettest::WriteFile(ini_,
                     "; settings\r\n[Zettelon]\r\nFormat = 1 \r\n\r\n[Other]\r\nA=1\r\n");
  EXPECT_EQ(zetfw::IniRead(u"", u"format"), u"1");
  // The changed line loses its blanks around "=", and the rest of the file stays as it was. A new
  // key goes after the last key of its section, before the blank line; a new section goes to the
  // end. Both take over the CR LF line ends.
  zetfw::IniWrite(u"", u"Format", u"2");
  zetfw::IniWrite(u"", u"New", u"x");
  zetfw::IniWrite(u"Third", u"B", u"b");
  EXPECT_EQ(zettest::ReadFile(ini_),
            "; settings\r\n[Zettelon]\r\nFormat=2\r\nNew=x\r\n\r\n[Other]\r\nA=1\r\n"
            "[Third]\r\nB=b\r\n");
  // A file in 1252 (not UTF-8) is read as such.
  zettest::WriteFile(ini_, "[Zettelon]\nOrt=Z\xFCrich\n");
  EXPECT_EQ(zetfw::IniRead(u"", u"Ort"), u"Z\u00FCrich");
}

TEST_F(SettingsTest, UnchangedWriteLeavesTheFileAlone) {
  zetfw::IniWrite(u"", u"Format", u"1");
  const std::string before = zettest::ReadFile(ini_);
  struct stat first;
  ASSERT_EQ(stat(ini_.c_str(), &first), 0);
  // Set the time back so that any write would show.
  const auto old_time = std::filesystem::last_write_time(ini_) - std::chrono::hours(1);
  std::filesystem::last_write_time(ini_, old_time);
  EXPECT_TRUE(zetfw::IniWrite(u"", u"format", u"1"));
  EXPECT_TRUE(zetfw::IniWrite(u"", u"Format", u" 1 "));  // stored and read without blanks
  EXPECT_EQ(zettest::ReadFile(ini_), before);
  EXPECT_EQ(std::filesystem::last_write_time(ini_), old_time);
  struct stat second;
  ASSERT_EQ(stat(ini_.c_str(), &second), 0);
  // The same inode shows that the file was not replaced by a fresh copy with equal contents.
  EXPECT_EQ(first.st_ino, second.st_ino);
}

TEST_F(SettingsTest, ValuesCannotBreakTheFile) {
  EXPECT_TRUE(zetfw::IniWrite(u"", u"Note", u"a\r\n[Evil]\nx=1"));
  // Each CR and each LF becomes one blank, so CR LF leaves two. The value stays on its line and
  // cannot open a section or add a key.
  EXPECT_EQ(zetfw::IniRead(u"", u"Note"), u"a  [Evil] x=1");
  EXPECT_EQ(zetfw::IniRead(u"Evil", u"x", u"none"), u"none");
  EXPECT_EQ(zetfw::IniRead(u"", u"x", u"none"), u"none");
  // Names are refused instead of altered: "=" would end the key early and "]" the section name.
  EXPECT_THROW(zetfw::IniWrite(u"", u"a=b", u"1"), std::invalid_argument);
  EXPECT_THROW(zetfw::IniWrite(u"x]y", u"a", u"1"), std::invalid_argument);
  EXPECT_EQ(zetfw::IniRead(u"", u"Note"), u"a  [Evil] x=1");
}

TEST_F(SettingsTest, ThroughASymbolicLink) {
  const std::filesystem::path target = dir_ / "real.ini";
  zettest::WriteFile(target, "[zettelon]\nA=1\n");
  std::filesystem::create_symlink(target, ini_);
  // Putting a new file in place of ini_ would destroy the link, so the write has to reach the
  // target.
  zetfw::IniWrite(u"", u"A", u"2");
  EXPECT_TRUE(std::filesystem::is_symlink(ini_));
  EXPECT_EQ(zettest::ReadFile(target), "[zettelon]\nA=2\n");
}

TEST_F(SettingsTest, ConcurrentWritersLoseNoKey) {
  constexpr int kWriters = 3;
  constexpr int kKeys = 40;
  const std::string path = ini_.string();
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    // Real processes are used, so a lock that works only within one process would not be enough.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int code = 0;
      try {
        for (int k = 0; k < kKeys; ++k) {
          const std::u16string key = Key(w, k);
          // Reading, changing and writing back must be one unit across processes. Otherwise a
          // writer could store a copy read before another's update and drop that key; 3 writers
          // with 40 keys each must leave all 120.
          zetfw::UpdateIniFile(path, [&](zetfw::IniDocument& doc) {
            return doc.Set(u"zettelon", key, W(std::to_string(k)));
          });
        }
      } catch (...) {
        code = 1;
      }
      // _exit ends the child without running the exit handlers copied from the test program.
      // Exceptions are caught above so that a child cannot return into the test runner.
      _exit(code);
    }
    children.push_back(pid);
  }
  // All writers must have ended before the keys are read and the files counted.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeys; ++k) {
      EXPECT_EQ(zetfw::IniRead(u"", Key(w, k)),
                W(std::to_string(k)));
    }
  }
  // No temporary files are left behind.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ini_.parent_path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(SettingsTest, RegistryFile) {
  // The title has to be set first, as "#t" is replaced by the program's own branch ending in it,
  // and "#v" by the Var key below that.
  zetfw::SetApplicationTitle(u"Zettelon");
  const std::filesystem::path reg = home_ / ".config" / "Morvath" / "registry.ini";
  EXPECT_EQ(zetfw::RegistryFile(), reg.string());
  EXPECT_EQ(zetfw::RegRead(u"#t\\Grid", u"Frame1", u"def"), u"def");
  EXPECT_TRUE(zetfw::RegWrite(u"#t\\Grid", u"Frame1", u"1;2;3"));
  // A leading backslash starts the path at the root; without one, as in the read below, it
  // continues from the branch above the title.
  EXPECT_TRUE(zetfw::RegWrite(u"\\Software\\Other", u"X", u"y"));
  EXPECT_EQ(zetfw::RegRead(u"Zettelon\\grid", u"frame1"), u"1;2;3");
  EXPECT_EQ(zetfw::RegRead(u"#v", u"A", u"-"), u"-");
  EXPECT_TRUE(zetfw::RegWrite(u"#v", u"A", u"b"));
  EXPECT_EQ(zettest::ReadFile(reg),
            "[Software\\Morvath\\Zettelon\\Grid]\nFrame1=1;2;3\n"
            "[Software\\Other]\nX=y\n"
            "[Software\\Morvath\\Zettelon\\Var]\nA=b\n");
  // An unchanged value is not written.
  const auto old_time = std::filesystem::last_write_time(reg) - std::chrono::hours(1);
  std::filesystem::last_write_time(reg, old_time);
  EXPECT_TRUE(zetfw::RegWrite(u"#t\\Grid", u"Frame1", u"1;2;3"));
  EXPECT_EQ(std::filesystem::last_write_time(reg), old_time);
  // Deleting a value, then a key with its subkeys.
  EXPECT_TRUE(zetfw::RegDelete(u"#t\\Grid", u"Frame1"));
  // Nothing is left to delete, which is reported as false.
  EXPECT_FALSE(zetfw::RegDelete(u"#t\\Grid", u"Frame1"));
  // Takes Grid and Var along, since both lie below the title, but leaves the section outside that
  // branch.
  EXPECT_TRUE(zetfw::RegDelete(u"#t"));
  EXPECT_EQ(zettest::ReadFile(reg), "[Software\\Other]\nX=y\n");
  EXPECT_EQ(zetfw::RegRead(u"#v", u"A", u"gone"), u"gone");
}

TEST_F(SettingsTest, RegistryWriteFailureIsFalse) {
  zettest::WriteFile(home_ / ".config" / "Morvath", "a file where the folder should be");
  // The folder cannot be created where a file has its name. The failure comes back as false, not
  // as an exception, and reading falls back to the default.
  EXPECT_FALSE(zetfw::RegWrite(u"#t", u"A", u"1"));
  EXPECT_EQ(zetfw::RegRead(u"#t", u"A", u"d"), u"d");
}

TEST_F(SettingsTest, InstallIdIsStableAcrossRuns) {
  const std::u16string id = zetfw::InstallId();
  // "{XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}", upper-case, version 4.
  const std::string text = zet::WideToUtf8(id);
  // 32 hex digits, 4 hyphens and 2 braces make 38.
  ASSERT_EQ(text.size(), 38u);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 0) EXPECT_EQ(c, '{');
    else if (i == 37) EXPECT_EQ(c, '}');
    else if (i == 9 || i == 14 || i == 19 || i == 24) EXPECT_EQ(c, '-');
    else EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << text;
  }
  // Index 15 is the first digit of the third group, after the brace, 8 digits, a hyphen, 4 digits
  // and another hyphen.
  EXPECT_EQ(text[15], '4');
  EXPECT_EQ(zetfw::InstallId(), id);
  // A new run of the program reads the same identifier.
  zetfw::ResetLibraryForTesting();
  zetfw::SetProgramFile(W(program_dir_ / "zettelon"));
  zetfw::AppStart(false);
  EXPECT_EQ(zetfw::InstallId(), id);
  // The identifier is stored under an empty key name, hence the line that starts with "=".
  EXPECT_NE(zettest::ReadFile(home_ / ".config" / "Morvath" / "registry.ini")
                .find("[Software\\Morvath]\n=" + zet::WideToUtf8(id) + "\n"),
            std::string::npos);
}

TEST_F(SettingsTest, PortableModeOneKeepsTheRegistryInTheSettingsFile) {
  zettest::WriteFile(program_dir_ / "zettelon.ini", "[zettelon]\nPortable=1\n");
  // SetUp has already started the library without this file, so it must be reset and started again
  // to notice the portable setting.
  zetfw::ResetLibraryForTesting();
  zetfw::SetProgramFile(W(program_dir_ / "zettelon"));
  zetfw::SetApplicationTitle(u"Zettelon");
  zetfw::AppStart(true);
  EXPECT_TRUE(zetfw::RegWrite(u"#t\\Grid", u"Frame1", u"7"));
  // The full path and the "#t" form must meet in one section, whose name here is shortened to
  // start at the title.
  EXPECT_TRUE(zetfw::RegWrite(u"\\Software\\Morvath\\Zettelon\\Grid", u"Frame2", u"8"));
  const std::u16string id = zetfw::InstallId();
  EXPECT_EQ(zetfw::RegRead(u"#t\\grid", u"frame2"), u"8");
  EXPECT_EQ(zettest::ReadFile(program_dir_ / "zettelon.ini"),
            "[zettelon]\nPortable=1\n=" + zet::WideToUtf8(id) +
                "\n[Zettelon\\Grid]\nFrame1=7\nFrame2=8\n");
  EXPECT_TRUE(zetfw::RegDelete(u"#t\\Grid", u"Frame1"));
  EXPECT_EQ(zetfw::RegRead(u"#t\\Grid", u"Frame1", u"gone"), u"gone");
  // Nothing may be written to the home folder in this mode.
  EXPECT_FALSE(std::filesystem::exists(home_ / ".config" / "Morvath"));
}

TEST_F(SettingsTest, PortableModeTwoLeavesTheRegistryAlone) {
  zettest::WriteFile(program_dir_ / "zettelon.ini", "[zettelon]\nPortable=2\n");
  zetfw::ResetLibraryForTesting();
  zetfw::SetProgramFile(W(program_dir_ / "zettelon"));
  zetfw::SetApplicationTitle(u"Zettelon");
  zetfw::AppStart(true);
  EXPECT_TRUE(zetfw::RegWrite(u"#t\\Grid", u"Frame1", u"7"));
  EXPECT_EQ(zettest::ReadFile(home_ / ".config" / "Morvath" / "registry.ini"),
            "[Software\\Morvath\\Zettelon\\Grid]\nFrame1=7\n");
  EXPECT_EQ(zettest::ReadFile(program_dir_ / "zettelon.ini"), "[zettelon]\nPortable=2\n");
  // The settings themselves live beside the program.
  zetfw::IniWrite(u"", u"DBFile", u"x");
  EXPECT_EQ(zettest::ReadFile(program_dir_ / "zettelon.ini"), "[zettelon]\nPortable=2\nDBFile=x\n");
}

}  // namespace
