// File types, short paths, the template scrambler, hexadecimal text,
// colours, most-recently-used lists, the text printer's lines, opening
// files and the maker's pages, and built-in files written out.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "framework/date_text.h"
#include "framework/folders.h"
#include "framework/resources.h"
#include "framework/settings.h"
#include "framework/shell.h"
#include "framework/text_print.h"
#include "framework/utilities.h"
#include "tests/fakes/fake_message_seam.h"
#include "platform/text/format_settings.h"
#include "tests/framework/framework_fixture.h"

namespace {

using namespace std::string_literals;
using zettest::W;

TEST(FileTypeTest, Signatures) {
  struct Case {
    std::string bytes;
    const char16_t* type;
  } cases[] = {
      {"BM\x36\x00"s, u"bmp"},
      {"BMthen anything"s, u"bmp"},
      {"\xFF\xD8\xFF\xE0\x00\x10JFIF"s, u"jpg"},
      {"\x89PNG\r\n\x1A\n"s, u"png"},
      {"\xD7\xCD\xC6\x9A\x00\x00"s, u"wmf"},
      {"\x00\x00\x01\x00\x01\x00\x20\x20\x04\x00"s, u"ico"},
      {"\x00\x00\x01\x00\x01\x00\x10\x10"s, u""},  // other icon sizes are not recognised
      {"GIF89a\x01\x00"s, u"gif"},
      {"GIF87a\x01\x00"s, u""},
      {"%PDF-1.4\n"s, u"pdf"},
      {"MZP\x00\x02"s, u"exe"},
      {"MZ\x90\x00"s, u""},
      {"{\\rtf1\\ansi"s, u"rtf"},
      {"ZER0UZODUDEDEZEV\x4C\x00"s, u"zor"},  // the engine's database header
      {"ZEROUZODUDEDEZEV"s, u""},              // letter O instead of the digit zero
      {"\x81\x75\xE4\x39\x01\x00\x00"s, u"tdbd"},
      {"\x96\x19\xE0\xBD\x01\x00\x00"s, u"cds"},
      {"\x00\x01\x00\x00Standard Jet DB"s, u"mdb"},
      {"\x00\x01\x00\x00Standart"s, u""},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\x00"s, u"doc"},
      {""s, u""},
      {"B"s, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(zetfw::FileType(c.bytes), c.type) << c.bytes;
}

TEST(ShortPathTest, KeepsHeadAndTailFromAFolderBoundary) {
  const std::u16string path60 = u"/home/user/Dokumente/Zettelon/Archiv/2019/Quittungen/abc.vt2";
  ASSERT_EQ(path60.size(), 60u);
  const std::u16string shortened = zetfw::ShortPath(path60, 50);
  EXPECT_EQ(shortened, u"/h/.../Zettelon/Archiv/2019/Quittungen/abc.vt2");
  EXPECT_LE(shortened.size(), 50u);
  const std::u16string path49 = path60.substr(11);
  ASSERT_EQ(path49.size(), 49u);
  EXPECT_EQ(zetfw::ShortPath(path49, 50), path49);
  EXPECT_EQ(zetfw::ShortPath(path60, 60), u"/h/.../Dokumente/Zettelon/Archiv/2019/Quittungen/abc.vt2");
  EXPECT_EQ(zetfw::ShortPath(path60, 4), path60);
  EXPECT_EQ(zetfw::ShortPath(u"abcdefghij", 8), u"ab/.../ij");
}

TEST(CodeStrTest, ScramblesAndRestores) {
  const std::u16string text = u"<?xml version=\"1.0\"?>\r\n\t<Report Name=\"Gr\u00FC\u00DFe\"/>";
  const std::u16string coded = zetfw::CodeStr(text, zetfw::kTemplateKey);
  EXPECT_NE(coded, text);
  EXPECT_EQ(coded.size(), text.size());
  EXPECT_EQ(zetfw::CodeStr(coded, zetfw::kTemplateKey), text);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] < 32) EXPECT_EQ(coded[i], text[i]);  // line breaks and tabs stay
    else EXPECT_GE(coded[i], 32);
  }
  // Position 1 uses key[1] ('m', 109): 109 % 31 + 1 = 17.
  EXPECT_EQ(zetfw::CodeStr(u"A", zetfw::kTemplateKey), std::u16string(1, u'A' ^ 17));
  EXPECT_THROW(zetfw::CodeStr(u"x", u""), std::invalid_argument);
}

TEST(HexTest, BothDirections) {
  EXPECT_EQ(zetfw::BytesToHex("\x00\x9F\xFFz"s), "009FFF7A");
  EXPECT_EQ(zetfw::HexToBytes("0x009fFF7a"), "\x00\x9F\xFFz"s);
  EXPECT_EQ(zetfw::HexToBytes("ABC"), "\xAB"s);  // an odd digit is dropped
  EXPECT_EQ(zetfw::HexToBytes("12zz34"), "\x12"s);
  uint8_t buffer[3] = {9, 9, 9};
  EXPECT_EQ(zetfw::HexToBytes("A1B2C3D4", buffer), 2u);  // room for two and the 0 byte
  EXPECT_EQ(buffer[0], 0xA1);
  EXPECT_EQ(buffer[1], 0xB2);
  EXPECT_EQ(buffer[2], 0);
  EXPECT_EQ(zetfw::HexToBytes("A1", std::span<uint8_t>()), 0u);
}

TEST(ColorTest, Col2RGB) {
  EXPECT_EQ(zetfw::Col2RGB(0x00A6CAF0), (zetfw::RgbBytes{0xF0, 0xCA, 0xA6}));
  EXPECT_EQ(zetfw::Col2RGB(static_cast<zetfw::TColor>(0xFF00000F)),
            (zetfw::RgbBytes{240, 240, 240}));  // button face
  EXPECT_EQ(zetfw::Col2RGB(static_cast<zetfw::TColor>(0xFF000005)),
            (zetfw::RgbBytes{255, 255, 255}));  // window
  EXPECT_EQ(zetfw::Col2RGB(0x03123456), (zetfw::RgbBytes{0, 0, 0}));
  EXPECT_EQ(zetfw::Col2RGB(0x02123456), (zetfw::RgbBytes{0x56, 0x34, 0x12}));
  EXPECT_EQ(zetfw::Col2RGB(static_cast<zetfw::TColor>(0xFF0000FE)), (zetfw::RgbBytes{0, 0, 0}));
}

class UtilitiesTest : public zettest::FrameworkFixture {};

TEST_F(UtilitiesTest, MostRecentlyUsed) {
  std::vector<std::u16string> list{u"a", u"b", u"c", u"d", u"e"};
  zetfw::MruAdd(u"d", list, u"", 0, 0);
  EXPECT_EQ(list, (std::vector<std::u16string>{u"d", u"a", u"b", u"c", u"e"}));
  zetfw::MruAdd(u"B", list, u"", 0, -1);  // already there below the top
  EXPECT_EQ(list.size(), 5u);
  zetfw::MruAdd(u"f", list, u"", 0, -1);
  zetfw::MruAdd(u"g", list, u"", 0, 2);
  EXPECT_EQ(list, (std::vector<std::u16string>{u"d", u"a", u"g", u"b", u"c", u"e", u"f"}));
  zetfw::MruAdd(u"", list, u"", 0, 0);
  EXPECT_EQ(list.size(), 7u);
  const std::filesystem::path file = dir_ / "mru.txt";
  zetfw::MruAdd(u"h", list, W(file), 3, 0);
  EXPECT_EQ(list, (std::vector<std::u16string>{u"h", u"d", u"a"}));
  EXPECT_EQ(zettest::ReadFile(file), "h\nd\na\n");

  auto fake = std::make_shared<zetgui::FakeMessageSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install(fake);
  zetfw::MruAdd(u"i", list, W(dir_ / "missing" / "mru.txt"), 3, 0);
  EXPECT_EQ(list.front(), u"i");  // kept in memory
  EXPECT_EQ(fake->last_text(), u"Datei kann nicht gesichert werden!");
}

TEST(TextPrintTest, HeaderPagesAndFormFeeds) {
  zet::ScopedFormatSettings german(zet::GermanFormatSettings());
  std::vector<std::u16string> lines;
  for (int i = 1; i <= 75; ++i) lines.push_back(u"Zeile " + W(std::to_string(i)));
  const zetfw::TDateTime now = 43529 + 0.5;
  auto out = zetfw::TextDeviceLines(lines, u"Memo #d #t S.#p", 10, 2, now);
  ASSERT_EQ(out.size(), 4u + 70 + 4 + 5);
  EXPECT_EQ(out[0], u"");
  EXPECT_EQ(out[1], u"");
  EXPECT_EQ(out[2], u"  Memo 05.03.2019 12:00:00 S.1");
  EXPECT_EQ(out[3], u"  ----------");
  EXPECT_EQ(out[4], u"  Zeile 1");
  EXPECT_EQ(out[73], u"  Zeile 70");
  EXPECT_EQ(out[74], std::u16string(1, zetfw::kFormFeed));
  EXPECT_EQ(out[76], u"  Memo 05.03.2019 12:00:00 S.2");
  EXPECT_EQ(out[78], u"  Zeile 71");

  // Width 0: one header, no page count, no form feed.
  out = zetfw::TextDeviceLines(lines, u"Memo", 0, 8, now);
  EXPECT_EQ(out.size(), 4u + 75);
  EXPECT_EQ(out[3], u"        ");
  // No header: the lines alone, never a form feed.
  out = zetfw::TextDeviceLines(lines, u"", 10, 0, now);
  ASSERT_EQ(out.size(), 75u);
  EXPECT_EQ(out[70], u"Zeile 71");

  EXPECT_EQ(zetfw::PrintFontName(u"a"), u"Arial");
  EXPECT_EQ(zetfw::PrintFontName(u"C"), u"Courier new");
  EXPECT_EQ(zetfw::PrintFontName(u"t"), u"Times Roman");
  EXPECT_EQ(zetfw::PrintFontName(u"DejaVu Sans"), u"DejaVu Sans");
  EXPECT_EQ(zetfw::PrintFontName(u""), u"");
}

TEST_F(UtilitiesTest, ShellOpenGoesThroughTheOpener) {
  std::vector<std::pair<std::u16string, std::u16string>> opened;
  zetfw::ShellOpener previous = zetfw::SetShellOpener(
      [&](const std::u16string& target, const std::u16string& params) {
        opened.emplace_back(target, params);
        return 42;
      });
  EXPECT_EQ(zetfw::ShellOpen(u""), 0);
  EXPECT_EQ(zetfw::ShellOpen(u"https://example.org/a b"), 42);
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

TEST_F(UtilitiesTest, SpawnDetachedRunsWithoutAShell) {
  const std::filesystem::path marker = dir_ / "a b; touch $(evil)";
  EXPECT_EQ(zetfw::SpawnDetached({"no-such-program-zettelon"}), 0);
  EXPECT_EQ(zetfw::SpawnDetached({"/bin/true-not-here"}), 0);
  EXPECT_GT(zetfw::SpawnDetached({"touch", marker.string()}), 0);
  for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "evil"));
  // An executable with parameters is started itself.
  const std::filesystem::path script = dir_ / "opener.sh";
  const std::filesystem::path out = dir_ / "args.txt";
  zettest::WriteFile(script, "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + out.string() + ".tmp\"\nmv \"" +
                                 out.string() + ".tmp\" \"" + out.string() + "\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  EXPECT_GT(zetfw::DefaultShellOpen(W(script), u"one \"two three\" \"a\"\"b\""), 0);
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(zettest::ReadFile(out), "one|two three|a\"b|");
}

TEST_F(UtilitiesTest, VersionsAndQuery) {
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
  EXPECT_EQ(query.substr(0, 25), u"id=&e=zettelon&v=1.2.3.4&");
  EXPECT_NE(query.find(u"&t=Zettelon&o="), std::u16string::npos);
  EXPECT_NE(query.find(u"&g=" + zetfw::InstallId()), std::u16string::npos);
}

}  // namespace

namespace {

class OpenedPages : public zettest::FrameworkFixture {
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
  EXPECT_EQ(keys[4].second, u"Zettelon%20Pro%20%28M%FCller%20%26%20Co%29");
  EXPECT_EQ(std::count(keys[5].second.begin(), keys[5].second.end(), u'.'), 1);
  EXPECT_EQ(keys[6].second, zetfw::InstallId());

  zetfw::Donate();
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[1], std::u16string(zetfw::kDonatePage) + u"?text=Zettelon%20Pro%20%28M%FCller%20%26%20Co%29|");
}

TEST_F(OpenedPages, ResToFileWritesIntoTheDocumentFolder) {
  static constexpr zetfw::BuiltInResource kTable[] = {
      {"Quittung_fr3", "RCDATA", "<?xml version=\"1.0\"?><report/>"},
      {"Leer_txt", "RCDATA", ""},
  };
  zetfw::InstallResources(kTable);
  UseDocuments("Dokumente", true);
  zetfw::AppStart(true);
  // The name keeps its "." as file name; a relative name lands in the
  // document folder; an existing file is replaced.
  EXPECT_TRUE(zetfw::ResToFile(u"Quittung.fr3"));
  const std::string written = zet::WideToUtf8(zetfw::DocFolder() + u"Quittung.fr3");
  EXPECT_EQ(zettest::ReadFile(written), "<?xml version=\"1.0\"?><report/>");
  zettest::WriteFile(dir_ / "copy.fr3", "old");
  EXPECT_TRUE(zetfw::ResToFile(u"quittung.FR3", W(dir_ / "copy.fr3")));
  EXPECT_EQ(zettest::ReadFile(dir_ / "copy.fr3"), "<?xml version=\"1.0\"?><report/>");
  // Nothing to write, a missing resource, a file that cannot be written.
  EXPECT_FALSE(zetfw::ResToFile(u"Leer.txt", W(dir_ / "leer.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "leer.txt"));
  EXPECT_FALSE(zetfw::ResToFile(u"Fehlt.txt", W(dir_ / "fehlt.txt")));
  EXPECT_FALSE(zetfw::ResToFile(u"Quittung.fr3", u"RCDATA", u"BITMAP"));
  EXPECT_FALSE(zetfw::ResToFile(u"Quittung.fr3", W(dir_ / "no" / "such" / "x.fr3")));
  zetfw::RemoveResources(kTable);
}

}  // namespace
