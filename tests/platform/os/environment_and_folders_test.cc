// Environment variables and the user's folders under the XDG rules, in a
// temporary home; the documents folder is checked against the xdg-user-dir
// script where it is installed.
#include <errno.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/environment.h"
#include "platform/os/folders.h"
#include "platform/os/os_error.h"
#include "tests/platform/os/scoped_env.h"
#include "tests/support/test_util.h"

namespace {

TEST(EnvironmentTest, GetSetUnset) {
  zettest::ScopedEnv env;
  // Cleared first, so the absent case holds whatever environment the test was started with.
  env.Unset("ZET_TEST_VARIABLE");
  EXPECT_FALSE(zet::GetEnvironmentVariable("ZET_TEST_VARIABLE"));
  zet::SetEnvironmentVariable("ZET_TEST_VARIABLE", "");
  EXPECT_EQ(zet::GetEnvironmentVariable("ZET_TEST_VARIABLE"), "");  // empty is a value
  zet::SetEnvironmentVariable("ZET_TEST_VARIABLE", "Grüße=1");
  EXPECT_EQ(zet::GetEnvironmentVariable("ZET_TEST_VARIABLE"), "Grüße=1");
  zet::UnsetEnvironmentVariable("ZET_TEST_VARIABLE");
  // The second call finds the variable already gone. It must pass quietly, since an exception here
  // would fail the test.
  zet::UnsetEnvironmentVariable("ZET_TEST_VARIABLE");
  EXPECT_FALSE(zet::GetEnvironmentVariable("ZET_TEST_VARIABLE"));

  // An empty name and a name containing "=" cannot name a variable. Setting them throws EINVAL,
  // while reading them just reports no value.
  for (const char* bad : {"", "A=B"}) {
    try {
      zet::SetEnvironmentVariable(bad, "x");
      ADD_FAILURE() << bad;
    } catch (const zet::OsError& e) {
      EXPECT_EQ(e.error(), EINVAL);
    }
    EXPECT_FALSE(zet::GetEnvironmentVariable(bad));
  }
}

class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // HOME moves into the temporary folder and both XDG variables are cleared, so the defaults
    // derive from home_. A leftover XDG_CONFIG_HOME would send DocumentsFolder past the file that
    // WriteUserDirs puts under .config.
    env_.Set("HOME", home_.string());
    env_.Unset("XDG_CONFIG_HOME");
    env_.Unset("XDG_DATA_HOME");
    std::filesystem::create_directories(home_ / ".config");
  }

  void WriteUserDirs(const std::string& text) {
    zettest::WriteFile(home_ / ".config" / "user-dirs.dirs", text);
  }

  zettest::TempDir dir_;
  // Built from dir_, so it must stay declared after it. The accented letter puts a multi-byte
  // character into every path expected below home.
  std::filesystem::path home_ = dir_ / "hóme";
  zettest::ScopedEnv env_;
};

TEST_F(FoldersTest, DataAndConfigFollowXdgVariables) {
  const std::string home = home_.string();
  EXPECT_EQ(zet::HomeFolder(), home);
  EXPECT_EQ(zet::UserDataFolder(), home + "/.local/share");
  EXPECT_EQ(zet::UserConfigFolder(), home + "/.config");

  env_.Set("XDG_DATA_HOME", "/srv/data/");
  env_.Set("XDG_CONFIG_HOME", "/etc/zet");
  EXPECT_EQ(zet::UserDataFolder(), "/srv/data");
  EXPECT_EQ(zet::UserConfigFolder(), "/etc/zet");

  // Relative or empty values are not valid and are ignored.
  env_.Set("XDG_DATA_HOME", "relative/data");
  env_.Set("XDG_CONFIG_HOME", "");
  EXPECT_EQ(zet::UserDataFolder(), home + "/.local/share");
  EXPECT_EQ(zet::UserConfigFolder(), home + "/.config");

  // More than one trailing slash is cut as well.
  env_.Set("HOME", home + "//");
  EXPECT_EQ(zet::HomeFolder(), home);
}

TEST_F(FoldersTest, HomeFallsBackToTheAccount) {
  // Without HOME the folder has to come from the account entry of the current user, which Python
  // reads independently.
  env_.Unset("HOME");
  auto python = zettest::RunCommand(
      {zettest::Python3(), "-c", "import os,pwd; print(pwd.getpwuid(os.getuid()).pw_dir, end='')"});
  ASSERT_EQ(python.exit_code, 0);
  // Python prints the entry raw, so one trailing slash is cut before comparing: "/home/x/" becomes
  // "/home/x". The size check keeps a bare "/" whole.
  EXPECT_EQ(zet::HomeFolder(), python.output.size() > 1 && python.output.back() == '/'
                                   ? python.output.substr(0, python.output.size() - 1)
                                   : python.output);
}

TEST_F(FoldersTest, DocumentsFromUserDirs) {
  const std::string home = home_.string();
  struct Case {
    const char* file;
    std::string expected;
  };
  // A null file means that none is written. The last of several assignments wins, so A then B
  // gives B, and a backslash makes the next quote or dollar sign literal. Whatever cannot be used
  // falls back to the home folder.
  const Case cases[] = {
      {nullptr, home},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home + "/Dokumente"},
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n",
       home + "/Mes documents"},
      {"XDG_DOCUMENTS_DIR=\"/data/shared docs/\"\n", "/data/shared docs"},
      {"  XDG_DOCUMENTS_DIR = \"$HOME/Spaced\"\n", home + "/Spaced"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", home + "/B"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home},
      {"XDG_DOCUMENTS_DIR=\"$HOME/say \\\"hi\\\"\"\n", home + "/say \"hi\""},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Doc\\$s\"\n", home + "/Doc$s"},
      // Not valid forms: ignored.
      {"XDG_DOCUMENTS_DIR=\"Documents\"\n", home},
      {"XDG_DOCUMENTS_DIR=$HOME/Unquoted\n", home},
      {"XDG_DOCUMENTS_DIRX=\"$HOME/Other\"\n", home},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Open\n", home},
  };
  // The script sources the file with sh, so it is an oracle only for the
  // forms a shell reads the same way.
  const bool have_oracle = zettest::HaveProgram("xdg-user-dir");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    // Drops the previous case's file, or the null case would read it. Removing a file that is not
    // there is no error.
    std::filesystem::remove(home_ / ".config" / "user-dirs.dirs");
    if (c.file) WriteUserDirs(c.file);
    EXPECT_EQ(zet::DocumentsFolder(), c.expected);
    // The null case expects home, so the test stops before c.file[0] is read. The indented case is
    // left out because a shell allows no spaces around "=" in an assignment.
    if (have_oracle && c.expected != home && c.file[0] != ' ') {
      // The script keeps a trailing slash; our folders never carry one.
      std::string oracle = zettest::RunCommand({"xdg-user-dir", "DOCUMENTS"}).output;
      // The output ends in a newline, so a trailing slash is the last character but one:
      // "/data/shared docs/" plus newline loses its slash here.
      if (oracle.size() > 2 && oracle[oracle.size() - 2] == '/') oracle.erase(oracle.size() - 2, 1);
      EXPECT_EQ(oracle, c.expected + "\n");
    }
  }

  // The file is found through XDG_CONFIG_HOME.
  std::filesystem::create_directories(dir_ / "conf");
  // The file under .config still holds the last case, which yields home, so "Elsewhere" can come
  // only from this one.
  zettest::WriteFile(dir_ / "conf" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n");
  env_.Set("XDG_CONFIG_HOME", (dir_ / "conf").string());
  EXPECT_EQ(zet::DocumentsFolder(), home + "/Elsewhere");
}

TEST(ProgramFolderTest, IsTheFolderOfTheRunningTest) {
  // This is argv[0], resolved against the current folder. The test must therefore be started by a
  // path, not found through PATH, and must not have changed folder before.
  std::filesystem::path invoked = std::filesystem::canonical(program_invocation_name);
  EXPECT_EQ(zet::ProgramFolder(), invoked.parent_path().string());
}

TEST(TemporaryFolderTest, TmpdirOrTmp) {
  zettest::ScopedEnv env;
  env.Set("TMPDIR", "/var/scratch/");
  EXPECT_EQ(zet::TemporaryFolder(), "/var/scratch");
  // Empty counts as unset here, unlike in GetEnvironmentVariable, where empty is a value.
  env.Set("TMPDIR", "");
  EXPECT_EQ(zet::TemporaryFolder(), "/tmp");
  env.Unset("TMPDIR");
  EXPECT_EQ(zet::TemporaryFolder(), "/tmp");
}

}  // namespace
