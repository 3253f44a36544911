// CopyFieldContents across types and data sets, as a table.
#include <gtest/gtest.h>

#include <functional>

#include "platform/dataset/copy_field_contents.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field_blob.h"
#include "tests/platform/dataset/db_test_util.h"

namespace zetdb {
namespace {

// Copies single field values between two data sets of equal layout and checks what arrives. The
// table test drives CopyFieldContents through rows that name a source and a destination column,
// fill the one and read the other back as text, with errors turned into text as well. Both data
// sets stay in one unposted appended record throughout, so values are reset between rows by hand.
// The last test takes the destination out of editing and expects a refusal.
std::string Hex(std::string_view b) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (char c : b) {
    // Without the unsigned type, 0x80 could be -128, and shifting it by four would index the
    // digits at -8.
    const auto x = static_cast<uint8_t>(c);
    s.push_back(d[x >> 4]);
    s.push_back(d[x & 15]);
  }
  return s;
}

class Copy : public ::testing::Test {
 protected:
  void SetUp() override {
    for (TMemoryDataSet* ds : {&src, &dst}) {
      ds->FieldDefs().Add("VB5", ftVarBytes, 5);
      ds->FieldDefs().Add("VB3", ftVarBytes, 3);
      ds->FieldDefs().Add("LI", ftLargeint);
      ds->FieldDefs().Add("I", ftInteger);
      ds->FieldDefs().Add("F", ftFloat);
      ds->FieldDefs().Add("S", ftString, 20);
      ds->FieldDefs().Add("W", ftWideString, 20);
      ds->FieldDefs().Add("BO", ftBoolean);
      ds->FieldDefs().Add("D", ftDate);
      ds->FieldDefs().Add("DT", ftDateTime);
      ds->FieldDefs().Add("BL", ftBlob);
      ds->FieldDefs().Add("GR", ftGraphic);
      ds->FieldDefs().Add("M", ftMemo);
      ds->FieldDefs().Add("WM", ftWideMemo);
      ds->CreateDataSet();
      // Puts both data sets into insert state, since the tests write to source and destination
      // fields without another Append or Edit.
      ds->Append();
    }
  }

  TMemoryDataSet src, dst;
};

struct Case {
  const char* from;
  const char* to;
  std::function<void(TField*)> set_source;
  std::function<std::string(TField*)> read_dest;
  std::string expected;  // "!" + message start for an error
};

TEST_F(Copy, Table) {
  const auto blob = [](std::string bytes) {
    // The bytes are captured by copy because the returned function outlives the parameter.
    return [bytes](TField* f) { static_cast<TBlobField*>(f)->SetBlobBytes(bytes); };
  };
  // The cast is unchecked, so this reader fits BLOB destinations only.
  const auto dest_hex = [](TField* f) { return Hex(static_cast<TBlobField*>(f)->BlobBytes()); };
  const auto dest_str = [](TField* f) { return f->AsString(); };
  const auto dest_null = [](TField* f) { return std::string(f->IsNull() ? "null" : "value"); };
  std::string picture(100, '\x5A');
  // Eight bytes: a fixed mark, then the picture length 100, low byte first. When that length
  // matches the rest, the copy to "BL" drops the header. The row that states 5 but has only 3
  // bytes after it keeps all of them.
  std::string header("\x01\x00\x00\x01", 4);
  header += std::string("\x64\x00\x00\x00", 4);  // 100 = size - 8
  // Some results come from conversion: the euro sign becomes 0x80 in the ANSI code page, and wide
  // text reaches a BLOB as UTF-16 with the low byte first, so "A" gives 4100. Going back, five
  // bytes make two characters and the odd last byte is dropped. Five bytes into "VB3" are cut to
  // three, but 2^40 into "I" is an error.
  const Case cases[] = {
      {"VB5", "VB3", [](TField* f) { f->SetAsBytes({1, 2, 3, 4, 5}); },
       [](TField* f) { return Hex(f->AsString()); }, "010203"},
      {"VB5", "BL", [](TField* f) { f->SetAsBytes({1, 2, 3, 4, 5}); }, dest_hex, "0102030405"},
      {"LI", "LI", [](TField* f) { f->SetAsLargeInt(int64_t{1} << 40); }, dest_str, "1099511627776"},
      {"LI", "I", [](TField* f) { f->SetAsLargeInt(5); }, dest_str, "5"},
      {"LI", "I", [](TField* f) { f->SetAsLargeInt(int64_t{1} << 40); }, dest_str,
       "!1099511627776 is not a valid value for field 'I'"},
      {"LI", "LI", [](TField* f) { f->Clear(); }, dest_null, "null"},
      {"WM", "S", [](TField* f) { f->SetAsWideString(u"\u20ACx"); }, dest_str, "\x80x"},
      {"WM", "W", [](TField* f) { f->SetAsWideString(u"\u0416"); },
       [](TField* f) { return std::string(f->AsWideString() == u"\u0416" ? "zhe" : "?"); }, "zhe"},
      {"M", "WM", [](TField* f) { f->SetAsString("abc"); }, dest_hex, "610062006300"},
      {"GR", "BL", blob(header + picture), dest_hex, Hex(picture)},
      {"GR", "BL", blob(picture), dest_hex, Hex(picture)},
      {"GR", "BL", blob(std::string("\x01\x00\x00\x01\x05\x00\x00\x00", 8) + "abc"), dest_hex,
       Hex(std::string("\x01\x00\x00\x01\x05\x00\x00\x00", 8) + "abc")},
      {"W", "BL", [](TField* f) { f->SetAsWideString(u"A\u20AC"); }, dest_hex, "4100AC20"},
      {"BL", "W", blob(std::string("A\0B\0C", 5)),
       [](TField* f) { return std::string(f->AsWideString() == u"AB" ? "AB" : "?"); }, "AB"},
      {"F", "LI", [](TField* f) { f->SetAsFloat(3e9); }, dest_str, "3000000000"},
      {"I", "LI", [](TField* f) { f->SetAsInteger(-5); }, dest_str, "-5"},
      {"S", "LI", [](TField* f) { f->SetAsString("12"); }, dest_str, "12"},
      {"BO", "LI", [](TField* f) { f->SetAsBoolean(true); }, dest_str,
       "!Cannot access field 'BO' as type LargeInt"},
      {"I", "S", [](TField* f) { f->SetAsInteger(42); }, dest_str, "42"},
      {"D", "DT", [](TField* f) { f->SetAsDateTime(45356); },
       [](TField* f) { return std::to_string(f->AsDateTime()); }, "45356.000000"},
      {"S", "I", [](TField* f) { f->Clear(); }, dest_null, "null"},
      {"M", "S", [](TField* f) { f->SetAsString("memo text"); }, dest_str, "memo text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to + " : " + c.expected);
    TField* from = src.FieldByName(c.from);
    TField* to = dst.FieldByName(c.to);
    // Columns are used by several rows, so what an earlier row left must go first.
    from->Clear();
    // The destination has a value before.
    if (to->IsBlob() || to->DataType() == ftVarBytes || to->DataType() == ftString) {
      to->SetAsString("old");
    } else {
      // With a value already there, the rows that copy a null prove that the destination is
      // cleared and not merely left alone.
      to->SetValue(Variant(7));
    }
    c.set_source(from);
    std::string got;
    try {
      CopyFieldContents(*from, *to);
      got = c.read_dest(to);
    } catch (const std::exception& e) {
      // The mark keeps an error apart from a copied value with the same text.
      got = std::string("!") + e.what();
    }
    if (!c.expected.empty() && c.expected[0] == '!') {
      // Only the start is compared, so a message may go on after the expected part. A copy that
      // succeeds has no mark and fails here.
      EXPECT_EQ(got.substr(0, c.expected.size()), c.expected);
    } else {
      EXPECT_EQ(got, c.expected);
    }
  }
}

TEST_F(Copy, DestinationMustBeEditing) {
  src.FieldByName("S")->SetAsString("x");
  // Cancel drops the appended record, so the destination is no longer in insert state. A string
  // and a BLOB destination are both tried, as both must refuse the write.
  dst.Cancel();
  EXPECT_THROW(CopyFieldContents(*src.FieldByName("S"), *dst.FieldByName("S")), EDatabaseError);
  EXPECT_THROW(CopyFieldContents(*src.FieldByName("S"), *dst.FieldByName("BL")), EDatabaseError);
}

}  // namespace
}  // namespace zetdb
