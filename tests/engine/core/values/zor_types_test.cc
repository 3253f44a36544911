/*
 * Holds the SQLFieldTypes table and its look-ups to hand-written expectations, then checks the
 * type predicates and the memory size of the storage types. The table links a declared type, a
 * storage type, a framework type and an SQL name; a look-up by one of these keys returns the first
 * row that has it, so row order is part of what is tested. The last tests turn to GetDataTypeSize
 * and to CopyValueToNewMemory, which allocates a block that the caller frees through the same
 * memory manager.
 */
#include "engine/core/values/zor_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "engine/core/base/zor_except.h"
#include "engine/core/values/zor_type_size.h"

namespace {

using namespace zor;
using namespace zetdb;

// What each declared type derives through the table, written down from the
// type's definition rather than from the table rows.
struct Derived {
  TZORAdvancedFieldType type;
  TZORBaseFieldType base;
  TFieldType field_type;
  const char* sql_name;
};

// Several declared types share a storage type, for instance bftSignedInt32 under aftInteger,
// aftAutoInc and aftAutoIncInteger, so the step from declared to storage type loses information.
// aftAutoIncLargeint is the one auto-increment type here that gives ftLargeint instead of
// ftAutoInc.
const Derived kDerived[] = {
    {aftUnknown, bftUnknown, ftUnknown, "Unknown"},
    {aftChar, bftChar, ftFixedChar, "CHAR"},
    {aftString, bftVarchar, ftString, "STRING"},
    {aftWideChar, bftWideChar, ftWideString, "WIDECHAR"},
    {aftWideString, bftWideVarchar, ftWideString, "WIDESTRING"},
    {aftShortint, bftSignedInt8, ftSmallint, "SHORTINT"},
    {aftSmallint, bftSignedInt16, ftSmallint, "SMALLINT"},
    {aftInteger, bftSignedInt32, ftInteger, "INTEGER"},
    {aftLargeint, bftSignedInt64, ftLargeint, "LARGEINT"},
    {aftByte, bftUnsignedInt8, ftWord, "BYTE"},
    {aftWord, bftUnsignedInt16, ftWord, "WORD"},
    {aftCardinal, bftUnsignedInt32, ftLargeint, "CARDINAL"},
    {aftAutoInc, bftSignedInt32, ftAutoInc, "AUTOINC"},
    {aftAutoIncShortint, bftSignedInt8, ftAutoInc, "AUTOINCSHORTINT"},
    {aftAutoIncSmallint, bftSignedInt16, ftAutoInc, "AUTOINCSMALLINT"},
    {aftAutoIncInteger, bftSignedInt32, ftAutoInc, "AUTOINCINTEGER"},
    {aftAutoIncLargeint, bftSignedInt64, ftLargeint, "AUTOINCLARGEINT"},
    {aftAutoIncByte, bftUnsignedInt8, ftAutoInc, "AUTOINCBYTE"},
    {aftAutoIncWord, bftUnsignedInt16, ftAutoInc, "AUTOINCWORD"},
    {aftAutoIncCardinal, bftUnsignedInt32, ftAutoInc, "AUTOINCCARDINAL"},
    {aftSingle, bftSingle, ftFloat, "SINGLE"},
    {aftDouble, bftDouble, ftFloat, "FLOAT"},
    {aftExtended, bftExtended, ftFloat, "EXTENDED"},
    {aftBoolean, bftLogical, ftBoolean, "LOGICAL"},
    {aftCurrency, bftCurrency, ftCurrency, "CURRENCY"},
    {aftDate, bftDate, ftDate, "DATE"},
    {aftTime, bftTime, ftTime, "TIME"},
    {aftDateTime, bftDateTime, ftDateTime, "DATETIME"},
    {aftTimeStamp, bftDateTime, ftTimeStamp, "TIMESTAMP"},
    {aftBytes, bftBytes, ftBytes, "BYTES"},
    {aftVarBytes, bftVarBytes, ftVarBytes, "VARBYTES"},
    {aftBlob, bftBlob, ftBlob, "BLOB"},
    {aftGraphic, bftBlob, ftGraphic, "GRAPHIC"},
    {aftMemo, bftClob, ftMemo, "MEMO"},
    {aftFormattedMemo, bftClob, ftFmtMemo, "FORMATTEDMEMO"},
    {aftWideMemo, bftWideClob, ftWideMemo, "WIDEMEMO"},
    {aftGuid, bftChar, ftGuid, "GUID"},
};

TEST(TypeTable, EveryDeclaredTypeDerivesItsColumns) {
  // Stops the test when a type is added to the enumeration without a row in kDerived; the loop
  // alone would pass without looking at it.
  ASSERT_EQ(std::size(kDerived), static_cast<size_t>(kAdvancedFieldTypeCount));
  for (const Derived& d : kDerived) {
    SCOPED_TRACE(d.sql_name);
    EXPECT_EQ(AdvancedToBaseFieldType(d.type), d.base);
    EXPECT_EQ(AdvancedFieldTypeToDataType(d.type), d.field_type);
    EXPECT_EQ(AdvancedFieldTypeToSqlName(d.type), d.sql_name);
  }
  // Outside the enumeration: the no-match values.
  auto stray = static_cast<TZORAdvancedFieldType>(200);
  // A value outside the enumeration gives the unknown results here and does not raise, unlike
  // DataTypeToAdvancedFieldType for a type without a row.
  EXPECT_EQ(AdvancedToBaseFieldType(stray), bftUnknown);
  EXPECT_EQ(AdvancedFieldTypeToDataType(stray), ftUnknown);
  EXPECT_EQ(AdvancedFieldTypeToSqlName(stray), "Unknown");
}

TEST(TypeTable, StorageTypesMapToTheirFirstRow) {
  struct Expect {
    TZORBaseFieldType base;
    TZORAdvancedFieldType type;
    const char* sql_name;
  };
  // Where declared types share a storage type, the first table row wins: bftChar gives aftChar and
  // not aftGuid, bftDateTime gives aftDateTime and not aftTimeStamp, bftBlob gives aftBlob and not
  // aftGraphic. bftBFile gives the same result as bftUnknown.
  const Expect expected[] = {
      {bftUnknown, aftUnknown, "Unknown"},         {bftChar, aftChar, "CHAR"},
      {bftWideChar, aftWideChar, "WIDECHAR"},      {bftVarchar, aftString, "STRING"},
      {bftWideVarchar, aftWideString, "WIDESTRING"}, {bftSignedInt8, aftShortint, "SHORTINT"},
      {bftSignedInt16, aftSmallint, "SMALLINT"},   {bftSignedInt32, aftInteger, "INTEGER"},
      {bftSignedInt64, aftLargeint, "LARGEINT"},   {bftUnsignedInt8, aftByte, "BYTE"},
      {bftUnsignedInt16, aftWord, "WORD"},         {bftUnsignedInt32, aftCardinal, "CARDINAL"},
      {bftSingle, aftSingle, "SINGLE"},            {bftDouble, aftDouble, "FLOAT"},
      {bftExtended, aftExtended, "EXTENDED"},      {bftDate, aftDate, "DATE"},
      {bftTime, aftTime, "TIME"},                  {bftDateTime, aftDateTime, "DATETIME"},
      {bftBlob, aftBlob, "BLOB"},                  {bftClob, aftMemo, "MEMO"},
      {bftWideClob, aftWideMemo, "WIDEMEMO"},      {bftLogical, aftBoolean, "LOGICAL"},
      {bftCurrency, aftCurrency, "CURRENCY"},      {bftBytes, aftBytes, "BYTES"},
      {bftVarBytes, aftVarBytes, "VARBYTES"},      {bftBFile, aftUnknown, "Unknown"},
  };
  ASSERT_EQ(std::size(expected), static_cast<size_t>(kBaseFieldTypeCount));
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.sql_name);
    EXPECT_EQ(BaseToAdvancedFieldType(e.base), e.type);
    EXPECT_EQ(BaseFieldTypeToSqlName(e.base), e.sql_name);
  }
}

TEST(TypeTable, FrameworkTypesMapToTheirFirstRowOrRaise) {
  // The way back from a framework type does not always restore the declared type. aftSingle
  // derives ftFloat, but ftFloat gives aftDouble; aftWideString derives ftWideString, but that
  // gives aftWideChar. Some entries, such as ftBCD and ftParadoxOle, are accepted here although no
  // declared type derives them.
  const std::pair<TFieldType, TZORAdvancedFieldType> mapped[] = {
      {ftFixedChar, aftChar},     {ftString, aftString},        {ftWideString, aftWideChar},
      {ftSmallint, aftSmallint},  {ftInteger, aftInteger},      {ftLargeint, aftLargeint},
      {ftWord, aftWord},          {ftAutoInc, aftAutoInc},      {ftFloat, aftDouble},
      {ftBCD, aftDouble},         {ftBoolean, aftBoolean},      {ftCurrency, aftCurrency},
      {ftDate, aftDate},          {ftTime, aftTime},            {ftDateTime, aftDateTime},
      {ftTimeStamp, aftTimeStamp}, {ftBytes, aftBytes},         {ftVarBytes, aftVarBytes},
      {ftBlob, aftBlob},          {ftParadoxOle, aftBlob},      {ftTypedBinary, aftBlob},
      {ftDBaseOle, aftBlob},      {ftOraBlob, aftBlob},         {ftOraClob, aftBlob},
      {ftGraphic, aftGraphic},    {ftMemo, aftMemo},            {ftFmtMemo, aftFormattedMemo},
      {ftWideMemo, aftWideMemo},  {ftGuid, aftGuid},
  };
  std::set<int> with_row;
  for (auto [ft, aft] : mapped) {
    EXPECT_EQ(DataTypeToAdvancedFieldType(ft), aft) << int(ft);
    with_row.insert(ft);
  }
  // Every other framework type has no declared type; the error names the
  // ordinal (e.g. ftSingle is 51).
  for (int ft = 0; ft < kFieldTypeCount; ++ft) {
    if (with_row.count(ft)) continue;
    try {
      DataTypeToAdvancedFieldType(static_cast<TFieldType>(ft));
      ADD_FAILURE() << "no error for " << ft;
    } catch (const EZORException& e) {
      EXPECT_EQ(e.NativeError(), 30289);
      EXPECT_EQ(e.Message(), "Unknown DataType: '" + std::to_string(ft) + "' - Native error: 30289");
    }
  }
}

TEST(TypeTable, EveryRowIsReachedAndFirstMatchDecides) {
  // A row added or removed would shift the positions that are checked at the end of this test.
  ASSERT_EQ(SQLFieldTypes.size(), 62u);
  for (size_t i = 0; i < SQLFieldTypes.size(); ++i) {
    const TSQLFieldType& row = SQLFieldTypes[i];
    SCOPED_TRACE(std::string(row.SqlName) + " row " + std::to_string(i + 1));
    // Each key finds this row or an earlier one with the same key, and the
    // earliest such row is what the look-up returns.
    size_t first_adv = i, first_base = i, first_ft = i, first_name = i;
    // Walks backwards and overwrites on each match, so the lowest matching index remains: with
    // equal keys in rows 3, 7 and 9, row 9 ends with 3. The decrement inside the condition keeps
    // the unsigned j from wrapping inside the body, and for i = 0 the body does not run.
    for (size_t j = i; j-- > 0;) {
      if (SQLFieldTypes[j].AdvancedFieldType == row.AdvancedFieldType) first_adv = j;
      if (SQLFieldTypes[j].BaseFieldType == row.BaseFieldType) first_base = j;
      if (SQLFieldTypes[j].FieldType == row.FieldType) first_ft = j;
      if (SQLFieldTypes[j].SqlName == row.SqlName) first_name = j;
    }
    EXPECT_EQ(AdvancedToBaseFieldType(row.AdvancedFieldType), SQLFieldTypes[first_adv].BaseFieldType);
    EXPECT_EQ(AdvancedFieldTypeToDataType(row.AdvancedFieldType), SQLFieldTypes[first_adv].FieldType);
    EXPECT_EQ(AdvancedFieldTypeToSqlName(row.AdvancedFieldType), SQLFieldTypes[first_adv].SqlName);
    EXPECT_EQ(BaseToAdvancedFieldType(row.BaseFieldType), SQLFieldTypes[first_base].AdvancedFieldType);
    EXPECT_EQ(BaseFieldTypeToSqlName(row.BaseFieldType), SQLFieldTypes[first_base].SqlName);
    EXPECT_EQ(DataTypeToAdvancedFieldType(row.FieldType), SQLFieldTypes[first_ft].AdvancedFieldType);
    EXPECT_EQ(SqlNameToAdvancedFieldType(row.SqlName), SQLFieldTypes[first_name].AdvancedFieldType);
  }
  // The rows the order decides.
  EXPECT_EQ(SQLFieldTypes[0].SqlName, "CHAR");
  // aftDouble must derive ftFloat while ftBCD must still lead back to aftDouble, so the ftFloat
  // row has to stand before the ftBCD row.
  EXPECT_EQ(SQLFieldTypes[32].FieldType, ftFloat);
  EXPECT_EQ(SQLFieldTypes[33].FieldType, ftBCD);
  EXPECT_EQ(SQLFieldTypes[61].SqlName, "GUID");
}

TEST(TypeTable, SqlTypeWords) {
  // The look-up ignores ASCII case and knows synonyms: varchar2 is the same type as STRING, and
  // clob the same as MEMO.
  EXPECT_EQ(SqlNameToAdvancedFieldType("varchar2"), aftString);
  EXPECT_EQ(SqlNameToAdvancedFieldType("Double"), aftDouble);
  EXPECT_EQ(SqlNameToAdvancedFieldType("FLOAT"), aftDouble);
  EXPECT_EQ(SqlNameToAdvancedFieldType("clob"), aftMemo);
  EXPECT_EQ(SqlNameToAdvancedFieldType("autoincsmallint"), aftAutoIncSmallint);
  EXPECT_EQ(SqlNameToAdvancedFieldType("Unknown"), aftUnknown);
  // A word without a row gives aftUnknown instead of an error, so a caller cannot tell it from the
  // name Unknown. Blanks are not trimmed, which makes "CHAR " such a word.
  EXPECT_EQ(SqlNameToAdvancedFieldType("NUMERIC"), aftUnknown);
  EXPECT_EQ(SqlNameToAdvancedFieldType(""), aftUnknown);
  EXPECT_EQ(SqlNameToAdvancedFieldType("CHAR "), aftUnknown);
  // Only ASCII letters are upper-cased: a dotless i does not make "INT64".
  EXPECT_EQ(SqlNameToAdvancedFieldType("\xC4\xB1nt64"), aftUnknown);
}

TEST(TypeTable, Predicates) {
  auto in = [](int v, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), v) != set.end(); };
  // Goes through 256 values and not just the enumeration, so a value past the last type must fail
  // the predicates as well. The sets are written as ordinals, which also pins the numbering of the
  // types.
  for (int v = 0; v < 256; ++v) {
    SCOPED_TRACE(v);
    auto b = static_cast<TZORBaseFieldType>(v);
    EXPECT_EQ(IsStringBaseFieldType(b), in(v, {1, 2, 3, 4}));
    EXPECT_EQ(IsWideStringBaseFieldType(b), in(v, {2, 4}));
    // 22 is bftCurrency, which counts as a number; 21, bftLogical, does not.
    EXPECT_EQ(IsNumericBaseFieldType(b), in(v, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 22}));
    EXPECT_EQ(IsDateTimeBaseFieldType(b), in(v, {15, 16, 17}));
    EXPECT_EQ(IsBlobBaseFieldType(b), in(v, {18, 19, 20}));

    auto a = static_cast<TZORAdvancedFieldType>(v);
    EXPECT_EQ(IsStringAdvancedFieldType(a), in(v, {1, 2, 3, 4, 36}));
    EXPECT_EQ(IsWideStringAdvancedFieldType(a), in(v, {3, 4}));
    EXPECT_EQ(IsBytesAdvancedFieldType(a), in(v, {29, 30}));
    EXPECT_EQ(IsAutoincAdvancedFieldType(a), in(v, {12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(IsBlobAdvancedFieldType(a), in(v, {31, 32, 33, 34, 35}));
    // Every integer and float declaration, auto-increments included, and money.
    EXPECT_EQ(IsNumericAdvancedFieldType(a), (v >= 5 && v <= 22) || v == 24);
    EXPECT_EQ(IsDateTimeAdvancedFieldType(a), in(v, {25, 26, 27, 28}));
    // 36 counts as a string type above but not as a type with a declared size.
    EXPECT_EQ(IsSizedAdvancedFieldType(a), in(v, {1, 2, 3, 4, 29, 30}));
    // Of the blob types 31 to 35, the last three can be compared; 31, 32 and the byte types 29 and
    // 30 cannot.
    EXPECT_EQ(IsComparableAdvancedFieldType(a), (v >= 1 && v <= 28) || in(v, {33, 34, 35}));
  }
  EXPECT_FALSE(IsNumericAdvancedFieldType(aftBoolean));
}

TEST(TypeSize, MemorySizes) {
  // Sizes in bytes for a length of 10. Character types add a terminator, so bftVarchar needs 11
  // and bftWideVarchar (10 + 1) * 2 = 22; bftBytes and bftVarBytes add one byte too, the blob
  // types none. The fixed types ignore the length, and bftExtended takes 10 bytes, which can be
  // less than sizeof(long double).
  const std::pair<TZORBaseFieldType, int64_t> size10[] = {
      {bftChar, 11},         {bftWideChar, 22},     {bftVarchar, 11},      {bftWideVarchar, 22},
      {bftSignedInt8, 1},    {bftSignedInt16, 2},   {bftSignedInt32, 4},   {bftSignedInt64, 8},
      {bftUnsignedInt8, 1},  {bftUnsignedInt16, 2}, {bftUnsignedInt32, 4}, {bftSingle, 4},
      {bftDouble, 8},        {bftExtended, 10},     {bftDate, 4},          {bftTime, 4},
      {bftDateTime, 8},      {bftBlob, 10},         {bftClob, 10},         {bftWideClob, 10},
      {bftLogical, 2},       {bftCurrency, 8},      {bftBytes, 11},        {bftVarBytes, 11},
  };
  for (auto [type, size] : size10) EXPECT_EQ(GetDataTypeSize(type, 10), size) << int(type);
  EXPECT_EQ(GetDataTypeSize(bftChar, 0), 1);
  // The result has to be worked out in 64 bits: (2147483647 + 1) * 2 is 4294967296.
  EXPECT_EQ(GetDataTypeSize(bftWideVarchar, INT32_MAX), (int64_t{INT32_MAX} + 1) * 2);

  for (auto type : {bftUnknown, bftBFile, static_cast<TZORBaseFieldType>(99)}) {
    try {
      GetDataTypeSize(type, 10);
      ADD_FAILURE() << "no error for " << int(type);
    } catch (const EZORException& e) {
      EXPECT_EQ(e.NativeError(), 30050);
      EXPECT_EQ(e.Message(), "Unknown DataType: 'Unknown' - Native error: 30050");
    }
  }
}

TEST(TypeSize, CopyValueToNewMemory) {
  // A manager of its own lets the total checked further down show both that the blocks were freed
  // and that the refused calls allocated nothing.
  TZORMemoryManager mm;
  void* block = nullptr;
  int64_t count = -1;

  CopyValueToNewMemory(bftVarchar, "abc", block, count, mm);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(count, 4);
  // Four bytes are compared so that the terminator after abc is included.
  EXPECT_EQ(std::memcmp(block, "abc", 4), 0);
  EXPECT_EQ(mm.GetMemoryBufferSize(block), 4);
  mm.FreeAndNillMem(block);

  CopyValueToNewMemory(bftWideChar, u"\u00E9x", block, count, mm);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(std::memcmp(block, u"\u00E9x", 6), 0);
  mm.FreeAndNillMem(block);

  const int64_t big = -1234567890123;
  CopyValueToNewMemory(bftSignedInt64, &big, block, count, mm);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(std::memcmp(block, &big, 8), 0);
  mm.FreeAndNillMem(block);

  const uint8_t bytes[] = {7, 8, 9};
  CopyValueToNewMemory(bftVarBytes, bytes, block, count, mm);
  EXPECT_EQ(count, 1);  // byte strings: callers copy the bytes themselves
  mm.FreeAndNillMem(block);

  // No size, no block; nothing allocated.
  CopyValueToNewMemory(bftUnknown, &big, block, count, mm);
  EXPECT_EQ(block, nullptr);
  CopyValueToNewMemory(bftBFile, &big, block, count, mm);
  EXPECT_EQ(block, nullptr);
  // A null source is treated like a type without a size: no error, and block is null.
  CopyValueToNewMemory(bftSignedInt32, nullptr, block, count, mm);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(mm.TotalMemAllocated(), 0);

  // An allocation that fails is an error, never a silently empty value.
  TZORMemoryManager small(4);
  try {
    // Eight bytes are asked of a manager built with 4. The null block after the error means that
    // there is nothing for the caller to free.
    CopyValueToNewMemory(bftSignedInt64, &big, block, count, small);
    ADD_FAILURE() << "no error";
  } catch (const EZORException& e) {
    EXPECT_EQ(e.NativeError(), 30004);
  }
  EXPECT_EQ(block, nullptr);
}

}  // namespace
