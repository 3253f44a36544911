// Version texts of the program and the system, and the query that carries them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framework/folders.h"
#include "framework/settings.h"
#include "framework/shell.h"
#include "framework/versions.h"
#include "platform/text/codepage.h"
#include "tests/framework/framework_fixture.h"

namespace {

// The fixture sets the program version, an environment override and a documents folder before
// AppStart, then reads the version back from the library, the file version lookup and the query.
class VersionsTest : public zettest::FrameworkFixture {};

TEST_F(VersionsTest, VersionsAndQuery) {
  zetfw::SetProgramVersion(u"1.2.3.4");
  zetfw::SetEnvOverride(-1);
  UseDocuments("Dokumente", true);
  zetfw::AppStart(false);
  EXPECT_EQ(zetfw::Library().VersionText, u"1.2.3.4");
  EXPECT_EQ(zetfw::FileVersion(u""), u"1.2.3.4");
  EXPECT_EQ(zetfw::FileVersion(u"/bin/sh"), u"");
  const std::u16string os = zetfw::OSVersion(true);
  EXPECT_EQ(std::count(os.begin(), os.end(), u'.'), 2) << zet::WideToUtf8(os);
  const std::u16string query = zetfw::ProgQuery();
  // The prefix is 4 + 11 + 10 = 25 characters for id, e and v; a longer version text needs a new
  // length here.
  EXPECT_EQ(query.substr(0, 25), u"id=&e=zettelon&v=1.2.3.4&");
  EXPECT_NE(query.find(u"&t=Zettelon&o="), std::u16string::npos);
  EXPECT_NE(query.find(u"&g=" + zetfw::InstallId()), std::u16string::npos);
}

}  // namespace
