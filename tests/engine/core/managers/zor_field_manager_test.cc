// Record buffers and the field manager: geometry, the data-set exchange
// form, auto-increment sequences and defaults.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/values/zor_extended.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "tests/engine/core/core_table_util.h"
#include "tests/engine/core/engine_service_fakes.h"
#include "tests/engine/doubles/zor_memory_engine_double.h"

namespace zor {
namespace {

using zortest::AddField;
using zortest::ErrorCodeOf;

// Checks how a record's bytes are laid out, filled and read back, first on bare buffers and then
// through cursors on in-memory tables. Column definitions need their offsets calculated before a
// record can be sized or addressed, and the null bits at the front of the record tell whether a
// column's bytes count. The auto-increment tests drive a field manager without a table: columns
// and their settings come first, then the counters are initialized, then values are taken. Further
// tests cover default values, projections, session objects and open tables.
TEST(RecordGeometry, CursorBufferFollowsTheRecordLayout) {
  TZORTestDatabase db;
  TZORFieldDefs fields;
  AddField(fields, "A", aftInteger);
  AddField(fields, "B", aftString, 10);
  AddField(fields, "C", aftSmallint);
  AddField(fields, "D", aftMemo);
  db.CreateTable("T", fields);
  auto cursor = db.OpenCursor("T");
  // 1 bitmap byte, A 4 bytes, B 11, C 2, D 10 in memory (6 on disk).
  EXPECT_EQ(cursor->FieldDefs.GetDef(0)->MemoryOffset(), 1);
  // B starts at 1 + 4 = 5 and takes ten characters plus a terminator, so C starts at 5 + 11 = 16
  // and D at 16 + 2 = 18.
  EXPECT_EQ(cursor->FieldDefs.GetDef(1)->MemoryOffset(), 5);
  EXPECT_EQ(cursor->FieldDefs.GetDef(2)->MemoryOffset(), 16);
  EXPECT_EQ(cursor->FieldDefs.GetDef(3)->MemoryOffset(), 18);
  EXPECT_EQ(cursor->FieldValuesOffset(), 1);
  // The bookmark follows the last column: 18 + 10 = 28. The key buffer size is 28 + 6 = 34 and the
  // record size one byte more.
  EXPECT_EQ(cursor->BookmarkOffset(), 28);
  EXPECT_EQ(cursor->KeyOffset(), 28);
  EXPECT_EQ(cursor->KeyBufferSize(), 34);
  EXPECT_EQ(cursor->RecordSize(), 35);
  EXPECT_EQ(cursor->RecordBufferSize(), 35);
  EXPECT_EQ(cursor->CalculatedFieldsOffset(), 35);
  // The memo column is four bytes shorter on disk, hence 28 - 4 = 24.
  EXPECT_EQ(cursor->FieldDefs.GetDiskRecordBufferSize(), 24);

  // Nine columns take two bitmap bytes.
  TZORFieldDefs nine;
  // The ninth column's null bit no longer fits the first byte, so values start at 2 and nine
  // one-byte columns end at 11.
  for (int i = 0; i < 9; ++i) AddField(nine, "F" + std::to_string(i), aftByte);
  db.CreateTable("N", nine);
  auto wide = db.OpenCursor("N");
  EXPECT_EQ(wide->FieldValuesOffset(), 2);
  EXPECT_EQ(wide->BookmarkOffset(), 11);
}

TEST(RecordGeometry, TableWithoutColumnsIsRefused) {
  TZORTestDatabase db;
  TZORFieldDefs none;
  EXPECT_EQ(ErrorCodeOf([&] { db.CreateTable("E", none); }), 10131);
}

// Works on a plain byte vector without table or cursor. Field numbers follow the order of the
// AddField calls, 0 to 7, and the tests use them directly.
class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddField(fields_, "S", aftShortint);
    AddField(fields_, "C", aftCardinal);
    AddField(fields_, "F", aftSingle);
    AddField(fields_, "X", aftExtended);
    AddField(fields_, "B", aftBlob);
    AddField(fields_, "T", aftString, 5);
    AddField(fields_, "W", aftWideString, 3);
    AddField(fields_, "I", aftInteger);
    // Must run after the last column is added and before the record is sized from the layout.
    fields_.RecalcFieldOffsets();
    // The 0xEE filling also covers the null bitmap, which is why each null bit is then set
    // explicitly.
    record_.assign(static_cast<size_t>(fields_.GetMemoryRecordBufferSize()), 0xEE);
    for (int i = 0; i < fields_.Count(); ++i) SetNullField(record_.data(), i, true);
  }
  // Points straight at the stored bytes, past the exchange conversion, so a test can check the
  // stored form itself.
  uint8_t* At(int field) { return record_.data() + fields_.GetDef(field)->MemoryOffset(); }
  bool Get(int field, void* buffer) {
    return TZORBaseFieldManager::GetFieldDataFromRecordBuffer(field, fields_, buffer, record_.data());
  }
  void Set(int field, const void* buffer) {
    TZORBaseFieldManager::SetFieldDataToRecordBuffer(field, fields_, buffer, record_.data());
  }

  TZORFieldDefs fields_;
  std::vector<uint8_t> record_;
};

TEST_F(ExchangeTest, ConvertsByDeclaredType) {
  // The data-set field is 16 bits wide but the column holds one byte, so -5 goes in as FB FF and
  // is stored as FB.
  const int16_t shortint = -5;
  Set(0, &shortint);
  EXPECT_EQ(static_cast<int8_t>(*At(0)), -5);
  int16_t shortint_out = 0;
  ASSERT_TRUE(Get(0, &shortint_out));
  EXPECT_EQ(shortint_out, -5);

  // The upper four bytes are junk on purpose: only the lower four are stored, and reading fills
  // the upper half with zeros.
  const uint8_t cardinal_in[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x77, 0x77, 0x77, 0x77};
  Set(1, cardinal_in);
  uint8_t cardinal_out[8];
  std::memset(cardinal_out, 0x55, 8);
  ASSERT_TRUE(Get(1, cardinal_out));
  const uint8_t cardinal_expected[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(cardinal_out, cardinal_expected, 8), 0);

  const double single_in = 2.25;
  // A single column is exchanged as a double. 2.25 is exact in both formats, so the values can be
  // compared for equality.
  Set(2, &single_in);
  float stored_single;
  std::memcpy(&stored_single, At(2), 4);
  EXPECT_EQ(stored_single, 2.25f);
  double single_out = 0;
  ASSERT_TRUE(Get(2, &single_out));
  EXPECT_EQ(single_out, 2.25);

  // One third is rounded in a double, but the wider extended format holds that rounded value
  // exactly, so the round trip returns the same double.
  const double extended_in = 1.0 / 3.0;
  Set(3, &extended_in);
  EXPECT_EQ(static_cast<double>(DecodeExtended(At(3))), extended_in);
  double extended_out = 0;
  ASSERT_TRUE(Get(3, &extended_out));
  EXPECT_EQ(extended_out, extended_in);

  const int32_t integer = 123456;
  Set(7, &integer);
  int32_t integer_out = 0;
  ASSERT_TRUE(Get(7, &integer_out));
  EXPECT_EQ(integer_out, 123456);
}

// An integer column narrower than its data-set field (a BYTE column is a
// 16-bit field, the small auto-increment types 32-bit ones) is read into
// the whole width, extended by its own signedness: no byte of the field is
// left as the buffer held it. Written, the field's low bytes are stored.
TEST(ExchangeIntegers, ReadingFillsTheFieldsWidth) {
  // The value is kept in 64 bits; both the input and the expected output are taken from its lowest
  // bytes, which come first on a little-endian machine.
  struct Case {
    TZORAdvancedFieldType type;
    int64_t value;
    size_t width;  // of the data set's field
  };
  // For example, BYTE 200 is stored as C8 and read as C8 00, while a small auto-increment -7 is
  // stored as F9 and read as F9 FF FF FF.
  const Case cases[] = {
      {aftShortint, -5, 2},        {aftByte, 200, 2},           {aftSmallint, -300, 2},
      {aftWord, 65535, 2},         {aftInteger, -70000, 4},     {aftCardinal, 4294967295, 8},
      {aftLargeint, INT64_MIN, 8}, {aftAutoIncShortint, -7, 4}, {aftAutoIncSmallint, -300, 4},
      {aftAutoIncByte, 250, 4},    {aftAutoIncWord, 65535, 4},  {aftAutoIncInteger, -1, 4},
      {aftAutoIncLargeint, -2, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(AdvancedFieldTypeToSqlName(c.type)));
    TZORFieldDefs fields;
    AddField(fields, "A", c.type);
    fields.RecalcFieldOffsets();
    std::vector<uint8_t> record(static_cast<size_t>(fields.GetMemoryRecordBufferSize()), 0xEE);
    uint8_t in[8];
    std::memcpy(in, &c.value, 8);
    TZORBaseFieldManager::SetFieldDataToRecordBuffer(0, fields, in, record.data());
    // Two bytes longer than the widest field, so a read that writes past the field's width shows
    // up in the comparison.
    uint8_t out[10];
    std::memset(out, 0x55, sizeof out);
    ASSERT_TRUE(TZORBaseFieldManager::GetFieldDataFromRecordBuffer(0, fields, out, record.data()));
    uint8_t expected[10];
    std::memset(expected, 0x55, sizeof expected);
    // Bytes beyond the width keep their 0x55. For the SMALLINT auto-increment value -300 the
    // expected bytes are D4 FE FF FF, then six times 55.
    std::memcpy(expected, &c.value, c.width);
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
  }
}

TEST_F(ExchangeTest, BlobsExchangeNothingAndEmptyTextIsNull) {
  const uint8_t blob_in[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Writing a blob through the exchange form just clears the null bit; reading it answers true and
  // copies nothing.
  Set(4, blob_in);
  EXPECT_FALSE(IsNullField(record_.data(), 4));
  uint8_t blob_out[10];
  std::memset(blob_out, 0x42, sizeof blob_out);
  EXPECT_TRUE(Get(4, blob_out));
  EXPECT_EQ(blob_out[0], 0x42);  // untouched

  const char text[6] = "abc";  // the exchange buffer holds the whole value area
  Set(5, text);
  EXPECT_FALSE(IsNullField(record_.data(), 5));
  // Empty text turns the column NULL here, unlike SetFieldValue on a cursor, which stores an empty
  // text as a value.
  Set(5, "");
  EXPECT_TRUE(IsNullField(record_.data(), 5));
  const char16_t empty_wide[4] = {0, 0, 0, 0};
  const char16_t wide[4] = u"xy";
  Set(6, wide);
  Set(6, empty_wide);
  EXPECT_TRUE(IsNullField(record_.data(), 6));
  // A null source buffer stands for NULL.
  Set(7, nullptr);
  EXPECT_TRUE(IsNullField(record_.data(), 7));
  int32_t untouched = 77;
  // Reading a NULL column answers false and leaves the caller's buffer alone, so the result must
  // be checked before the buffer is used.
  EXPECT_FALSE(Get(7, &untouched));
  EXPECT_EQ(untouched, 77);
  EXPECT_FALSE(Get(7, nullptr));
}

// The field number and the record are checked before the null bit is read:
// a bad number must not read a bit outside the record.
TEST_F(ExchangeTest, FieldNumberAndRecordCheckedFirst) {
  EXPECT_EQ(ErrorCodeOf([&] { Get(99, nullptr); }), 10000);
  EXPECT_EQ(ErrorCodeOf([&] { Get(-1, nullptr); }), 10000);
  EXPECT_EQ(ErrorCodeOf([&] {
              TZORBaseFieldManager::GetFieldDataFromRecordBuffer(0, fields_, nullptr, nullptr);
            }),
            10003);
  // The columns are numbered 0 to 7, so 8 is the first invalid number. Writing reports it with its
  // own code, 10004, where reading gives 10000.
  EXPECT_EQ(ErrorCodeOf([&] { Set(8, nullptr); }), 10004);
  EXPECT_EQ(ErrorCodeOf([&] { TZORBaseFieldManager::CompareBuffers(nullptr, "", 1); }), 10122);
  EXPECT_EQ(ErrorCodeOf([&] { TZORBaseFieldManager::CompareBuffers("", nullptr, 1); }), 10123);
}

// The manager has no table behind it. A test adds columns, changes their settings, calls Ready and
// only then takes values.
class AutoincTest : public ::testing::Test {
 protected:
  TZORFieldDef& Column(TZORAdvancedFieldType type) {
    // The count is taken before the column is added, so the first one is named N0, as the error
    // text in a later test expects.
    TZORFieldDef& def = AddField(manager_.FieldDefs, "N" + std::to_string(manager_.FieldDefs.Count()), type);
    def.ObjectID = 100 + manager_.FieldDefs.Count();
    return def;
  }
  // The counters start from the columns' settings, so settings changed after this call would come
  // too late for the starting value.
  void Ready() {
    manager_.RecalcFieldOffsets();
    manager_.InitLastAutoIncValues();
  }
  std::vector<int64_t> Take(int field, int n) {
    std::vector<int64_t> values;
    for (int i = 0; i < n; ++i) values.push_back(manager_.IncrementLastAutoinc(field));
    return values;
  }

  TZORBaseFieldManager manager_{nullptr};
  TZORMemorySessionDouble session_;
};

TEST_F(AutoincTest, SequencesOfTheSettings) {
  TZORFieldDef& cycled = Column(aftAutoIncInteger);
  // The first value is initial plus increment, 0 + 1 = 1. After 3 the sequence restarts at the
  // minimum, 1, not at the initial value.
  cycled.AutoincInitialValue = 0;
  cycled.AutoincIncrement = 1;
  cycled.AutoincMinValue = 1;
  cycled.AutoincMaxValue = 3;
  cycled.AutoincCycled = true;
  TZORFieldDef& step_zero = Column(aftAutoIncInteger);
  // An increment of 0 counts as 1, so the sequence goes on from 7 with 8, 9, 10.
  step_zero.AutoincIncrement = 0;
  step_zero.AutoincInitialValue = 7;
  TZORFieldDef& unlimited = Column(aftAutoIncLargeint);
  // A maximum of 0 means that no maximum is set, so values far above it are still generated.
  unlimited.AutoincMaxValue = 0;
  unlimited.AutoincInitialValue = 1000000000000;
  unlimited.AutoincIncrement = 5;
  Ready();
  EXPECT_EQ(Take(0, 5), (std::vector<int64_t>{1, 2, 3, 1, 2}));
  EXPECT_EQ(Take(1, 3), (std::vector<int64_t>{8, 9, 10}));
  EXPECT_EQ(Take(2, 2), (std::vector<int64_t>{1000000000005, 1000000000010}));
}

TEST_F(AutoincTest, MaximumExceededStaysExceeded) {
  TZORFieldDef& limited = Column(aftAutoIncInteger);
  limited.AutoincMaxValue = 10;
  Ready();
  // The maximum is inclusive: the tenth value, 10, is still handed out.
  EXPECT_EQ(Take(0, 10).back(), 10);
  std::string message;
  EXPECT_EQ(ErrorCodeOf([&] { manager_.IncrementLastAutoinc(0); }, &message), 20160);
  EXPECT_EQ(message, "Autoinc max value exceeded for field 'N0' - Native error: 20160");
  // A refused call neither wraps nor resets the counter, so the next call fails in the same way.
  EXPECT_EQ(ErrorCodeOf([&] { manager_.IncrementLastAutoinc(0); }), 20160);
  EXPECT_EQ(ErrorCodeOf([&] { manager_.IncrementLastAutoinc(1); }), 30402);
}

// Generated values never leave what the column can hold: a byte column
// does not wrap to 0 and repeat itself.
TEST_F(AutoincTest, ColumnWidthBoundsTheSequence) {
  TZORFieldDef& byte = Column(aftAutoIncByte);
  // 254 and 255 still fit an unsigned byte; 256 would not, and without cycling that is an error.
  byte.AutoincInitialValue = 253;
  TZORFieldDef& cycled_byte = Column(aftAutoIncByte);
  cycled_byte.AutoincInitialValue = 254;
  cycled_byte.AutoincMinValue = 1;
  cycled_byte.AutoincCycled = true;
  TZORFieldDef& shortint = Column(aftAutoIncShortint);
  shortint.AutoincInitialValue = 126;
  Ready();
  EXPECT_EQ(Take(0, 2), (std::vector<int64_t>{254, 255}));
  EXPECT_EQ(ErrorCodeOf([&] { manager_.IncrementLastAutoinc(0); }), 20160);
  EXPECT_EQ(ErrorCodeOf([&] { manager_.IncrementLastAutoinc(0); }), 20160);
  // Reaching the width of the column cycles just like reaching a set maximum: 255 is followed by
  // the minimum, 1.
  EXPECT_EQ(Take(1, 3), (std::vector<int64_t>{255, 1, 2}));
  EXPECT_EQ(Take(2, 1), (std::vector<int64_t>{127}));
  EXPECT_EQ(ErrorCodeOf([&] { manager_.IncrementLastAutoinc(2); }), 20160);
}

TEST_F(AutoincTest, ExplicitValuesMoveTheCounterUpOnlyAsTheirTypeReadsThem) {
  Column(aftAutoIncSmallint);
  Column(aftAutoIncWord);
  Ready();
  std::vector<uint8_t> record(static_cast<size_t>(manager_.FieldDefs.GetMemoryRecordBufferSize()), 0);
  // Writes two little-endian bytes and clears the null bit, so it suits the two-byte columns of
  // this test; -1 becomes FF FF.
  auto put = [&](int field, int64_t value) {
    uint8_t* p = record.data() + manager_.FieldDefs.GetDef(field)->MemoryOffset();
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    SetNullField(record.data(), field, false);
  };
  // Joins the two bytes without a sign, which is enough for the small positive value read back
  // here.
  auto read = [&](int field) {
    const uint8_t* p = record.data() + manager_.FieldDefs.GetDef(field)->MemoryOffset();
    return p[0] | (p[1] << 8);
  };
  // -1 in a SMALLINT is -1, not 65535; in a WORD it is 65535.
  put(0, -1);
  put(1, 65535);
  manager_.ApplyAutoincsToRecordBuffer(&session_, record.data());
  // The counter stays at 0 because -1 is below it, while the WORD's 65535 raises its own counter.
  EXPECT_EQ(manager_.LastAutoincValues()[0], 0);
  EXPECT_EQ(manager_.LastAutoincValues()[1], 65535);
  put(0, 100);
  manager_.ApplyAutoincsToRecordBuffer(&session_, record.data());
  EXPECT_EQ(manager_.LastAutoincValues()[0], 100);
  // An explicit value also becomes the session's last value for the column.
  EXPECT_EQ(manager_.GetLastAutoinc(&session_, 0), 100);
  put(0, 50);
  manager_.ApplyAutoincsToRecordBuffer(&session_, record.data());
  // 50 is below the counter's 100, so the counter does not go back and later values cannot repeat
  // those already passed.
  EXPECT_EQ(manager_.LastAutoincValues()[0], 100);
  // A NULL column asks for a generated value: 100 + 1 = 101 is written into the record and its
  // null bit cleared. Column 1 keeps its explicit value.
  SetNullField(record.data(), 0, true);
  manager_.ApplyAutoincsToRecordBuffer(&session_, record.data());
  EXPECT_FALSE(IsNullField(record.data(), 0));
  EXPECT_EQ(read(0), 101);
  EXPECT_EQ(manager_.GetLastAutoinc(&session_, 0), 101);
}

TEST_F(AutoincTest, SessionLastValues) {
  Column(aftAutoIncInteger);
  Column(aftInteger);
  Ready();
  TZORMemorySessionDouble other;
  other.MultiUser = true;
  // This session has not taken a value yet, so there is no last value to return.
  EXPECT_EQ(ErrorCodeOf([&] { manager_.GetLastAutoinc(&other, 0); }), 30012);
  // Both sessions draw from one counter, 1 and then 2, but each remembers the value it took
  // itself.
  EXPECT_EQ(manager_.GetNextAutoinc(&session_, 0), 1);
  EXPECT_EQ(manager_.GetNextAutoinc(&other, 0), 2);
  EXPECT_EQ(manager_.GetLastAutoinc(&session_, 0), 1);
  EXPECT_EQ(manager_.GetLastAutoinc(&other, 0), 2);
  EXPECT_EQ(session_.ObjectCount(), 1);  // the second value replaced nothing else
  // Column 1 is not an auto-increment column; it answers 0, even without a session.
  EXPECT_EQ(manager_.GetLastAutoinc(nullptr, 1), 0);
}

TEST_F(AutoincTest, MostUpdatedFormRoundTripsAndRefusesDamage) {
  TZORFieldDef& a = Column(aftAutoIncInteger);
  a.AutoincInitialValue = -3;
  Column(aftInteger);
  Ready();
  manager_.IncrementLastAutoinc(0);
  // Three spare bytes in front make the start offset nonzero, so the test also shows that saving
  // begins at the offset.
  std::vector<uint8_t> buf(static_cast<size_t>(manager_.MostUpdatedSize()) + 3, 0);
  int32_t offset = 3;
  manager_.SaveMostUpdated(buf.data(), static_cast<int64_t>(buf.size()), offset);
  // A four-byte count and two eight-byte values move the offset on by 20.
  EXPECT_EQ(offset, 3 + 4 + 16);
  // After the spare bytes come the count 2, then -3 + 1 = -2, then 0 for the plain integer column,
  // all little-endian.
  const std::vector<uint8_t> expected = {0, 0, 0, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(buf, expected);
  // This manager has no columns, so the number of values comes from the saved count alone.
  TZORBaseFieldManager loaded(nullptr);
  int32_t at = 3;
  loaded.LoadMostUpdated(buf.data(), static_cast<int64_t>(buf.size()), at);
  EXPECT_EQ(loaded.LastAutoincValues(), (std::vector<int64_t>{-2, 0}));
  // Three values would need 4 + 24 = 28 bytes, but just 20 follow the offset.
  buf[3] = 3;  // one value more than the bytes hold
  at = 3;
  EXPECT_EQ(ErrorCodeOf([&] { loaded.LoadMostUpdated(buf.data(), static_cast<int64_t>(buf.size()), at); }),
            zor::err::kFieldManagerLoadMostUpdatedInvalid.Code);
  // This is the highest byte of the little-endian count, so setting its top bit makes the signed
  // number negative.
  buf[6] = 0x80;  // negative count
  EXPECT_EQ(ErrorCodeOf([&] { loaded.LoadMostUpdated(buf.data(), static_cast<int64_t>(buf.size()), at); }),
            zor::err::kFieldManagerLoadMostUpdatedInvalid.Code);
}

// An expression that evaluates to a value chosen by the test.
class ValueExpression : public zortest::FakeExpression {
 public:
  // The pointer is borrowed and read on each evaluation, so a test can change the value after the
  // expression is made.
  explicit ValueExpression(TZORVariant* value) : value_(value) {}
  TZORVariant* GetValue(bool) override { return value_; }

 private:
  TZORVariant* value_;
};

class ValueServices : public zortest::FakeSQLServices {
 public:
  std::unique_ptr<TZORExpression> NewExpression() override { return std::make_unique<ValueExpression>(&value); }
  TZORVariant value;
};

TEST(Defaults, LiteralsCopiedAndEmptyResultsLeaveTheColumnNull) {
  ValueServices services;
  // Must be in place before SetDefaultValue, because the installed services decide whether a
  // default is a literal or an expression.
  zortest::ScopedSQLServices installed(&services);
  TZORBaseFieldManager manager(nullptr);
  TZORFieldDef& literal = AddField(manager.FieldDefs, "L", aftInteger);
  TZORVariant five;
  five.SetAsInteger(5);
  literal.SetDefaultValue(five);
  TZORFieldDef& expression = AddField(manager.FieldDefs, "E", aftString, 10);
  TZORVariant now;
  now.SetAsAnsiString("NOW");
  expression.SetDefaultValue(now);
  ASSERT_NE(expression.DefaultValueExpr(), nullptr);
  AddField(manager.FieldDefs, "N", aftInteger);
  manager.RecalcFieldOffsets();
  const int32_t size = manager.FieldDefs.GetMemoryRecordBufferSize();
  auto fresh = [&] {
    std::vector<uint8_t> record(static_cast<size_t>(size), 0);
    // All columns start NULL, so a cleared null bit afterwards shows that a default was stored.
    for (int i = 0; i < 3; ++i) SetNullField(record.data(), i, true);
    return record;
  };

  // The expression yields text: copied.
  services.value.SetAsAnsiString("today");
  std::vector<uint8_t> record = fresh();
  manager.ApplyDefaultValuesToRecordBuffer(nullptr, record.data());
  EXPECT_FALSE(IsNullField(record.data(), 0));
  int32_t value;
  std::memcpy(&value, record.data() + literal.MemoryOffset(), 4);
  EXPECT_EQ(value, 5);
  EXPECT_FALSE(IsNullField(record.data(), 1));
  EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + expression.MemoryOffset()), "today");
  // This column has no default and stays NULL.
  EXPECT_TRUE(IsNullField(record.data(), 2));

  // NULL and an empty text leave the column NULL.
  services.value.Clear(bftVarchar);
  record = fresh();
  manager.ApplyDefaultValuesToRecordBuffer(nullptr, record.data());
  EXPECT_TRUE(IsNullField(record.data(), 1));
  const char empty[1] = {0};
  // A lone terminator is a value that is not NULL yet has no characters; as a default it still
  // leaves the column NULL.
  services.value.SetData(empty, 1, bftVarchar, true);
  ASSERT_FALSE(services.value.IsNull());
  record = fresh();
  manager.ApplyDefaultValuesToRecordBuffer(nullptr, record.data());
  EXPECT_TRUE(IsNullField(record.data(), 1));

  // A value longer than the column is refused, not written past it.
  services.value.SetAsAnsiString("much too long for ten");
  record = fresh();
  EXPECT_EQ(ErrorCodeOf([&] { manager.ApplyDefaultValuesToRecordBuffer(nullptr, record.data()); }), 20056);
}

TEST(CursorFields, SetFieldValueClearsStaleBytesAndNullKeepsThem) {
  TZORTestDatabase db;
  TZORFieldDefs fields;
  AddField(fields, "S", aftString, 8);
  db.CreateTable("T", fields);
  auto cursor = db.OpenCursor("T");
  uint8_t* record = cursor->CurrentRecordBuffer;
  uint8_t* area = record + cursor->FieldDefs.GetDef(0)->MemoryOffset();
  TZORVariant text;
  text.SetAsAnsiString("abcdefg");
  cursor->SetFieldValue(text, 0, true);
  EXPECT_STREQ(reinterpret_cast<const char*>(area), "abcdefg");

  TZORVariant null_value;
  cursor->SetFieldValue(null_value, 0, true);
  EXPECT_TRUE(IsNullField(record, 0));
  // Writing NULL sets just the null bit and keeps the old bytes, so the bit must be checked before
  // the bytes are used.
  EXPECT_STREQ(reinterpret_cast<const char*>(area), "abcdefg");

  const char terminator[1] = {0};
  TZORVariant empty;
  empty.SetData(terminator, 1, bftVarchar, true);
  cursor->SetFieldValue(empty, 0, true);
  EXPECT_FALSE(IsNullField(record, 0));
  // Eight characters and the terminator make nine bytes. All are zeroed, so nothing of "abcdefg"
  // is left behind the empty text.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(area[i], 0) << i;

  TZORVariant too_long;
  too_long.SetAsAnsiString("123456789");
  EXPECT_EQ(ErrorCodeOf([&] { cursor->SetFieldValue(too_long, 0, true); }), 20056);
  // The last argument changes which code a bad field number gives: 20192 with true, 20193 with
  // false.
  EXPECT_EQ(ErrorCodeOf([&] { cursor->SetFieldValue(text, 1, true); }), 20192);
  EXPECT_EQ(ErrorCodeOf([&] { cursor->SetFieldValue(text, 1, false); }), 20193);
  TZORVariant out;
  EXPECT_EQ(ErrorCodeOf([&] { cursor->GetFieldValue(out, 1, true); }), 20191);
  EXPECT_EQ(ErrorCodeOf([&] { cursor->GetFieldValue(out, 1, false); }), 10317);
  EXPECT_EQ(ErrorCodeOf([&] { cursor->GetFieldData(1, nullptr, record); }), 10005);
}

TEST(CursorFields, ProjectionAliasesAndIndexName) {
  TZORTestDatabase db;
  TZORFieldDefs fields;
  AddField(fields, "A", aftInteger);
  AddField(fields, "B", aftInteger);
  AddField(fields, "C", aftInteger);
  db.CreateTable("T", fields);
  auto cursor = db.OpenCursor("T");
  // The projection sets the order of the visible columns, and repeated aliases are made unique
  // with _1 and _2.
  cursor->ApplyProjection({"C", "A", "B"}, {"X", "X", "X"});
  ASSERT_EQ(cursor->VisibleFieldDefs.Count(), 3);
  EXPECT_EQ(cursor->VisibleFieldDefs.GetDef(0)->Name, "X");
  EXPECT_EQ(cursor->VisibleFieldDefs.GetDef(1)->Name, "X_1");
  EXPECT_EQ(cursor->VisibleFieldDefs.GetDef(2)->Name, "X_2");
  // The reference points at the column's position in the full list: C is visible column 0 but
  // field 2.
  EXPECT_EQ(cursor->VisibleFieldDefs.GetDef(0)->FieldNoReference, 2);
  // One alias is needed for each name, so a name with an empty alias list is refused; an empty
  // projection and an unknown column have their own codes.
  EXPECT_EQ(ErrorCodeOf([&] { cursor->ApplyProjection({"A"}, {}); }), 10321);
  EXPECT_EQ(ErrorCodeOf([&] { cursor->ApplyProjection({}, {}); }), 10322);
  EXPECT_EQ(ErrorCodeOf([&] { cursor->ApplyProjection({"Z"}, {""}); }), 10323);

  // An unknown index name raises nothing: the name is kept and the ID is -1.
  cursor->SetIndexName("NOPE");
  EXPECT_EQ(cursor->IndexName(), "NOPE");
  EXPECT_EQ(cursor->IndexID, -1);
  EXPECT_EQ(ErrorCodeOf([&] { cursor->RenameField("Q", "R"); }), 30345);
  // The new name "b" collides with column B because names are compared ignoring case.
  EXPECT_EQ(ErrorCodeOf([&] { cursor->RenameField("A", "b"); }), 30346);
}

TEST(TableData, EmptyingATableResetsTheCounters) {
  TZORTestDatabase db;
  TZORFieldDefs fields;
  TZORFieldDef& id = AddField(fields, "ID", aftAutoInc);
  id.AutoincInitialValue = 10;
  AddField(fields, "V", aftInteger);
  db.CreateTable("T", fields);
  auto cursor = db.OpenCursor("T");
  // The NULL ID is generated on each insert: 11, 12, 13 from the initial value 10.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(cursor->InsertRow({nullptr, nullptr}));
  EXPECT_EQ(cursor->LastAutoincValue(0), 13);
  cursor->EmptyTable();
  EXPECT_EQ(cursor->GetRecordCount(), 0);
  ASSERT_TRUE(cursor->InsertRow({nullptr, nullptr}));
  TZORVariant value;
  cursor->ReadColumn(0, value);
  // Emptying puts the counter back to 10, so the next ID is 11 and not 14.
  EXPECT_EQ(value.AsInteger(), 11);
  EXPECT_EQ(cursor->LastAutoincValue(0), 11);
}

TEST(Sessions, NamedObjectsByNameAndId) {
  TZORMemorySessionDouble session;
  session.SetObject(std::make_unique<TZORSessionNamedObject>("Straße"));
  // The lookup ignores case; the ß is the same in both spellings.
  EXPECT_NE(session.GetObjectByName("STRAßE"), nullptr);
  session.SetObject(std::make_unique<TZORSessionNamedObjectSequenceValue>(7, 1));
  // The second object with ID 7 replaces the first, so the session holds two objects, not three,
  // and the value is 2.
  session.SetObject(std::make_unique<TZORSessionNamedObjectSequenceValue>(7, 2));
  EXPECT_EQ(session.ObjectCount(), 2);
  EXPECT_EQ(static_cast<TZORSessionNamedObjectSequenceValue*>(session.GetObjectByID(7))->Value, 2);
  session.DeleteObject(7);
  EXPECT_EQ(session.GetObjectByID(7), nullptr);
}

TEST(TableData, OpenTablesRefuseDeleteAndRenameAndAreFoundIgnoringCase) {
  TZORTestDatabase db;
  TZORFieldDefs fields;
  AddField(fields, "A", aftInteger);
  TZORMemoryTableDataDouble& table = db.CreateTable("Kunden", fields);
  auto cursor = db.OpenCursor("Kunden");
  // The cursor now spells the name differently from the table, so finding the table depends on
  // ignoring case.
  cursor->TableName = "KUNDEN";
  EXPECT_EQ(db.Data().FindTableData(*cursor), &table);
  EXPECT_TRUE(db.Data().TableExists("kunden"));
  std::string message;
  // The open cursor blocks the deletion even though it is the one passed in, and the message uses
  // the table's own spelling of the name.
  EXPECT_EQ(ErrorCodeOf([&] { table.DeleteTable(cursor.get(), false); }, &message), 20017);
  EXPECT_EQ(message, "Cannot delete table 'Kunden'. Table is open by another dataset - Native error: 20017");
  EXPECT_EQ(ErrorCodeOf([&] { table.DeleteTable(cursor.get(), true); }), -1);
  EXPECT_EQ(ErrorCodeOf([&] { table.RenameTable("X", cursor.get()); }), 10150);
  // The table reports an unknown column with 30343, where the cursor's RenameField gives 30345.
  EXPECT_EQ(ErrorCodeOf([&] { table.RenameField("Q", "R"); }), 30343);
}

}  // namespace
}  // namespace zor
