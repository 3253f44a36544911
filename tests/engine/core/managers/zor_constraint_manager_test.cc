// The constraint manager: automatic names, linking, and the codes and texts
// of NOT NULL, CHECK, UNIQUE and PRIMARY KEY violations.
#include <gtest/gtest.h>

#include "engine/core/managers/zor_constraint_manager.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "tests/engine/core/core_table_util.h"
#include "tests/engine/doubles/zor_memory_engine_double.h"

namespace zor {
namespace {

using zortest::AddField;
using zortest::AddIndex;
using zortest::ErrorCodeOf;

// Builds a table in the in-memory database with two NOT NULL constraints, a range CHECK and a
// primary key, then inserts rows and compares the exact error texts. SetUp runs again for each
// fixture test, so each starts with an empty table. The remaining tests build their own
// definitions to check a CHECK with one bound, links to missing columns or indexes, and the
// conversion of an index into a constraint.
class ConstraintFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    AddField(fields_, "Nr", aftInteger);
    AddField(fields_, "Datum", aftInteger);
    AddField(fields_, "Betrag", aftInteger);
    AddIndex(indexes_, "PK", {{"Nr"}, {"Datum"}}, false, true);
    // Two unnamed constraints on the same column make the automatic names collide, so the second
    // one has to be given a number.
    constraints_.AddNotNull().ColumnName = "Betrag";
    constraints_.AddNotNull().ColumnName = "Betrag";
    TZORConstraintDefCheck& check = constraints_.AddCheck();
    check.ColumnName = "Betrag";
    check.MinValue.SetAsInteger(1);
    check.MaxValue.SetAsInteger(100);
    TZORIndexDef* pk = indexes_.GetDef(0);
    // The index must already be in the list here, and the conversion must come before CreateTable,
    // which receives both lists. The key becomes constraint 3, after the two NOT NULL and the
    // CHECK.
    IndexDefToConstraintDef(*pk, constraints_);
    table_ = &db_.CreateTable("Zettelon", fields_, &indexes_, &constraints_);
    cursor_ = db_.OpenCursor("Zettelon");
  }

  // Inserts a row; returns the post's message ("" when it succeeded).
  std::string Insert(const TZORVariant* nr, const TZORVariant* datum, const TZORVariant* betrag) {
    // The outcome is read from the cursor's error state rather than from the return value, because
    // the tests compare the message.
    cursor_->InsertRow({nr, datum, betrag});
    return cursor_->ErrorCode == zor::TZORCursorError::Ok ? std::string() : cursor_->ErrorMessage;
  }

  // Rows are passed as pointers and a null pointer stands for NULL, so the caller must keep the
  // returned owner alive during the insert.
  static std::unique_ptr<TZORVariant> Int(int32_t v) {
    auto value = std::make_unique<TZORVariant>();
    value->SetAsInteger(v);
    return value;
  }

  TZORTestDatabase db_;
  TZORFieldDefs fields_;
  TZORIndexDefs indexes_;
  TZORConstraintDefs constraints_;
  TZORMemoryTableDataDouble* table_ = nullptr;
  // Declared after the database, so it is destroyed before it.
  std::unique_ptr<TZORMemoryCursorDouble> cursor_;
};

TEST_F(ConstraintFixture, AutomaticNamesAndLinks) {
  const TZORConstraintDefs& defs = table_->ConstraintManager()->ConstraintDefs;
  ASSERT_EQ(defs.Count(), 4);
  EXPECT_EQ(defs.GetDef(0)->Name, "$C_NotNull$Zettelon$Betrag");
  const std::string second = defs.GetDef(1)->Name;
  const std::string base = "$C_NotNull$Zettelon$Betrag";
  ASSERT_GT(second.size(), base.size());
  EXPECT_EQ(second.substr(0, base.size()), base);
  // The number is not predictable, so only its range is checked; stoi throws if no number follows
  // the base name.
  const int number = std::stoi(second.substr(base.size()));
  EXPECT_GE(number, 0);
  EXPECT_LE(number, 65534);
  EXPECT_EQ(defs.GetDef(2)->Name, "$C_Check$Zettelon$Betrag");
  // The key's name is built from its columns, without the table name that the NOT NULL and CHECK
  // names carry.
  EXPECT_EQ(defs.GetDef(3)->Name, "C_PK$Nr$Datum");
  const auto& pk = static_cast<const TZORConstraintDefPrimary&>(*defs.GetDef(3));
  // Names given in the definitions are resolved to object IDs of the table's own index and
  // columns.
  EXPECT_EQ(pk.IndexObjectID, table_->IndexManager()->IndexDefs.GetDef(0)->ObjectID);
  EXPECT_EQ(pk.Columns[1].ColumnObjectID, table_->FieldManager()->FieldDefs.GetDef(1)->ObjectID);
  EXPECT_EQ(static_cast<const TZORColumnConstraintDef&>(*defs.GetDef(0)).ColumnObjectID,
            table_->FieldManager()->FieldDefs.GetDef(2)->ObjectID);
  for (int i = 0; i < defs.Count(); ++i) EXPECT_GT(defs.GetDef(i)->ObjectID, 0);
}

TEST_F(ConstraintFixture, ViolationCodesAndTexts) {
  const auto one_v = Int(1), two_v = Int(2), fifty_v = Int(50), zero_v = Int(0), big_v = Int(101);
  const TZORVariant &one = *one_v, &two = *two_v, &fifty = *fifty_v, &zero = *zero_v, &big = *big_v;
  EXPECT_EQ(Insert(&one, &one, &fifty), "");
  EXPECT_EQ(Insert(&one, &one, nullptr),
            "Constraint '$C_NotNull$Zettelon$Betrag' violated. Value in field 'Betrag' cannot be null - Native error: 30026");
  EXPECT_EQ(Insert(&one, &two, &zero),
            "Constraint '$C_Check$Zettelon$Betrag' violated. Value in field 'Betrag' cannot be lower than '1' - Native "
            "error: 30029");
  EXPECT_EQ(Insert(&one, &two, &big),
            "Constraint '$C_Check$Zettelon$Betrag' violated. Value in field 'Betrag' cannot be greater than '100' - "
            "Native error: 30030");
  // With every key column NULL the error lists them all in one message.
  EXPECT_EQ(Insert(nullptr, nullptr, &fifty),
            "Constraint 'C_PK$Nr$Datum' violated. Value in field 'Nr,Datum' cannot be null - Native error: 30330");
  // Repeats the key (1, 1) of the first row, so the duplicate check refuses it.
  EXPECT_EQ(Insert(&one, &one, &fifty), "Primary Key constraint 'C_PK$Nr$Datum' violated. Duplicate found. - Native error: 30319");
  // Only some key columns NULL: checked for duplicates, not refused as NULL.
  EXPECT_EQ(Insert(&one, nullptr, &fifty), "");
  EXPECT_EQ(cursor_->ErrorCode, zor::TZORCursorError::Ok);
  // Of the seven inserts, (1, 1, 50) and (1, NULL, 50) succeeded; a refused row is not counted.
  EXPECT_EQ(table_->RecordManager()->RecordCount, 2);
  // Without raising, a violation only answers false.
  uint8_t* record = cursor_->CurrentRecordBuffer;
  SetNullField(record, 2, true);
  EXPECT_FALSE(table_->ConstraintManager()->CheckConstraints(0, record, nullptr, true, {}, false, false));
}

TEST(Constraints, CheckWithOnlyAMaximumAndLinkErrors) {
  TZORTestDatabase db;
  TZORFieldDefs fields;
  AddField(fields, "V", aftInteger);
  TZORConstraintDefs constraints;
  constraints.AddCheck().ColumnName = "V";
  // The minimum stays unset, so -1000 passes. The maximum is inclusive: 5 is accepted and 6
  // refused.
  static_cast<TZORConstraintDefCheck*>(constraints.GetDef(0))->MaxValue.SetAsInteger(5);
  db.CreateTable("C", fields, nullptr, &constraints);
  auto cursor = db.OpenCursor("C");
  TZORVariant low, five, six;
  low.SetAsInteger(-1000);
  five.SetAsInteger(5);
  six.SetAsInteger(6);
  EXPECT_TRUE(cursor->InsertRow({&low}));
  EXPECT_TRUE(cursor->InsertRow({&five}));
  // NULL is not measured against the maximum, so the row is accepted.
  EXPECT_TRUE(cursor->InsertRow({nullptr}));
  EXPECT_FALSE(cursor->InsertRow({&six}));

  TZORConstraintDefs unknown_column;
  unknown_column.AddNotNull().ColumnName = "W";
  // Adding the definition raises nothing; the unknown column is reported when the table is
  // created.
  EXPECT_EQ(ErrorCodeOf([&] { db.CreateTable("D", fields, nullptr, &unknown_column); }), 30027);
  TZORConstraintDefs unknown_index;
  unknown_index.AddUnique().IndexName = "NOPE";
  EXPECT_EQ(ErrorCodeOf([&] { db.CreateTable("E", fields, nullptr, &unknown_index); }), 30326);
  TZORConstraintDefs named_unique;
  // This list holds a primary key, whose missing index has its own code: 30325, against 30326 for
  // UNIQUE.
  named_unique.AddPK().IndexName = "NOPE";
  EXPECT_EQ(ErrorCodeOf([&] { db.CreateTable("F", fields, nullptr, &named_unique); }), 30325);
}

TEST(Constraints, IndexToConstraintConversion) {
  TZORIndexDefs indexes;
  TZORIndexDef& plain = AddIndex(indexes, "I", {{"A"}});
  TZORIndexDef& unique = AddIndex(indexes, "U", {{"A"}, {"B"}}, true);
  unique.ObjectID = 42;
  TZORConstraintDefs constraints;
  // An index that is neither unique nor primary gives null and adds nothing, which the final count
  // of 1 confirms.
  EXPECT_EQ(IndexDefToConstraintDef(plain, constraints), nullptr);
  TZORConstraintDef* made = IndexDefToConstraintDef(unique, constraints);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ConstraintType(), ctUnique);
  EXPECT_EQ(made->Name, "C_Unique$A$B");
  EXPECT_EQ(static_cast<TZORConstraintDefUnique*>(made)->IndexObjectID, 42);
  EXPECT_EQ(static_cast<TZORConstraintDefUnique*>(made)->IndexName, "U");
  EXPECT_EQ(constraints.Count(), 1);
}

}  // namespace
}  // namespace zor
