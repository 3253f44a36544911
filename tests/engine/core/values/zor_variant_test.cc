/*
 * Exercises TZORVariant, a value that carries a storage type, a NULL state and data that it either
 * owns or links to. The tests cover typed setters and getters, copying and linking, casts,
 * arithmetic, comparison and the stream form. A setter converts its argument into the type the
 * value already has, and an untyped value takes the setter's type, so much of the test data is
 * made by clearing a value to a type before setting it. Arithmetic writes its result into the left
 * operand. Expected errors are checked mainly by native error number, often with the message.
 */
#include "engine/core/values/zor_variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/base/zor_memory_stream.h"
#include "engine/core/values/zor_convert.h"
#include "platform/text/format_settings.h"

namespace {

using namespace zor;

// Hands the exception back as a value so that a test can look at its number and message. When
// nothing is thrown, the result has number 0 and the comparison fails with a readable text; an
// exception of another type passes through to the test framework.
template <class F>
EZORException Raised(F f) {
  try {
    f();
  } catch (const EZORException& e) {
    return e;
  }
  return EZORException(zor::ZORError{0, "nothing raised"});
}

// Writes bytes in memory order, high half first within each byte, so the 16-bit number 60000
// (0xEA60) appears as 60ea.
std::string Hex(const void* data, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = static_cast<const uint8_t*>(data)[i];
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::string DataHex(const TZORVariant& v) { return Hex(v.pData(), static_cast<size_t>(v.DataSize())); }

std::string Saved(const TZORVariant& v) {
  TZORMemoryStream s;
  v.SaveToStream(s);
  std::string out(static_cast<size_t>(s.Size()), '\0');
  s.SetPosition(0);
  s.Read(out.data(), static_cast<int32_t>(out.size()));
  return Hex(out.data(), out.size());
}

TEST(Variant, NullsAndEmptyText) {
  TZORVariant v(bftVarchar);
  EXPECT_TRUE(v.IsNull());
  // Setting an empty text makes the value NULL, and reading a NULL as text gives an empty text,
  // but reading it as a number or date raises 30016.
  v.SetAsAnsiString("");
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.AsAnsiString(), "");
  EXPECT_EQ(v.AsWideString(), u"");
  EZORException e = Raised([&] { v.AsInteger(); });
  EXPECT_EQ(e.Message(), "Value is Null - Native error: 30016");
  EXPECT_EQ(Raised([&] { v.AsTDateTime(); }).NativeError(), 30016);
  EXPECT_EQ(Raised([&] { v.AsExtended(); }).NativeError(), 30016);
  // An empty text over a number makes the number NULL too.
  TZORVariant n(bftSignedInt32);
  n.SetAsInteger(5);
  n.SetAsWideString(u"");
  EXPECT_TRUE(n.IsNull());
  EXPECT_EQ(n.DataType(), bftSignedInt32);
}

TEST(Variant, SettersKeepTheValuesType) {
  TZORVariant d(bftDouble);
  d.SetAsInteger(7);
  EXPECT_EQ(d.DataType(), bftDouble);
  EXPECT_EQ(d.AsDouble(), 7.0);
  EXPECT_EQ(d.DataSize(), 8);
  // An untyped value takes the setter's type.
  TZORVariant u;
  u.SetAsWord(60000);
  EXPECT_EQ(u.DataType(), bftUnsignedInt16);
  EXPECT_EQ(DataHex(u), "60ea");
  EXPECT_EQ(u.AsInteger(), 60000);
  EXPECT_EQ(u.AsShortint(), 96);  // the low byte
  EXPECT_EQ(u.AsAnsiString(), "60000");
  // A fixed-size value rewritten in its own type keeps its block, also
  // after SetNull.
  TZORVariant i(bftSignedInt32);
  i.SetAsInteger(1);
  const void* block = i.pData();
  // SetNull leaves the block in place, so the next integer can be written at the same address.
  i.SetNull();
  EXPECT_TRUE(i.IsNull());
  i.SetAsInteger(2);
  EXPECT_FALSE(i.IsNull());
  EXPECT_EQ(i.pData(), block);
  EXPECT_EQ(i.AsInteger(), 2);
  // Text through a date value converts; a bad text is the conversion error.
  zet::ScopedFormatSettings c(zet::CEnglishFormatSettings());
  TZORVariant date(bftDate);
  date.SetAsAnsiString("2019-03-04");
  EXPECT_EQ(date.AsZORDate(), 737122);
  EXPECT_EQ(date.AsAnsiString(), "03/04/2019");
  EXPECT_DOUBLE_EQ(date.AsTDate(), 43528);
  EXPECT_EQ(Raised([&] { date.SetAsAnsiString("soon"); }).NativeError(), 30051);
  EXPECT_TRUE(date.IsNull());
}

TEST(Variant, TypedRoundTrips) {
  TZORVariant v;
  v.SetAsExtended(0.1L);
  EXPECT_EQ(v.DataType(), bftExtended);
  EXPECT_EQ(v.DataSize(), 10);
  // The comparison in long double fails if the value passes through a double on the way, because
  // 0.1 differs in the two precisions.
  EXPECT_EQ(v.AsExtended(), 0.1L);
  EXPECT_EQ(v.AsDouble(), 0.1);
  TZORVariant t;
  t.SetAsTDateTime(43528.75);
  EXPECT_EQ(t.DataType(), bftDateTime);
  EXPECT_EQ(t.AsZORDateTime(), (TZORDateTime{737122, 64800000}));
  EXPECT_DOUBLE_EQ(t.AsTDateTime(), 43528.75);
  EXPECT_EQ(t.AsZORDate(), 737122);
  EXPECT_EQ(t.AsZORTime(), 64800000);
  TZORVariant tm;
  tm.SetAsTTime(0.25);
  EXPECT_EQ(tm.AsZORTime(), 21600000);
  EXPECT_DOUBLE_EQ(tm.AsTTime(), 0.25);
  TZORVariant b;
  b.SetAsBoolean(true);
  EXPECT_EQ(DataHex(b), "0100");
  EXPECT_TRUE(b.AsLogical());
  EXPECT_EQ(b.AsAnsiString(), "True");
  TZORVariant m;
  m.SetAsCurrency(2.5);
  EXPECT_EQ(m.DataType(), bftCurrency);
  EXPECT_EQ(m.AsInteger(), 2);
  TZORVariant w;
  w.SetAsWideString(u"\u00E4\u03A9");
  EXPECT_EQ(w.AsWideString(), u"\u00E4\u03A9");
  // The Greek letter has no ANSI counterpart and becomes a question mark, so the way through
  // AsAnsiString can lose text. StrLen below counts characters, not bytes.
  EXPECT_EQ(w.AsAnsiString(), "\xE4?");
  EXPECT_EQ(w.StrLen(), 2);
  TZORVariant big;
  big.SetAsInt64(INT64_MIN);
  EXPECT_EQ(big.AsInt64(), INT64_MIN);
  big.SetAsCardinal(4000000000u);
  EXPECT_EQ(big.DataType(), bftSignedInt64);
  EXPECT_EQ(big.AsCardinal(), 4000000000u);
}

TEST(Variant, DataOwnershipAndLinks) {
  TZORVariant owner;
  owner.SetAsAnsiString("abc");
  TZORVariant linked;
  // With false the value points at the owner's data, so the owner has to outlive the link; with
  // true it gets a copy of its own.
  linked.Assign(owner, false);
  EXPECT_TRUE(linked.IsDataLinked());
  EXPECT_EQ(linked.pData(), owner.pData());
  EXPECT_EQ(linked.AsAnsiString(), "abc");
  // Writing through a linked value replaces the link, never the owner's bytes.
  linked.SetAsAnsiString("xyz");
  EXPECT_FALSE(linked.IsDataLinked());
  EXPECT_EQ(owner.AsAnsiString(), "abc");
  TZORVariant copy;
  copy.Assign(owner, true);
  EXPECT_FALSE(copy.IsDataLinked());
  EXPECT_NE(copy.pData(), owner.pData());
  EXPECT_EQ(copy.AsAnsiString(), "abc");

  const int32_t outside = 42;
  TZORVariant l;
  // Links to memory of the caller, which is const here: an operation that changes the value has to
  // move to a block of its own.
  l.SetData(&outside, 4, bftSignedInt32, false);
  EXPECT_TRUE(l.IsDataLinked());
  l.InvertValue();  // computed into an owned block
  EXPECT_FALSE(l.IsDataLinked());
  EXPECT_EQ(l.AsInteger(), -42);
  EXPECT_EQ(outside, 42);
  // Copying data of the same size reuses the owned block.
  const void* block = l.pData();
  const int32_t seven = 7;
  l.SetData(&seven, 4, bftSignedInt32, true);
  EXPECT_EQ(l.pData(), block);
  EXPECT_EQ(l.AsInteger(), 7);
  // A null pointer gives a NULL of the new type even though the size is 4.
  l.SetData(nullptr, 4, bftDate, true);
  EXPECT_TRUE(l.IsNull());
  EXPECT_EQ(l.DataType(), bftDate);
}

// Short data is kept in the value itself, long data in a block: a value
// given bytes of its own (a part of its data, short or long) or copied
// from a link to another value keeps the right bytes when the old data
// goes (a sanitizer build sees any read of freed bytes).
TEST(Variant, DataFromTheValueItselfSurvivesItsReplacement) {
  TZORVariant v;
  v.SetAsInt64(0x0102030405060708);
  v.SetData(v.pData(), 4, bftSignedInt32, true);  // the low half of its own bytes
  EXPECT_EQ(v.AsInteger(), 0x05060708);
  // Without this the value would stay bftSignedInt32 and the text would be converted to a number.
  v.Clear();
  v.SetAsAnsiString("Zettelon 2026 and more");  // longer than a value holds inside
  v.SetData(v.pData(), 9, bftVarchar, true);  // nine characters, to which a terminator is added
  EXPECT_EQ(v.DataSize(), 10);
  EXPECT_EQ(std::string(static_cast<const char*>(v.pData()), 8), "Zettelon");
  const std::string long_text(40, 'x');
  v.SetData(long_text.c_str(), 41, bftVarchar, true);
  // The thirty bytes start one byte into the block and hold no terminator, so the old block has to
  // stay alive until they are copied, and one byte has to be added.
  v.SetData(static_cast<const char*>(v.pData()) + 1, 30, bftVarchar, true);  // a long part of its own block
  EXPECT_EQ(std::string(static_cast<const char*>(v.pData()), 29), std::string(29, 'x'));

  // Declared outside the block so that it outlives owner and linked; the last check fails if it
  // still depends on their data.
  TZORVariant copy;
  {
    TZORVariant owner;
    owner.SetAsInteger(7);
    TZORVariant linked;
    linked.Assign(owner, false);
    copy.Assign(linked, true);
    EXPECT_NE(copy.pData(), owner.pData());
    // A value copied from a link to itself.
    TZORVariant self;
    self.SetAsInteger(9);
    TZORVariant to_self;
    to_self.Assign(self, false);
    // The source bytes belong to the value being assigned, so releasing the old data before
    // copying would lose them.
    self.Assign(to_self, true);
    EXPECT_EQ(self.AsInteger(), 9);
  }
  EXPECT_EQ(copy.AsInteger(), 7);
}

// A value assigned data of the size of the block it owns keeps the block
// and takes the new bytes, type and null flag; other sizes, links and a
// copy from a link to its own block come out as before.
TEST(Variant, AssignReusesAnOwnedBlockOfTheSameSize) {
  TZORVariant source;
  // Thirty characters and a terminator make 31 bytes, the size shared by the next text and by the
  // blob below; the reuse of the block depends on it.
  source.SetAsAnsiString("Zettelon 000000001 abcdefghijk");
  TZORVariant target;
  target.Assign(source);
  const void* block = target.pData();
  source.SetAsAnsiString("Zettelon 000000002 abcdefghijk");
  target.Assign(source);
  EXPECT_EQ(target.pData(), block);
  EXPECT_EQ(target.AsAnsiString(), "Zettelon 000000002 abcdefghijk");
  EXPECT_FALSE(target.IsNull());

  TZORVariant same_size_blob;
  same_size_blob.SetData("0123456789abcdefghijklmnopqrst", 31, bftBlob, true);
  target.Assign(same_size_blob);
  EXPECT_EQ(target.pData(), block);
  EXPECT_EQ(target.DataType(), bftBlob);
  EXPECT_EQ(std::string(static_cast<const char*>(target.pData())), "0123456789abcdefghijklmnopqrst");

  TZORVariant null_text(bftVarchar);
  target.Assign(null_text);
  EXPECT_TRUE(target.IsNull());
  EXPECT_EQ(target.DataType(), bftVarchar);
  target.Assign(source);
  EXPECT_EQ(target.AsAnsiString(), "Zettelon 000000002 abcdefghijk");

  source.SetAsAnsiString("a longer text than the block had room for");
  target.Assign(source);
  EXPECT_EQ(target.AsAnsiString(), "a longer text than the block had room for");
  EXPECT_NE(target.pData(), source.pData());

  // A copy from a link to the value's own block.
  TZORVariant link;
  link.Assign(target, false);
  target.Assign(link, true);
  EXPECT_EQ(target.AsAnsiString(), "a longer text than the block had room for");
  EXPECT_FALSE(target.IsDataLinked());

  // A linked value is never written through.
  TZORVariant owner;
  owner.SetAsAnsiString("Zettelon 000000003 abcdefghijk");
  TZORVariant linked;
  linked.Assign(owner, false);
  TZORVariant other;
  other.SetAsAnsiString("Zettelon 000000004 abcdefghijk");
  // The new text has the size of the owner's, so a reuse that looked at the size alone would
  // overwrite the owner.
  linked.Assign(other);
  EXPECT_EQ(owner.AsAnsiString(), "Zettelon 000000003 abcdefghijk");
  EXPECT_EQ(linked.AsAnsiString(), "Zettelon 000000004 abcdefghijk");
  EXPECT_FALSE(linked.IsDataLinked());
}

TEST(Variant, CopyDataStrLenAndReduction) {
  TZORVariant v;
  char buf[8] = {};
  EXPECT_FALSE(v.CopyDataToAddress(buf, -1));
  v.SetAsAnsiString("abcdef");
  EXPECT_EQ(v.StrLen(), 6);
  // The limit counts the terminator: six characters need seven bytes, and a limit of 6 raises
  // instead of cutting the text.
  EXPECT_EQ(Raised([&] { v.CopyDataToAddress(buf, 6); }).Message(), "Buffer size exceeded - Native error: 20056");
  EXPECT_TRUE(v.CopyDataToAddress(buf, 7));
  EXPECT_STREQ(buf, "abcdef");
  TZORVariant empty;
  // SetData with a lone terminator gives a text that is empty but not NULL, unlike SetAsAnsiString
  // with an empty text. Copying it still returns false, as for a NULL.
  empty.SetData("", 1, bftVarchar, true);
  EXPECT_FALSE(empty.IsNull());
  EXPECT_FALSE(empty.CopyDataToAddress(buf, -1));
  TZORVariant i;
  i.SetAsInteger(3);
  EXPECT_EQ(i.StrLen(), -1);
  EXPECT_TRUE(i.CopyDataToAddress(buf, 4));

  TZORVariant w;
  w.SetAsWideString(u"abc\u00E4");
  // The type changes when the characters fit into ANSI; the Greek letter below does not, and that
  // value keeps its type and its text.
  w.TryToReduceWideStringToAnsiString();
  EXPECT_EQ(w.DataType(), bftVarchar);
  EXPECT_EQ(w.AsAnsiString(), "abc\xE4");
  TZORVariant greek;
  greek.SetAsWideString(u"\u03A9");
  greek.TryToReduceWideStringToAnsiString();
  EXPECT_EQ(greek.DataType(), bftWideVarchar);
  EXPECT_EQ(greek.AsWideString(), u"\u03A9");
}

// A text read from a column's room (the text, then zeros) is as long as its
// text, linked or copied, ANSI or wide; bytes without a terminator get one.
TEST(Variant, TextDataIsAsLongAsItsText) {
  char room[21] = "ab";
  TZORVariant linked;
  linked.SetData(room, sizeof room, bftVarchar, false);
  EXPECT_EQ(linked.StrLen(), 2);
  EXPECT_EQ(linked.DataSize(), 3);
  EXPECT_EQ(linked.pData(), room);
  TZORVariant copied;
  copied.SetData(room, sizeof room, bftChar, true);
  EXPECT_EQ(copied.StrLen(), 2);
  char16_t wide_room[9] = u"abc";
  TZORVariant wide;
  wide.SetData(wide_room, sizeof wide_room, bftWideVarchar, false);
  EXPECT_EQ(wide.StrLen(), 3);
  EXPECT_EQ(wide.AsWideString(), u"abc");
  const char full[4] = {'w', 'x', 'y', 'z'};
  TZORVariant unterminated;
  // A link is asked for, but the four bytes have no room for a terminator, so the value takes a
  // copy of its own and adds it there.
  unterminated.SetData(full, sizeof full, bftVarchar, false);
  EXPECT_FALSE(unterminated.IsDataLinked());
  EXPECT_EQ(unterminated.StrLen(), 4);
  EXPECT_EQ(unterminated.AsAnsiString(), "wxyz");
  // Other types keep the size they are given.
  const int64_t number = 7;
  TZORVariant integer;
  integer.SetData(&number, sizeof number, bftSignedInt64, true);
  EXPECT_EQ(integer.DataSize(), 8);
}

TEST(Variant, CastAndDataType) {
  TZORVariant v;
  v.SetAsAnsiString("12");
  v.Cast(bftSignedInt16);
  EXPECT_EQ(v.DataType(), bftSignedInt16);
  EXPECT_EQ(DataHex(v), "0c00");
  v.SetDataType(bftVarchar);
  EXPECT_EQ(v.AsAnsiString(), "12");
  v.SetAsAnsiString("twelve");
  // SetDataType turns a failed conversion into a NULL of the new type, whereas Cast below raises.
  v.SetDataType(bftSignedInt32);  // the failure is swallowed
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), bftSignedInt32);
  EXPECT_EQ(Raised([&] {
              TZORVariant t;
              t.SetAsAnsiString("x");
              t.Cast(bftBytes);
            }).NativeError(),
            30052);
  TZORVariant clob;
  // The two clob bytes carry no terminator; the cast to bftVarchar adds one, hence the final 00.
  clob.SetData("ab", 2, bftClob, true);
  clob.Cast(bftVarchar);
  EXPECT_EQ(DataHex(clob), "616200");
  TZORVariant null(bftDate);
  null.Cast(bftDouble);
  EXPECT_TRUE(null.IsNull());
  EXPECT_EQ(null.DataType(), bftDouble);
}

// --- Arithmetic -------------------------------------------------------------------

using Maker = std::function<void(TZORVariant&)>;

// These makers clear the value to the wanted type before setting it, because a setter keeps the
// type that is already there. SetAsShortint on a value left as bftDouble would store a double.
Maker Int8(int8_t v) { return [v](TZORVariant& x) { x.Clear(bftSignedInt8); x.SetAsShortint(v); }; }
Maker Int32(int32_t v) { return [v](TZORVariant& x) { x.Clear(bftSignedInt32); x.SetAsInteger(v); }; }
Maker Int64(int64_t v) { return [v](TZORVariant& x) { x.Clear(bftSignedInt64); x.SetAsInt64(v); }; }
Maker UInt8(uint8_t v) { return [v](TZORVariant& x) { x.Clear(bftUnsignedInt8); x.SetAsByte(v); }; }
Maker UInt16(uint16_t v) { return [v](TZORVariant& x) { x.Clear(bftUnsignedInt16); x.SetAsWord(v); }; }
Maker Dbl(double v) { return [v](TZORVariant& x) { x.Clear(bftDouble); x.SetAsDouble(v); }; }
Maker Ext(long double v) { return [v](TZORVariant& x) { x.Clear(bftExtended); x.SetAsExtended(v); }; }
Maker Text(const char* v) { return [v](TZORVariant& x) { x.Clear(bftVarchar); x.SetAsAnsiString(v); }; }
Maker DTm(int32_t d, int32_t t) { return [d, t](TZORVariant& x) { x.Clear(bftDateTime); x.SetAsZORDateTime({d, t}); }; }
Maker Tm(int32_t t) { return [t](TZORVariant& x) { x.Clear(bftTime); x.SetAsZORTime(t); }; }
Maker Day(int32_t d) { return [d](TZORVariant& x) { x.Clear(bftDate); x.SetAsZORDate(d); }; }
Maker Log(bool b) { return [b](TZORVariant& x) { x.Clear(bftLogical); x.SetAsBoolean(b); }; }
Maker Null(TZORBaseFieldType t) { return [t](TZORVariant& x) { x.Clear(t); }; }

TEST(Variant, Arithmetic) {
  zet::ScopedFormatSettings c(zet::CEnglishFormatSettings());
  struct Case {
    Maker left;
    char op;
    Maker right;
    TZORBaseFieldType type;  // of the result
    const char* text;        // the result as text; nullptr for NULL
  };
  // A NULL text adds nothing to a text in '+', but a NULL number makes the result NULL. Integers
  // wrap at the width of the result: 100 + 100 = 200 is -56 in 8 signed bits, and 300 * 300 =
  // 90000 less 65536 is 24464. The unsigned and signed 8-bit operands of 200 / 3 meet in
  // bftSignedInt16. Integer division cuts toward zero, giving -3 for -7 / 2.
  const Case cases[] = {
      {Null(bftVarchar), '+', Text("abc"), bftVarchar, "abc"},
      {Text("abc"), '+', Null(bftVarchar), bftVarchar, "abc"},
      {Text("ab"), '+', Text("cd"), bftVarchar, "abcd"},
      {Text("ab"), '+', Int32(5), bftVarchar, "ab5"},
      {Int32(5), '+', Null(bftSignedInt32), bftSignedInt32, nullptr},
      {Null(bftSignedInt32), '-', Int32(5), bftSignedInt32, nullptr},
      {Text("ab"), '-', Null(bftSignedInt32), bftVarchar, nullptr},
      {Int8(100), '+', Int8(100), bftSignedInt8, "-56"},
      {UInt16(65535), '+', UInt16(1), bftUnsignedInt16, "0"},
      {UInt8(5), '-', UInt8(6), bftUnsignedInt8, "255"},
      {Int64(INT64_MAX), '*', Int64(2), bftSignedInt64, "-2"},
      {UInt16(300), '*', UInt16(300), bftUnsignedInt16, "24464"},
      {Int32(7), '/', Int32(2), bftSignedInt32, "3"},
      {Int32(-7), '/', Int32(2), bftSignedInt32, "-3"},
      {Int8(-128), '/', Int8(-1), bftSignedInt8, "-128"},
      {UInt8(200), '/', Int8(3), bftSignedInt16, "66"},
      {Int32(1), '+', Dbl(0.5), bftDouble, "1.5"},
      {Dbl(1), '/', Dbl(4), bftDouble, "0.25"},
      {Ext(1), '/', Ext(3), bftExtended, "0.333333333333333"},
      {DTm(10, 80000000), '+', DTm(0, 10000000), bftDateTime, nullptr},
      {Day(737122), '+', Int32(1), bftDate, "03/05/2019"},
      {Log(false), '+', Log(true), bftLogical, "True"},
      {Log(false), '*', Log(false), bftLogical, "False"},
      {Log(true), '/', Log(false), bftLogical, "True"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    TZORVariant a, b;
    k.left(a);
    k.right(b);
    switch (k.op) {
      case '+': a.Add(b); break;
      case '-': a.Sub(b); break;
      case '*': a.Mul(b); break;
      default: a.Division(b); break;
    }
    EXPECT_EQ(a.DataType(), k.type) << "case " << i;
    // The date-time row has no text and is not NULL; its day and milliseconds are checked after
    // the loop.
    if (k.text) {
      EXPECT_EQ(a.AsAnsiString(), k.text) << "case " << i;
    } else if (k.type != bftDateTime) {
      EXPECT_TRUE(a.IsNull()) << "case " << i;
    }
  }
  TZORVariant dt;
  DTm(10, 80000000)(dt);
  TZORVariant plus;
  DTm(0, 10000000)(plus);
  dt.Add(plus);
  // 80000000 + 10000000 = 90000000 ms, one day of 86400000 more than 3600000, so the day goes from
  // 10 to 11.
  EXPECT_EQ(dt.AsZORDateTime(), (TZORDateTime{11, 3600000}));
}

TEST(Variant, DateTimeMillisecondsStayWithinADay) {
  struct Case {
    TZORDateTime a;
    char op;
    TZORDateTime b;
    TZORDateTime expect;
  };
  // Days and milliseconds are combined separately, then the milliseconds are brought into 0 to
  // 86399999 by moving whole days. 0 - 172800001 needs three days added and gives day 7 with
  // 86399999 ms. 50000000 * 2 = 100000000 passes one day, so 3 * 2 = 6 becomes 7 with 13600000 ms.
  // In the last case -86400000 / 2 = -43200000 borrows a day from 10.
  const Case cases[] = {
      {{10, 1000}, '-', {0, 2000}, {9, 86399000}},
      {{10, 0}, '-', {0, 86400000 * 2 + 1}, {7, 86399999}},
      {{10, 86399999}, '+', {0, 1}, {11, 0}},
      {{10, -5}, '+', {0, 0}, {9, 86399995}},
      {{3, 50000000}, '*', {2, 2}, {7, 13600000}},
      {{10, 86399999}, '/', {2, 1}, {5, 86399999}},
      {{10, -86400000}, '/', {1, 2}, {9, 43200000}},
  };
  for (const Case& k : cases) {
    TZORVariant a, b;
    a.SetAsZORDateTime(k.a);
    b.SetAsZORDateTime(k.b);
    switch (k.op) {
      case '+': a.Add(b); break;
      case '-': a.Sub(b); break;
      case '*': a.Mul(b); break;
      default: a.Division(b); break;
    }
    EXPECT_EQ(a.AsZORDateTime(), k.expect) << k.a.Date << "," << k.a.Time << k.op << k.b.Date << "," << k.b.Time;
  }
}

// A TIME has no date part (it takes part as a date-time with the null
// date), so a sum with a day keeps that day. Day numbers are those of
// Python's date.toordinal(): 737122 is 2019-03-04.
TEST(Variant, SumsWithATimeKeepTheDayOfTheOtherOperand) {
  constexpr int32_t kNull = kZORNullDate;
  struct Case {
    Maker left;
    char op;
    Maker right;
    TZORDateTime expect;
  };
  // The null date stands for the absence of a day and not for a number. When one side has a day,
  // the milliseconds still carry: 80000000 + 10000000 moves to the next day with 3600000, and 1000
  // - 2000 moves back to 737121 with 86399000. When neither side has one, the carry is dropped.
  const Case cases[] = {
      {Day(737122), '+', Tm(36000000), {737122, 36000000}},
      {Tm(36000000), '+', Day(737122), {737122, 36000000}},
      {DTm(737122, 36000000), '+', Tm(3600000), {737122, 39600000}},
      {DTm(737122, 80000000), '+', Tm(10000000), {737123, 3600000}},   // past midnight
      {DTm(737122, 36000000), '-', Tm(36000000), {737122, 0}},
      {DTm(737122, 1000), '-', Tm(2000), {737121, 86399000}},           // before midnight
      {Day(737122), '-', Tm(1000), {737121, 86399000}},
      {DTm(737122, 0), '+', DTm(kNull, 5000), {737122, 5000}},
      // No day on either side: none in the result, the time round the clock.
      {DTm(kNull, 80000000), '+', Tm(10000000), {kNull, 3600000}},
      {Tm(1000), '-', DTm(kNull, 2000), {kNull, 86399000}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    TZORVariant a, b;
    k.left(a);
    k.right(b);
    if (k.op == '+') a.Add(b);
    else a.Sub(b);
    ASSERT_EQ(a.DataType(), bftDateTime) << "case " << i;
    const TZORDateTime got = a.AsZORDateTime();
    EXPECT_EQ(got, k.expect) << "case " << i << ": " << got.Date << "," << got.Time;
  }
}

TEST(Variant, ArithmeticFailures) {
  struct Case {
    Maker left;
    char op;
    Maker right;
    int32_t code;
    const char* message;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Division of 32- and 64-bit integers raises where the 8-bit case above wraps: INT32_MIN / -1 is
  // an overflow error, while Int8(-128) / Int8(-1) gives -128. For doubles, 1 / 0, 0 / 0 and 1e308
  // / 1e-308 are told apart as division by zero, invalid operation and overflow. Text operands
  // raise a number that depends on the operator: 30125 for '-', 30126 for '*', 30127 for '/'.
  const Case cases[] = {
      {Int32(7), '/', Int32(0), 30128, "Division error: Division by zero - Native error: 30128"},
      {UInt8(7), '/', UInt8(0), 30128, "Division error: Division by zero - Native error: 30128"},
      {Int32(INT32_MIN), '/', Int32(-1), 30128, "Division error: Integer overflow - Native error: 30128"},
      {Int64(INT64_MIN), '/', Int64(-1), 30128, "Division error: Integer overflow - Native error: 30128"},
      {Day(5), '/', Int32(0), 30128, "Division error: Division by zero - Native error: 30128"},
      {Dbl(1), '/', Dbl(0), 30128, "Division error: Floating point division by zero - Native error: 30128"},
      {Dbl(0), '/', Dbl(0), 30128, "Division error: Invalid floating point operation - Native error: 30128"},
      {Dbl(1e308), '/', Dbl(1e-308), 30128, "Division error: Floating point overflow - Native error: 30128"},
      {Ext(1e4000L), '/', Ext(1e-4000L), 30128, "Division error: Floating point overflow - Native error: 30128"},
      {DTm(5, 5), '/', Int32(2), 30128, "Division error: Division by zero - Native error: 30128"},
      {Text("a"), '-', Text("b"), 30125, "Non-numeric argument in numeric operator '-' - Native error: 30125"},
      {Text("a"), '*', Int32(2), 30126, "Non-numeric argument in numeric operator '*' - Native error: 30126"},
      {Int32(2), '/', Text("a"), 30127, "Non-numeric argument in numeric operator '/' - Native error: 30127"},
      {Day(5), '+', Log(true), 30052, "Cannot cast from 'DATE' to 'Unknown' - Native error: 30052"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    TZORVariant a, b;
    k.left(a);
    k.right(b);
    const EZORException e = Raised([&] {
      switch (k.op) {
        case '+': a.Add(b); break;
        case '-': a.Sub(b); break;
        case '*': a.Mul(b); break;
        default: a.Division(b); break;
      }
    });
    EXPECT_EQ(e.NativeError(), k.code) << "case " << i;
    EXPECT_EQ(e.Message(), k.message) << "case " << i;
  }
  // Floating overflow outside division is the IEEE infinity.
  TZORVariant big;
  big.SetAsDouble(1e308);
  TZORVariant ten;
  ten.SetAsDouble(10);
  big.Mul(ten);
  EXPECT_EQ(big.AsDouble(), inf);
}

TEST(Variant, InvertValue) {
  struct Case {
    Maker value;
    TZORBaseFieldType type;
    const char* text;
  };
  // The 8- and 16-bit types wrap: 256 - 5 = 251, 65536 - 1 = 65535, and -128 has no positive
  // counterpart and stays as it is. A nullptr text skips the text check.
  const Case cases[] = {
      {UInt8(5), bftUnsignedInt8, "251"},   {UInt16(1), bftUnsignedInt16, "65535"},
      {Int8(-128), bftSignedInt8, "-128"},  {Int32(7), bftSignedInt32, "-7"},
      {Int64(-9), bftSignedInt64, "9"},     {Dbl(2.5), bftDouble, "-2.5"},
      {Ext(0), bftExtended, "0"},           {Log(true), bftLogical, "False"},
      {Day(5), bftDate, nullptr},           {Null(bftSignedInt32), bftSignedInt32, nullptr},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    TZORVariant v;
    cases[i].value(v);
    v.InvertValue();
    EXPECT_EQ(v.DataType(), cases[i].type) << i;
    if (cases[i].text) {
      EXPECT_EQ(v.AsAnsiString(), cases[i].text) << i;
    }
  }
  TZORVariant day;
  Day(5)(day);
  day.InvertValue();
  EXPECT_EQ(day.AsZORDate(), -5);
  TZORVariant neg_zero;
  neg_zero.SetAsExtended(0);
  neg_zero.InvertValue();
  // Minus zero also reads as "0" in text, so the sign bit is looked at directly.
  EXPECT_TRUE(std::signbit(neg_zero.AsExtended()));

  // The smallest 32- and 64-bit numbers have no positive counterpart and raise, where the 8-bit
  // one above wraps; the null date is refused in the same way.
  for (const Maker& s : {Int32(INT32_MIN), Int64(INT64_MIN), Day(kZORNullDate)}) {
    TZORVariant v;
    s(v);
    EXPECT_THROW(v.InvertValue(), zor::EIntOverflow);
  }
  TZORVariant c;
  c.SetAsCardinal(0x80000000u);
  EXPECT_THROW(c.InvertValue(), zor::EIntOverflow);
  TZORVariant t;
  t.SetAsZORTime(5);
  EXPECT_EQ(Raised([&] { t.InvertValue(); }).Message(),
            "Cannot invert value with non-numeric type 'TIME' - Native error: 30123");
  TZORVariant s;
  s.SetAsAnsiString("x");
  EXPECT_EQ(Raised([&] { s.InvertValue(); }).NativeError(), 30123);
}

TEST(Variant, Compare) {
  TZORVariant null_int(bftSignedInt32), five, null2(bftVarchar);
  five.SetAsInteger(5);
  // The first flag decides how NULLs are reported: true gives results of their own, false orders a
  // NULL below a value and makes two NULLs equal, here even with different types.
  EXPECT_EQ(null_int.Compare(five, true, false, false), cmprLeftNull);
  EXPECT_EQ(null_int.Compare(five, false, false, false), cmprLower);
  EXPECT_EQ(five.Compare(null_int, true, false, false), cmprRightNull);
  EXPECT_EQ(five.Compare(null_int, false, false, false), cmprGreater);
  EXPECT_EQ(null_int.Compare(null2, true, false, false), cmprBothNull);
  EXPECT_EQ(null_int.Compare(null2, false, false, false), cmprEqual);

  TZORVariant abcdef, abc, ab, shortint;
  abcdef.SetAsAnsiString("ABCDEF");
  abc.SetAsAnsiString("abc");
  ab.SetAsAnsiString("ab");
  // The second flag ignores case and the third compares the left text up to the length of the
  // argument, so ABCDEF matches abc; without the third flag the longer text is greater.
  EXPECT_EQ(abcdef.Compare(abc, false, true, true), cmprEqual);
  EXPECT_EQ(abcdef.Compare(abc, false, true, false), cmprGreater);
  EXPECT_EQ(ab.Compare(abc, false, false, true), cmprLower);  // the prefix is cut to what ab has
  shortint.SetAsShortint(-1);
  TZORVariant word;
  word.SetAsWord(5);
  // Compared by value across signedness: -1 is below 5, though its byte 0xff read as unsigned
  // would be 255.
  EXPECT_EQ(shortint.Compare(word, false, false, false), cmprLower);
}

// --- Stream form --------------------------------------------------------------------

TEST(Variant, StreamFormGoldenBytes) {
  // The stream holds the storage type in one byte, a NULL flag in one byte (00 for a value, ff for
  // NULL), the size as a 32-bit integer with the low byte first, and then the data. A NULL ends
  // after the flag. For Int32(1), 07 is bftSignedInt32, 04000000 the size 4 and 01000000 the
  // value.
  struct Case {
    Maker setup;
    const char* hex;
  };
  // Passing the length of the string keeps zero bytes inside the data, as in the three blob bytes
  // 01 00 02; the lambda holds its own copy of them until the value is made.
  auto raw = [](TZORBaseFieldType t, std::string bytes) {
    return Maker([t, bytes](TZORVariant& x) { x.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), t, true); });
  };
  auto typed = [](TZORBaseFieldType t, Maker s) {
    return Maker([t, s](TZORVariant& x) {
      x.Clear(t);
      s(x);
    });
  };
  const Case cases[] = {
      {Null(bftUnknown), "00ff"},
      {Null(bftSignedInt32), "07ff"},
      {Int32(1), "07000400000001000000"},
      {typed(bftChar, [](TZORVariant& x) { x.SetAsAnsiString("ab"); }), "0100030000006162" "00"},
      {typed(bftWideChar, [](TZORVariant& x) { x.SetAsWideString(u"ab"); }), "020006000000610062000000"},
      {Text("ab"), "0300030000006162" "00"},
      {typed(bftWideVarchar, [](TZORVariant& x) { x.SetAsWideString(u"\u00E4"); }), "040004000000e4000000"},
      {Int8(-2), "050001000000fe"},
      {typed(bftSignedInt16, [](TZORVariant& x) { x.SetAsSmallint(-2); }), "060002000000feff"},
      {Int64(-2), "080008000000feffffffffffffff"},
      {UInt8(200), "090001000000c8"},
      {UInt16(60000), "0a000200000060ea"},
      {typed(bftUnsignedInt32, [](TZORVariant& x) { x.SetAsCardinal(4000000000u); }), "0b000400000000286bee"},
      {typed(bftSingle, [](TZORVariant& x) { x.SetAsSingle(1.5f); }), "0c00040000000000c03f"},
      {Dbl(1.5), "0d0008000000000000000000f83f"},
      {Ext(1.5L), "0e000a000000" "00000000000000c0ff3f"},
      {Day(737122), "0f0004000000623f0b00"},
      {typed(bftTime, [](TZORVariant& x) { x.SetAsZORTime(37230000); }), "100004000000b0153802"},
      {DTm(737122, 37230000), "110008000000623f0b00b0153802"},
      {raw(bftBlob, std::string("\x01\x00\x02", 3)), "120003000000010002"},
      {raw(bftClob, "ab"), "1300020000006162"},
      {raw(bftWideClob, std::string("a\0", 2)), "1400020000006100"},
      {Log(true), "1500020000000100"},
      {typed(bftCurrency, [](TZORVariant& x) { x.SetAsCurrency(2.5); }), "1600080000000000000000000440"},
      {raw(bftBytes, "xy"), "1700020000007879"},
      {raw(bftVarBytes, "xy"), "1800020000007879"},
      {raw(bftBFile, std::string("\0", 1)), "19000100000000"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    TZORVariant v;
    cases[i].setup(v);
    const std::string saved = Saved(v);
    EXPECT_EQ(saved, cases[i].hex) << "case " << i;
    // Loading gives the same value back, over whatever was there.
    TZORMemoryStream s;
    v.SaveToStream(s);
    s.SetPosition(0);
    TZORVariant back;
    back.SetAsAnsiString("previous");
    back.LoadFromStream(s);
    EXPECT_EQ(back.DataType(), v.DataType()) << "case " << i;
    EXPECT_EQ(back.IsNull(), v.IsNull()) << "case " << i;
    EXPECT_FALSE(back.IsDataLinked());
    if (!v.IsNull()) {
      EXPECT_EQ(DataHex(back), DataHex(v)) << "case " << i;
    }
    // Loading has to consume exactly what saving wrote, or the next value in a stream would be
    // read from the wrong place.
    EXPECT_EQ(s.Position(), s.Size());
  }
  // Any nonzero flag reads as NULL.
  TZORMemoryStream s;
  s.Write("\x07\x01", 2);
  s.SetPosition(0);
  TZORVariant v;
  v.LoadFromStream(s);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), bftSignedInt32);
}

TEST(Variant, DamagedStreams) {
  TZORVariant five;
  five.SetAsInteger(5);
  TZORMemoryStream full;
  five.SaveToStream(full);
  const int64_t size = full.Size();
  // Cut after each byte: the field that fails names itself.
  const int32_t expected[] = {10183, 10184, 10185, 10185, 10185, 10185, 10186, 10186, 10186, 10186};
  // The saved value has ten bytes: type, flag, four of size and four of data. A cut at 0 loses the
  // type (10183), at 1 the flag (10184), at 2 to 5 the size (10185) and at 6 to 9 the data
  // (10186).
  for (int64_t cut = 0; cut < size; ++cut) {
    TZORMemoryStream part;
    full.SetPosition(0);
    part.LoadFromStreamWithPosition(full, 0, cut);
    part.SetPosition(0);
    TZORVariant v;
    v.SetAsAnsiString("previous");
    EXPECT_EQ(Raised([&] { v.LoadFromStream(part); }).NativeError(), expected[cut]) << cut;
    // A failed load leaves NULL, not the previous text and not a half-read value.
    EXPECT_TRUE(v.IsNull());
  }
  // A size far beyond the stream is refused before any allocation.
  TZORMemoryStream huge;
  // The size bytes say 2147483647 and three bytes follow. The literal is split because the hex
  // escape \x7f would otherwise take in the letters abc as digits.
  huge.Write("\x03\x00\xff\xff\xff\x7f" "abc", 9);
  huge.SetPosition(0);
  const int64_t allocated = MemoryManager().TotalMemAllocated();
  TZORVariant v;
  EZORException e = Raised([&] { v.LoadFromStream(huge); });
  EXPECT_EQ(e.Message(),
            "Cannot read from stream. Position = 6, Stream size = 9, Block size = 2147483647, Bytes Read = 0 - Native "
            "error: 10186");
  EXPECT_EQ(MemoryManager().TotalMemAllocated(), allocated);
  TZORMemoryStream negative;
  negative.Write("\x03\x00\xfe\xff\xff\xff", 6);
  negative.SetPosition(0);
  EXPECT_EQ(Raised([&] { v.LoadFromStream(negative); }).NativeError(), 10186);
  // A zero size holds no value.
  TZORMemoryStream zero;
  // The flag says that a value is present but the size is 0: it loads as NULL without an error.
  zero.Write("\x07\x00\x00\x00\x00\x00", 6);
  zero.SetPosition(0);
  v.LoadFromStream(zero);
  EXPECT_TRUE(v.IsNull());
  // A storage type beyond the known ones (bftBFile is the last).
  TZORMemoryStream unknown;
  // 0x1a is 26, one past bftBFile at 25. The type is refused although the flag says NULL and no
  // data would follow.
  unknown.Write("\x1a\xff", 2);
  unknown.SetPosition(0);
  EXPECT_EQ(Raised([&] { v.LoadFromStream(unknown); }).NativeError(), 10183);
}

TEST(Variant, SaveRefusedByTheStream) {
  // Accepts writes until a budget of bytes is used up and then reports 0 bytes written. A write
  // that does not fit is refused as a whole, so no part of it reaches the stream.
  class Refusing : public TZORMemoryStream {
   public:
    explicit Refusing(int32_t allowed) : allowed_(allowed) {}
    int32_t Write(const void* buffer, int32_t count) override {
      if (count > allowed_) return 0;
      allowed_ -= count;
      return TZORMemoryStream::Write(buffer, count);
    }

   private:
    int32_t allowed_;
  };
  TZORVariant v;
  v.SetAsInteger(1);
  // Type and flag take one byte each and the size four, so a budget of 3 to 5 fails at the size
  // just as a budget of 2 does. With 6 the header fits and the data is refused.
  const int32_t expected[] = {10179, 10180, 10181, 10181, 10181, 10181, 10182};
  const int32_t allowed[] = {0, 1, 2, 3, 4, 5, 6};
  for (size_t i = 0; i < std::size(allowed); ++i) {
    Refusing r(allowed[i]);
    EXPECT_EQ(Raised([&] { v.SaveToStream(r); }).NativeError(), expected[i]) << i;
  }
}

// Reading an integer as an integer of another width is what ConvertValue
// makes of it, for every pair of integer types at their bounds: the typed
// getters and the arithmetic take a shorter way for these pairs, and this
// holds it to the general conversion. A value shorter than its type is
// refused as ConvertValue refuses it.
TEST(Variant, IntegerReadsAreThoseOfTheConversion) {
  struct Typed {
    TZORBaseFieldType type;
    int32_t width;
    std::function<int64_t(const TZORVariant&)> get;
  };
  const Typed types[] = {
      {bftSignedInt8, 1, [](const TZORVariant& v) { return int64_t{v.AsShortint()}; }},
      {bftSignedInt16, 2, [](const TZORVariant& v) { return int64_t{v.AsSmallint()}; }},
      {bftSignedInt32, 4, [](const TZORVariant& v) { return int64_t{v.AsInteger()}; }},
      {bftSignedInt64, 8, [](const TZORVariant& v) { return v.AsInt64(); }},
      {bftUnsignedInt8, 1, [](const TZORVariant& v) { return int64_t{v.AsByte()}; }},
      {bftUnsignedInt16, 2, [](const TZORVariant& v) { return int64_t{v.AsWord()}; }},
      {bftUnsignedInt32, 4, [](const TZORVariant& v) { return int64_t{v.AsCardinal()}; }},
  };
  // The values lie at or next to the bounds of the widths. One that is too large for the type
  // under test is cut to its low bytes, so 256 as an 8-bit value is 0.
  const int64_t values[] = {0, 1, -1, 127, 128, -128, -129, 255, 256, 32767, 32768, -32769, 65535, 65536,
                            INT32_MAX, int64_t{INT32_MAX} + 1, INT32_MIN, int64_t{INT32_MIN} - 1, UINT32_MAX,
                            int64_t{UINT32_MAX} + 1, INT64_MAX, INT64_MIN};
  for (const Typed& from : types) {
    for (const int64_t value : values) {
      // The value as `from` holds it: its low bytes.
      TZORVariant v;
      v.SetData(&value, from.width, from.type, true);
      for (const Typed& to : types) {
        int32_t size = 0;
        // ConvertValue returns a block that belongs to the caller, which is why it goes back to
        // MemoryManager() once its bytes are copied.
        void* block = ConvertValue(v.pData(), v.DataSize(), from.type, to.type, size);
        // Starts at zero because fewer than eight bytes may be copied; the upper bytes are then
        // right for the unsigned types.
        int64_t expected = 0;
        std::memcpy(&expected, block, static_cast<size_t>(size));
        MemoryManager().FreeMem(block);
        // Sign-extend what the conversion wrote into a signed type.
        const bool is_signed = to.type >= bftSignedInt8 && to.type <= bftSignedInt64;
        // Sets the bits above the width when the top bit of a signed result is set: the byte ff
        // becomes 0xff, bit 7 is 1, and filling the rest gives -1. The width test comes first
        // because shifting by 64 bits is undefined.
        if (is_signed && to.width < 8 && (expected >> (8 * to.width - 1) & 1) != 0)
          expected |= ~((int64_t{1} << (8 * to.width)) - 1);
        EXPECT_EQ(to.get(v), expected) << from.type << " " << value << " as " << to.type;
      }
    }
  }
  TZORVariant short_value;
  const int16_t two_bytes = 5;
  // Two bytes are given for a type of four. The read has to fail with 30051, not take two bytes
  // beyond the data.
  short_value.SetData(&two_bytes, 2, bftSignedInt32, true);
  EXPECT_EQ(Raised([&] { short_value.AsInt64(); }).NativeError(), 30051);
}

}  // namespace
