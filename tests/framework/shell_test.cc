// Opening files and pages: the opener seam, detached processes without a
// shell, and the maker's pages.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "framework/folders.h"
#include "framework/settings.h"
#include "framework/shell.h"
#include "platform/text/codepage.h"
#include "tests/framework/framework_fixture.h"

namespace {

using zettest::W;

// Checks how targets are opened and programs started, and which addresses the update check and the
// donation call build. The opener is shared state: SetShellOpener swaps it and returns the one
// before, so the first test records calls in a lambda and puts the previous opener back at its
// end. The second test starts real programs and can only see their effect through the files they
// write, so it polls for those. The last one takes a recorded address apart key by key.
class ShellTest : public zettest::FrameworkFixture {};

TEST_F(ShellTest, ShellOpenGoesThroughTheOpener) {
  std::vector<std::pair<std::u16string, std::u16string>> opened;
  zetfw::ShellOpener previous = zetfw::SetShellOpener(
      [&](const std::u16string& target, const std::u16string& params) {
        opened.emplace_back(target, params);
        return 42;
      });
  // An empty target gives 0 before the opener is asked, which is why only two calls are recorded
  // below.
  EXPECT_EQ(zetfw::ShellOpen(u""), 0);
  EXPECT_EQ(zetfw::ShellOpen(u"https://example.org/a b"), 42);
  // The target "@" stands for the program itself and reaches the opener as a full path in
  // program_dir_.
  EXPECT_EQ(zetfw::ShellOpen(u"@", u"-x"), 42);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].first, u"https://example.org/a b");
  EXPECT_EQ(opened[1].first, W(program_dir_ / "zettelon"));
  EXPECT_EQ(opened[1].second, u"-x");
  zetfw::SetShellOpener([](const std::u16string&, const std::u16string&) -> int {
    throw std::runtime_error("no desktop");
  });
  EXPECT_EQ(zetfw::ShellOpen(u"x"), 0);  // errors give 0
  zetfw::SetShellOpener(previous);
}

TEST_F(ShellTest, SpawnDetachedRunsWithoutAShell) {
  const std::filesystem::path marker = dir_ / "a b; touch $(evil)";
  EXPECT_EQ(zetfw::SpawnDetached({"no-such-program-zettelon"}), 0);
  EXPECT_EQ(zetfw::SpawnDetached({"/bin/true-not-here"}), 0);
  // The name holds a blank, a semicolon and a substitution. A shell would split and expand it, so
  // the file appears under this exact name only if the argument is passed on as one piece.
  EXPECT_GT(zetfw::SpawnDetached({"touch", marker.string()}), 0);
  for (int i = 0; i < 3000 && !std::filesystem::exists(marker); ++i) {  // up to 30 s on a loaded machine
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "evil"));
  // An executable with parameters is started itself.
  const std::filesystem::path script = dir_ / "opener.sh";
  const std::filesystem::path out = dir_ / "args.txt";
  // The script writes to a ".tmp" name and then renames it. The loop below waits only for the file
  // to exist, and without the rename it could read a half-written one.
  zettest::WriteFile(script, "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + out.string() + ".tmp\"\nmv \"" +
                                 out.string() + ".tmp\" \"" + out.string() + "\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // Blanks separate parameters, quotes hold one together, and a doubled quote inside quotes is a
  // literal one: the three arguments are one, two three and a"b.
  EXPECT_GT(zetfw::DefaultShellOpen(W(script), u"one \"two three\" \"a\"\"b\""), 0);
  for (int i = 0; i < 3000 && !std::filesystem::exists(out); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(zettest::ReadFile(out), "one|two three|a\"b|");
}

using OpenedPages = zettest::ShellOpenerFixture;

// The version page gets the query with every key, values URL-encoded with
// blanks as "%20"; the donation page gets the title.
TEST_F(OpenedPages, UpdateCheckAndDonateOpenTheMakersPages) {
  zetfw::SetProgramVersion(u"2.0.1.7");
  zetfw::SetApplicationTitle(u"Zettelon Pro");
  UseDocuments("Dokumente", true);
  zetfw::AppStart(false);
  zetfw::Library().TitleSuffix = u" (M\u00FCller & Co)";
  zetfw::Library().ProgramId = u"ZT";

  zetfw::UpdateCheck();
  ASSERT_EQ(opened_.size(), 1u);
  const std::u16string address = opened_[0];
  const std::u16string page = std::u16string(zetfw::kVersionPage) + u"?";
  ASSERT_EQ(address.substr(0, page.size()), page);
  EXPECT_EQ(address.back(), u'|');  // no parameters
  std::vector<std::pair<std::u16string, std::u16string>> keys;
  // Each recorded entry is the target, a "|" and the parameters, so the last character is cut off
  // as well. Splitting at "&" is sound because an ampersand inside a value arrives as "%26".
  std::u16string query = address.substr(page.size(), address.size() - page.size() - 1);
  while (!query.empty()) {
    const size_t amp = query.find(u'&');
    const std::u16string item = query.substr(0, amp);
    const size_t eq = item.find(u'=');
    keys.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    query = amp == std::u16string::npos ? u"" : query.substr(amp + 1);
  }
  ASSERT_EQ(keys.size(), 7u);
  const char16_t* names[] = {u"id", u"e", u"v", u"d", u"t", u"o", u"g"};
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].first, names[i]);
  EXPECT_EQ(keys[0].second, u"ZT");
  EXPECT_EQ(keys[1].second, u"zettelon");
  EXPECT_EQ(keys[2].second, u"2.0.1.7");
  const std::string date = zet::WideToUtf8(keys[3].second);
  ASSERT_EQ(date.size(), 10u);
  EXPECT_TRUE(date[4] == '-' && date[7] == '-' && std::isdigit(static_cast<unsigned char>(date[0]))) << date;
  // The value is the application title followed by TitleSuffix. The u-umlaut becomes the single
  // byte "%FC", not the UTF-8 pair "%C3%BC".
  EXPECT_EQ(keys[4].second, u"Zettelon%20Pro%20%28M%FCller%20%26%20Co%29");
  EXPECT_EQ(std::count(keys[5].second.begin(), keys[5].second.end(), u'.'), 1);
  EXPECT_EQ(keys[6].second, zetfw::InstallId());

  zetfw::Donate();
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[1], std::u16string(zetfw::kDonatePage) + u"?text=Zettelon%20Pro%20%28M%FCller%20%26%20Co%29|");
}

}  // namespace
