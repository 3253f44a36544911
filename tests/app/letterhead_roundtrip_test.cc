// Thirty letterheads saved by the editor come back the same from the
// editor and from the printing path's RTF reader (text, formats, pictures),
// and LibreOffice reads the same text from each file.
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/letterhead_editor.h"
#include "app/rich_text_bridge.h"
#include "framework/dataset_command.h"
#include "platform/report/rich_view.h"
#include "platform/richtext/rtf_reader.h"
#include "tests/app/app_fixture.h"
#include "tests/app/letterhead_samples.h"

namespace zetapp {
namespace {

using zettest::W;
namespace fs = std::filesystem;

class LetterheadRoundTripTest : public zettest::AppFixture {};

// LibreOffice's text export: lines as UTF-8 (a signature dropped); a list
// item comes out as blanks, its bullet and a blank, a manual line break as
// a line of its own.
std::vector<std::string> OfficeLines(const std::string& text) {
  std::string t = text;
  if (t.starts_with("\xEF\xBB\xBF")) t.erase(0, 3);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at <= t.size()) {
    std::size_t eol = t.find('\n', at);
    if (eol == std::string::npos) eol = t.size();
    std::string line = t.substr(at, eol - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A list item is indented by blanks.
    if (line.find("\u2022") != std::string::npos) line.erase(0, line.find_first_not_of(' '));
    lines.push_back(line);
    at = eol + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

TEST_F(LetterheadRoundTripTest, ThirtyLetterheadsComeBackTheSame) {
  const fs::path out = dir_ / "rtf";
  fs::create_directories(out);
  std::vector<fs::path> files;
  TDBRtfForm editor;
  editor.setDb(&firma_, u"Briefkopf");
  editor.show();
  for (int n = 0; n < kLetterheadSamples; ++n) {
    SCOPED_TRACE("letterhead " + std::to_string(n));
    const LetterheadSampleData sample = LetterheadSample(n);
    // The user's letterhead in the editor, saved to a file and posted.
    SetRichDocument(editor.Editor()->document(), sample.doc);
    ASSERT_EQ(firma_.State(), zetdb::dsEdit);
    const fs::path file = out / ("kopf" + std::to_string(n) + ".rtf");
    editor.FFileName = W(file);
    editor.FileSave();
    ASSERT_TRUE(zetfw::DBCmd(&firma_, u"post", 0));
    const std::string stored = static_cast<zetdb::TBlobField*>(firma_.FieldByName("Briefkopf"))->BlobBytes();
    EXPECT_EQ(zettest::ReadFile(file), stored);
    files.push_back(file);

    // Read back by the editor (a new one, as at the next start) ...
    TDBRtfForm again;
    again.setDb(&firma_, u"Briefkopf");
    ExpectSameLetterhead(sample.doc, GetRichDocument(again.Editor()->document()));
    // ... and by the printing path.
    ExpectSameLetterhead(sample.doc, zetrichtext::ReadRtf(stored));
    std::vector<std::string> printed;
    for (const auto& line : zetreport::RichPlainText(stored)) printed.push_back(zet::WideToUtf8(line));
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < sample.lines.size(); ++i) {
      std::string line = sample.lines[i];
      for (std::size_t at; (at = line.find("\u2028")) != std::string::npos;) line.replace(at, 3, "\n");
      if (sample.doc.paragraphs[i].bullet) line = "\u2022\t" + line;
      expected.push_back(line);
    }
    while (!expected.empty() && expected.back().empty()) expected.pop_back();  // as the text exports trim
    std::string joined_printed, joined_expected;
    for (const auto& l : printed) joined_printed += l + "\n";
    for (const auto& l : expected) joined_expected += l + "\n";
    EXPECT_EQ(joined_printed, joined_expected);
  }
  editor.close();

  // LibreOffice opens every file and reads the same text.
  std::vector<std::string> argv = {"soffice", "--headless", "--norestore",
                                   "-env:UserInstallation=file://" + (dir_ / "lo").string(),
                                   "--convert-to", "txt:Text (encoded):UTF8", "--outdir", (dir_ / "txt").string()};
  for (const fs::path& f : files) argv.push_back(f.string());
  const auto run = zettest::RunCommand(argv);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  for (int n = 0; n < kLetterheadSamples; ++n) {
    SCOPED_TRACE("letterhead " + std::to_string(n));
    const LetterheadSampleData sample = LetterheadSample(n);
    const fs::path txt = dir_ / "txt" / ("kopf" + std::to_string(n) + ".txt");
    ASSERT_TRUE(fs::exists(txt)) << run.output;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < sample.lines.size(); ++i) {
      std::string line = sample.lines[i];
      if (sample.doc.paragraphs[i].bullet) line = "\u2022 " + line;  // LibreOffice writes a list item so
      for (std::size_t at; (at = line.find("\u2028")) != std::string::npos;) line.replace(at, 3, "\n");
      std::size_t from = 0;
      for (std::size_t at; (at = line.find('\n', from)) != std::string::npos; from = at + 1) {
        expected.push_back(line.substr(from, at - from));
      }
      expected.push_back(line.substr(from));
    }
    while (!expected.empty() && expected.back().empty()) expected.pop_back();
    EXPECT_EQ(OfficeLines(zettest::ReadFile(txt)), expected);
  }
}

}  // namespace
}  // namespace zetapp
