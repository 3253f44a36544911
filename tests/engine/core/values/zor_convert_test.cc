/*
 * Checks the engine's value layer: common types for mixed operands, conversion between base field
 * types, comparison and ordering, and the ten-byte extended float codec. Small builders lay out a
 * value's raw bytes, wrappers call the engine and turn a thrown EZORException into a plain error
 * code, and tables of cases compare the outcome with literal bytes or codes. Text results depend
 * on the active format settings, so tests that read or write numbers and dates first install a
 * scoped set. The type tables are indexed by the numeric value of TZORBaseFieldType, so they must
 * stay in the order of that enum.
 */
#include "engine/core/values/zor_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/values/zor_compare.h"
#include "engine/core/values/zor_date_time.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/values/zor_extended.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/text/zor_number_text.h"
#include "engine/core/values/zor_result_type.h"
#include "platform/text/format_settings.h"

namespace {

using namespace zor;

// --- Value bytes ---------------------------------------------------------------

template <class T>
std::string B(T v) {
  // Takes the value's bytes in the machine's own order, so the width of T must match the field
  // type under test. A bare literal is an int; narrower types need an explicit argument such as
  // B<int8_t>(44).
  std::string s(sizeof v, '\0');
  std::memcpy(s.data(), &v, sizeof v);
  return s;
}
// Adds the closing zero that counts as part of a text value here: A("abc") is four bytes. Because
// a literal becomes a string_view by its length up to the first zero, text with embedded zeros has
// to be built with std::string and a length instead.
std::string A(std::string_view text) { return std::string(text) + '\0'; }
// Same layout in 16-bit units, closing zero included, so W(u"ab") is six bytes. The result is kept
// in a byte string to let narrow and wide values share one case table.
std::string W(std::u16string_view text) {
  std::u16string w(text);
  w.push_back(0);
  return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
}
// A date-time is the day number followed by the milliseconds of the day, each four bytes, so the
// argument order is the storage order.
std::string DT(int32_t d, int32_t t) { return B(d) + B(t); }
// Goes through the codec instead of B because a long double in memory can be wider than
// kExtendedSize, and its padding bytes would end up in the expected value.
std::string X(long double v) {
  std::string s(kExtendedSize, '\0');
  EncodeExtended(v, s.data());
  return s;
}

// What one conversion produced. Either the bytes are filled and the code is 0, or the code and
// message come from the exception and the bytes stay empty.
struct Outcome {
  std::string bytes;
  int32_t code = 0;
  std::string message;
};

// The default size -2 is a marker of this helper and means the whole source string. Other sizes go
// to the engine unchanged, including -1, which asks it to find the end of the text itself.
Outcome Convert(const std::string& source, TZORBaseFieldType from, TZORBaseFieldType to, int32_t size = -2) {
  Outcome o;
  try {
    int32_t n = 0;
    // The engine returns a new block and writes its length into n. The bytes are copied out first,
    // then the block goes back to the same memory manager that the engine allocates from.
    void* block = ConvertValue(source.data(), size == -2 ? static_cast<int32_t>(source.size()) : size, from, to, n);
    o.bytes.assign(static_cast<const char*>(block), static_cast<size_t>(n));
    MemoryManager().FreeMem(block);
  } catch (const EZORException& e) {
    o.code = e.NativeError();
    o.message = e.Message();
  }
  return o;
}

// Indexed directly by the enum value in failure messages, so a new field type needs its entry at
// the matching position.
const char* const kNames[] = {"Unk",  "Char", "WChar", "VChar", "WVChar", "I8",    "I16",   "I32",      "I64",
                              "U8",   "U16",  "U32",   "Sgl",   "Dbl",    "Ext",   "Date",  "Time",     "DTm",
                              "Blob", "Clob", "WClob", "Log",   "Cur",    "Bytes", "VarBytes", "BFile"};

// --- Result types ----------------------------------------------------------------

// data/arithmetic_result_types.txt is the table of common types written out by hand: one
// header row of column names, then one row per left operand.
TEST(ResultType, EveryCellInBothModes) {
  std::ifstream in(std::string(ZET_TEST_DATA) + "/data/arithmetic_result_types.txt");
  ASSERT_TRUE(in);
  const std::map<std::string, TZORBaseFieldType> by_name = {
      {"Char", bftChar},       {"WChar", bftWideChar},     {"VChar", bftVarchar},      {"WVChar", bftWideVarchar},
      {"I8", bftSignedInt8},   {"I16", bftSignedInt16},    {"I32", bftSignedInt32},    {"I64", bftSignedInt64},
      {"U8", bftUnsignedInt8}, {"U16", bftUnsignedInt16},  {"U32", bftUnsignedInt32},  {"Sgl", bftSingle},
      {"Dbl", bftDouble},      {"Ext", bftExtended},       {"Date", bftDate},          {"Time", bftTime},
      {"DTm", bftDateTime},    {"Clob", bftClob},          {"WClob", bftWideClob},     {"Log", bftLogical},
      {"Cur", bftCurrency},    {"-", bftUnknown}};
  // Splits a row at the bars and trims blanks. A blank cell is dropped instead of kept, which
  // would shift all later cells to the left; that is why the table writes "-" where two types have
  // no common type.
  auto cells = [](const std::string& line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '|')) {
      const size_t b = cell.find_first_not_of(' '), e = cell.find_last_not_of(' ');
      if (b != std::string::npos) out.push_back(cell.substr(b, e - b + 1));
    }
    return out;
  };
  std::string line;
  std::getline(in, line);
  std::vector<std::string> columns = cells(line);
  // The first header cell stands above the row labels and is no column. It must hold some text in
  // the data file, or the splitter would drop it and this erase would remove a real type.
  columns.erase(columns.begin());
  ASSERT_EQ(columns.size(), 21u);
  int rows = 0, checked = 0, switched = 0;
  std::vector<bool> listed(kBaseFieldTypeCount, false);
  while (std::getline(in, line)) {
    std::vector<std::string> row = cells(line);
    // One label plus 21 cells. A blank line in the data file yields an empty row and stops the
    // test here.
    ASSERT_EQ(row.size(), 22u) << line;
    // An unknown label makes at() throw, so a misspelt type name in the table fails the test
    // instead of being skipped.
    const TZORBaseFieldType left = by_name.at(row[0]);
    listed[left] = true;
    for (size_t c = 0; c < 21; ++c) {
      const TZORBaseFieldType right = by_name.at(columns[c]);
      const TZORBaseFieldType cell = by_name.at(row[c + 1]);
      EXPECT_EQ(GetArithmeticResultType(left, right, false), cell) << row[0] << " x " << columns[c];
      // Only a string meeting a date, time or date-time is affected by the flag, in either order.
      const bool text_meets_date = (IsStringBaseFieldType(left) && IsDateTimeBaseFieldType(right)) ||
                                   (IsDateTimeBaseFieldType(left) && IsStringBaseFieldType(right));
      // With dates preferred, the date side replaces the table's cell and keeps its own type; for
      // instance a varchar and a time give a time. Other pairs must give the same answer in both
      // modes.
      const TZORBaseFieldType preferred = !text_meets_date ? cell : IsDateTimeBaseFieldType(left) ? left : right;
      switched += text_meets_date;
      EXPECT_EQ(GetArithmeticResultType(left, right, true), preferred) << row[0] << " x " << columns[c] << " (dates)";
      ++checked;
    }
    ++rows;
  }
  EXPECT_EQ(rows, 21);
  EXPECT_EQ(checked, 441);
  // Four string types times three date types, in both orders, is 24. The text BLOB types are not
  // counted as strings here, since six text types would give 36.
  EXPECT_EQ(switched, 24);
  // The types outside the table have no common type with anything.
  for (int a = 0; a < kBaseFieldTypeCount; ++a) {
    for (int b = 0; b < kBaseFieldTypeCount; ++b) {
      // Pairs with both types in the table were checked above. What remains has at least one type
      // outside it, and both modes must answer bftUnknown.
      if (listed[a] && listed[b]) continue;
      for (bool prefer : {false, true}) {
        EXPECT_EQ(GetArithmeticResultType(TZORBaseFieldType(a), TZORBaseFieldType(b), prefer), bftUnknown)
            << kNames[a] << " x " << kNames[b];
      }
    }
  }
}

TEST(ResultType, DeclaredTypes) {
  // The left declared type wins when it already has the common storage type.
  EXPECT_EQ(GetArithmeticResultAdvancedType(aftAutoInc, aftInteger, false), aftAutoInc);
  // Both operands share a storage type, so the result depends on their order: swapping them swaps
  // the declared type as well.
  EXPECT_EQ(GetArithmeticResultAdvancedType(aftInteger, aftAutoInc, false), aftInteger);
  // The common storage type is now that of the right operand, so its declared type is carried
  // over, auto-increment included.
  EXPECT_EQ(GetArithmeticResultAdvancedType(aftSmallint, aftAutoInc, false), aftAutoInc);
  // Neither operand has the common storage type, so the result is a third declared type.
  EXPECT_EQ(GetArithmeticResultAdvancedType(aftWord, aftShortint, false), aftInteger);
  EXPECT_EQ(GetArithmeticResultAdvancedType(aftString, aftDate, true), aftDate);
  EXPECT_EQ(GetArithmeticResultAdvancedType(aftString, aftDate, false), aftString);
  EXPECT_EQ(GetArithmeticResultAdvancedType(aftBlob, aftInteger, false), aftUnknown);
}

// --- The conversion matrix ---------------------------------------------------------

// Which pairs convert at all: "." converts (perhaps failing on a value with
// 30051), "x" has no conversion (30052). Rows: source, columns: target, in
// the order of kNames.
const char* const kMatrix[kBaseFieldTypeCount] = {
    //           UCWVWIIIIUUUSDEDTDBCWLCBVB
    /* Unk   */ "xxxxxxxxxxxxxxxxxxxxxxxxxx",
    /* Char  */ "x..................xx..xxx",
    /* WChar */ "x..................xx..xxx",
    /* VChar */ "x..................xx..xxx",
    /* WVChr */ "x..................xx..xxx",
    /* I8    */ "x.................xxx..xxx",
    /* I16   */ "x.................xxx..xxx",
    /* I32   */ "x.................xxx..xxx",
    /* I64   */ "x.................xxx..xxx",
    /* U8    */ "x.................xxx..xxx",
    /* U16   */ "x.................xxx..xxx",
    /* U32   */ "x.................xxx..xxx",
    /* Sgl   */ "x.................xxx..xxx",
    /* Dbl   */ "x.................xxx..xxx",
    /* Ext   */ "x.................xxx..xxx",
    /* Date  */ "x.................xxx..xxx",
    /* Time  */ "x.................xxx..xxx",
    /* DTm   */ "x.................xxx..xxx",
    /* Blob  */ "xxxxxxxxxxxxxxxxxxxxxxxxxx",
    /* Clob  */ "x..................xx..xxx",
    /* WClob */ "x..................xx..xxx",
    /* Log   */ "x..............xxxxxx.xxxx",
    /* Cur   */ "x..............xxxxxx..xxx",
    /* Bytes */ "xxxxxxxxxxxxxxxxxxxxxxxxxx",
    /* VarBy */ "xxxxxxxxxxxxxxxxxxxxxxxxxx",
    /* BFile */ "xxxxxxxxxxxxxxxxxxxxxxxxxx",
};

// Tries all 26 x 26 pairs and separates two failures: 30052 says that the pair has no conversion,
// 30051 that this value could not be converted. A new type or conversion needs its row, its column
// and the total below changed together.
TEST(ConvertValue, PairsWithoutAConversion) {
  // A sample of each source type, long enough for any width.
  const std::string sample = std::string("1") + std::string(31, '\0');
  int none = 0;
  for (int from = 0; from < kBaseFieldTypeCount; ++from) {
    const std::string row = kMatrix[from];
    ASSERT_EQ(row.size(), 26u) << kNames[from];
    for (int to = 0; to < kBaseFieldTypeCount; ++to) {
      const Outcome o = Convert(sample, TZORBaseFieldType(from), TZORBaseFieldType(to));
      if (row[to] == '.') {
        // Success and a failure on the value are both accepted here, because the sample need not
        // be a sensible value of the source type. The value tests check the actual results.
        EXPECT_NE(o.code, 30052) << kNames[from] << " -> " << kNames[to] << ": " << o.message;
      } else {
        ++none;
        EXPECT_EQ(o.code, 30052) << kNames[from] << " -> " << kNames[to];
        const std::string expect = "Cannot cast from '" + std::string(BaseFieldTypeToSqlName(TZORBaseFieldType(from))) +
                                   "' to '" + std::string(BaseFieldTypeToSqlName(TZORBaseFieldType(to))) +
                                   "' - Native error: 30052";
        EXPECT_EQ(o.message, expect);
      }
    }
  }
  // The sum of the "x" cells: five rows without any conversion give 130, six text rows 36,
  // thirteen number and date rows 91, logical 11 and currency 10.
  EXPECT_EQ(none, 278);
  // The names come from the type table: a BLOB is no STRING.
  EXPECT_EQ(Convert(sample, bftBlob, bftVarchar).message, "Cannot cast from 'BLOB' to 'STRING' - Native error: 30052");
  // A bad value gets the same sentence as a missing conversion; only the number at the end tells
  // them apart.
  EXPECT_EQ(Convert(A("abc"), bftVarchar, bftSignedInt32).message,
            "Cannot cast from 'STRING' to 'INTEGER' - Native error: 30051");
  EXPECT_EQ(Convert(B<uint16_t>(1), bftLogical, bftDate).code, 30052);
}

// --- Values ------------------------------------------------------------------------

struct ValueCase {
  std::string source;
  TZORBaseFieldType from;
  TZORBaseFieldType to;
  std::string expect;  // result bytes
  int32_t code;        // or this error
};

// Runs each case through Convert and checks the error code first. The bytes are compared only
// where success is expected, so the expected text of a failing case is just a placeholder.
void RunCases(const std::vector<ValueCase>& cases) {
  for (size_t i = 0; i < cases.size(); ++i) {
    const ValueCase& c = cases[i];
    const Outcome o = Convert(c.source, c.from, c.to);
    EXPECT_EQ(o.code, c.code) << "case " << i << " " << kNames[c.from] << " -> " << kNames[c.to] << " " << o.message;
    if (c.code == 0) {
      EXPECT_EQ(o.bytes, c.expect) << "case " << i << " " << kNames[c.from] << " -> " << kNames[c.to];
    }
  }
}

// Counts 1 January of year 1 as day 1: 2018 full years give 736570 days plus 489 leap days, and 4
// March is day 63 of 2019, so 736570 + 489 + 63 = 737122.
const int32_t kDay20190304 = 737122;  // engine day number of 2019-03-04

TEST(ConvertValue, FromText) {
  // The slash dates below are read as month/day/year under these settings, so "03/04/2019" is 4
  // March. The settings stay active until the end of the test.
  zet::ScopedFormatSettings c(zet::CEnglishFormatSettings());
  // Narrow integers wrap while wider ones are range-checked: "300" as a signed byte is 300 - 256 =
  // 44, but "2147483648" does not fit 32 signed bits and fails. A floating overflow fails, an
  // underflow such as "1e-400" gives 0. Logical text is true for "1" or "true" in any case shown;
  // "yes" and "TRUE " with its trailing blank give false without an error. Times are milliseconds:
  // 10:20:30 is 36000000 + 1200000 + 30000 = 37230000. Text turned into a BLOB keeps its closing
  // zero.
  RunCases({
      {A("12.5"), bftVarchar, bftDouble, B(12.5), 0},
      {A(" -1.5E3 "), bftVarchar, bftDouble, B(-1500.0), 0},
      {A("1e400"), bftVarchar, bftDouble, "", 30051},
      {A("1e40"), bftVarchar, bftSingle, "", 30051},
      {A("1e-400"), bftVarchar, bftDouble, B(0.0), 0},
      {A("0.1"), bftVarchar, bftSingle, B(0.1f), 0},
      {A("0.1"), bftVarchar, bftExtended, X(0.1L), 0},
      {A("12,5"), bftVarchar, bftDouble, "", 30051},
      {A("inf"), bftVarchar, bftDouble, "", 30051},
      {A("abc"), bftVarchar, bftSignedInt32, "", 30051},
      {A("300"), bftVarchar, bftSignedInt8, B<int8_t>(44), 0},
      {A("-1"), bftVarchar, bftUnsignedInt16, B<uint16_t>(65535), 0},
      {A("2147483648"), bftVarchar, bftSignedInt32, "", 30051},
      {A("4294967295"), bftVarchar, bftUnsignedInt32, B<uint32_t>(4294967295u), 0},
      {A("-9223372036854775808"), bftVarchar, bftSignedInt64, B(INT64_MIN), 0},
      {A("$FF"), bftVarchar, bftSignedInt32, B<int32_t>(255), 0},
      {A("12"), bftChar, bftSignedInt64, B<int64_t>(12), 0},
      {W(u"12"), bftWideVarchar, bftSignedInt16, B<int16_t>(12), 0},
      {A("1234.56784"), bftVarchar, bftCurrency, B(1234.5678), 0},
      {A("yes"), bftVarchar, bftLogical, B<uint16_t>(0), 0},
      {A("true"), bftVarchar, bftLogical, B<uint16_t>(1), 0},
      {A("1"), bftVarchar, bftLogical, B<uint16_t>(1), 0},
      {A("TRUE "), bftVarchar, bftLogical, B<uint16_t>(0), 0},
      {W(u"True"), bftWideChar, bftLogical, B<uint16_t>(1), 0},
      {A("2019-03-04"), bftVarchar, bftDate, B(kDay20190304), 0},
      {A("2019-03-04 10:20:30"), bftVarchar, bftDate, B(kDay20190304), 0},
      {A("2019-03-04 10:20:30"), bftVarchar, bftDateTime, DT(kDay20190304, 37230000), 0},
      {A("2019-03-04"), bftVarchar, bftDateTime, DT(kDay20190304, 0), 0},
      {A("10:20:30"), bftVarchar, bftTime, B<int32_t>(37230000), 0},
      {A("03/04/2019"), bftVarchar, bftDate, B(kDay20190304), 0},
      {A("03/04/2019 10:20"), bftVarchar, bftDateTime, DT(kDay20190304, 37200000), 0},
      {A("2:05:07 pm"), bftVarchar, bftTime, B<int32_t>(50707000), 0},
      {W(u"2019-03-04"), bftWideVarchar, bftDate, "", 30051},  // the ISO readers take ANSI text only
      {W(u"03/04/2019"), bftWideVarchar, bftDate, B(kDay20190304), 0},
      {A("2019-13-01"), bftVarchar, bftDate, "", 30051},
      {A("25:00:00"), bftVarchar, bftTime, "", 30051},
      {A("abc"), bftVarchar, bftVarchar, A("abc"), 0},
      {A("abc"), bftChar, bftChar, A("abc"), 0},
      {A("a\xE4"), bftVarchar, bftWideVarchar, W(u"a\u00E4"), 0},
      {W(u"a\u00E4\u03A9"), bftWideVarchar, bftVarchar, A("a\xE4?"), 0},
      {A("ab"), bftVarchar, bftBlob, std::string("ab\0", 3), 0},
      {W(u"ab"), bftWideVarchar, bftBlob, W(u"ab"), 0},
      {A(""), bftVarchar, bftVarchar, A(""), 0},
  });
}

TEST(ConvertValue, FromTextBlobs) {
  zet::ScopedFormatSettings c(zet::CEnglishFormatSettings());
  // The size alone marks the end of a text BLOB. A conversion to a string type adds the closing
  // zero, while a conversion to a BLOB must leave it out.
  const std::string clob = "abc";  // no terminator
  EXPECT_EQ(Convert(clob, bftClob, bftVarchar).bytes, A("abc"));
  EXPECT_EQ(Convert(clob, bftClob, bftWideVarchar).bytes, W(u"abc"));
  EXPECT_EQ(Convert(clob, bftClob, bftBlob).bytes, "abc");
  // The substr cuts off the closing zero and leaves four bytes, two characters; the added byte
  // makes five, which is no whole number of characters.
  const std::string wclob = W(u"xy").substr(0, 4) + "\x7A";  // an odd last byte is dropped
  EXPECT_EQ(Convert(wclob, bftWideClob, bftVarchar).bytes, A("xy"));
  EXPECT_EQ(Convert(wclob, bftWideClob, bftBlob).bytes, W(u"xy").substr(0, 4));
  // Size -1: the characters end at the first zero.
  const std::string zero_ended = std::string("42\0zz", 5);
  EXPECT_EQ(Convert(zero_ended, bftClob, bftSignedInt32, -1).bytes, B<int32_t>(42));
  // The value needs more than 32 bits, so it would fail if 64-bit targets were parsed through a
  // 32-bit integer.
  EXPECT_EQ(Convert(std::string("9999999999"), bftClob, bftSignedInt64).bytes, B<int64_t>(9999999999));
  // Text BLOBs read dates only in the user's format.
  EXPECT_EQ(Convert(std::string("2019-03-04"), bftClob, bftDate).code, 30051);
  EXPECT_EQ(Convert(std::string("03/04/2019"), bftClob, bftDate).bytes, B(kDay20190304));
  // An empty value is empty text.
  EXPECT_EQ(Convert(std::string(), bftClob, bftVarchar, 0).bytes, A(""));
}

// Integers keep their low bits when the target is narrower or has another sign: -5 as an unsigned
// 16-bit value is 65536 - 5 = 65531, and 200 as a signed byte is 200 - 256 = -56. An integer
// turned into a date is taken as a day number, and one turned into a time as milliseconds.
TEST(ConvertValue, FromNumbers) {
  zet::ScopedFormatSettings c(zet::CEnglishFormatSettings());
  // A fraction is cut toward zero before the low bits are taken: 300.7 becomes 300, then 44 as a
  // signed byte. Values beyond 64 bits, infinities and NaN fail even for a narrow target. In a
  // date-time the fraction is the part of the day, so .75 is 0.75 x 86400000 = 64800000 ms, and a
  // time wraps at one day: 90000000 - 86400000 = 3600000. Singles are written with 15 digits,
  // which shows their rounding error. Any non-zero logical counts as true and converts to the
  // number 1.
  RunCases({
      {B<int32_t>(-1), bftSignedInt32, bftUnsignedInt32, B<uint32_t>(4294967295u), 0},
      {B<uint32_t>(4294967295u), bftUnsignedInt32, bftVarchar, A("4294967295"), 0},
      {B<uint32_t>(4294967295u), bftUnsignedInt32, bftSignedInt64, B<int64_t>(4294967295), 0},
      {B<int8_t>(-5), bftSignedInt8, bftUnsignedInt16, B<uint16_t>(65531), 0},
      {B<uint8_t>(200), bftUnsignedInt8, bftSignedInt8, B<int8_t>(-56), 0},
      {B<int64_t>(INT64_MIN), bftSignedInt64, bftWideVarchar, W(u"-9223372036854775808"), 0},
      {B<int16_t>(-3), bftSignedInt16, bftDouble, B(-3.0), 0},
      {B<int32_t>(7), bftSignedInt32, bftCurrency, B(7.0), 0},
      {B<int32_t>(5), bftSignedInt32, bftDate, B<int32_t>(5), 0},
      {B<int32_t>(5), bftSignedInt32, bftTime, B<int32_t>(5), 0},
      {B<int32_t>(5), bftSignedInt32, bftDateTime, DT(5, 0), 0},
      {B<int32_t>(0), bftSignedInt32, bftLogical, B<uint16_t>(0), 0},
      {B<int32_t>(-9), bftSignedInt32, bftLogical, B<uint16_t>(1), 0},
      {B(12.5), bftDouble, bftVarchar, A("12.5"), 0},
      {B(1e20), bftDouble, bftVarchar, A("1E20"), 0},
      {B(0.1f), bftSingle, bftVarchar, A("0.100000001490116"), 0},
      {X(-2.5L), bftExtended, bftWideVarchar, W(u"-2.5"), 0},
      {B(-7.9), bftDouble, bftSignedInt32, B<int32_t>(-7), 0},
      {B(300.7), bftDouble, bftSignedInt8, B<int8_t>(44), 0},
      {B(1e19), bftDouble, bftSignedInt64, "", 30051},
      {B(-1e30), bftDouble, bftUnsignedInt8, "", 30051},
      {B(std::nan("")), bftDouble, bftSignedInt32, "", 30051},
      {B(std::numeric_limits<double>::infinity()), bftDouble, bftSignedInt16, "", 30051},
      {B(1e300), bftDouble, bftSingle, "", 30051},
      {B(0.1), bftDouble, bftSingle, B(0.1f), 0},
      {B(0.1), bftDouble, bftExtended, X(0.1), 0},
      {X(1e4000L), bftExtended, bftDouble, "", 30051},
      {B(738000.75), bftDouble, bftDateTime, DT(738000, 64800000), 0},
      {B(738000.75), bftDouble, bftDate, B<int32_t>(738000), 0},
      {B(90000000.5), bftDouble, bftTime, B<int32_t>(3600000), 0},
      {B(3e9), bftDouble, bftDate, "", 30051},
      {B(0.0), bftDouble, bftLogical, B<uint16_t>(0), 0},
      {B(1234.5), bftCurrency, bftVarchar, A("1234.5"), 0},
      {B(-0.0001), bftCurrency, bftVarchar, A("-0.0001"), 0},
      {B(1e300), bftCurrency, bftVarchar, "", 30051},
      {B(-2.75), bftCurrency, bftSignedInt32, B<int32_t>(-2), 0},
      {B(2.75), bftCurrency, bftDouble, B(2.75), 0},
      {B(2.75), bftCurrency, bftLogical, B<uint16_t>(1), 0},
      {B<uint16_t>(0xFFFF), bftLogical, bftVarchar, A("True"), 0},
      {B<uint16_t>(0), bftLogical, bftWideVarchar, W(u"False"), 0},
      {B<uint16_t>(2), bftLogical, bftUnsignedInt8, B<uint8_t>(1), 0},
      {B<uint16_t>(2), bftLogical, bftExtended, X(1), 0},
  });
}

// The null date stands for an empty value: it becomes empty text and logical false. Day 0 is a
// different value, logically true, but it fails as text. A time of 0 also gives empty text, so
// midnight and an empty time look alike once written.
TEST(ConvertValue, FromDatesAndTimes) {
  zet::ScopedFormatSettings c(zet::CEnglishFormatSettings());
  // A time that becomes a date-time gets the null date as its day, and such a value counts as zero
  // days in a number: 43200000 ms alone is 0.5. One millisecond is about 0.00000001 of a day, so
  // it vanishes in the four decimals of a currency. A date read as a time wraps at one day:
  // 100000000 - 86400000 = 13600000. The 16-bit case keeps the low bits of 737122, which are
  // 16226.
  RunCases({
      {B(kDay20190304), bftDate, bftVarchar, A("03/04/2019"), 0},
      {B(kZORNullDate), bftDate, bftVarchar, A(""), 0},
      {B(kZORNullDate), bftDate, bftLogical, B<uint16_t>(0), 0},
      {B<int32_t>(0), bftDate, bftLogical, B<uint16_t>(1), 0},
      {B<int32_t>(0), bftDate, bftVarchar, "", 30051},  // before year 1
      {B(kDay20190304), bftDate, bftDouble, B(737122.0), 0},
      {B(kDay20190304), bftDate, bftSignedInt16, B<int16_t>(static_cast<int16_t>(737122 & 0xFFFF)), 0},
      {B(kDay20190304), bftDate, bftDateTime, DT(kDay20190304, 0), 0},
      {B<int32_t>(100000000), bftDate, bftTime, B<int32_t>(13600000), 0},
      {B<int32_t>(0), bftTime, bftVarchar, A(""), 0},
      {B<int32_t>(37230000), bftTime, bftVarchar, A("10:20:30"), 0},
      {B<int32_t>(37230000), bftTime, bftDateTime, DT(kZORNullDate, 37230000), 0},
      {B<int32_t>(37230000), bftTime, bftDate, B<int32_t>(37230000), 0},
      {B<int32_t>(37230000), bftTime, bftSignedInt32, B<int32_t>(37230000), 0},
      {B<int32_t>(0), bftTime, bftLogical, B<uint16_t>(0), 0},
      {DT(kDay20190304, 37230000), bftDateTime, bftVarchar, A("03/04/2019 10:20:30"), 0},
      {DT(kDay20190304, 0), bftDateTime, bftVarchar, A("03/04/2019"), 0},
      {DT(kZORNullDate, 0), bftDateTime, bftVarchar, A(""), 0},
      {DT(kZORNullDate, 37230000), bftDateTime, bftWideVarchar, W(u"10:20:30"), 0},
      {DT(738000, 43200000), bftDateTime, bftDouble, B(738000.5), 0},
      {DT(738000, 43200000), bftDateTime, bftSingle, B(738000.5f), 0},
      {DT(738000, 1), bftDateTime, bftCurrency, B(738000.0), 0},
      {DT(kZORNullDate, 43200000), bftDateTime, bftDouble, B(0.5), 0},
      {DT(738000, 5), bftDateTime, bftSignedInt32, B<int32_t>(738000), 0},
      {DT(738000, 5), bftDateTime, bftTime, B<int32_t>(5), 0},
      {DT(kZORNullDate, 0), bftDateTime, bftLogical, B<uint16_t>(0), 0},
      {DT(kZORNullDate, 1), bftDateTime, bftLogical, B<uint16_t>(1), 0},
  });
}

// Number text under three users' settings: parsing with "." never changes,
// writing follows the decimal separator, and thousands separators never
// appear.
TEST(ConvertValue, NumberTextUnderThreeSettings) {
  // One user's settings with the texts expected under them. The currency input is separate because
  // currency text is read with the user's decimal separator, unlike the other number types.
  struct Setting {
    zet::FormatSettings settings;
    const char* twelve_and_a_half;
    const char* million;
    const char* currency_input;
  };
  const Setting settings[] = {
      {zet::CEnglishFormatSettings(), "12.5", "1234567.25", "1234.5"},
      {zet::GermanFormatSettings(), "12,5", "1234567,25", "1234,5"},
      {zet::SwissGermanFormatSettings(), "12.5", "1234567.25", "1234.5"},
  };
  for (const Setting& s : settings) {
    zet::ScopedFormatSettings scoped(s.settings);
    SCOPED_TRACE(s.twelve_and_a_half);
    EXPECT_EQ(Convert(A("12.5"), bftVarchar, bftDouble).bytes, B(12.5));
    EXPECT_EQ(Convert(A("-1.25e2"), bftVarchar, bftExtended).bytes, X(-125));
    // The apostrophe and the comma are refused under all three settings, even where one of them is
    // the user's own thousands or decimal separator.
    EXPECT_EQ(Convert(A("1'234"), bftVarchar, bftDouble).code, 30051);
    EXPECT_EQ(Convert(A("1,234"), bftVarchar, bftSignedInt32).code, 30051);
    EXPECT_EQ(Convert(A("1234"), bftVarchar, bftSignedInt32).bytes, B<int32_t>(1234));
    EXPECT_EQ(Convert(B(12.5), bftDouble, bftVarchar).bytes, A(s.twelve_and_a_half));
    EXPECT_EQ(Convert(B(1234567.25), bftDouble, bftVarchar).bytes, A(s.million));
    EXPECT_EQ(Convert(B(1234567.25), bftCurrency, bftVarchar).bytes, A(s.million));
    // Currency is the exception to reading with a point: under the German settings "1234,5" is the
    // valid input, and the last check of this test shows "1234.5" failing there.
    EXPECT_EQ(Convert(A(s.currency_input), bftVarchar, bftCurrency).bytes, B(1234.5));
    // Written numbers need not read back: the German "1234567,25" comes from a double but fails as
    // input for one, because doubles are parsed with a point.
    EXPECT_EQ(Convert(A(s.million), bftVarchar, bftDouble).code,
              std::string(s.million).find(',') != std::string::npos ? 30051 : 0);
  }
  // The user's settings after a failed parse are the ones before it.
  zet::ScopedFormatSettings german(zet::GermanFormatSettings());
  EXPECT_EQ(Convert(A("x"), bftVarchar, bftDouble).code, 30051);
  // A comma here proves that the failed parse left the German settings in place.
  EXPECT_EQ(zet::GetFormatSettings()->DecimalSeparator, ',');
  EXPECT_EQ(Convert(A("1234.5"), bftVarchar, bftCurrency).code, 30051);
}

TEST(ConvertValue, DatesFollowTheUsersFormat) {
  {
    // The inner block matters: its end restores the previous settings before the next block
    // installs its own.
    zet::ScopedFormatSettings german(zet::GermanFormatSettings());
    EXPECT_EQ(Convert(B(kDay20190304), bftDate, bftVarchar).bytes, A("04.03.2019"));
    EXPECT_EQ(Convert(A("04.03.2019"), bftVarchar, bftDate).bytes, B(kDay20190304));
    EXPECT_EQ(Convert(A("2019-03-04"), bftVarchar, bftDate).bytes, B(kDay20190304));  // ISO under any settings
    // The same characters succeed as ANSI text one line above. Wide text is read only through the
    // user's format, and the German one does not match year-month-day.
    EXPECT_EQ(Convert(W(u"2019-03-04"), bftWideVarchar, bftDate).code, 30051);
    EXPECT_EQ(Convert(DT(kDay20190304, 37230000), bftDateTime, bftVarchar).bytes, A("04.03.2019 10:20:30"));
  }
  {
    // A user whose short date is year-month-day with "-" reads the wide ISO
    // text through the format.
    zet::FormatSettings iso = zet::CEnglishFormatSettings();
    iso.DateSeparator = '-';
    // The slash in the format stands for the date separator and is not written literally, so with
    // "-" set above the result is "2019-03-04".
    iso.ShortDateFormat = "yyyy/mm/dd";
    zet::ScopedFormatSettings scoped(iso);
    EXPECT_EQ(Convert(W(u"2019-03-04"), bftWideVarchar, bftDate).bytes, B(kDay20190304));
    EXPECT_EQ(Convert(B(kDay20190304), bftDate, bftWideVarchar).bytes, W(u"2019-03-04"));
  }
}

// --- Comparison --------------------------------------------------------------------

struct Side {
  std::string bytes;
  TZORBaseFieldType type;
  bool null = false;
};

// The length limits how many characters of text are compared, with -1 for no limit. By default the
// exact byte counts go along, so values without a closing zero can be compared too.
TZORCompareResult Cmp(const Side& l, const Side& r, int32_t length = -1, bool ci = false, bool sized = true) {
  return CompareValues(l.bytes.data(), r.bytes.data(), l.type, r.type, l.null, r.null, length, ci,
                       sized ? static_cast<int32_t>(l.bytes.size()) : -1,
                       sized ? static_cast<int32_t>(r.bytes.size()) : -1);
}

// Returns the native error of a comparison, or 0 if it succeeds; in that case the message is left
// as it was.
int32_t CmpError(const Side& l, const Side& r, std::string* message = nullptr) {
  try {
    Cmp(l, r);
  } catch (const EZORException& e) {
    if (message) *message = e.Message();
    return e.NativeError();
  }
  return 0;
}

TEST(CompareValues, Cases) {
  zet::ScopedFormatSettings c(zet::CEnglishFormatSettings());
  // Each case is run in both directions with the same length and case setting, so the expected
  // answer is written only once, for left against right.
  struct Case {
    Side left, right;
    int32_t length;
    bool ci;
    TZORCompareResult expect;
  };
  // NaN is neither lower nor greater than a number, and the comparison reports it as equal, in
  // both directions.
  const double nan = std::nan("");
  // A number against text is compared as text, so 10 comes before "9". Integers of mixed sign
  // compare by value, not by bits: -1 and 65535 share their 16 bits but differ. Text follows
  // language order, where "ä" sorts before "b" and "abc" before "ABC", both against their
  // character codes. A date against a time is not compared by raw number, since 737122 would then
  // be the lower one. Nulls are settled before the types, so a null BLOB beside an integer raises
  // no error.
  const Case cases[] = {
      {{A("abc"), bftVarchar}, {A("ABD"), bftVarchar}, -1, true, cmprLower},
      {{A("abc"), bftVarchar}, {A("ABC"), bftVarchar}, -1, true, cmprEqual},
      {{A("abc"), bftVarchar}, {A("ABC"), bftVarchar}, -1, false, cmprLower},
      {{A("abc"), bftVarchar}, {A("abcd"), bftVarchar}, 3, false, cmprEqual},
      {{A("abc"), bftVarchar}, {A("abcd"), bftVarchar}, 10, false, cmprLower},
      {{W(u"abc"), bftWideVarchar}, {W(u"abcd"), bftWideChar}, 3, false, cmprEqual},
      {{W(u"\u00E4"), bftWideVarchar}, {W(u"b"), bftWideVarchar}, -1, false, cmprLower},
      {{A("\xE4"), bftChar}, {W(u"\u00C4"), bftWideVarchar}, -1, true, cmprEqual},
      {{B<int32_t>(5), bftSignedInt32}, {A("5"), bftVarchar}, -1, false, cmprEqual},
      {{B<int32_t>(10), bftSignedInt32}, {A("9"), bftVarchar}, -1, false, cmprLower},  // as text
      {{B<int8_t>(-1), bftSignedInt8}, {B<uint16_t>(5), bftUnsignedInt16}, -1, false, cmprLower},
      {{B<int16_t>(-1), bftSignedInt16}, {B<uint16_t>(65535), bftUnsignedInt16}, -1, false, cmprLower},
      {{B<uint32_t>(4294967295u), bftUnsignedInt32}, {B<int32_t>(-1), bftSignedInt32}, -1, false, cmprGreater},
      {{B<int64_t>(INT64_MIN), bftSignedInt64}, {B<uint32_t>(0), bftUnsignedInt32}, -1, false, cmprLower},
      {{B<uint8_t>(200), bftUnsignedInt8}, {B<int8_t>(-56), bftSignedInt8}, -1, false, cmprGreater},
      {{B<int8_t>(3), bftSignedInt8}, {B(3.5), bftDouble}, -1, false, cmprLower},
      {{B(nan), bftDouble}, {B(1.0), bftDouble}, -1, false, cmprEqual},
      {{X(1.5L), bftExtended}, {B(1.5f), bftSingle}, -1, false, cmprEqual},
      {{B(2.0), bftCurrency}, {B(1.5), bftDouble}, -1, false, cmprGreater},
      {{DT(10, 5), bftDateTime}, {DT(10, 6), bftDateTime}, -1, false, cmprLower},
      {{DT(11, 0), bftDateTime}, {DT(10, 86399999), bftDateTime}, -1, false, cmprGreater},
      {{B(kDay20190304), bftDate}, {A("2019-03-04"), bftVarchar}, -1, false, cmprEqual},
      {{A("03/05/2019"), bftVarchar}, {B(kDay20190304), bftDate}, -1, false, cmprGreater},
      {{B(kDay20190304), bftDate}, {B<int32_t>(37230000), bftTime}, -1, false, cmprGreater},
      {{B<uint16_t>(0), bftLogical}, {B<uint16_t>(0xFFFF), bftLogical}, -1, false, cmprLower},
      {{B<uint16_t>(1), bftLogical}, {B<uint16_t>(2), bftLogical}, -1, false, cmprEqual},
      {{B<uint16_t>(1), bftLogical}, {B<int32_t>(0), bftSignedInt32}, -1, false, cmprGreater},
      {{std::string("abc"), bftClob}, {std::string("abd"), bftClob}, -1, false, cmprLower},
      {{std::string("abc"), bftClob}, {A("ABC"), bftVarchar}, -1, true, cmprEqual},
      {{A("ab"), bftBytes}, {A("ac"), bftBytes}, -1, false, cmprLower},
      {{A("x"), bftVarchar, true}, {B<int32_t>(5), bftSignedInt32}, -1, false, cmprLeftNull},
      {{B<int32_t>(5), bftSignedInt32}, {A("x"), bftBlob, true}, -1, false, cmprRightNull},
      {{A("x"), bftBlob, true}, {A("x"), bftBlob, true}, -1, false, cmprBothNull},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    EXPECT_EQ(Cmp(k.left, k.right, k.length, k.ci), k.expect) << "case " << i;
    // Swapping the sides mirrors the answer.
    const TZORCompareResult mirrored = k.expect == cmprLower      ? cmprGreater
                                       : k.expect == cmprGreater  ? cmprLower
                                       : k.expect == cmprLeftNull ? cmprRightNull
                                       : k.expect == cmprRightNull ? cmprLeftNull
                                                                   : k.expect;
    EXPECT_EQ(Cmp(k.right, k.left, k.length, k.ci), mirrored) << "case " << i << " mirrored";
  }
}

TEST(CompareValues, Failures) {
  std::string message;
  // Two types without a common type give 30044, while a type that cannot be ordered even against
  // itself gives 43202 below.
  EXPECT_EQ(CmpError({B<int32_t>(5), bftSignedInt32}, {A("x"), bftBlob}, &message), 30044);
  EXPECT_EQ(message, "Cannot compare Incompatible DataTypes: 'INTEGER' and 'BLOB' - Native error: 30044");
  // Bytes have no order: the message says so rather than that the type
  // is unknown.
  EXPECT_EQ(CmpError({A("x"), bftBlob}, {A("x"), bftBlob}, &message), 43202);
  EXPECT_EQ(message, "BLOB values cannot be compared or sorted - Native error: 43202");
  // bftVarBytes is refused like a BLOB, whereas two bftBytes values do have an order, as the cases
  // above show.
  EXPECT_EQ(CmpError({A("x"), bftVarBytes}, {A("x"), bftVarBytes}), 43202);
  EXPECT_EQ(CmpError({A("x"), bftUnknown}, {A("x"), bftUnknown}, &message), 30047);
  EXPECT_EQ(message, "Unknown DataType: 'Unknown' - Native error: 30047");
  // The text is converted to a date for the comparison, so unreadable text surfaces as the
  // conversion error and not as a comparison error.
  EXPECT_EQ(CmpError({A("abc"), bftVarchar}, {B<int32_t>(1), bftDate}), 30051);
  // A null pointer whose null flag is false is an error, not a null value. The explicit failure
  // after the call catches the case where nothing is thrown.
  try {
    CompareValues(nullptr, "a", bftVarchar, bftVarchar, false, false, -1, false);
    ADD_FAILURE();
  } catch (const EZORException& e) {
    EXPECT_EQ(e.Message(), "Value is Null - Native error: 30140");
  }
}

TEST(CompareValues, NeverReadsPastAValue) {
  // Values without terminators, in blocks exactly their size: a prefix
  // length beyond them, or a missing zero, stays inside (the sanitizer
  // would see any read past the end).
  char* a = static_cast<char*>(MemoryManager().GetMem(3));
  char* b = static_cast<char*>(MemoryManager().GetMem(5));
  std::memcpy(a, "abc", 3);
  std::memcpy(b, "abcde", 5);
  EXPECT_EQ(CompareValues(a, b, bftVarchar, bftVarchar, false, false, 100, false, 3, 5), cmprLower);
  // The limit of 3 cuts "abcde" to "abc", so both sides match; without it the shorter text is
  // lower.
  EXPECT_EQ(CompareValues(a, b, bftVarchar, bftVarchar, false, false, 3, false, 3, 5), cmprEqual);
  EXPECT_EQ(CompareValues(a, b, bftClob, bftClob, false, false, -1, false, 3, 5), cmprLower);
  // The second block is passed with size 3 although it holds five bytes: the given size decides
  // where the value ends.
  EXPECT_EQ(CompareValues(a, b, bftVarchar, bftClob, false, false, -1, false, 3, 3), cmprEqual);
  // A fixed-size value shorter than its type is no value.
  EXPECT_THROW(CompareValues(a, b, bftSignedInt64, bftSignedInt64, false, false, -1, false, 3, 5), EZORException);
  MemoryManager().FreeMem(a);
  MemoryManager().FreeMem(b);
}

TEST(CompareKeyValues, NullsSortFirst) {
  const std::string one = B<int32_t>(1);
  // Keys need a total order, so a null has a place in it: below every value and equal to another
  // null. The result is -1, 0 or 1, and the pointer of a null key may itself be null.
  EXPECT_EQ(CompareKeyValues(nullptr, one.data(), bftSignedInt32, bftSignedInt32, true, false, -1, false), -1);
  EXPECT_EQ(CompareKeyValues(one.data(), nullptr, bftSignedInt32, bftSignedInt32, false, true, -1, false), 1);
  EXPECT_EQ(CompareKeyValues(nullptr, nullptr, bftSignedInt32, bftSignedInt32, true, true, -1, false), 0);
  EXPECT_EQ(CompareKeyValues(one.data(), one.data(), bftSignedInt32, bftSignedInt32, false, false, -1, false), 0);
  const std::string two = B<int32_t>(2);
  EXPECT_EQ(CompareKeyValues(two.data(), one.data(), bftSignedInt32, bftSignedInt32, false, false, -1, false), 1);
}

// --- The extended codec ------------------------------------------------------------

TEST(Extended, MatchesTheMachinesLayout) {
  // Only a long double with a 64-bit mantissa has the layout that the codec writes, so elsewhere
  // the machine's bytes are no reference.
  if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "long double is not the x87 type here";
  // A fixed seed repeats the same values on each run, which keeps a failure reproducible.
  std::mt19937_64 rng(7);
  std::vector<long double> values = {0.0L, -0.0L, 1.0L, -2.5L, 0.1L, 1e4000L, -1e-4000L,
                                     std::numeric_limits<long double>::max(),
                                     std::numeric_limits<long double>::min(),
                                     std::numeric_limits<long double>::denorm_min(),
                                     std::numeric_limits<long double>::min() / 3,
                                     std::numeric_limits<long double>::infinity(),
                                     -std::numeric_limits<long double>::infinity()};
  for (int i = 0; i < 20000; ++i) {
    // Random bit patterns of finite numbers, normal and subnormal.
    uint8_t bytes[16] = {};
    const uint64_t m = rng();
    // The remainder runs from 0 to 0x7FFE and so leaves out exponent 0x7FFF, which is kept for
    // infinities and NaN.
    const int e = static_cast<int>(rng() % 0x7FFF);
    std::memcpy(bytes, &m, 8);
    bytes[7] = static_cast<uint8_t>(e == 0 ? bytes[7] & 0x7F : bytes[7] | 0x80);  // integer bit set iff normal
    bytes[8] = static_cast<uint8_t>(e & 0xFF);
    // The low eight bits of the exponent go into byte 8; byte 9 takes the upper seven, with the
    // sign in its top bit.
    bytes[9] = static_cast<uint8_t>((e >> 8) | (rng() & 1 ? 0x80 : 0));
    long double v;
    std::memcpy(&v, bytes, sizeof v);
    values.push_back(v);
  }
  for (long double v : values) {
    uint8_t machine[16] = {};
    std::memcpy(machine, &v, sizeof v);
    uint8_t ours[kExtendedSize];
    EncodeExtended(v, ours);
    // Only the first kExtendedSize bytes count, as the rest of a long double is padding. Comparing
    // bytes instead of values also tells -0 from 0.
    ASSERT_EQ(std::memcmp(ours, machine, kExtendedSize), 0) << static_cast<double>(v);
    const long double back = DecodeExtended(ours);
    ASSERT_EQ(std::memcmp(&back, &v, kExtendedSize), 0);
  }
}

// The codec run in narrower types, as on machines whose long double is not
// the x87 type: encoding a double gives the bytes of the same value, and
// decoding rounds once, as the machine's own conversion does (also into
// the subnormals, to infinity and to zero).
TEST(Extended, NarrowerWorkingTypes) {
  if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "needs the x87 type as the reference";
  std::mt19937_64 rng(11);
  for (int i = 0; i < 50000; ++i) {
    uint8_t bytes[kExtendedSize];
    // The top mantissa bit is stored explicitly in this format and must be set for a normal
    // number.
    const uint64_t m = rng() | (uint64_t{1} << 63);
    std::memcpy(bytes, &m, 8);
    // Exponents around the double and float ranges and anywhere else.
    const int around[] = {16383, 16383 - 1022, 16383 - 1074, 16383 + 1023, 16383 - 126, 16383 - 149, 16383 + 127};
    // Even rounds take any exponent from 1 to 0x7FFE, odd ones stay within 4 of a limit of double
    // or float. With the bias 16383, a double ends at 16383 + 1023 = 17406, so 17407 must decode
    // to infinity. Infinity's own exponent is not reached, so no NaN can upset the equality checks
    // below.
    int e = i % 2 == 0 ? static_cast<int>(rng() % 0x7FFE) + 1 : around[rng() % 7] + static_cast<int>(rng() % 9) - 4;
    if (i % 64 == 0) {  // an x87 subnormal
      e = 0;
      bytes[7] &= 0x7F;
    }
    bytes[8] = static_cast<uint8_t>(e & 0xFF);
    bytes[9] = static_cast<uint8_t>((e >> 8) | (rng() & 1 ? 0x80 : 0));
    const long double exact = DecodeExtended(bytes);
    // Each target is decoded straight from the bytes. Reaching float by way of double would round
    // twice and could miss the nearest value by one step.
    const double d = DecodeExtendedTo<double>(bytes);
    const float f = DecodeExtendedTo<float>(bytes);
    const double as_double = static_cast<double>(exact);
    const float as_float = static_cast<float>(exact);
    ASSERT_EQ(d, as_double) << i;
    ASSERT_EQ(f, as_float) << i;
    // Encoding the narrow value gives the bytes of its exact extended form.
    uint8_t from_double[kExtendedSize], reference[kExtendedSize];
    // The narrow value may be a subnormal of its own type yet a normal number in the extended
    // format. The smallest double, 2^-1074, needs exponent 16383 - 1074 = 15309 and a mantissa
    // shifted up until its top bit is set.
    EncodeExtendedFrom<double>(d, from_double);
    EncodeExtended(static_cast<long double>(d), reference);
    ASSERT_EQ(std::memcmp(from_double, reference, kExtendedSize), 0) << i;
    EncodeExtendedFrom<float>(f, from_double);
    EncodeExtended(static_cast<long double>(f), reference);
    ASSERT_EQ(std::memcmp(from_double, reference, kExtendedSize), 0) << i;
  }
}

TEST(Extended, Patterns) {
  struct Case {
    long double value;
    const char* hex;  // bytes 0..9
  };
  // Worked out for 12.5: it is 1.5625 x 2^3, so the exponent is 16383 + 3 = 0x4002, stored low
  // byte first as "0240". The mantissa's top byte is 1.5625 x 128 = 200 = 0xC8. A negative sign
  // sets the top bit of the last byte, which turns 0x40 into 0xC0 for -2.
  const Case cases[] = {
      {1.0L, "0000000000000080ff3f"},
      {-2.0L, "000000000000008000c0"},
      {0.0L, "00000000000000000000"},
      {-0.0L, "00000000000000000080"},
      {std::numeric_limits<long double>::infinity(), "0000000000000080ff7f"},
      {12.5L, "00000000000000c80240"},
  };
  for (const Case& c : cases) {
    uint8_t bytes[kExtendedSize];
    EncodeExtended(c.value, bytes);
    // Two digits for each of the ten bytes plus the closing zero that snprintf writes each time.
    char hex[21];
    for (int i = 0; i < kExtendedSize; ++i) snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    EXPECT_STREQ(hex, c.hex);
    // This check alone would accept 0 for -0, since the two compare equal; the hex text above pins
    // down the sign.
    EXPECT_EQ(DecodeExtended(bytes), c.value);
  }
  uint8_t nan[kExtendedSize];
  EncodeExtended(std::numeric_limits<long double>::quiet_NaN(), nan);
  EXPECT_TRUE(std::isnan(DecodeExtended(nan)));
  // The top two mantissa bits are set: the explicit integer bit and the one that marks a quiet
  // NaN. The exponent check below masks out the sign, which is left open.
  EXPECT_EQ(nan[7], 0xC0);
  EXPECT_EQ(nan[9] & 0x7F, 0x7F);
}

}  // namespace
