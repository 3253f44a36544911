// Table metadata: the stored forms byte by byte, round trips of every kind
// of definition, record layout, the index search, list operations, and the
// refusal of values a damaged stream or a careless caller could bring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/metadata/zor_constraint_def.h"
#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/metadata/zor_index_def.h"
#include "engine/core/base/zor_memory.h"
#include "tests/engine/core/engine_service_fakes.h"
#include "tests/engine/core/metadata_test_util.h"

namespace {

using namespace zor;
using zortest::Bytes;
using zortest::Hex;
using zortest::Load;
using zortest::Raised;
using zortest::Saved;

// Compares the stored properties and the sizes that follow from them. EXPECT lets one call report
// every difference. FieldNoReference and the record offsets are left out because the stream does
// not hold them.
void ExpectSameColumn(const TZORFieldDef& a, const TZORFieldDef& b) {
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.ObjectID, b.ObjectID);
  EXPECT_EQ(a.BaseFieldType(), b.BaseFieldType());
  EXPECT_EQ(a.AdvancedFieldType(), b.AdvancedFieldType());
  EXPECT_EQ(a.FieldSize(), b.FieldSize());
  EXPECT_EQ(a.MemoryDataSize(), b.MemoryDataSize());
  EXPECT_EQ(a.DiskDataSize(), b.DiskDataSize());
  // Other columns do not store these three, so a loaded one has the defaults whatever the saved
  // one held, and comparing them would fail for a correct load.
  if (IsBlobBaseFieldType(a.BaseFieldType())) {
    EXPECT_EQ(int{a.BLOBCompressionAlgorithm}, int{b.BLOBCompressionAlgorithm});
    EXPECT_EQ(int{a.BLOBCompressionMode}, int{b.BLOBCompressionMode});
    EXPECT_EQ(a.BLOBBlockSize, b.BLOBBlockSize);
  }
  EXPECT_EQ(a.AutoincIncrement, b.AutoincIncrement);
  EXPECT_EQ(a.AutoincInitialValue, b.AutoincInitialValue);
  EXPECT_EQ(a.AutoincMinValue, b.AutoincMinValue);
  EXPECT_EQ(a.AutoincMaxValue, b.AutoincMaxValue);
  EXPECT_EQ(a.AutoincCycled, b.AutoincCycled);
  EXPECT_EQ(a.DefaultValue().DataType(), b.DefaultValue().DataType());
  EXPECT_EQ(a.DefaultValue().IsNull(), b.DefaultValue().IsNull());
  EXPECT_EQ(a.DefaultValue().AsAnsiString(), b.DefaultValue().AsAnsiString());
  // Only presence is compared, since each definition has an expression object of its own and the
  // pointers differ even for equal columns.
  EXPECT_EQ(a.DefaultValueExpr() != nullptr, b.DefaultValueExpr() != nullptr);
}

// --- Columns -------------------------------------------------------------

TEST(FieldDef, GoldenColumnStream) {
  // Pins the stored form itself: a field that changed its place or width in both the writer and
  // the reader would still pass a round trip, but not this. Integers are little-endian, so id 1
  // reads 01000000. The NULL default takes the last two bytes, 00 for its type and ff for being
  // NULL.
  TZORFieldDef def;
  def.Name = "ID";
  def.ObjectID = 1;
  def.SetFieldDefDataType(aftInteger, 0);
  // Length 2, "ID", id 1, storage and declared type 7, size 0, increment 1,
  // initial 0, minimum 0, maximum 2^63 - 1, not cycled, NULL default.
  EXPECT_EQ(Hex(Saved(def)),
            "024944"
            "01000000"
            "0707"
            "00000000"
            "0100000000000000"
            "0000000000000000"
            "0000000000000000"
            "ffffffffffffff7f"
            "00"
            "00ff");
  // The text above checks only the writer; loading the same bytes checks that the reader agrees
  // with it.
  TZORFieldDef loaded;
  Load(loaded, Saved(def));
  ExpectSameColumn(loaded, def);
}

TEST(FieldDef, BlobColumnsCarryTheirCompression) {
  TZORFieldDef def;
  def.Name = "PHOTO";
  def.ObjectID = 9;
  // The declared type is aftGraphic and the storage type bftBlob. The storage type decides whether
  // the compression fields are part of the stream.
  def.SetFieldDefDataType(aftGraphic, 0);
  def.BLOBCompressionAlgorithm = acaZLIB;
  def.BLOBCompressionMode = 6;
  def.BLOBBlockSize = 65536;
  // Algorithm, mode and block size take 6 bytes between the field size and the autoincrement
  // values, so a reader must know the storage type before it can find anything that follows.
  const std::string expected = Bytes()
                                   .Short("PHOTO")
                                   .I32(9)
                                   .U8(bftBlob)
                                   .U8(aftGraphic)
                                   .I32(0)
                                   .U8(acaZLIB)
                                   .U8(6)
                                   .I32(65536)
                                   .I64(1)
                                   .I64(0)
                                   .I64(0)
                                   .I64(INT64_MAX)
                                   .U8(0)
                                   .U8(0)
                                   .U8(0xFF)
                                   .str();
  EXPECT_EQ(Hex(Saved(def)), Hex(expected));
  // These sizes are the same as for aftWideMemo in TypesAndSizes, so neither the declared type of
  // the BLOB nor its block size of 65536 enters the record layout.
  EXPECT_EQ(def.MemoryDataSize(), 10);
  EXPECT_EQ(def.DiskDataSize(), 6);
}

TEST(FieldDef, RoundTripOfEveryDeclaredType) {
  zortest::FakeSQLServices sql;
  zortest::ScopedSQLServices installed(&sql);
  // Starts at aftChar because SetFieldDefDataType refuses aftUnknown. Each further type passes
  // through here by itself as long as kAdvancedFieldTypeCount stays one above the last.
  for (int type = aftChar; type < kAdvancedFieldTypeCount; ++type) {
    // Kind 0 leaves the default NULL, 1 makes it an integer, 2 a plain text and 3 the text "NOW",
    // the only one that gives an expression.
    for (int default_kind = 0; default_kind < 4; ++default_kind) {
      SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(default_kind));
      TZORFieldDef def;
      def.Name = "COLUMN_" + std::to_string(type);
      def.ObjectID = 100 + type;
      def.SetFieldDefDataType(static_cast<TZORAdvancedFieldType>(type), 17);
      // Set on every column, BLOB or not, so that the check at the end of the loop can show that
      // other columns drop these values when saved.
      def.BLOBCompressionAlgorithm = acaPPM;
      def.BLOBCompressionMode = 3;
      def.BLOBBlockSize = 4096;
      // A negative step, the smallest int64 and a maximum that needs more than 32 bits would each
      // come back changed if a field were stored too narrow or read as unsigned and cut.
      def.AutoincIncrement = -3;
      def.AutoincInitialValue = INT64_MIN;
      def.AutoincMinValue = -1000;
      def.AutoincMaxValue = 123456789012345;
      def.AutoincCycled = true;
      TZORVariant value;
      if (default_kind == 1) value.SetAsInteger(42);
      if (default_kind == 2) value.SetAsAnsiString("abc");
      if (default_kind == 3) value.SetAsAnsiString("NOW");
      def.SetDefaultValue(value);
      EXPECT_EQ(def.DefaultValueExpr() != nullptr, default_kind == 3);

      TZORFieldDef loaded;
      Load(loaded, Saved(def));
      ExpectSameColumn(loaded, def);
      // Comparing the bytes as well covers any stored field that ExpectSameColumn might not look
      // at.
      EXPECT_EQ(Saved(loaded), Saved(def));
      if (!IsBlobBaseFieldType(def.BaseFieldType())) {
        // Not stored: a loaded non-BLOB column keeps the defaults.
        EXPECT_EQ(loaded.BLOBCompressionAlgorithm, acaNone);
        EXPECT_EQ(loaded.BLOBBlockSize, kDefaultBLOBBlockSize);
      }
    }
  }
}

TEST(FieldDef, DefaultExpressionFollowsTheDefault) {
  // Declared outside the inner block because both parts need it in turn: the block runs with no
  // services installed, and the rest of the test installs this one.
  zortest::FakeSQLServices sql;
  {
    // A NULL or non-text default is decided without the SQL layer.
    zortest::ScopedSQLServices none(nullptr);
    TZORFieldDef def;
    def.SetFieldDefDataType(aftInteger, 0);
    TZORVariant five;
    five.SetAsInteger(5);
    def.SetDefaultValue(five);
    EXPECT_EQ(def.DefaultValueExpr(), nullptr);
    TZORFieldDef loaded;
    // Loading must not need the SQL layer either when the stored default is no text.
    Load(loaded, Saved(def));
    EXPECT_EQ(loaded.DefaultValue().AsInteger(), 5);
    // A text default needs it, and says so.
    TZORVariant now;
    now.SetAsAnsiString("NOW");
    // The error comes from SetDefaultValue itself and does not wait until the default is used, so
    // the caller learns of the missing EngineInit at once.
    const EZORException e = Raised([&] { def.SetDefaultValue(now); });
    EXPECT_EQ(e.NativeError(), zor::err::kSqlServicesNotInstalled.Code);
    EXPECT_EQ(e.Message(), "SQL services are not installed. Call EngineInit first - Native error: 40024");
  }
  zortest::ScopedSQLServices installed(&sql);
  TZORFieldDef def;
  def.SetFieldDefDataType(aftDateTime, 0);
  TZORVariant now;
  now.SetAsAnsiString("NOW");
  def.SetDefaultValue(now);
  ASSERT_NE(def.DefaultValueExpr(), nullptr);
  // The cast is valid because the fake services are the ones installed when this expression was
  // made.
  EXPECT_EQ(static_cast<zortest::FakeExpression*>(def.DefaultValueExpr())->text, "NOW");
  // A copy gets an expression of its own.
  TZORFieldDef copy;
  copy.FieldNoReference = 7;
  // The two numbers differ so that a copied value would show: Assign must leave the target's 7 and
  // not bring the 3.
  def.FieldNoReference = 3;
  copy.Assign(def);
  ASSERT_NE(copy.DefaultValueExpr(), nullptr);
  EXPECT_NE(copy.DefaultValueExpr(), def.DefaultValueExpr());
  EXPECT_EQ(copy.FieldNoReference, 7);
  // A literal replaces it; an empty text never reaches the SQL layer.
  const int checks = sql.default_checks;
  TZORVariant empty(bftVarchar);
  def.SetDefaultValue(empty);
  EXPECT_EQ(def.DefaultValueExpr(), nullptr);
  EXPECT_EQ(sql.default_checks, checks);
}

TEST(FieldDef, TypesAndSizes) {
  TZORFieldDef def;
  def.Name = "F";
  def.SetFieldDefDataType(aftString, 10);
  EXPECT_EQ(def.BaseFieldType(), bftVarchar);
  // Ten characters and one more byte, on disk as in memory.
  EXPECT_EQ(def.MemoryDataSize(), 11);
  EXPECT_EQ(def.DiskDataSize(), 11);
  def.SetFieldDefDataType(bftSignedInt32, 0);
  EXPECT_EQ(def.AdvancedFieldType(), aftInteger);  // the first declared type of the storage type
  // This must stay the last successful change before the refusals, which check that the type and
  // size set here are still in place.
  def.SetFieldDefDataType(aftWideMemo, 0);
  EXPECT_EQ(def.BaseFieldType(), bftWideClob);
  EXPECT_EQ(def.MemoryDataSize(), 10);
  EXPECT_EQ(def.DiskDataSize(), 6);

  // A null message means that only the code is checked.
  struct Refusal {
    std::function<void()> set;
    int32_t code;
    const char* message;
  };
  // The first two codes differ because SetFieldDefDataType has one overload for declared types and
  // one for storage types. For the last entry, 2^30 + 1 units of 2 bytes are 2^31 + 2 bytes, more
  // than the int32 maximum of 2^31 - 1.
  const Refusal refusals[] = {
      {[&] { def.SetFieldDefDataType(aftUnknown, 0); }, 30007, "Unsupported data type 'Unknown' - Native error: 30007"},
      {[&] { def.SetFieldDefDataType(bftBFile, 0); }, 30008, "Unsupported data type 'Unknown' - Native error: 30008"},
      {[&] { def.SetFieldDefDataType(aftString, -1); }, zor::err::kFieldDefInvalidSize.Code,
       "Invalid size -1 of field 'F' of type 'STRING' - Native error: 40017"},
      // (2^30 + 1) UTF-16 units do not fit a record.
      {[&] { def.SetFieldDefDataType(aftWideString, 1 << 30); }, zor::err::kFieldDefInvalidSize.Code, nullptr},
  };
  // Runs all refusals on one definition, so a call that changed something before it threw would
  // show in the checks at the end of its round.
  for (const Refusal& refusal : refusals) {
    const EZORException e = Raised(refusal.set);
    EXPECT_EQ(e.NativeError(), refusal.code);
    if (refusal.message != nullptr) {
      EXPECT_EQ(e.Message(), refusal.message);
    }
    // Nothing changed.
    EXPECT_EQ(def.AdvancedFieldType(), aftWideMemo);
    EXPECT_EQ(def.MemoryDataSize(), 10);
  }
}

TEST(FieldDefs, RecordOffsets) {
  TZORFieldDefs defs;
  // An empty list has no null bitmap either, so its record size is 0 and not 1.
  EXPECT_EQ(defs.GetMemoryRecordBufferSize(), 0);
  EXPECT_EQ(defs.GetDiskRecordBufferSize(), 0);

  defs.AddCreated().SetFieldDefDataType(aftInteger, 0);
  defs.AddCreated().SetFieldDefDataType(aftString, 10);
  defs.RecalcFieldOffsets();
  // The record begins with a bitmap of one bit for each column, here 1 byte. The integer follows
  // at 1 and takes 4 bytes, the string starts at 5 and takes 11, and the record ends at 16.
  EXPECT_EQ(defs.GetDef(0)->MemoryOffset(), 1);
  EXPECT_EQ(defs.GetDef(1)->MemoryOffset(), 5);
  EXPECT_EQ(defs.GetMemoryRecordBufferSize(), 16);
  EXPECT_EQ(defs.GetDiskRecordBufferSize(), 16);

  defs.AddCreated().SetFieldDefDataType(aftBlob, 0);
  defs.AddCreated().SetFieldDefDataType(aftSmallint, 0);
  // Offsets do not follow from adding a column; they have to be computed again before they are
  // read.
  defs.RecalcFieldOffsets();
  // The BLOB adds 10 bytes in memory and 6 on disk.
  EXPECT_EQ(defs.GetMemoryRecordBufferSize(), 16 + 10 + 2);
  EXPECT_EQ(defs.GetDiskRecordBufferSize(), 16 + 6 + 2);
  // The two offsets part after the BLOB at 16: the next column starts at 16 + 10 = 26 in memory
  // and at 16 + 6 = 22 on disk.
  EXPECT_EQ(defs.GetDef(3)->MemoryOffset(), 26);
  EXPECT_EQ(defs.GetDef(3)->DiskOffset(), 22);

  TZORFieldDefs nine;
  // Nine columns need nine bits, so the bitmap grows to 2 bytes: the first column moves to offset
  // 2 and the record takes 2 + 9 = 11 bytes.
  for (int i = 0; i < 9; ++i) nine.AddCreated().SetFieldDefDataType(aftByte, 0);
  nine.RecalcFieldOffsets();
  EXPECT_EQ(TZORFieldDefs::NullBitmapSize(9), 2);
  EXPECT_EQ(nine.GetDef(0)->MemoryOffset(), 2);
  EXPECT_EQ(nine.GetMemoryRecordBufferSize(), 11);

  // Two columns that fit alone but not together.
  TZORFieldDefs large;
  large.AddCreated().Name = "A";
  // Each column takes 2^30 + 1 bytes, which an int32 can hold. Both together take 2^31 + 2, which
  // it cannot, so setting the types succeeds and the sum fails at the second column, the one named
  // in the message.
  large.GetDef(0)->SetFieldDefDataType(aftString, 1 << 30);
  large.AddCreated().Name = "B";
  large.GetDef(1)->SetFieldDefDataType(aftString, 1 << 30);
  EXPECT_EQ(Raised([&] { large.RecalcFieldOffsets(); }).Message(),
            "Record size is too large at field 'B' - Native error: 40009");
  // The size calls check the sum for themselves and do not rely on an earlier RecalcFieldOffsets
  // having succeeded.
  EXPECT_EQ(Raised([&] { large.GetMemoryRecordBufferSize(); }).NativeError(), zor::err::kFieldDefsRecordTooLarge.Code);
}

TEST(FieldDefs, CompressionThatCouldNeverBeWrittenIsRefused) {
  // algorithm is an int so that the table can hold 7, a value that names no algorithm.
  struct Case {
    TZORAdvancedFieldType type;
    int algorithm;
    int mode;
    bool valid;
  };
  // Mode 0 passes with acaNone and acaZLIB but not with acaBZIP, which needs at least 1; 9 is the
  // highest mode and 10 is refused. An unknown algorithm ends in the same message as a wrong mode.
  const Case cases[] = {
      {aftBlob, acaNone, 0, true},  {aftBlob, acaZLIB, 0, true},  {aftMemo, acaBZIP, 0, false},
      {aftMemo, acaBZIP, 1, true},  {aftBlob, acaPPM, 9, true},   {aftBlob, acaZLIB, 10, false},
      {aftBlob, 7, 5, false},       {aftInteger, acaBZIP, 0, true},  // not a BLOB: not consulted
  };
  for (const Case& c : cases) {
    TZORFieldDefs defs;
    TZORFieldDef& def = defs.AddCreated();
    def.Name = "PHOTO";
    def.SetFieldDefDataType(c.type, 0);
    def.BLOBCompressionAlgorithm = static_cast<TZORCompressionAlgorithm>(c.algorithm);
    def.BLOBCompressionMode = static_cast<uint8_t>(c.mode);
    // Raised gives an error with code 0 when the call does not throw, which is how a valid case is
    // recognized.
    const EZORException e = Raised([&] { defs.CheckBLOBCompression("PEOPLE"); });
    if (c.valid) {
      EXPECT_EQ(e.NativeError(), 0) << c.algorithm << "/" << c.mode;
    } else {
      EXPECT_EQ(e.Message(),
                "Invalid BlobCompressionMode (must be in 1..9 range) for blob field 'PHOTO'. Cannot create table "
                "'PEOPLE' - Native error: 20257")
          << c.algorithm << "/" << c.mode;
    }
  }
}

// --- Indexes -------------------------------------------------------------

TZORIndexDef& AddIndex(TZORIndexDefs& defs, const char* name, int32_t id, std::vector<zet::AnsiString> fields,
                       std::vector<zet::AnsiString> orders = {}, std::vector<zet::AnsiString> cases = {}) {
  // AssignByNames wants three lists of equal length, so missing orders and cases are filled up
  // first: {"NAME", "ID"} with no orders becomes ascending for both columns, with case.
  TZORIndexDef& def = defs.AddCreated();
  def.Name = name;
  def.ObjectID = id;
  orders.resize(fields.size(), "ASC");
  cases.resize(fields.size(), "CASE");
  def.AssignByNames(fields, orders, cases);
  return def;
}

TEST(IndexDefs, GoldenStreamLeavesTemporaryIndexesOut) {
  TZORIndexDefs defs;
  TZORIndexDef& pk = AddIndex(defs, "PK", 5, {"ID"});
  pk.Unique = true;
  pk.Primary = true;
  pk.RootPageNo = 7;
  // Placed between the two permanent indexes, so that the writer has to skip an item in the middle
  // and still write a count of 2, not 3.
  TZORIndexDef& temporary = AddIndex(defs, "TEMPORARY_INDEX_1", 6, {"NAME"});
  temporary.Temporary = true;
  temporary.SessionID = 3;
  TZORIndexDef& by_name = AddIndex(defs, "BYNAME", 8, {"NAME", "ID"}, {"DESC", "ASC"}, {"NO_CASE", "CASE"});
  // Differs from the 20 that AssignByNames sets, so the stream shows that the size of the column
  // itself is written.
  by_name.GetIndexColumn(0).MaxIndexedSize = 30;
  by_name.RootPageNo = 9;

  // The column count and the root page come before the columns themselves, so both are known
  // before the first column is read.
  const std::string expected = Bytes()
                                   .I32(2)
                                   // PK: name, id, B-tree, unique, primary, 1 column, root 7
                                   .Short("PK")
                                   .I32(5)
                                   .U8(itBTree)
                                   .U8(1)
                                   .U8(1)
                                   .I32(1)
                                   .I32(7)
                                   .Short("ID")
                                   .U8(0)
                                   .U8(0)
                                   .I32(20)
                                   // BYNAME: two columns, the first descending without case
                                   .Short("BYNAME")
                                   .I32(8)
                                   .U8(itBTree)
                                   .U8(0)
                                   .U8(0)
                                   .I32(2)
                                   .I32(9)
                                   .Short("NAME")
                                   .U8(1)
                                   .U8(1)
                                   .I32(30)
                                   .Short("ID")
                                   .U8(0)
                                   .U8(0)
                                   .I32(20)
                                   .str();
  EXPECT_EQ(Hex(Saved(defs)), Hex(expected));

  TZORIndexDefs loaded;
  Load(loaded, expected);
  ASSERT_EQ(loaded.Count(), 2);
  // LoadedItemCount gives the number of items taken from the stream, equal to Count() right after
  // a load.
  EXPECT_EQ(loaded.LoadedItemCount(), 2);
  const TZORIndexDef& second = *loaded.GetIndexDef(1);
  EXPECT_EQ(second.Name, "BYNAME");
  EXPECT_EQ(second.ObjectID, 8);
  // Temporary and SessionID are not in the stream, so a loaded index has the values of a permanent
  // one: false and -1.
  EXPECT_FALSE(second.Temporary);
  EXPECT_EQ(second.SessionID, -1);
  EXPECT_EQ(second.RootPageNo, 9);
  ASSERT_EQ(second.ColumnCount(), 2);
  EXPECT_TRUE(second.GetIndexColumn(0).Descending);
  EXPECT_TRUE(second.GetIndexColumn(0).CaseInsensitive);
  EXPECT_EQ(second.GetIndexColumn(0).MaxIndexedSize, 30);
  EXPECT_TRUE(loaded.GetIndexDef(0)->Primary);
  EXPECT_EQ(Saved(loaded), expected);
}

TEST(IndexDefs, FindIndex) {
  // The search needs the column definitions for their types, because whether an index ignores case
  // matters for text columns but not for numbers.
  TZORFieldDefs fields;
  fields.AddCreated().Name = "A";
  fields.GetDef(0)->SetFieldDefDataType(aftString, 10);
  fields.AddCreated().Name = "B";
  fields.GetDef(1)->SetFieldDefDataType(aftString, 10);
  fields.AddCreated().Name = "N";
  fields.GetDef(2)->SetFieldDefDataType(aftInteger, 0);

  TZORIndexDefs defs;
  // The order of these indexes matters. BA comes first so that a search for A has to pass over it,
  // and AB comes before the indexes on A alone, so that a plain search for A ends at AB.
  AddIndex(defs, "BA", 1, {"B", "A"});
  AddIndex(defs, "AB", 2, {"A", "B"});
  AddIndex(defs, "A_DESC", 3, {"a"}, {"DESC"});
  AddIndex(defs, "A_NOCASE", 4, {"A"}, {"ASC"}, {"NO_CASE"});
  TZORIndexDef& temporary = AddIndex(defs, "TMP_N", 5, {"N"}, {"ASC"}, {"NO_CASE"});
  temporary.Temporary = true;
  temporary.SessionID = 7;

  // expected is the ObjectID of the index found, not its place in the list: AB is at position 1
  // and has id 2. -1 means that no index serves.
  struct Case {
    std::vector<zet::AnsiString> names, orders, cases;
    int32_t session;
    int32_t expected;
  };
  // The columns asked for must be the first columns of the index, in the same order, which is why
  // {"B", "A"} finds BA and not AB. A descending search without case finds nothing, because A_DESC
  // keeps case and A_NOCASE is ascending. A temporary index serves only its own session, so
  // session 7 finds TMP_N and session 8 does not.
  const Case cases[] = {
      {{"A"}, {"ASC"}, {"CASE"}, 0, 2},           // prefix of (A, B); (B, A) never serves A
      {{"a", "b"}, {"", ""}, {"", ""}, 0, 2},      // names in any case, empty texts accept both
      {{"B", "A"}, {"ASC", "ASC"}, {"", ""}, 0, 1},
      {{"A"}, {"DESC"}, {""}, 0, 3},
      {{"A"}, {""}, {"NO_CASE"}, 0, 4},
      {{"A", "B", "N"}, {"", "", ""}, {"", "", ""}, 0, -1},  // no index is long enough
      {{"N"}, {"ASC"}, {"CASE"}, 7, 5},           // CASE asks nothing of a number column
      {{"N"}, {"ASC"}, {"NO_CASE"}, 7, 5},
      {{"N"}, {"ASC"}, {""}, 8, -1},               // another session's temporary index
      {{"A"}, {"DESC"}, {"NO_CASE"}, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(defs.FindIndex(c.names, c.orders, c.cases, c.session, fields), c.expected) << c.names.size();
    EXPECT_EQ(defs.IsIndexExists(c.names, c.orders, c.cases, c.session, fields), c.expected != -1);
  }
  EXPECT_EQ(Raised([&] { defs.FindIndex({"A", "B"}, {"ASC"}, {"", ""}, 0, fields); }).Message(),
            "Error - different list lengths. L1 = 2, L2 = 1 - Native error: 10276");
  // The orders match here and the cases do not, which has a code of its own.
  EXPECT_EQ(Raised([&] { defs.FindIndex({"A"}, {"ASC"}, {}, 0, fields); }).NativeError(), 10277);
}

TEST(IndexDef, AssignByNamesAndColumns) {
  TZORIndexDef def;
  // Any text other than the exact "DESC" and "NO_CASE" counts as ascending and with case, and
  // raises no error.
  def.AssignByNames({"A", "B", "C"}, {"DESC", "desc", "ASC"}, {"NO_CASE", "no_case", "CASE"});
  ASSERT_EQ(def.ColumnCount(), 3);
  EXPECT_TRUE(def.GetIndexColumn(0).Descending);
  EXPECT_TRUE(def.GetIndexColumn(0).CaseInsensitive);
  EXPECT_FALSE(def.GetIndexColumn(1).Descending);  // only the exact texts count
  EXPECT_FALSE(def.GetIndexColumn(1).CaseInsensitive);
  EXPECT_EQ(def.GetIndexColumn(2).MaxIndexedSize, 20);
  // AssignByNames has its own codes for lists of different lengths, apart from the 10276 and 10277
  // of FindIndex, so the code alone tells which call was wrong.
  EXPECT_EQ(Raised([&] { def.AssignByNames({"A"}, {}, {""}); }).NativeError(), 10278);
  EXPECT_EQ(Raised([&] { def.AssignByNames({"A"}, {""}, {}); }).NativeError(), 10279);
  // Growing adds blank columns at the end, and shrinking drops from the end, so the first column
  // survives both changes.
  def.SetColumnCount(5);
  EXPECT_EQ(def.GetIndexColumn(4).FieldName, "");
  def.SetColumnCount(1);
  EXPECT_EQ(def.GetIndexColumn(0).FieldName, "A");
  EXPECT_EQ(Raised([&] { def.GetIndexColumn(1); }).NativeError(), zor::err::kIndexDefColumnOutOfBounds.Code);
  EXPECT_EQ(Raised([&] { def.SetColumnCount(-1); }).NativeError(), zor::err::kIndexDefInvalidColumnCount.Code);

  TZORIndexDef copy;
  // The stored form of an index holds neither Temporary nor TableState, but Assign copies both, so
  // a copy made in memory carries more than a saved and loaded one.
  def.Temporary = true;
  def.TableState = 12;
  copy.Assign(def);
  EXPECT_TRUE(copy.Temporary);
  EXPECT_EQ(copy.TableState, 12);
  def.GetIndexColumn(0).FieldName = "CHANGED";
  EXPECT_EQ(copy.GetIndexColumn(0).FieldName, "A");  // columns copied by value
}

// --- Constraints ---------------------------------------------------------

TEST(ConstraintDefs, GoldenStreams) {
  TZORConstraintDefs defs;
  // This reference is read again at the end, after another constraint was added, so adding must
  // not move the definitions already in the list.
  TZORConstraintDefNotNull& not_null = defs.AddNotNull();
  not_null.Name = "NN";
  not_null.ObjectID = 3;
  // The arguments are column, table and schema. The schema goes to SchemaName and not to
  // TableSchemaName, which is why the stream below has an empty name in its place.
  not_null.SetNames("A", "T", "S");
  not_null.TableObjectID = 2;
  not_null.ColumnObjectID = 4;
  TZORConstraintDefUnique& unique = defs.AddUnique();
  unique.Name = "U";
  unique.ObjectID = 10;
  unique.TableName = "T";
  unique.IndexName = "IX";
  unique.TableObjectID = 2;
  unique.IndexObjectID = 11;
  unique.Columns = {{"A", 4}, {"BC", 5}};

  // NOT NULL stores a name as N = length + 1, then the length, then the characters: "T" is 02 01
  // 54 and an empty name 01 00. That empty name holds a zero byte and so needs an explicit length.
  // The literal before "A" is split because A would otherwise be read as part of the hex escape. A
  // UNIQUE column stores its id before its name, the reverse of the order in Columns.
  const std::string expected = Bytes()
                                   .I32(2)
                                   .U8(ctNotNull)
                                   .Short("NN")
                                   .I32(3)
                                   .I32(-1)  // TableSchemaObjectID
                                   .I32(2)
                                   .I32(4)
                                   .Raw(std::string("\x01\x00", 2))  // empty TableSchemaName
                                   .Raw("\x02\x01T")
                                   .Raw("\x02\x01"
                                        "A")  // the column name: N, its length byte, the character
                                   .U8(ctUnique)
                                   .Short("U")
                                   .I32(10)
                                   .I32(-1)
                                   .I32(2)
                                   .I32(11)
                                   .Int32Counted("")
                                   .Int32Counted("T")
                                   .Int32Counted("IX")
                                   .I32(2)
                                   .I32(4)
                                   .Int32Counted("A")
                                   .I32(5)
                                   .Int32Counted("BC")
                                   .str();
  EXPECT_EQ(Hex(Saved(defs)), Hex(expected));
  EXPECT_EQ(not_null.SchemaName, "S");  // SetNames fills the definition's own schema
  EXPECT_EQ(not_null.TableSchemaName, "");
}

TEST(ConstraintDefs, RoundTripOfEveryKind) {
  zortest::FakeSQLServices sql;
  zortest::ScopedSQLServices installed(&sql);
  TZORConstraintDefs defs;
  TZORConstraintDefPrimary& pk = defs.AddPK();
  pk.Name = "PK_T";
  pk.ObjectID = 1;
  pk.TableSchemaName = "MAIN";
  pk.TableName = "T";
  pk.IndexName = "PK_T_INDEX";
  pk.TableSchemaObjectID = 20;
  pk.TableObjectID = 21;
  pk.IndexObjectID = 22;
  pk.Columns = {{"ID", 23}};
  TZORConstraintDefUnique& unique = defs.AddUnique();
  unique.Name = "U_NAME";
  unique.Columns = {{"FIRST", 24}, {"LAST", 25}};
  TZORConstraintDefNotNull& not_null = defs.AddNotNull();
  not_null.Name = "NN_NAME";
  not_null.SetNames("FIRST", "T", "MAIN");
  // Set separately because SetNames leaves it alone, and it is this field that the loaded
  // constraint must bring back.
  not_null.TableSchemaName = "MAIN";
  TZORConstraintDefCheck& check = defs.AddCheck();
  check.Name = "CHK_AGE";
  check.SetNames("AGE", "T", "");
  check.ColumnObjectID = 26;
  // One bound is an integer and the other a text, so the load must restore a type for each bound
  // and not one for both.
  check.MinValue.SetAsInteger(0);
  check.MaxValue.SetAsAnsiString("150");

  TZORConstraintDefs loaded;
  Load(loaded, Saved(defs));
  ASSERT_EQ(loaded.Count(), 4);
  EXPECT_EQ(Saved(loaded), Saved(defs));
  // A cast to a reference throws std::bad_cast if the loader made another kind, so the test cannot
  // go on with a wrong object.
  const auto& lpk = dynamic_cast<const TZORConstraintDefPrimary&>(*loaded.GetDef(0));
  EXPECT_EQ(lpk.ConstraintType(), ctPK);
  EXPECT_EQ(lpk.IndexName, "PK_T_INDEX");
  EXPECT_EQ(lpk.IndexObjectID, 22);
  ASSERT_EQ(lpk.Columns.size(), 1u);
  EXPECT_EQ(lpk.Columns[0].ColumnName, "ID");
  EXPECT_EQ(lpk.Columns[0].ColumnObjectID, 23);
  EXPECT_EQ(loaded.GetDef(1)->ConstraintType(), ctUnique);
  EXPECT_EQ(dynamic_cast<const TZORConstraintDefUnique&>(*loaded.GetDef(1)).Columns[1].ColumnName, "LAST");
  const auto& lnn = dynamic_cast<const TZORConstraintDefNotNull&>(*loaded.GetDef(2));
  EXPECT_EQ(lnn.ColumnName, "FIRST");
  EXPECT_EQ(lnn.TableSchemaName, "MAIN");
  const auto& lcheck = dynamic_cast<const TZORConstraintDefCheck&>(*loaded.GetDef(3));
  EXPECT_EQ(lcheck.ConstraintType(), ctCheck);
  EXPECT_EQ(lcheck.ColumnObjectID, 26);
  EXPECT_EQ(lcheck.MinValue.AsInteger(), 0);
  EXPECT_EQ(lcheck.MaxValue.AsAnsiString(), "150");

  // Assign makes constraints of the same kinds, copies the bounds by value
  // and does not mind equal names.
  check.Name = "PK_T";
  TZORConstraintDefs copy;
  copy.Assign(defs);
  ASSERT_EQ(copy.Count(), 4);
  // Changed after Assign, so that a copy sharing its bounds with the source would show 99 instead
  // of "150".
  check.MaxValue.SetAsInteger(99);
  EXPECT_EQ(Saved(copy).size(), Saved(defs).size() + 1);  // "150" against an int32 is one byte more
  EXPECT_EQ(dynamic_cast<const TZORConstraintDefCheck&>(*copy.GetDef(3)).MaxValue.AsAnsiString(), "150");
  EXPECT_EQ(copy.GetDef(0)->ConstraintType(), ctPK);
}

TEST(ConstraintDefs, UnknownKindsAreRefused) {
  for (const int type : {1, 5, 255}) {
    TZORConstraintDefs defs;
    // The zero bytes keep the stream from ending right after the id, so the refusal must come from
    // the kind and not from a stream that is too short.
    const std::string bytes = Bytes().I32(1).U8(type).Short("FK").I32(1).str() + std::string(40, '\0');
    EXPECT_EQ(Raised([&] { Load(defs, bytes); }).Message(),
              "Unknown Constraint Type: '" + std::to_string(type) + "' - Native error: 30316");
  }
}

TEST(ConstraintDef, SetNamesCutsNamesTo255Characters) {
  TZORConstraintDefCheck check;
  const std::string long_name(300, 'x');
  // The cut is silent: a longer name raises nothing, and each of the three names is cut by itself.
  check.SetNames(long_name, long_name, long_name);
  EXPECT_EQ(check.ColumnName.size(), 255u);
  EXPECT_EQ(check.TableName.size(), 255u);
  EXPECT_EQ(check.SchemaName.size(), 255u);
}

// --- Lists ---------------------------------------------------------------

TEST(MetaObjectDefs, ListOperations) {
  TZORFieldDefs defs;
  for (const char* name : {"ID", "NAME", "PRICE"}) {
    TZORFieldDef& def = defs.AddCreated();
    def.Name = name;
    // Count() already includes the new item, so the ids are 10, 20 and 30.
    def.ObjectID = defs.Count() * 10;
    def.SetFieldDefDataType(aftInteger, 0);
  }
  EXPECT_EQ(defs.GetDefNumberByName("name"), 1);
  // The whole name has to match, though not its case. A missing name gives -1 and a missing id
  // gives nullptr, so only the calls that take a position raise for something that is not there.
  EXPECT_EQ(defs.GetDefNumberByName("NAMES"), -1);
  EXPECT_EQ(defs.GetFieldDefByName("price")->ObjectID, 30);
  EXPECT_EQ(defs.GetDefNumberByObjectId(20), 1);
  EXPECT_EQ(defs.GetDefByObjectId(40), nullptr);

  // Move takes the item out and puts it back at the new position: ID, NAME, PRICE becomes NAME,
  // PRICE, ID. Delete(1) then removes PRICE, and the later checks count on that order.
  defs.Move(0, 2);
  EXPECT_EQ(defs.GetDef(2)->Name, "ID");
  EXPECT_EQ(defs.GetDef(0)->Name, "NAME");
  defs.Delete(1);
  EXPECT_EQ(defs.Count(), 2);
  auto extra = std::make_unique<TZORFieldDef>();
  extra->Name = "EXTRA";
  defs.Insert(0, std::move(extra));
  EXPECT_EQ(defs.GetDef(0)->Name, "EXTRA");
  // Replaces EXTRA and does not push it along, so the list still has three items for the refusals
  // below.
  defs.SetDef(0, std::make_unique<TZORFieldDef>());
  EXPECT_EQ(defs.GetDef(0)->Name, "");

  struct Refusal {
    std::function<void()> call;
    int32_t code;
  };
  // With three items the valid positions are 0 to 2, so Delete, Move and SetDef are tried at 3.
  // Insert is tried at 4, since 3 is the position just after the last item.
  const Refusal refusals[] = {
      {[&] { defs.Delete(3); }, zor::err::kMetaObjectDefsDeleteOutOfBounds.Code},
      {[&] { defs.Move(0, 3); }, zor::err::kMetaObjectDefsMoveOutOfBounds.Code},
      {[&] { defs.GetDef(-1); }, zor::err::kMetaObjectDefsGetOutOfBounds.Code},
      {[&] { defs.Insert(4, std::make_unique<TZORFieldDef>()); }, zor::err::kMetaObjectDefsInsertOutOfBounds.Code},
      {[&] { defs.SetDef(3, std::make_unique<TZORFieldDef>()); }, zor::err::kMetaObjectDefsSetOutOfBounds.Code},
      {[&] { defs.AddDef(nullptr); }, zor::err::kMetaObjectDefsNilItem.Code},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(Raised(r.call).NativeError(), r.code);
  EXPECT_EQ(Raised([&] { defs.GetDef(7); }).Message(), "List index out of bounds (7) - Native error: 40013");
  // None of the refused calls may have changed the list.
  EXPECT_EQ(defs.Count(), 3);

  // Assign refuses a second item of the same name and keeps the first.
  TZORFieldDefs source;
  // Setting Name directly on a created item checks nothing, so a list can hold "ID" and "Id" at
  // once. Only Assign compares the names, and it does so without regard to case.
  source.AddCreated().Name = "ID";
  source.AddCreated().Name = "Id";
  TZORFieldDefs target;
  EXPECT_EQ(Raised([&] { target.Assign(source); }).Message(), "Duplicate field name Id - Native error: 10424");
  EXPECT_EQ(target.Count(), 1);

  // The base list has no class of items.
  TZORMetaObjectDefs base;
  EXPECT_EQ(Raised([&] { base.InternalAddCreated(); }).Message(),
            "The method 'InternalAddCreated' is not overrided in class 'TZORMetaObjectDefs' - Native error: 30339");
}

TEST(MetaStreams, NamesThatDoNotFitTheirFormAreRefused) {
  TZORFieldDef field;
  field.SetFieldDefDataType(aftInteger, 0);
  // The length is one byte, so 255 characters is the most a column name can have when saved;
  // setting a longer name raises nothing until then.
  field.Name = std::string(255, 'F');
  EXPECT_EQ(Saved(field).substr(0, 2), "\xff" "F");
  field.Name += "F";
  EXPECT_EQ(Raised([&] { Saved(field); }).NativeError(), 10164);

  // The byte N = L + 1 of NOT NULL and CHECK holds names up to 254.
  TZORConstraintDefNotNull not_null;
  // N counts one more than the length and must itself fit a byte: 254 characters give 255, while
  // 255 characters would need 256.
  not_null.ColumnName = std::string(254, 'C');
  TZORConstraintDefNotNull loaded;
  Load(loaded, Saved(not_null));
  EXPECT_EQ(loaded.ColumnName, not_null.ColumnName);
  not_null.ColumnName += "C";
  EXPECT_EQ(Raised([&] { Saved(not_null); }).NativeError(), 10247);

  TZORConstraintDefUnique unique;
  // UNIQUE keeps its count in an int32, so a name can have all 255 characters here; the next one
  // is refused when saving, with a code of its own.
  unique.IndexName = std::string(255, 'I');
  TZORConstraintDefUnique loaded_unique;
  Load(loaded_unique, Saved(unique));
  EXPECT_EQ(loaded_unique.IndexName, unique.IndexName);
  unique.IndexName += "I";
  EXPECT_EQ(Raised([&] { Saved(unique); }).NativeError(), 30323);
}

// One definition's stored form with one field replaced.
std::string Column(int base, int advanced, int64_t size, std::string blob = "", std::string tail = "") {
  // Writes a well-formed column apart from the values passed in, so a test can damage one field
  // and know that the fields before it are good. blob has to hold the 6 bytes of compression
  // fields for a BLOB type and stay empty for others.
  Bytes bytes;
  bytes.Short("C").I32(1).U8(base).U8(advanced).I32(size).Raw(blob);
  bytes.I64(1).I64(0).I64(0).I64(INT64_MAX).U8(0);
  // The length 2 is given because the first byte is zero, and a plain literal would end there and
  // give an empty string.
  return bytes.str() + (tail.empty() ? std::string("\x00\xff", 2) : tail);
}

TEST(MetaStreams, DamagedValuesRaiseTheFieldsCode) {
  const std::string blob_ok = Bytes().U8(acaZLIB).U8(5).I32(0).str();
  // Follows a bad count in the list cases, so that the count is the only thing wrong with them.
  const std::string good_column = Column(bftSignedInt32, aftInteger, 0);
  struct Case {
    const char* what;
    std::string bytes;
    int kind;  // 0 column, 1 column list, 2 index list, 3 constraint list
    int32_t code;
  };
  // The code 10159 shows that such a count is refused as it is read. A loader that trusted it
  // would read the one good column and then fail with 10166, the code for a missing name.
  const std::string huge_count = Bytes().I32(1000000000).str();
  // Each entry is wrong in one place, and the code must name that field. Two columns of 2^30 + 1
  // bytes fit singly but not together, and a load reports this as 10189 where RecalcFieldOffsets
  // gives 40009. A NOT NULL name can never have N = 0, because N is the length plus 1; with N = 2
  // the length byte has to be 1, not 5. The UNIQUE name count of 300 is followed by 300 bytes, so
  // it fails on the limit of 256 and not on the end of the stream.
  const Case cases[] = {
      {"storage type beyond the known ones", Column(26, aftInteger, 0), 0, 10187},
      {"declared type beyond the known ones", Column(bftSignedInt32, 37, 0), 0, 10188},
      {"types that disagree", Column(bftSignedInt32, aftString, 0), 0, 10188},
      {"no type at all", Column(bftUnknown, aftUnknown, 0), 0, 10188},
      {"negative size", Column(bftVarchar, aftString, -1), 0, 10189},
      {"size beyond a record", Column(bftWideVarchar, aftWideString, 1 << 30), 0, 10189},
      {"unknown compression", Column(bftBlob, aftBlob, 0, Bytes().U8(4).U8(5).I32(0).str()), 0, 10192},
      {"mode above 9", Column(bftBlob, aftBlob, 0, Bytes().U8(acaZLIB).U8(10).I32(0).str()), 0, 10193},
      {"negative block size", Column(bftBlob, aftBlob, 0, Bytes().U8(acaZLIB).U8(5).I32(-1).str()), 0, 10194},
      {"default of an unknown type", Column(bftSignedInt32, aftInteger, 0, "", "\x30\xff"), 0, 10183},
      {"negative column count", Bytes().I32(-1).str() + good_column, 1, 10159},
      {"column count beyond the stream", huge_count + good_column, 1, 10159},
      {"columns that do not fit one record",
       Bytes().I32(2).str() + Column(bftVarchar, aftString, 1 << 30) + Column(bftVarchar, aftString, 1 << 30), 1,
       10189},
      {"unknown index type", Bytes().I32(1).Short("I").I32(1).U8(2).U8(0).U8(0).I32(0).I32(-1).str(), 2, 10349},
      {"negative index column count", Bytes().I32(1).Short("I").I32(1).U8(0).U8(0).U8(0).I32(-1).I32(-1).str(), 2,
       10352},
      {"index column count beyond the stream",
       Bytes().I32(1).Short("I").I32(1).U8(0).U8(0).U8(0).I32(50).I32(-1).Short("A").U8(0).U8(0).I32(20).str(), 2,
       10352},
      {"negative indexed size",
       Bytes().I32(1).Short("I").I32(1).U8(0).U8(0).U8(0).I32(1).I32(-1).Short("A").U8(0).U8(0).I32(-5).str(), 2,
       20168},
      {"NOT NULL name count 0",
       Bytes().I32(1).U8(ctNotNull).Short("N").I32(1).I32(0).I32(0).I32(0).U8(0).ByteCounted("").ByteCounted("")
           .str(),
       3, 10252},
      {"NOT NULL name whose length byte disagrees",
       Bytes().I32(1).U8(ctNotNull).Short("N").I32(1).I32(0).I32(0).I32(0).ByteCounted("").Raw("\x02\x05T")
           .ByteCounted("").str(),
       3, 10255},
      {"UNIQUE name count beyond 256",
       Bytes().I32(1).U8(ctUnique).Short("U").I32(1).I32(0).I32(0).I32(0).I32(300).str() + std::string(300, 'x'), 3,
       30305},
      {"UNIQUE column count beyond the stream",
       Bytes().I32(1).U8(ctUnique).Short("U").I32(1).I32(0).I32(0).I32(0).Int32Counted("").Int32Counted("")
           .Int32Counted("").I32(1000000).str(),
       3, 30309},
  };
  for (const Case& c : cases) {
    // Taken before the object exists and compared after it is gone, so whatever a load had
    // allocated before it failed must have been released.
    const int64_t allocated = MemoryManager().TotalMemAllocated();
    // Only a start value with code 0, replaced in each branch of the switch.
    EZORException e(zor::ZORError{0, ""});
    switch (c.kind) {
      // The braces end the life of the object inside its case, before the memory is compared.
      case 0: {
        TZORFieldDef def;
        e = Raised([&] { Load(def, c.bytes); });
        break;
      }
      case 1: {
        TZORFieldDefs defs;
        e = Raised([&] { Load(defs, c.bytes); });
        break;
      }
      case 2: {
        TZORIndexDefs defs;
        e = Raised([&] { Load(defs, c.bytes); });
        break;
      }
      default: {
        TZORConstraintDefs defs;
        e = Raised([&] { Load(defs, c.bytes); });
        break;
      }
    }
    EXPECT_EQ(e.NativeError(), c.code) << c.what << ": " << e.Message();
    EXPECT_EQ(MemoryManager().TotalMemAllocated(), allocated) << c.what;
  }
  // The message names the value and where it was read.
  TZORFieldDef def;
  // The name "C" takes 2 bytes and the id 4, so the storage type is the byte at offset 6. The
  // position in the message, 7, is the one after that byte was read.
  EXPECT_EQ(Raised([&] { Load(def, Column(26, aftInteger, 0)); }).Message(),
            "Invalid value 26 in stream at position 7 - Native error: 10187");
}

}  // namespace
