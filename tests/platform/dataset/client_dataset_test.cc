// The client data set's file: a round trip of every field kind, the
// signature the file-type detection looks for, the checksum against
// Python's zlib, and damaged files (truncated, bit-flipped, and mutated
// with a repaired checksum) that must fail cleanly.
#include <gtest/gtest.h>

#include <random>

#include "platform/dataset/cds_format.h"
#include "platform/dataset/client_dataset.h"
#include "platform/text/crc32.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field_blob.h"
#include "platform/dataset/field_date_time.h"
#include "platform/dataset/memory_table.h"
#include "tests/platform/dataset/db_test_util.h"
#include "tests/support/test_util.h"

namespace zetdb {
namespace {

// Saves client data sets to bytes or to a file, loads them back and compares, then feeds the
// loader damaged and hand-made input. The fixture builds one column per entry of the kind table
// and posts three rows through Fill: ordinary values, nulls and extremes. CraftedColumns writes a
// file from scratch, and the mutation test patches fixed offsets, so both must follow any change
// to the header layout. Input with a wrong CRC-32 is refused, so the parsing behind that check is
// reached only when the checksum is computed anew after the change.
struct Kind {
  const char* name;
  TFieldType type;
  int size;
};

// The order here is the column order of the fixture's table. Other tests rely on it: index 10 must
// stay "F", the column given precision 12. The ftInteger entry is the one made required, so a
// second one would also need a value in the null row.
const Kind kKinds[] = {
    {"S", ftString, 10},      {"FC", ftFixedChar, 5},   {"W", ftWideString, 6}, {"FW", ftFixedWideChar, 3},
    {"G", ftGuid, 38},        {"SI", ftSmallint, 0},    {"I", ftInteger, 0},    {"WD", ftWord, 0},
    {"AI", ftAutoInc, 0},     {"LI", ftLargeint, 0},    {"F", ftFloat, 0},      {"C", ftCurrency, 0},
    {"B", ftBCD, 4},          {"BO", ftBoolean, 0},     {"D", ftDate, 0},       {"T", ftTime, 0},
    {"DT", ftDateTime, 0},    {"TS", ftTimeStamp, 0},   {"BY", ftBytes, 3},     {"VB", ftVarBytes, 5},
    {"BL", ftBlob, 0},        {"M", ftMemo, 0},         {"FM", ftFmtMemo, 0},   {"WM", ftWideMemo, 0},
    {"GR", ftGraphic, 0},     {"PO", ftParadoxOle, 0},  {"DO", ftDBaseOle, 0},  {"TB", ftTypedBinary, 0},
    {"OB", ftOraBlob, 0},     {"OC", ftOraClob, 0},
};

// Appends one row and leaves it unposted, so the caller can still change it before Post. Variant 0
// holds ordinary values, 1 leaves the columns null and 2 goes to the limits of types and sizes,
// such as ten characters in the ten-wide "S".
void Fill(TClientDataSet& ds, int variant) {
  auto set = [&](const char* name, auto fn) { fn(ds.FieldByName(name)); };
  ds.Append();
  if (variant == 1) return;  // every column null
  const bool big = variant == 2;
  set("S", [&](TField* f) { f->SetAsString(big ? "0123456789" : "Gr\xFC\xDF" "e"); });
  set("FC", [&](TField* f) { f->SetAsString("ab"); });
  set("W", [&](TField* f) { f->SetAsWideString(big ? u"\u20AC\U0001F600xyz" : u"\u0416"); });
  set("FW", [&](TField* f) { f->SetAsWideString(u"abc"); });
  set("G", [&](TField* f) { f->SetAsString("{00112233-4455-6677-8899-AABBCCDDEEFF}"); });
  set("SI", [&](TField* f) { f->SetAsInteger(big ? -32768 : 7); });
  set("I", [&](TField* f) { f->SetAsInteger(big ? INT32_MIN : 123456); });
  set("WD", [&](TField* f) { f->SetAsInteger(big ? 65535 : 1); });
  set("AI", [&](TField* f) { f->SetAsInteger(big ? INT32_MAX : 9); });
  set("LI", [&](TField* f) { f->SetAsLargeInt(big ? INT64_MIN : 1234567890123LL); });
  set("F", [&](TField* f) { f->SetAsFloat(big ? -1.7976931348623157e308 : 0.1); });
  set("C", [&](TField* f) { f->SetAsFloat(big ? -922337203685477.0 : 1234.56); });
  set("B", [&](TField* f) { f->SetAsCurrency(Currency::FromScaled(big ? INT64_MAX : 12345)); });
  set("BO", [&](TField* f) { f->SetAsBoolean(!big); });
  set("D", [&](TField* f) { f->SetAsDateTime(big ? -693593 : 45356); });
  set("T", [&](TField* f) { f->SetAsDateTime(big ? 86399.999 / 86400 : 0.5); });
  set("DT", [&](TField* f) { f->SetAsDateTime(big ? 2958465.5 : -1.25); });
  set("TS", [&](TField* f) { f->SetAsDateTime(45356.75); });
  set("BY", [&](TField* f) { f->SetAsBytes({0, 255, 7}); });
  set("VB", [&](TField* f) { f->SetAsBytes(big ? std::vector<uint8_t>{1, 2, 3, 4, 5} : std::vector<uint8_t>{}); });
  // The bytes run 1, 8, 15 and so on. As 7 is odd, 256 of them in a row take every byte value;
  // index 73 gives 512, stored as zero. The long BLOB thus also shows that data is not cut at a
  // zero byte.
  std::string blob(big ? 100000 : 3, '\0');
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 7 + 1);
  for (const char* b : {"BL", "GR", "PO", "DO", "TB", "OB"}) {
    static_cast<TBlobField*>(ds.FieldByName(b))->SetBlobBytes(blob);
  }
  set("M", [&](TField* f) { f->SetAsString("line 1\r\nline 2"); });
  set("FM", [&](TField* f) { f->SetAsString("{\\rtf1 x}"); });
  set("WM", [&](TField* f) { f->SetAsWideString(u"\u20AC memo"); });
  set("OC", [&](TField* f) { f->SetAsString("clob"); });
}

// Reads the rows from first to last as variants, one inner vector per row in column order. The
// cursor is left at the end, so a caller that needs a certain row must move there afterwards.
std::vector<std::vector<Variant>> Dump(TDataSet& ds) {
  std::vector<std::vector<Variant>> rows;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    std::vector<Variant> row;
    for (TField* f : ds.Fields()) row.push_back(f->Value());
    rows.push_back(std::move(row));
  }
  return rows;
}

class ClientDataSetFile : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Kind& k : kKinds) ds.FieldDefs().Add(k.name, k.type, k.size, k.type == ftInteger);
    // Index 10 is the float column "F". The precision is set before CreateDataSet so that it
    // belongs to the definitions the table is made from.
    ds.FieldDefs()[10].SetPrecision(12);
    ds.CreateDataSet();
    for (int variant : {0, 1, 2}) {
      Fill(ds, variant);
      // Without this value the otherwise null row would break the required rule of "I", so this
      // column is the exception when the nulls are checked.
      if (variant == 1) ds.FieldByName("I")->SetAsInteger(0);  // required
      ds.Post();
    }
  }

  // GoogleTest makes a new fixture object for each test, so filters or edits in one test do not
  // reach the next.
  TClientDataSet ds;
  zettest::TempDir dir;
};

TEST_F(ClientDataSetFile, RoundTripsEveryFieldKind) {
  const std::string path = (dir / "backup.cds").string();
  ds.SaveToFile(path);
  const std::string bytes = zettest::ReadFile(path);
  // The signature by which the program recognises the file.
  ASSERT_GE(bytes.size(), 6u);
  // Four magic bytes come first, then the format version 1 as two bytes, low byte first.
  EXPECT_EQ(bytes.substr(0, 6), std::string("\x96\x19\xE0\xBD\x01\x00", 6));

  TClientDataSet loaded;
  loaded.LoadFromFile(path);
  ASSERT_EQ(loaded.FieldDefs().Count(), static_cast<int>(std::size(kKinds)));
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    const TFieldDef& d = loaded.FieldDefs()[static_cast<int>(i)];
    EXPECT_EQ(d.Name(), kKinds[i].name);
    EXPECT_EQ(d.DataType(), kKinds[i].type);
    EXPECT_EQ(d.Size(), kKinds[i].type == ftGuid ? 38 : kKinds[i].size);
    EXPECT_EQ(d.Required(), kKinds[i].type == ftInteger);
  }
  EXPECT_EQ(loaded.FieldDefs()[10].Precision(), 12);
  const auto expected = Dump(ds);
  const auto got = Dump(loaded);
  ASSERT_EQ(got.size(), 3u);
  for (size_t r = 0; r < got.size(); ++r) {
    for (size_t c = 0; c < got[r].size(); ++c) {
      SCOPED_TRACE(std::string(kKinds[c].name) + " row " + std::to_string(r));
      EXPECT_EQ(got[r][c], expected[r][c]);
      // The type is compared apart from the value, so a number that comes back equal but in
      // another variant type still fails.
      EXPECT_EQ(got[r][c].Type(), expected[r][c].Type());
    }
  }
  // The null row stays null in every column, the wide text keeps its pair.
  loaded.SetRecNo(2);
  for (TField* f : loaded.Fields()) {
    if (f->FieldName() != "I") {
      EXPECT_TRUE(f->IsNull()) << f->FieldName();
    }
  }
  // Record numbers start at 1, so 3 is the row of extremes that variant 2 filled.
  loaded.SetRecNo(3);
  // The character beyond the basic plane takes two UTF-16 units, so the text is 1 + 2 + 3 = 6
  // units and exactly fills the field. Splitting the pair or counting it as one would show here.
  EXPECT_EQ(loaded.FieldByName("W")->AsWideString(), u"\u20AC\U0001F600xyz");
  EXPECT_EQ(static_cast<TBlobField*>(loaded.FieldByName("BL"))->BlobSize(), 100000);

  // Saving again gives the same bytes; an existing file is replaced.
  loaded.SaveToFile(path);
  // Equal bytes mean that saving is repeatable and that loading lost nothing the format stores.
  EXPECT_EQ(zettest::ReadFile(path), bytes);
}

TEST_F(ClientDataSetFile, ChecksumAgreesWithZlib) {
  // This is the well-known check value of CRC-32. It is tested before the skip, so it also counts
  // on machines without Python.
  EXPECT_EQ(zet::Crc32("123456789"), 0xCBF43926u);
  const std::string bytes = ds.SaveToBytes();
  if (!zettest::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  const std::string path = (dir / "x.cds").string();
  zettest::WriteFile(path, bytes);
  const auto r = zettest::RunCommand(
      {zettest::Python3(), "-c",
       "import sys,zlib;d=open(sys.argv[1],'rb').read();"
       "print('ok' if zlib.crc32(d[:-4])==int.from_bytes(d[-4:],'little') else 'bad')",
       path});
  EXPECT_EQ(r.output, "ok\n");
}

TEST_F(ClientDataSetFile, SavesEveryRowAndEmptyTables) {
  // Only the first row has 7 in "SI"; the others hold null and -32768. The filter therefore shows
  // one record, while the saved bytes must still carry all three.
  ds.SetFilter("[SI] = 7");
  ds.SetFiltered(true);
  EXPECT_EQ(ds.RecordCount(), 1);
  TClientDataSet copy;
  copy.LoadFromBytes(ds.SaveToBytes(), "mem");
  EXPECT_EQ(copy.RecordCount(), 3);

  TClientDataSet empty;
  empty.FieldDefs().Add("A", ftString, 5);
  empty.CreateDataSet();
  TClientDataSet again;
  again.LoadFromBytes(empty.SaveToBytes(), "mem");
  EXPECT_TRUE(again.IsEmpty());
  EXPECT_EQ(again.FieldByName("A")->Size(), 5);
}

TEST_F(ClientDataSetFile, RecognisableErrors) {
  TClientDataSet target;
  try {
    target.LoadFromBytes("PK\x03\x04 whatever", "x.zip");
    // FAIL returns from the test without throwing, so the handler below sees only what the loader
    // threw, and its text can be compared in full.
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "'x.zip' is not a client data set file");
  }
  std::string bytes = ds.SaveToBytes();
  // Offset 4 is the low byte of the version. The checksum is not repaired, yet the version message
  // is expected, so the loader must look at the version before the checksum.
  bytes[4] = 2;  // a newer version
  try {
    target.LoadFromBytes(bytes, "new.cds");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Client data set file 'new.cds' has format version 2, which this program cannot read");
  }
  bytes = ds.SaveToBytes();
  bytes[bytes.size() / 2] ^= 0x10;
  try {
    target.LoadFromBytes(bytes, "b.cds");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Client data set file 'b.cds' is damaged (checksum mismatch)");
  }
  // The failed loads above must leave the data set closed, not holding part of a table.
  EXPECT_FALSE(target.Active());
  EXPECT_THROW(target.LoadFromFile((dir / "missing.cds").string()), std::exception);
}

TEST_F(ClientDataSetFile, TruncatedAndBitFlippedFilesFailCleanly) {
  TClientDataSet small;
  small.FieldDefs().Add("N", ftInteger);
  small.FieldDefs().Add("S", ftString, 8);
  small.FieldDefs().Add("M", ftMemo);
  small.CreateDataSet();
  for (int i = 0; i < 3; ++i) {
    small.Append();
    small.FieldByName("N")->SetAsInteger(i);
    small.FieldByName("S")->SetAsString("row" + std::to_string(i));
    // The memo lengths are 0, 5 and 10, so an empty memo is covered. The table is kept small
    // because the loops below load it once per byte and once per bit.
    small.FieldByName("M")->SetAsString(std::string(static_cast<size_t>(i * 5), 'm'));
    small.Post();
  }
  const std::string good = small.SaveToBytes();
  TClientDataSet target;
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_THROW(target.LoadFromBytes(good.substr(0, n), "t.cds"), EDatabaseError) << n;
  }
  // CRC-32 detects every single-bit error, and this loop also flips the bits of the header and of
  // the stored checksum itself.
  for (size_t bit = 0; bit < good.size() * 8; ++bit) {
    std::string bad = good;
    bad[bit / 8] = static_cast<char>(bad[bit / 8] ^ (1 << (bit % 8)));
    EXPECT_THROW(target.LoadFromBytes(bad, "f.cds"), EDatabaseError) << bit;
  }
  // The same object takes the good bytes after all those failures, so a refused load must not
  // leave state that spoils the next one.
  target.LoadFromBytes(good, "ok.cds");
  EXPECT_EQ(target.RecordCount(), 3);
}

// A well-formed file (right sizes, right checksum) of `count` columns of one
// type and size, named by `name_of`, without rows: what an attacker would
// craft to reach the table's construction.
template <class NameOf>
std::string CraftedColumns(uint32_t count, TFieldType type, uint32_t size, NameOf name_of) {
  std::string body;
  // Writes the low byte first: 24 in two bytes becomes 18 00 in hex. It appends to body by
  // reference, which is why body is copied, cleared and used again for the header.
  auto put = [&](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) body.push_back(static_cast<char>(v >> (8 * i)));
  };
  for (uint32_t i = 0; i < count; ++i) {
    const std::string name = name_of(i);
    // A column takes 12 fixed bytes (1 + 1 + 4 + 4 + 2) followed by its name, whose length is the
    // last fixed field.
    put(type, 1);
    put(0, 1);
    put(size, 4);
    put(0, 4);
    put(name.size(), 2);
    body += name;
  }
  std::string file(reinterpret_cast<const char*>(kClientDataSetMagic), 4);
  const std::string header_body = body;
  body.clear();
  put(kClientDataSetVersion, 2);
  // The header is 4 + 2 + 2 + 4 + 4 + 8 = 24 bytes with the magic. The row count is at offset 12
  // and the body size at offset 16, the places the mutation test patches.
  put(24, 2);
  put(count, 4);
  put(0, 4);
  put(header_body.size(), 8);
  file += body + header_body;
  // Covers header and body, so it must be computed before its own four bytes are appended.
  const uint32_t crc = zet::Crc32(file);
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(crc >> (8 * i)));
  return file;
}

TEST(ClientDataSetColumns, HugeRowsAndManyColumnsAreRefusedBeforeTheTableIsBuilt) {
  auto numbered = [](uint32_t i) { return "C" + std::to_string(i); };
  struct Case {
    const char* what;
    std::string file;
    const char* reason;
  } cases[] = {
      // 32,800 x 65,533 bytes once overflowed a 32-bit sum of offsets.
      {"overflowing", CraftedColumns(32800, ftBytes, 65533, numbered), "too many columns"},
      {"wide", CraftedColumns(4000, ftBytes, 65533, numbered), "rows too wide"},
      // 60,000 distinct names once took minutes to compare pairwise.
      {"many", CraftedColumns(60000, ftSmallint, 0, numbered), "too many columns"},
      {"duplicate", CraftedColumns(2, ftInteger, 0, [](uint32_t i) { return i == 0 ? "H\xF6he" : "H\xD6HE"; }),
       "Duplicate field name 'H\xD6HE'"},
  };
  // 32,800 x 65,533 is 2,149,482,400, just above the signed 32-bit maximum of 2,147,483,647. The
  // duplicate pair differs only in the case of an accented letter, so names must be compared
  // without case beyond ASCII too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TClientDataSet target;
    try {
      target.LoadFromBytes(c.file, "x.cds");
      FAIL();
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    EXPECT_FALSE(target.Active());
  }
  // The widest file a table may hold still loads.
  TClientDataSet widest;
  // Exactly at the limit, with narrow columns so that the row width cannot be the cause of a
  // refusal.
  widest.LoadFromBytes(CraftedColumns(kMaxMemoryTableColumns, ftSmallint, 0, numbered), "w.cds");
  EXPECT_EQ(widest.FieldCount(), kMaxMemoryTableColumns);

  // The table checks the same things when built from definitions by hand.
  for (int count : {32800, kMaxMemoryTableColumns}) {
    TFieldDefs defs(nullptr);
    for (int i = 0; i < count; ++i) defs.Add("C" + std::to_string(i), ftWideString, 32767);
    // The variable needs a name: "TMemoryTable(defs);" would declare a new variable called defs.
    // The second count is allowed, as the load above shows, so there the width of the wide strings
    // must cause the error.
    EXPECT_THROW(TMemoryTable table(defs), EDatabaseError) << count;
  }
  TFieldDefs twice(nullptr);
  // The literal is split because a hex escape takes in every hex digit that follows, and "e" is
  // one.
  twice.Add("Stra\xDF" "e", ftInteger);
  twice.Add("Nr", ftInteger);
  twice.Add("STRA\xDF" "E", ftInteger);
  EXPECT_THROW(TMemoryTable table(twice), EDatabaseError);
}

// Mutations of the body with a repaired size and checksum reach the parser
// itself: every outcome must be a loaded table or a clean error.
TEST_F(ClientDataSetFile, MutatedBodiesWithRepairedChecksum) {
  const std::string good = ds.SaveToBytes();
  // Keep the fuzz cheap: drop the 100 KB BLOB row.
  TClientDataSet seed;
  seed.LoadFromBytes(good, "seed");
  seed.Last();
  seed.Delete();
  const std::string base = seed.SaveToBytes();
  // A fixed seed gives the same mutations on every run, so a failure can be repeated.
  std::mt19937 rng(20240305);
  int loaded = 0, refused = 0;
  for (int iter = 0; iter < 1500; ++iter) {
    // The 28 bytes left out are the 24 of the header and the 4 of the old checksum.
    std::string body = base.substr(24, base.size() - 28);
    const int edits = 1 + static_cast<int>(rng() % 4);
    // Erasing can empty the body, and the modulo below would then divide by zero.
    for (int e = 0; e < edits && !body.empty(); ++e) {
      const size_t at = rng() % body.size();
      switch (rng() % 4) {
        case 0: body[at] = static_cast<char>(rng()); break;
        case 1: body.insert(at, 1, static_cast<char>(rng())); break;
        case 2: body.erase(at, 1 + rng() % 8); break;
        default: body[at] = static_cast<char>(0xFF); break;
      }
    }
    std::string file = base.substr(0, 24) + body;
    const uint64_t size = body.size();
    for (int i = 0; i < 8; ++i) file[16 + i] = static_cast<char>(size >> (8 * i));
    if (rng() % 8 == 0) file[12] = static_cast<char>(rng());  // the row count too
    // Must follow the patches of size and row count, or the checksum would refuse the file before
    // the parser saw it.
    const uint32_t crc = zet::Crc32(file);
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(crc >> (8 * i)));
    TClientDataSet target;
    try {
      target.LoadFromBytes(file, "fuzz.cds");
      // Whatever loaded must be readable.
      for (target.First(); !target.Eof(); target.Next()) {
        for (TField* f : target.Fields()) (void)f->DisplayText();
      }
      ++loaded;
    } catch (const EDatabaseError&) {
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded + refused, 0);
}

}  // namespace
}  // namespace zetdb
