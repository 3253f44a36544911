// Built-in files written out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/folders.h"
#include "framework/resources.h"
#include "framework/shell.h"
#include "platform/text/codepage.h"
#include "tests/framework/framework_fixture.h"

namespace {

using zettest::W;

using ResourcesTest = zettest::ShellOpenerFixture;

TEST_F(ResourcesTest, ResToFileWritesIntoTheDocumentFolder) {
  static constexpr zetfw::BuiltInResource kTable[] = {
      {"Zettelon_fr3", "RCDATA", "<?xml version=\"1.0\"?><report/>"},
      {"Leer_txt", "RCDATA", ""},
  };
  zetfw::InstallResources(kTable);
  UseDocuments("Dokumente", true);
  zetfw::AppStart(true);
  // The name keeps its "." as file name; a relative name lands in the
  // document folder; an existing file is replaced.
  EXPECT_TRUE(zetfw::ResToFile(u"Zettelon.fr3"));
  const std::string written = zet::WideToUtf8(zetfw::DocFolder() + u"Zettelon.fr3");
  EXPECT_EQ(zettest::ReadFile(written), "<?xml version=\"1.0\"?><report/>");
  zettest::WriteFile(dir_ / "copy.fr3", "old");
  EXPECT_TRUE(zetfw::ResToFile(u"zettelon.FR3", W(dir_ / "copy.fr3")));
  EXPECT_EQ(zettest::ReadFile(dir_ / "copy.fr3"), "<?xml version=\"1.0\"?><report/>");
  // Nothing to write, a missing resource, a file that cannot be written.
  EXPECT_FALSE(zetfw::ResToFile(u"Leer.txt", W(dir_ / "leer.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "leer.txt"));
  EXPECT_FALSE(zetfw::ResToFile(u"Fehlt.txt", W(dir_ / "fehlt.txt")));
  EXPECT_FALSE(zetfw::ResToFile(u"Zettelon.fr3", u"RCDATA", u"BITMAP"));
  EXPECT_FALSE(zetfw::ResToFile(u"Zettelon.fr3", W(dir_ / "no" / "such" / "x.fr3")));
  zetfw::RemoveResources(kTable);
}

}  // namespace
