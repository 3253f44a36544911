// A private world for the tests of the utility library: a temporary home
// with XDG folders, a program file of our own in a temporary program folder
// and fresh library state, all put back afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/folders.h"
#include "framework/shell.h"
#include "platform/text/codepage.h"
#include "tests/platform/os/scoped_env.h"
#include "tests/support/test_util.h"

namespace zettest {

inline std::u16string W(const std::filesystem::path& p) { return zet::Utf8ToWide(p.string()); }
inline std::u16string W(const std::string& s) { return zet::Utf8ToWide(s); }

class FrameworkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) cwd_ = cwd;
    env_.Set("HOME", home_.string());
    env_.Unset("XDG_CONFIG_HOME");
    env_.Unset("XDG_DATA_HOME");
    env_.Unset("Velnorad_Doc");
    env_.Unset("Velnorad_Dat");
    std::filesystem::create_directories(home_ / ".config");
    std::filesystem::create_directories(home_ / ".local" / "share");
    std::filesystem::create_directories(program_dir_);
    zetfw::ResetLibraryForTesting();
    zetfw::SetProgramFile(W(program_dir_ / "zettelon"));
    zetfw::SetApplicationTitle(u"Zettelon");
  }
  void TearDown() override {
    zetfw::ResetLibraryForTesting();
    if (!cwd_.empty()) (void)!chdir(cwd_.c_str());
  }

  // Points the XDG documents folder at home/<name>, made when `create`.
  void UseDocuments(const std::string& name, bool create) {
    WriteFile(home_ / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/" + name + "\"\n");
    if (create) std::filesystem::create_directories(home_ / name);
  }

  TempDir dir_;
  std::filesystem::path home_ = dir_ / "home";
  std::filesystem::path program_dir_ = dir_ / "prog";
  ScopedEnv env_;
  std::string cwd_;
};

// Records every target the library asks the desktop to open ("target|params")
// instead of opening it.
class ShellOpenerFixture : public FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    previous_ = zetfw::SetShellOpener([this](const std::u16string& target, const std::u16string& params) {
      opened_.push_back(target + u"|" + params);
      return 1;
    });
  }
  void TearDown() override {
    zetfw::SetShellOpener(previous_);
    FrameworkFixture::TearDown();
  }
  std::vector<std::u16string> opened_;
  zetfw::ShellOpener previous_;
};

}  // namespace zettest
