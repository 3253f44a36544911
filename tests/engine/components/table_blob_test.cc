// BLOB fields of the table component: values written through
// CreateBlobStream come back equal from the file after the database is
// closed and opened, for every compression algorithm; the stream's modes;
// and a stream that found no record.
#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "engine/components/zor_engine_error.h"
#include "engine/core/base/zor_except.h"
#include "platform/dataset/stream.h"
#include "tests/engine/components/table_test_util.h"

namespace comptest {
namespace {

using zor::TZORTable;

std::string GermanText(size_t size) {
  // Windows-1252: ä ö ü ß Ä Ö Ü and the euro sign.
  const char* words[] = {"Zettel", "Gr\xFC\xDF" "e", "Stra\xDF" "e", "\xC4rger", "\xD6l", "\xFC" "ber", "Betrag",
                         "\x80", "Zettelon", "M\xFCnchen", "f\xFCr", "Bezahlung", "\xDC" "bertrag"};
  std::mt19937 rng(7);
  std::string text;
  while (text.size() < size) {
    text += words[rng() % 13];
    text += rng() % 11 == 0 ? "\r\n" : " ";
  }
  text.resize(size);
  return text;
}

// A picture-like value: smooth rows with noise, hard to compress well.
std::string Picture(size_t size) {
  std::mt19937 rng(11);
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i % 1024) / 4 + rng() % 16);
  return bytes;
}

std::string WideText(size_t chars) {
  std::string bytes;
  for (size_t i = 0; i < chars; ++i) {
    const char16_t c = i % 7 == 0 ? u'\u20AC' : static_cast<char16_t>(u'a' + i % 26);
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

void WriteBlob(TZORTable& table, const char* field, const std::string& value) {
  std::unique_ptr<zetdb::TStream> stream = table.CreateBlobStream(table.FieldByName(field), zetdb::bmWrite);
  ASSERT_NE(stream, nullptr);
  // In pieces, as a loader would write.
  for (size_t at = 0; at < value.size(); at += 65536) {
    const int64_t n = static_cast<int64_t>(std::min<size_t>(65536, value.size() - at));
    ASSERT_EQ(stream->Write(value.data() + at, n), n);
  }
}

std::string ReadBlob(TZORTable& table, const char* field) {
  std::unique_ptr<zetdb::TStream> stream = table.CreateBlobStream(table.FieldByName(field), zetdb::bmRead);
  std::string out(static_cast<size_t>(stream->Size()), '\0');
  stream->Seek(0, zetdb::soBeginning);
  EXPECT_EQ(stream->Read(out.data(), static_cast<int64_t>(out.size())), static_cast<int64_t>(out.size()));
  return out;
}

class TableBlobTest : public TableTest {
 protected:
  void CreateBlobTable(zor::TCompressionAlgorithm algorithm) {
    TZORTable& table = Table("Blobs");
    zor::TZORAdvFieldDefs& adv = table.AdvFieldDefs();
    adv.Add("Nr", zor::aftInteger, 0, true);
    const uint8_t mode = algorithm == zor::caNone ? 0 : 6;
    adv.Add("Memo", zor::aftMemo, 0, false, algorithm, mode);
    adv.Add("Bild", zor::aftGraphic, 0, false, algorithm, mode);
    adv.Add("Wide", zor::aftWideMemo, 0, false, algorithm, mode);
    table.CreateTable();
  }
};

TEST_F(TableBlobTest, LargeValuesComeBackFromTheFileWithEveryCompression) {
  // Full sizes for the stored and ZLIB forms; BZIP and PPM are slow under
  // the sanitizers, so they take a quarter unless ZET_LARGE_TESTS is set.
  const bool large = std::getenv("ZET_LARGE_TESTS") != nullptr;
  for (zor::TCompressionAlgorithm algorithm : {zor::caNone, zor::caZLIB, zor::caBZIP, zor::caPPM}) {
    SCOPED_TRACE(static_cast<int>(algorithm));
    const size_t scale = large || algorithm == zor::caNone || algorithm == zor::caZLIB ? 1 : 4;
    const std::string memo = GermanText((1 << 20) / scale);
    const std::string picture = Picture((3 << 20) / scale);
    const std::string wide = WideText(50000);
    CreateBlobTable(algorithm);
    {
      TZORTable& table = Table("Blobs");
      table.Open();
      table.Append();
      table.FieldByName("Nr")->SetAsInteger(1);
      WriteBlob(table, "Memo", memo);
      WriteBlob(table, "Bild", picture);
      WriteBlob(table, "Wide", wide);
      table.Post();
      table.Append();
      table.FieldByName("Nr")->SetAsInteger(2);
      table.Post();
      table.Close();
    }
    Reopen();
    TZORTable& table = Table("Blobs");
    table.Open();
    ASSERT_TRUE(table.Locate("Nr", 1, 0));
    EXPECT_TRUE(ReadBlob(table, "Memo") == memo);
    EXPECT_TRUE(ReadBlob(table, "Bild") == picture);
    EXPECT_TRUE(ReadBlob(table, "Wide") == wide);
    EXPECT_EQ(table.FieldByName("Memo")->AsString().size(), memo.size());
    ASSERT_TRUE(table.Locate("Nr", 2, 0));
    EXPECT_TRUE(table.FieldByName("Memo")->IsNull());
    EXPECT_EQ(ReadBlob(table, "Bild"), "");
    table.Close();
  }
}

TEST_F(TableBlobTest, StreamModesAndEditing) {
  CreateBlobTable(zor::caZLIB);
  TZORTable& table = Table("Blobs");
  table.Open();
  table.Append();
  table.FieldByName("Nr")->SetAsInteger(1);
  table.FieldByName("Memo")->SetAsString("erster Text");
  table.Post();
  // Writing needs the edit or insert state.
  EXPECT_EQ(CodeOf([&] { table.CreateBlobStream(table.FieldByName("Memo"), zetdb::bmWrite); }), 10111);
  table.Edit();
  {
    auto stream = table.CreateBlobStream(table.FieldByName("Memo"), zetdb::bmReadWrite);
    EXPECT_EQ(stream->Size(), 11);  // read-write starts with the value
    stream->Seek(0, zetdb::soEnd);
    stream->Write(" und mehr", 9);
  }
  table.Post();
  EXPECT_EQ(table.FieldByName("Memo")->AsString(), "erster Text und mehr");
  table.Edit();
  {
    auto stream = table.CreateBlobStream(table.FieldByName("Memo"), zetdb::bmWrite);
    EXPECT_EQ(stream->Size(), 0);  // write starts empty
    stream->Write("neu", 3);
  }
  table.Cancel();  // the written value goes with the cancelled edit
  EXPECT_EQ(table.FieldByName("Memo")->AsString(), "erster Text und mehr");

  // A read-only table gives no writing stream at all.
  table.Close();
  table.SetReadOnly(true);
  table.Open();
  EXPECT_EQ(CodeOf([&] { table.CreateBlobStream(table.FieldByName("Memo"), zetdb::bmWrite); }), 10107);
  EXPECT_EQ(ReadBlob(table, "Memo"), "erster Text und mehr");
}

// A stream the user still holds when its record is posted, cancelled or its
// table closed: the table takes what it wrote (post) or drops it (cancel,
// close), and the stream is left empty and harmless: it reads nothing, a
// write is refused, and dropping it later frees nothing twice.
TEST_F(TableBlobTest, AStreamThatOutlivesItsRecordIsLeftEmpty) {
  CreateBlobTable(zor::caNone);
  TZORTable& table = Table("Blobs");
  table.Open();
  const auto check_left_empty = [&](zetdb::TStream& stream) {
    char byte = 0;
    EXPECT_EQ(stream.Read(&byte, 1), 0);
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(CodeOf([&] { stream.Write("x", 1); }), 41919);
  };

  table.Append();
  table.FieldByName("Nr")->SetAsInteger(1);
  auto posted = table.CreateBlobStream(table.FieldByName("Memo"), zetdb::bmWrite);
  posted->Write("gepostet", 8);
  table.Post();
  check_left_empty(*posted);
  posted.reset();
  EXPECT_EQ(table.FieldByName("Memo")->AsString(), "gepostet");

  table.Edit();
  auto cancelled = table.CreateBlobStream(table.FieldByName("Memo"), zetdb::bmWrite);
  cancelled->Write("verworfen", 9);
  table.Cancel();
  check_left_empty(*cancelled);
  cancelled.reset();
  EXPECT_EQ(table.FieldByName("Memo")->AsString(), "gepostet");

  auto reader = table.CreateBlobStream(table.FieldByName("Memo"), zetdb::bmRead);
  table.Close();  // the fields go first, the cursor with its streams after them
  check_left_empty(*reader);
  reader.reset();

  table.Open();
  EXPECT_EQ(table.FieldByName("Memo")->AsString(), "gepostet");
  table.Edit();
  auto open_at_close = table.CreateBlobStream(table.FieldByName("Memo"), zetdb::bmReadWrite);
  open_at_close->Write("nie", 3);
  table.Close();  // cancels the edit
  check_left_empty(*open_at_close);
  open_at_close.reset();
  table.Open();
  EXPECT_EQ(table.FieldByName("Memo")->AsString(), "gepostet");
}

TEST_F(TableBlobTest, AStreamOnAVanishedRecordReadsNothing) {
  CreateBlobTable(zor::caNone);
  TZORTable& mine = Table("Blobs");
  TZORTable& other = Table("Blobs");
  mine.Open();
  for (int nr = 1; nr <= 2; ++nr) {
    mine.Append();
    mine.FieldByName("Nr")->SetAsInteger(nr);
    mine.FieldByName("Memo")->SetAsString("Text " + std::to_string(nr));
    mine.Post();
  }
  mine.First();
  other.Open();
  other.Delete();
  // The record went away: the stream reads nothing.
  auto stream = mine.CreateBlobStream(mine.FieldByName("Memo"), zetdb::bmRead);
  char byte = 0;
  EXPECT_EQ(stream->Read(&byte, 1), 0);
  stream.reset();
  mine.Refresh();
  EXPECT_EQ(mine.RecordCount(), 1);
  EXPECT_EQ(mine.FieldByName("Nr")->AsInteger(), 2);
  mine.First();
  EXPECT_EQ(mine.FieldByName("Nr")->AsInteger(), 2);
}

}  // namespace
}  // namespace comptest

namespace comptest {
namespace {

TEST_F(TableBlobTest, ANewRecordTakesTheDefaultTextOfItsClobColumns) {
  TZORTable& make = Table("Defaults");
  zor::TZORAdvFieldDefs& adv = make.AdvFieldDefs();
  adv.Add("Nr", zor::aftInteger, 0, true);
  adv.Add("Memo", zor::aftMemo, 0, false).DefaultValue.SetAsAnsiString("Gr\xFC\xDF" "e");
  adv.Add("Wide", zor::aftWideMemo, 0, false).DefaultValue.SetAsAnsiString("breit");
  adv.Add("Leer", zor::aftMemo, 0, false);
  make.CreateTable();
  TZORTable& table = Table("Defaults");
  table.Open();
  table.Append();
  EXPECT_EQ(table.FieldByName("Memo")->AsString(), "Gr\xFC\xDF" "e");
  EXPECT_TRUE(table.FieldByName("Wide")->IsNull());
  EXPECT_TRUE(table.FieldByName("Leer")->IsNull());
  table.FieldByName("Nr")->SetAsInteger(1);
  table.Post();
  table.Close();
  Reopen();
  table.Open();
  EXPECT_EQ(ReadBlob(table, "Memo"), "Gr\xFC\xDF" "e");
}

}  // namespace
}  // namespace comptest

namespace comptest {
namespace {

// A default expression of a CLOB column is evaluated for each new record,
// as the cursor does for the other columns; a default that is no
// expression is its own text.
TEST_F(TableBlobTest, ClobDefaultExpressionsGiveTheirValue) {
  struct Case {
    const char* default_text;
    const char* memo;
  };
  const Case cases[] = {
      {"'Zettel ' || 'Nr'", "Zettel Nr"},
      {"UPPER('zettelon')", "ZETTELON"},
      {"'it''s'", "it's"},
      {"TRIM('  bezahlt  ')", "bezahlt"},
      {"Gr\xFC\xDF" "e", "Gr\xFC\xDF" "e"},  // a name, not an expression
      {"Betrag: 12,50", "Betrag: 12,50"},   // does not parse
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.default_text);
    TZORTable& make = Table("Defaults");
    make.AdvFieldDefs().Add("Nr", zor::aftInteger, 0, true);
    make.AdvFieldDefs().Add("Memo", zor::aftMemo, 0, false).DefaultValue.SetAsAnsiString(c.default_text);
    make.CreateTable();
    TZORTable& table = Table("Defaults");
    table.Open();
    table.Append();
    EXPECT_EQ(table.FieldByName("Memo")->AsString(), c.memo);
    table.Cancel();
    table.Close();
  }

  // The same through the SQL processor's CREATE TABLE; a wide CLOB column
  // keeps no default text.
  TZORTable& table = Table("Notizen");
  table.PSExecuteStatement(
      "CREATE TABLE Notizen (Nr INTEGER, Text MEMO DEFAULT 'Zettel ' || 'Nr', Breit WIDECLOB DEFAULT 'breit')",
      nullptr);
  table.Open();
  table.Append();
  table.FieldByName("Nr")->SetAsInteger(1);
  table.Post();
  table.Close();
  Reopen();
  table.Open();
  EXPECT_EQ(ReadBlob(table, "Text"), "Zettel Nr");
  EXPECT_TRUE(table.FieldByName("Breit")->IsNull());
}

}  // namespace
}  // namespace comptest
