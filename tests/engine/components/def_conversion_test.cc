// The declared definition lists and the conversions among the framework's,
// the declared and the engine's definitions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/zor_adv_defs.h"
#include "engine/components/zor_def_conversion.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/managers/zor_constraint_manager.h"
#include "engine/zor_engine_init.h"
#include "tests/engine/core/core_table_util.h"

namespace zor {
namespace {

using zortest::ErrorCodeOf;

// Text defaults are parsed by the SQL layer.
class DefConversion : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each TEST_F, so EngineInit runs again before every one of
  // them and has to bear repeated calls in one process. The AdvDefs tests use plain TEST and do
  // not pass through here.
  void SetUp() override { EngineInit(); }
};

// The framework's columns Nr (integer), Datum (date), Name (string 30).
void AddFrameworkColumns(zetdb::TFieldDefs& defs) {
  // The order matters: FrameworkColumns below addresses Nr as 0 and Name as 2. Index declarations
  // are resolved against these names.
  defs.Add("Nr", zetdb::ftInteger);
  defs.Add("Datum", zetdb::ftDate);
  defs.Add("Name", zetdb::ftString, 30);
}

TEST(AdvDefs, NewColumnHasTheEnginesDefaults) {
  TZORAdvFieldDefs defs;
  const TZORAdvFieldDef& def = defs.AddFieldDef();
  EXPECT_EQ(def.ObjectID, -1);
  EXPECT_EQ(def.DataType, aftUnknown);
  EXPECT_EQ(def.AutoincIncrement, 1);
  EXPECT_EQ(def.AutoincInitialValue, 0);
  EXPECT_EQ(def.AutoincMinValue, 0);
  // The largest signed 64-bit value, so a new column's counter has no tighter upper limit than its
  // type.
  EXPECT_EQ(def.AutoincMaxValue, 9223372036854775807LL);
  EXPECT_EQ(def.BLOBBlockSize, 102400);
  EXPECT_EQ(def.BLOBCompressionAlgorithm, caNone);
  EXPECT_TRUE(def.DefaultValue.IsNull());
  EXPECT_TRUE(def.MinValue.IsNull());
}

TEST(AdvDefs, LookUpsAndDeletions) {
  TZORAdvFieldDefs fields;
  fields.Add("Betrag", aftCurrency, 0, true);
  // The literal is split before "e" because a hex escape takes in every hex digit that follows;
  // "\xDFe" would be read as one escape too large for a char.
  fields.Add("Gr\xF6\xDF" "e", aftInteger, 0, false);  // 1252 text
  // Find returns a pointer to the stored element itself, hence the comparison of addresses.
  EXPECT_EQ(fields.Find("BETRAG"), &fields.Defs(0));
  // Find upper-cases ASCII letters only; the deletion compares ignoring
  // case with the case tables, where "GRÖSSE" is another word.
  EXPECT_EQ(fields.Find("GR\xD6\xDF" "E"), nullptr);
  EXPECT_EQ(ErrorCodeOf([&] { fields.DeleteFieldDef("GR\xD6SSE"); }), 30349);
  // The stored name has \xF6 and "e" where this one has \xD6 and "E". Deletion treats them as
  // equal, although Find returned null for the same spelling.
  fields.DeleteFieldDef("GR\xD6\xDF" "E");
  EXPECT_EQ(fields.Count(), 1);

  TZORAdvIndexDefs indexes;
  indexes.Add("ByNr", "Nr", zetdb::ixPrimary);
  indexes.Add("Temp1", "Nr", 0, true);
  indexes.Add("MyTemporaryIdx", "Nr", 0);
  indexes.Add("by_name_temporary", "Nr", 0);
  EXPECT_EQ(indexes.Find("bynr"), &indexes.Defs(0));
  TZORAdvIndexDefs copy;
  // With true, temporary indexes are left out. Temp1 is dropped for its flag; the next two have no
  // flag, only the word "temporary" in their names, in differing case and position. That leaves
  // one of four.
  copy.Assign(indexes, true);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.Defs(0).Name, "ByNr");
  // Assign replaces the earlier content: the copy held one entry and now has four, not five.
  copy.Assign(indexes, false);
  EXPECT_EQ(copy.Count(), 4);
  EXPECT_EQ(ErrorCodeOf([&] { indexes.DeleteIndexDef("Missing"); }), 20190);
  indexes.DeleteIndexDef("BYNR");
  EXPECT_EQ(indexes.Count(), 3);
}

TEST_F(DefConversion, SplitNameList) {
  // An empty entry between separators is kept, but a separator at the end opens no further entry:
  // "A;;B" gives three entries, "A;" gives one, and ";" gives a single empty one. Blanks and tabs
  // around a name are trimmed.
  const struct {
    const char* text;
    std::vector<std::string> entries;
  } cases[] = {
      {"A, B", {"A", "B"}},
      {"A;B", {"A", "B"}},
      {"  A ;\tB  ", {"A", "B"}},
      {"A;;B", {"A", "", "B"}},
      {"A;", {"A"}},
      {"", {}},
      {";", {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitNameList(c.text), c.entries);
  }
}

TEST_F(DefConversion, DeclaredIndexColumns) {
  zetdb::TFieldDefs fields(nullptr);
  AddFrameworkColumns(fields);
  const struct {
    const char* what;
    const char* fields;
    zetdb::TIndexOptions options;
    // This and the next list name columns rather than positions. A non-empty list decides column
    // by column; an empty one lets the index option apply to every column.
    const char* desc;
    const char* case_ins;
    // Sizes are matched to the columns by position, and an empty or absent entry becomes 20. By
    // the splitting rules above, "4;;" holds "4" and an empty entry, so Nr gets 4, Name gets 20
    // for the empty entry and Datum gets 20 for lack of one.
    const char* sizes;
    std::vector<std::string> names;
    std::vector<bool> descending;
    std::vector<bool> case_insensitive;
    std::vector<int32_t> max_sizes;
  } cases[] = {
      {"comma and blank separate", "Nr, Name", 0, "", "", "", {"Nr", "Name"}, {false, false}, {false, false}, {20, 20}},
      {"descending option, no list", "Nr;Name", zetdb::ixDescending, "", "", "", {"Nr", "Name"}, {true, true},
       {false, false}, {20, 20}},
      {"list wins over the option", "Nr;Name", zetdb::ixDescending, "Name", "", "", {"Nr", "Name"}, {false, true},
       {false, false}, {20, 20}},
      {"case list in other case", "Nr;Name", 0, "", "name", "", {"Nr", "Name"}, {false, false}, {false, true},
       {20, 20}},
      {"case option, no list", "Name", zetdb::ixCaseInsensitive, "", "", "", {"Name"}, {false}, {true}, {20}},
      {"empty and missing sizes", "Nr;Name;Datum", 0, "", "", "4;;", {"Nr", "Name", "Datum"}, {false, false, false},
       {false, false, false}, {4, 20, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TZORAdvIndexDef adv;
    adv.Name = "Idx";
    adv.Fields = c.fields;
    adv.Options = c.options;
    adv.DescFields = c.desc;
    adv.CaseInsFields = c.case_ins;
    adv.MaxIndexedSizes = c.sizes;
    TZORIndexDef index;
    AdvIndexDefToIndexDef(adv, index, fields);
    // This must be an ASSERT: the loop uses the column count to index the expected vectors, and a
    // larger count would read past their ends.
    ASSERT_EQ(index.ColumnCount(), static_cast<int32_t>(c.names.size()));
    for (int32_t i = 0; i < index.ColumnCount(); ++i) {
      EXPECT_EQ(index.GetIndexColumn(i).FieldName, c.names[i]);
      EXPECT_EQ(index.GetIndexColumn(i).Descending, c.descending[i]) << i;
      EXPECT_EQ(index.GetIndexColumn(i).CaseInsensitive, c.case_insensitive[i]) << i;
      EXPECT_EQ(index.GetIndexColumn(i).MaxIndexedSize, c.max_sizes[i]) << i;
    }
  }
}

TEST_F(DefConversion, InvalidIndexDeclarations) {
  zetdb::TFieldDefs fields(nullptr);
  AddFrameworkColumns(fields);
  // Each row breaks one rule: no index name, no columns, a column that the field list lacks, a
  // size that is not a number, and a negative size. Both bad sizes give the same code.
  const struct {
    const char* name;
    const char* fields;
    const char* sizes;
    int32_t code;
  } cases[] = {
      {"", "Nr", "", 20048}, {"Idx", "", "", 20049}, {"Idx", "Nr;Missing", "", 20050},
      {"Idx", "Nr", "x", 42001}, {"Idx", "Nr", "-1", 42001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    TZORAdvIndexDef adv;
    adv.Name = c.name;
    adv.Fields = c.fields;
    adv.MaxIndexedSizes = c.sizes;
    TZORIndexDef index;
    EXPECT_EQ(ErrorCodeOf([&] { AdvIndexDefToIndexDef(adv, index, fields); }), c.code);
  }
}

TEST_F(DefConversion, DeclaredColumnsBecomeColumnsAndConstraints) {
  TZORAdvFieldDefs adv;
  // Each reference returned by Add is used up before the next Add, so the test does not depend on
  // elements staying in place when the list grows.
  TZORAdvFieldDef& nr = adv.Add("Nr", aftAutoInc, 0, true);
  nr.AutoincInitialValue = 100;
  nr.AutoincCycled = true;
  TZORAdvFieldDef& amount = adv.Add("Betrag", aftDouble, 0, false);
  // Both bounds together yield a single CHECK constraint, not one each.
  amount.MinValue.SetAsDouble(0);
  amount.MaxValue.SetAsDouble(1e6);
  TZORAdvFieldDef& memo = adv.Add("Text", aftMemo, 0, false, caZLIB, 6);
  // A block size of zero is replaced during conversion by 102400, the default of a new column.
  memo.BLOBBlockSize = 0;
  adv.Add("Datum", aftDate, 0, false).DefaultValue.SetAsAnsiString("CURRENT_DATE");

  TZORIndexDefs indexes;
  // The two flags are unique and primary. A primary index yields only the primary key constraint,
  // a merely unique one yields UNIQUE, and ByAmount, with neither, yields none.
  zortest::AddIndex(indexes, "PK", {{"Nr"}, {"Datum"}}, true, true);
  zortest::AddIndex(indexes, "ByAmount", {{"Betrag"}});
  zortest::AddIndex(indexes, "UniqueText", {{"Datum"}}, true);

  TZORFieldDefs columns;
  TZORConstraintDefs constraints;
  AdvFieldDefsToEngineDefs(adv, columns, indexes, false, constraints);
  ASSERT_EQ(columns.Count(), 4);
  EXPECT_EQ(columns.GetDef(0)->AdvancedFieldType(), aftAutoInc);
  EXPECT_EQ(columns.GetDef(0)->AutoincInitialValue, 100);
  EXPECT_TRUE(columns.GetDef(0)->AutoincCycled);
  EXPECT_EQ(columns.GetDef(2)->BLOBCompressionAlgorithm, acaZLIB);
  EXPECT_EQ(columns.GetDef(2)->BLOBCompressionMode, 6);
  EXPECT_EQ(columns.GetDef(2)->BLOBBlockSize, 102400);
  // Constraints from columns come first, in column order, followed by those from indexes. The
  // default on Datum adds none.
  ASSERT_EQ(constraints.Count(), 4);  // NOT NULL Nr, CHECK Betrag, PK, UNIQUE
  EXPECT_EQ(constraints.GetDef(0)->ConstraintType(), ctNotNull);
  EXPECT_EQ(constraints.GetDef(1)->ConstraintType(), ctCheck);
  EXPECT_EQ(constraints.GetDef(2)->ConstraintType(), ctPK);
  // The name is built from the column names joined by "$", not from the index name; the index
  // UniqueText on Datum therefore gives "C_Unique$Datum".
  EXPECT_EQ(constraints.GetDef(2)->Name, "C_PK$Nr$Datum");
  EXPECT_EQ(constraints.GetDef(3)->ConstraintType(), ctUnique);
  EXPECT_EQ(constraints.GetDef(3)->Name, "C_Unique$Datum");

  // A temporary table gets the index constraints only.
  AdvFieldDefsToEngineDefs(adv, columns, indexes, true, constraints);
  // NOT NULL and CHECK are gone. The list still held four constraints before the call, so a count
  // of two also shows that the conversion empties its output first.
  EXPECT_EQ(constraints.Count(), 2);
}

TEST_F(DefConversion, EngineDefinitionsReadBack) {
  TZORFieldDefs all;
  // Constraints refer to columns by ObjectID, so the IDs are deliberately different from the
  // positions 0 to 3.
  zortest::AddField(all, "Nr", aftAutoInc).ObjectID = 11;
  zortest::AddField(all, "Name", aftString, 40).ObjectID = 12;
  zortest::AddField(all, "Betrag", aftCurrency).ObjectID = 13;
  zortest::AddField(all, "Id", aftGuid, 38).ObjectID = 14;
  for (int32_t i = 0; i < all.Count(); ++i) all.GetDef(i)->FieldNoReference = i;
  TZORConstraintDefs constraints;
  for (int32_t object : {11, 12}) constraints.AddNotNull().ColumnObjectID = object;
  TZORConstraintDefCheck& check = constraints.AddCheck();
  check.ColumnObjectID = 13;
  check.MinValue.SetAsDouble(1);
  check.MaxValue.SetAsDouble(99);
  // This key names no column, and the conversions below must get through the list without failing
  // on it.
  constraints.AddPK();

  TZORAdvFieldDefs adv;
  EngineDefsToAdvFieldDefs(all, all, constraints, adv);
  ASSERT_EQ(adv.Count(), 4);
  // Required is derived from the NOT NULL constraints: objects 11 and 12 mark Nr and Name, while
  // 13 has only a CHECK, so Betrag stays optional.
  EXPECT_TRUE(adv.Defs(0).Required);
  EXPECT_TRUE(adv.Defs(1).Required);
  EXPECT_EQ(adv.Defs(1).Size, 40);
  EXPECT_FALSE(adv.Defs(2).Required);
  EXPECT_EQ(adv.Defs(2).MaxValue.AsDouble(), 99);
  EXPECT_EQ(adv.Defs(3).Size, 0);  // a GUID carries no size

  zetdb::TFieldDefs fields(nullptr);
  EngineDefsToFieldDefs(all, constraints, fields);
  ASSERT_EQ(fields.Count(), 4);
  EXPECT_EQ(fields[0].DataType(), zetdb::ftAutoInc);
  EXPECT_FALSE(fields[0].Required());  // a required auto-increment column is not
  EXPECT_TRUE(fields[1].Required());
  EXPECT_EQ(fields[1].Size(), 40);
  EXPECT_EQ(fields[3].DataType(), zetdb::ftGuid);
  EXPECT_EQ(fields[3].Size(), 0);

  // A constraint on a column the table lacks.
  TZORConstraintDefs broken;
  broken.AddNotNull().ColumnObjectID = 99;
  EXPECT_EQ(ErrorCodeOf([&] { EngineDefsToAdvFieldDefs(all, all, broken, adv); }), 30032);
  // Without this the NOT NULL entry would stay in the list, and it fails with a different code.
  broken.Clear();
  broken.AddCheck().ColumnObjectID = 98;
  std::string message;
  EXPECT_EQ(ErrorCodeOf([&] { EngineDefsToAdvFieldDefs(all, all, broken, adv); }, &message), 30031);
  EXPECT_NE(message.find("Field #98 not found"), std::string::npos);
}

TEST_F(DefConversion, IndexDefinitionsBothWays) {
  TZORIndexDefs engine;
  // Name is descending and case-insensitive, Nr is neither; the index is unique but not primary.
  zortest::AddIndex(engine, "ByNameDesc", {{"Name", true, true}, {"Nr"}}, true, false);
  engine.GetIndexDef(0)->GetIndexColumn(0).MaxIndexedSize = 8;
  TZORAdvIndexDefs adv;
  EngineIndexDefsToAdvIndexDefs(engine, adv);
  ASSERT_EQ(adv.Count(), 1);
  EXPECT_EQ(adv.Defs(0).Fields, "Name;Nr");
  EXPECT_EQ(adv.Defs(0).DescFields, "Name");
  EXPECT_EQ(adv.Defs(0).CaseInsFields, "Name");
  // Only the first column was given a size; the second shows the default of 20.
  EXPECT_EQ(adv.Defs(0).MaxIndexedSizes, "8;20");
  // Direction and case handling travel in the name lists, so the options hold the unique flag
  // alone.
  EXPECT_EQ(adv.Defs(0).Options, zetdb::ixUnique);

  zetdb::TFieldDefs fields(nullptr);
  AddFrameworkColumns(fields);
  TZORIndexDefs again;
  AdvIndexDefsToEngineIndexDefs(adv, fields, again);
  ASSERT_EQ(again.Count(), 1);
  EXPECT_TRUE(again.GetIndexDef(0)->Unique);
  EXPECT_TRUE(again.GetIndexDef(0)->GetIndexColumn(0).Descending);
  EXPECT_FALSE(again.GetIndexDef(0)->GetIndexColumn(1).Descending);
  EXPECT_EQ(again.GetIndexDef(0)->GetIndexColumn(0).MaxIndexedSize, 8);

  // Every column descending shows as the framework's descending option.
  adv.Defs(0).DescFields = " name;nr ";
  zetdb::TIndexDefs framework(nullptr);
  AdvIndexDefsToIndexDefs(adv, framework);
  ASSERT_EQ(framework.Count(), 1);
  // The list matches both columns despite its lower case and outer blanks. CaseInsFields still
  // names only one of the two, so the case option stays off.
  EXPECT_TRUE(framework[0].Options() & zetdb::ixDescending);
  EXPECT_FALSE(framework[0].Options() & zetdb::ixCaseInsensitive);
  TZORAdvIndexDefs back;
  IndexDefsToAdvIndexDefs(framework, back);
  // The list comes back character for character, blanks included, so it is carried as text and not
  // rebuilt from the columns.
  EXPECT_EQ(back.Defs(0).DescFields, " name;nr ");

  EXPECT_TRUE(FieldDefsContain(fields, "DATUM"));
  // Case is ignored, but the whole name must match; a longer name that starts with a column's name
  // does not count.
  EXPECT_FALSE(FieldDefsContain(fields, "Datum2"));
}

TEST_F(DefConversion, FrameworkColumns) {
  zetdb::TFieldDefs fields(nullptr);
  AddFrameworkColumns(fields);
  fields[0].SetRequired(true);
  TZORFieldDefs engine;
  FieldDefsToEngineFieldDefs(fields, engine);
  ASSERT_EQ(engine.Count(), 3);
  EXPECT_EQ(engine.GetDef(0)->AdvancedFieldType(), aftInteger);
  EXPECT_EQ(engine.GetDef(2)->AdvancedFieldType(), aftString);
  EXPECT_EQ(engine.GetDef(2)->FieldSize(), 30);

  TZORAdvFieldDefs adv;
  FieldDefsToAdvFieldDefs(fields, adv);
  EXPECT_TRUE(adv.Defs(0).Required);
  zetdb::TFieldDefs back(nullptr);
  AdvFieldDefsToFieldDefs(adv, back);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back[2].Size(), 30);
  // Nr is a plain integer here, so the required flag survives the round trip, unlike that of the
  // auto-increment column in EngineDefinitionsReadBack.
  EXPECT_TRUE(back[0].Required());

  // Added only after the successful conversions, since this type has no engine counterpart and
  // makes the whole call fail.
  fields.Add("Single", zetdb::ftSingle);
  std::string message;
  EXPECT_EQ(ErrorCodeOf([&] { FieldDefsToEngineFieldDefs(fields, engine); }, &message), 30289);
  EXPECT_NE(message.find("'51'"), std::string::npos);
}

}  // namespace
}  // namespace zor
