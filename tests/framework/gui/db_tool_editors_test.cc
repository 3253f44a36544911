// The tool window's editor pages and file transfers: a memo of 100,000
// characters with umlauts, PNG and JPEG pictures, a 1 MB binary value, each
// edited, stored and read back equal, and opened read-only without a
// change; the SQL page over a scripted executor; export by file type, text
// import and the spreadsheet file.
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "framework/gui/db_tool.h"
#include "framework/sql_executor.h"
#include "platform/dataset/field_blob.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/gui/qt/db_controls.h"
#include "platform/gui/qt/db_grid.h"
#include "platform/text/codepage.h"
#include "tests/framework/dataset_kinds.h"
#include "tests/framework/gui/gui_fixture.h"
#include "tests/support/test_util.h"

namespace {

using zetdb::TDataSet;
using zetfw::TdbTool;

// Encodes through a buffer in memory, so no file is needed. The 90 is the quality, which decides
// how much detail a JPEG keeps. A failed save is recorded as a test failure, but the function
// still returns what was written.
std::string Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format, 90));
  return bytes.toStdString();
}

// Red grows from left to right and green from top to bottom over a fixed blue, so the picture has
// real content to encode. In a 64 x 48 picture the pixel at (32, 24) is 32 * 255 / 64 = 127 red
// and 127 green.
QImage Sample(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 90));
  }
  return image;
}

// Gives a test three posted records, Nr 1 to 3 named N1 to N3, with memo, picture and binary
// fields left null. The parameter chooses the kind of data set, so an expectation here has to hold
// for all kinds.
class EditorTest : public zettest::GuiFixture, public ::testing::WithParamInterface<zettest::DataSetKind> {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    table_ = GetParam().make({{"Nr", zetdb::ftInteger, 0, true},
                              {"Notiz", zetdb::ftMemo},
                              {"Text", zetdb::ftWideMemo},
                              {"Bild", zetdb::ftGraphic},
                              {"Daten", zetdb::ftBlob},
                              {"Name", zetdb::ftString, 30}});
    for (int i = 1; i <= 3; ++i) {
      ds().Append();
      ds().FieldByName("Nr")->SetAsInteger(i);
      ds().FieldByName("Name")->SetAsString("N" + std::to_string(i));
      ds().Post();
    }
    // Appending leaves the cursor on the last record. The tests start on record 1 and use Next to
    // reach one whose fields are still untouched.
    ds().First();
  }
  void TearDown() override {
    // The table goes first and the base fixture last, the reverse of the order in SetUp.
    table_.reset();
    GuiFixture::TearDown();
  }
  TDataSet& ds() { return table_->DataSet(); }
  TdbTool* tool() { return zetfw::dbTool(); }
  // Reads the raw bytes of the current record. The cast is unchecked, so the name must be that of
  // a memo, picture or binary column.
  std::string Blob(const char* field) {
    return static_cast<zetdb::TBlobField*>(ds().FieldByName(field))->BlobBytes();
  }
  // Stores a starting value without the tool window. It posts, so the data set is back in browse
  // state, which later State() checks rely on. The field rule of Blob applies here too.
  void SetBlob(const char* field, const std::string& bytes) {
    ds().Edit();
    static_cast<zetdb::TBlobField*>(ds().FieldByName(field))->SetBlobBytes(bytes);
    ds().Post();
  }
  static void Click(QWidget* t, const char* name) { zettest::Named<QPushButton>(t, name)->click(); }

  std::unique_ptr<zettest::TestTable> table_;
};

// The pattern of the tests here: WhenModal is handed the user's part before the call that opens
// the page, because that call returns only once the page is closed. Whatever a check needs from
// the widgets is copied to locals inside the lambda.
TEST_P(EditorTest, MemoOfAHundredThousandCharacters) {
  // 1252 memo and wide memo alike: the wide one keeps what 1252 lacks.
  std::u16string text;
  while (text.size() < 100'000) text += u"\u00C4rger \u00FCber Stra\u00DFen \u00E0 \u00D6l\n";
  // The sentence has 24 characters, so the loop stops at 4167 * 24 = 100,008 and the cut takes 8
  // off. The text then ends inside a line, not with a line break.
  text.resize(100'000);
  // Two characters outside code page 1252. They are added for the wide memo alone, since the other
  // field could not give them back equal.
  const std::u16string wide_extra = u"\u03A9 \u4E2D";
  for (const char* field : {"Notiz", "Text"}) {
    SCOPED_TRACE(field);
    const std::u16string typed = std::string(field) == "Text" ? text + wide_extra : text;
    zettest::WhenModal([&](QWidget* t) {
      auto* memo = t->findChild<zetgui::TDBMemo*>(QStringLiteral("mMemo"));
      memo->setFocus();
      zettest::TypeText(memo, QStringLiteral("x"));  // puts the data set into edit state
      memo->selectAll();
      // The insertion replaces the selection, so the x typed to start the edit is not part of the
      // stored text.
      memo->insertPlainText(QString::fromStdU16String(typed));
      Click(t, "btMemoOk");
    });
    EXPECT_TRUE(tool()->Memo(&ds(), zet::Utf8ToWide(field), false));
    // A true result from the page leaves the record in edit state with the new value in the field.
    // The caller ends that, here with Post, elsewhere with Cancel.
    ds().Post();
    std::u16string stored_form = typed;
    // The editor works with \n, the field holds \r\n. After the insert the \n sits one place
    // further on, so the search resumes two places later: in "A\nB" the break is found at 1 and
    // the next search starts at 3. With a smaller step the same \n would be found again and again.
    for (size_t at = 0; (at = stored_form.find(u'\n', at)) != std::u16string::npos; at += 2) stored_form.insert(at, 1, u'\r');
    const zetdb::TField* f = ds().FieldByName(field);
    if (std::string(field) == "Text") {
      EXPECT_EQ(f->AsWideString(), stored_form);
    } else {
      // The narrow memo returns 1252 bytes, so the expected text is converted before it is
      // compared.
      EXPECT_EQ(f->AsString(), zet::WideToAnsi(stored_form));
    }
  }

  // Read-only: nothing typed lands, load and delete are off.
  const std::string before = ds().FieldByName("Notiz")->AsString();
  bool read_only = false, load = true, clear = true;
  zettest::WhenModal([&](QWidget* t) {
    auto* memo = t->findChild<zetgui::TDBMemo*>(QStringLiteral("mMemo"));
    // Typing is tried although the page is read-only. The comparison with the earlier value below
    // shows that it had no effect.
    zettest::TypeText(memo, QStringLiteral("neu"));
    read_only = memo->isReadOnly();
    load = zettest::Named<QPushButton>(t, "btMemoLaden")->isEnabled();
    clear = zettest::Named<QPushButton>(t, "btMemoLoeschen")->isEnabled();
    Click(t, "btMemoOk");
  });
  // The last argument asks for read-only. Even when closed with OK the page reports false, because
  // nothing was changed.
  EXPECT_FALSE(tool()->Memo(&ds(), u"Notiz", true));
  EXPECT_TRUE(read_only);
  EXPECT_FALSE(load);
  EXPECT_FALSE(clear);
  // Opening for reading must not put the data set into edit state, or a caller would be left with
  // a pending change.
  EXPECT_EQ(ds().State(), zetdb::dsBrowse);
  EXPECT_EQ(ds().FieldByName("Notiz")->AsString(), before);
}

TEST_P(EditorTest, MemoBlankedLoadedAndDeleted) {
  zettest::WhenModal([](QWidget* t) {
    auto* memo = t->findChild<zetgui::TDBMemo*>(QStringLiteral("mMemo"));
    zettest::TypeText(memo, QStringLiteral("Text"));
    memo->selectAll();
    // The three blanks replace the selected word, so the page is confirmed with blanks alone.
    zettest::TypeText(memo, QStringLiteral("   "));
    Click(t, "btMemoOk");
  });
  EXPECT_TRUE(tool()->Memo(&ds(), u"Notiz", false));
  EXPECT_TRUE(ds().FieldByName("Notiz")->IsNull()) << "blanks are stored as an empty text";
  // Drops the pending edit, so the file import below starts from the stored record and not from
  // this result.
  ds().Cancel();

  // The file is UTF-8, where the umlaut takes two bytes. The field must hold it as the single 1252
  // byte E4, keep the inner line break and lose the one at the end.
  zettest::WriteFile(dir_ / "brief.txt", "Zeile \xC3\xA4\r\nZeile 2\r\n");
  files_->AnswerOpen(zettest::W(dir_ / "brief.txt"));
  zettest::WhenModal([](QWidget* t) { Click(t, "btMemoLaden"), Click(t, "btMemoOk"); });
  EXPECT_TRUE(tool()->Memo(&ds(), u"Notiz", false));
  EXPECT_EQ(ds().FieldByName("Notiz")->AsString(), "Zeile \xE4\r\nZeile 2");
  ds().Post();

  // The delete button asks first. The answer has to be in place before the page opens, because the
  // question comes up while the lambda is running.
  messages_->Answer(zetgui::mrYes);
  zettest::WhenModal([](QWidget* t) { Click(t, "btMemoLoeschen"), Click(t, "btMemoOk"); });
  EXPECT_TRUE(tool()->Memo(&ds(), u"Notiz", false));
  EXPECT_EQ(messages_->calls().back().dlg.text, u"L\u00F6schen?");
  EXPECT_TRUE(ds().FieldByName("Notiz")->IsNull());
  // The null was only pending in the edit, so cancelling brings the imported text back.
  ds().Cancel();
}

TEST_P(EditorTest, PngAndJpegPictures) {
  const QImage image = Sample(64, 48);
  const std::string png = Encoded(image, "PNG");
  const std::string jpeg = Encoded(image, "JPEG");
  SetBlob("Bild", png);

  // A PNG confirmed with "Convert -> jpg" is stored as JPEG, nothing else
  // changed.
  QString label;
  zettest::WhenModal([&](QWidget* t) {
    // The label is read before anything is clicked, so it shows the format found in the stored
    // bytes, not the result of the conversion.
    label = t->findChild<QLabel*>(QStringLiteral("lBildName"))->text();
    t->findChild<QCheckBox*>(QStringLiteral("cbConvert"))->setChecked(true);
    Click(t, "btBildOk");
  });
  EXPECT_TRUE(tool()->Image(&ds(), u"Bild", {}));
  EXPECT_EQ(label, QStringLiteral("png"));
  ds().Post();
  const std::string stored = Blob("Bild");
  ASSERT_GE(stored.size(), 3u);
  // A JPEG file starts with the bytes FF D8 FF. The size check above keeps substr from comparing a
  // shorter value.
  EXPECT_EQ(stored.substr(0, 3), "\xFF\xD8\xFF");
  QImage back;
  ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(stored.data()), static_cast<int>(stored.size())));
  // JPEG loses detail, so the decoded picture is compared by its dimensions and not pixel by
  // pixel.
  EXPECT_EQ(back.size(), image.size());

  // A JPEG left alone stays byte for byte; a PNG file loaded replaces it.
  SetBlob("Bild", jpeg);
  zettest::WhenModal([](QWidget* t) { Click(t, "btBildOk"); });
  // Confirming without a change returns false and must not encode again: a second JPEG pass would
  // alter the bytes compared in the next line.
  EXPECT_FALSE(tool()->Image(&ds(), u"Bild", {}));
  EXPECT_EQ(Blob("Bild"), jpeg);
  zettest::WriteFile(dir_ / "neu.png", png);
  files_->AnswerOpen(zettest::W(dir_ / "neu.png"));
  zettest::WhenModal([](QWidget* t) { Click(t, "btBildLaden"), Click(t, "btBildOk"); });
  EXPECT_TRUE(tool()->Image(&ds(), u"Bild", {}));
  ds().Post();
  // The loaded file is stored with its own bytes, not as a fresh encoding of the decoded picture.
  EXPECT_EQ(Blob("Bild"), png);
  // Cancelled, a loaded picture is not stored.
  zettest::WriteFile(dir_ / "alt.jpg", jpeg);
  files_->AnswerOpen(zettest::W(dir_ / "alt.jpg"));
  zettest::WhenModal([](QWidget* t) { Click(t, "btBildLaden"), Click(t, "btBildAbbrechen"); });
  EXPECT_FALSE(tool()->Image(&ds(), u"Bild", {}));
  // The expected value is the PNG posted in the step before, so the steps of this test depend on
  // their order.
  EXPECT_EQ(Blob("Bild"), png);

  // Read-only: converting and loading are off and nothing is stored.
  bool load = true;
  zettest::WhenModal([&](QWidget* t) {
    load = zettest::Named<QPushButton>(t, "btBildLaden")->isEnabled();
    // setChecked also works on a disabled box, so this reaches the OK button with the conversion
    // ticked and shows that read-only still wins.
    t->findChild<QCheckBox*>(QStringLiteral("cbConvert"))->setChecked(true);
    Click(t, "btBildOk");
  });
  EXPECT_FALSE(tool()->Image(&ds(), u"Bild", {}, true));
  EXPECT_FALSE(load);
  EXPECT_EQ(ds().State(), zetdb::dsBrowse);
  EXPECT_EQ(Blob("Bild"), png);

  // An empty field opens the picture page as an empty picture; "Convert ->
  // jpg" alone has nothing to convert there and stores nothing, and a first
  // picture loaded there is stored.
  ds().Next();
  ASSERT_TRUE(ds().FieldByName("Bild")->IsNull());
  zettest::WhenModal([](QWidget* t) {
    t->findChild<QCheckBox*>(QStringLiteral("cbConvert"))->setChecked(true);
    Click(t, "btBildOk");
  });
  EXPECT_FALSE(tool()->Image(&ds(), u"Bild", {}));
  EXPECT_EQ(ds().State(), zetdb::dsBrowse);
  EXPECT_TRUE(ds().FieldByName("Bild")->IsNull());
  bool picture_page = false;
  files_->AnswerOpen(zettest::W(dir_ / "neu.png"));
  zettest::WhenModal([&](QWidget* t) {
    // Visibility has to be read while the dialog is open, since a child of a closed window no
    // longer counts as visible.
    picture_page = t->findChild<QLabel*>(QStringLiteral("lBildName"))->isVisible();
    Click(t, "btBildLaden"), Click(t, "btBildOk");
  });
  EXPECT_TRUE(tool()->Image(&ds(), u"Bild", {}));
  EXPECT_TRUE(picture_page);
  ds().Post();
  EXPECT_EQ(Blob("Bild"), png);

  // Content that is no picture opens the binary page instead.
  ds().Next();
  // These nine characters are no known picture format. The byte count in the label below proves
  // that the binary page was opened with them.
  SetBlob("Bild", "kein Bild");
  QString shown;
  zettest::WhenModal([&](QWidget* t) {
    shown = t->findChild<QLabel*>(QStringLiteral("lBlobSize"))->text();
    Click(t, "btBlobOk");
  });
  EXPECT_FALSE(tool()->Image(&ds(), u"Bild", {}));
  EXPECT_EQ(shown, QStringLiteral("Size: 9 byte"));
}

TEST_P(EditorTest, AMetafileIsNotConvertedToABlankJpeg) {
  // A placeable metafile is kept as its bytes; "Convert -> jpg" cannot draw
  // it, so nothing is stored and the user is told why.
  std::string wmf = "\xD7\xCD\xC6\x9A";
  // The filler makes the value longer than its leading mark without forming a real drawing. What
  // matters is that the value is recognised and left as it is.
  wmf.append(40, '\x01');
  SetBlob("Bild", wmf);
  zettest::WhenModal([](QWidget* t) {
    t->findChild<QCheckBox*>(QStringLiteral("cbConvert"))->setChecked(true);
    Click(t, "btBildOk");
  });
  EXPECT_FALSE(tool()->Image(&ds(), u"Bild", {}));
  EXPECT_EQ(ds().State(), zetdb::dsBrowse);
  EXPECT_EQ(Blob("Bild"), wmf);
  ASSERT_FALSE(messages_->calls().empty());
  EXPECT_EQ(messages_->calls().back().dlg.type, zetgui::TMsgDlgType::mtError);
  // Looks for one word only, so the rest of the message may be reworded without breaking the test.
  EXPECT_NE(messages_->calls().back().dlg.text.find(u"JPEG"), std::u16string::npos);

  // "Speichern.." offers JPEG files only: the metafile is not written under
  // a JPEG's name, and the user is told the file was not saved.
  const size_t before = messages_->calls().size();
  // The name has no extension. The checks below look for bild.jpg, the name the first filter
  // completes it to.
  files_->AnswerSave(zettest::W(dir_ / "bild"), 1);
  zettest::WhenModal([](QWidget* t) { Click(t, "btBildSpeichern"), Click(t, "btBildAbbrechen"); });
  EXPECT_FALSE(tool()->Image(&ds(), u"Bild", {}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "bild.jpg"));
  ASSERT_EQ(messages_->calls().size(), before + 1);
  EXPECT_EQ(messages_->calls().back().dlg.type, zetgui::TMsgDlgType::mtError);
  EXPECT_NE(messages_->calls().back().dlg.text.find(u"bild.jpg"), std::u16string::npos);
  EXPECT_EQ(Blob("Bild"), wmf);
}

TEST_P(EditorTest, OneMegabyteBinaryValue) {
  std::string bytes(1 << 20, '\0');
  // The generator's sequence is fixed by the C++ standard, so the seed gives the same megabyte in
  // each run and a failure can be repeated.
  std::mt19937 random(27);
  // Keeps the low 8 bits of each number. Arbitrary bytes show up any step that would treat the
  // value as text or stop at a zero byte.
  for (char& c : bytes) c = static_cast<char>(random());
  zettest::WriteFile(dir_ / "daten.bin", bytes);
  files_->AnswerOpen(zettest::W(dir_ / "daten.bin"));
  // Both file dialogs are answered in advance, as the load and the save happen in one visit to the
  // page.
  files_->AnswerSave(zettest::W(dir_ / "kopie.bin"), 1);
  QString size;
  zettest::WhenModal([&](QWidget* t) {
    Click(t, "btBlobLaden");
    size = t->findChild<QLabel*>(QStringLiteral("lBlobSize"))->text();
    // Saving comes before OK, so the copy is written from the value held by the page, not from the
    // field.
    Click(t, "btBlobSpeichern");
    Click(t, "btBlobOk");
  });
  EXPECT_TRUE(tool()->Blob(&ds(), u"Daten", {}));
  ds().Post();
  EXPECT_EQ(Blob("Daten"), bytes);
  EXPECT_EQ(zettest::ReadFile(dir_ / "kopie.bin"), bytes);
  // The thousands separator is the user's.
  size.remove(QRegularExpression(QStringLiteral("(?<=\\d)[^\\d ](?=\\d{3})")));
  EXPECT_EQ(size, QStringLiteral("Size: 1048576 byte"));
  EXPECT_EQ(tool()->Size, 1 << 20);
  EXPECT_EQ(messages_->last_text(), u"\"" + zettest::W(dir_ / "kopie.bin") + u"\" gesichert");

  // Read-only: loading and deleting are off; the value stays.
  bool load = true, clear = true;
  zettest::WhenModal([&](QWidget* t) {
    load = zettest::Named<QPushButton>(t, "btBlobLaden")->isEnabled();
    clear = zettest::Named<QPushButton>(t, "btBlobLoeschen")->isEnabled();
    Click(t, "btBlobOk");
  });
  // Here the data set itself is read-only and no argument says so. The page has to find that out
  // and switch its buttons off.
  table_->SetReadOnly(true);
  EXPECT_FALSE(tool()->Blob(&ds(), u"Daten", {}));
  EXPECT_FALSE(load);
  EXPECT_FALSE(clear);
  // Must be undone before the next step, which needs the delete button enabled.
  table_->SetReadOnly(false);

  messages_->Answer(zetgui::mrYes);
  zettest::WhenModal([](QWidget* t) { Click(t, "btBlobLoeschen"), Click(t, "btBlobOk"); });
  EXPECT_TRUE(tool()->Blob(&ds(), u"Daten", {}));
  ds().Post();
  EXPECT_TRUE(ds().FieldByName("Daten")->IsNull());
}

// Answers SELECT with a data set of its own and counts other statements.
class ScriptedExecutor : public zetfw::SqlExecutor {
 public:
  // Holds the statements in the order they arrived. A statement is noted before it is examined, so
  // one that fails is listed too.
  std::vector<std::u16string> seen;
  Result Execute(std::u16string_view sql, std::u16string_view) override {
    seen.emplace_back(sql);
    // This text must reach the user unchanged: the test compares the last message box with it.
    if (sql.find(u"FEHLER") != std::u16string_view::npos) throw std::runtime_error("Syntax error at line 1, column 1");
    Result result;
    if (sql.starts_with(u"SELECT")) {
      auto rows = std::make_unique<zetdb::TMemoryDataSet>();
      rows->FieldDefs().Add("Satz", zetdb::ftFloat);
      // The field definitions have to be in place before the data set is created from them.
      rows->CreateDataSet();
      for (double rate : {7.7, 2.5}) {
        rows->Append();
        rows->FieldByName("Satz")->SetAsFloat(rate);
        rows->Post();
      }
      // Ownership of the rows moves into the result, so they outlive this call and can feed the
      // grid.
      result.rows = std::move(rows);
    } else {
      result.rows_affected = 3;
    }
    return result;
  }
};

TEST_P(EditorTest, SqlPageRunsStatementsThroughTheExecutor) {
  auto executor = std::make_shared<ScriptedExecutor>();
  // The executor is installed for the whole program, not for one page. The test keeps its own
  // pointer so that it can read the list of statements after the page is closed.
  zetfw::InstallSqlExecutor(executor);
  QString select_result, update_result, after_error;
  int grid_rows = 0;
  bool run_visible = false;
  zettest::WhenModal([&](QWidget* t) {
    auto* text = t->findChild<QPlainTextEdit*>(QStringLiteral("mSQL"));
    auto* result = t->findChild<QLabel*>(QStringLiteral("lSQLErgebnis"));
    run_visible = zettest::Named<QPushButton>(t, "btSQLAusfuehren")->isVisible();
    Click(t, "btSQLAusfuehren");
    select_result = result->text();
    // Counted right after the SELECT, before the next statement can replace what the grid shows.
    grid_rows = t->findChild<zetgui::TDBGrid*>(QStringLiteral("gSQL"))->Model()->rowCount();
    text->setPlainText(QStringLiteral("UPDATE Mwst SET Satz = 8.1 WHERE Satz = 7.7"));
    Click(t, "btSQLAusfuehren");
    update_result = result->text();
    text->setPlainText(QStringLiteral("FEHLER"));
    Click(t, "btSQLAusfuehren");
    // Read after the failed run: the page has to survive the exception with its text in place, and
    // can then still be closed with OK.
    after_error = text->toPlainText();
    Click(t, "btSQLOk");
  });
  tool()->SQL(u"SELECT * FROM Mwst");
  // Taken out before the checks. The second half below tests the page without an executor, and
  // later tests must not find this one.
  zetfw::InstallSqlExecutor(nullptr);
  EXPECT_TRUE(run_visible);
  EXPECT_EQ(executor->seen,
            (std::vector<std::u16string>{u"SELECT * FROM Mwst", u"UPDATE Mwst SET Satz = 8.1 WHERE Satz = 7.7", u"FEHLER"}));
  EXPECT_EQ(select_result, QStringLiteral("2 Datens\u00E4tze"));
  EXPECT_EQ(grid_rows, 2);
  EXPECT_EQ(update_result, QStringLiteral("3 Datens\u00E4tze ge\u00E4ndert"));
  EXPECT_EQ(after_error, QStringLiteral("FEHLER")) << "the statement stays to be mended";
  EXPECT_EQ(messages_->last_text(), u"Syntax error at line 1, column 1");
  EXPECT_TRUE(tool()->Ok);

  // Without an executor the page edits text; loading a file is its result.
  zettest::WriteFile(dir_ / "abfrage.txt", "SELECT 1\r\n");
  files_->AnswerOpen(zettest::W(dir_ / "abfrage.txt"));
  zettest::WhenModal([&](QWidget* t) {
    run_visible = zettest::Named<QPushButton>(t, "btSQLAusfuehren")->isVisible();
    Click(t, "btSQLLaden");
    Click(t, "btSQLAbbrechen");
  });
  // True although the page is closed with btSQLAbbrechen, because loading has already set the
  // text. The file's \r\n comes back as a single \n.
  EXPECT_TRUE(tool()->SQL(u""));
  EXPECT_FALSE(run_visible);
  EXPECT_EQ(tool()->SQLText(), u"SELECT 1\n");
}

TEST_P(EditorTest, ExportByFileTypeImportAndSpreadsheet) {
  // The exported files are read back by a separate Python script, so the writer is not checked
  // against its own reader. Without Python the whole test is skipped, the import part included.
  if (!zettest::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  const std::string reader = std::string(ZET_SOURCE_DIR) + "/tests/framework/tools/read_exports.py";
  // A name without extension takes the chosen filter's: csv, then xml.
  files_->AnswerSave(zettest::W(dir_ / "liste"), 2);
  zettest::WhenModal([](QWidget* t) { Click(t, "btSelFieldOk"); });
  EXPECT_EQ(tool()->DBExport(&ds(), u"Nr,Name"), 3);
  EXPECT_EQ(messages_->last_text(), u"3 exportiert -> " + zettest::W(dir_ / "liste.csv"));
  auto csv = zettest::RunCommand({zettest::Python3(), reader, "csv", (dir_ / "liste.csv").string(), ";"});
  // The script prints a row per line with the byte 1F between cells, a character that does not
  // occur in the data.
  EXPECT_EQ(csv.output, "Nr\x1fName\n1\x1fN1\n2\x1fN2\n3\x1fN3\n");
  files_->AnswerSave(zettest::W(dir_ / "liste"), 5);
  zettest::WhenModal([](QWidget* t) { Click(t, "btSelFieldOk"); });
  EXPECT_EQ(tool()->DBExport(&ds(), u"Nr,Name"), 3);
  auto xml = zettest::RunCommand({zettest::Python3(), reader, "xml", (dir_ / "liste.xml").string()});
  EXPECT_EQ(xml.exit_code, 0) << xml.output;
  // A cancelled dialog exports nothing.
  files_->CancelSave();
  zettest::WhenModal([](QWidget* t) { Click(t, "btSelFieldOk"); });
  // The field choice is confirmed and only the file dialog is cancelled, so the count of 0 comes
  // from that second step.
  EXPECT_EQ(tool()->DBExport(&ds(), u"Nr,Name"), 0);

  // Import: the quotes around the header's names go, the mapping pairs the
  // rest; an unmapped column is left out.
  zettest::WriteFile(dir_ / "neu.csv", "\"Nr\";\"Name\";\"Zusatz\"\r\n7;sieben;x\r\n8;acht;y\r\n");
  files_->AnswerOpen(zettest::W(dir_ / "neu.csv"));
  QStringList sources;
  zettest::WhenModal([&](QWidget* t) {
    auto* pairs = t->findChild<QListWidget*>(QStringLiteral("lPaare"));
    // The pairs are copied as the page proposes them. Zusatz has no column in the table and so
    // forms no pair.
    for (int i = 0; i < pairs->count(); ++i) sources << pairs->item(i)->text();
    Click(t, "btSelFieldsOk");
  });
  tool()->DBImport(&ds(), u"*");
  EXPECT_EQ(sources, (QStringList{QStringLiteral("Name->Name"), QStringLiteral("Nr->Nr")}));
  EXPECT_EQ(messages_->last_text(), u"2 importiert <- " + zettest::W(dir_ / "neu.csv"));
  // The two imported records join the three that were there. None of the old ones is replaced.
  EXPECT_EQ(zettest::AllNr(ds()), (std::vector<int>{1, 2, 3, 7, 8}));

  // The spreadsheet export writes the file (read by xlrd when present).
  files_->CancelSave();
  tool()->ExportToExcel(&ds(), u"Nr,Name");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "liste.xls"));
  EXPECT_EQ(files_->requests().back().filter, u"Exceldatei (xls)|*.xls");
  files_->AnswerSave(zettest::W(dir_ / "liste.xls"), 1);
  ds().First();
  // Puts the cursor on record 2, neither first nor last, so a cursor left behind by the export's
  // walk through the records would be noticed.
  ds().Next();
  tool()->ExportToExcel(&ds(), u"Nr,Name");
  EXPECT_EQ(messages_->last_text(), u"\"" + zettest::W(dir_ / "liste.xls") + u"\" gesichert");
  EXPECT_EQ(zettest::CurrentNr(ds()), 2) << "the record the export began on";
  auto xls = zettest::RunCommand({zettest::Python3(), reader, "xls", (dir_ / "liste.xls").string()});
  // Without the xlrd module the script only reports the missing import. The cell check is then
  // passed over, while the message and cursor checks above still count.
  if (xls.output.find("No module named") == std::string::npos) {
    EXPECT_NE(xls.output.find("t:N1"), std::string::npos) << xls.output;
  }
}

// Runs each test above once per kind of data set, with the kind's name as the suffix of the test
// name.
INSTANTIATE_TEST_SUITE_P(Kinds, EditorTest, ::testing::ValuesIn(zettest::DataSetKinds()), zettest::KindName);

}  // namespace
