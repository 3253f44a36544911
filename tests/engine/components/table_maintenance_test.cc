// Table maintenance through the table component: tables made from
// definitions of every declared type, an index added over existing records,
// renames, emptying and deleting, each checked by reopening; the checks of
// CreateTable; refusals inside a transaction; and CreateTable on a table
// that is open elsewhere, which must not delete it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/values/zor_types.h"
#include "platform/dataset/date_time.h"
#include "platform/dataset/db_error.h"
#include "tests/engine/components/table_test_util.h"

namespace comptest {
namespace {

using zor::TZORTable;

class TableMaintenanceTest : public TableTest {};

// Serves both halves of the test below, so the value written and the value expected come from one
// place. An empty Variant means that nothing is written for the type, which holds for autoinc and
// byte columns.
zetdb::Variant SampleValue(zor::TZORAdvancedFieldType type) {
  using namespace zor;
  // Asked before the switch, so that an autoinc type cannot reach the numeric branch and be given
  // 7.
  if (IsAutoincAdvancedFieldType(type)) return {};
  switch (type) {
    case aftBoolean: return true;
    case aftDate: return zetdb::Variant::Date(45292.0);
    case aftTime: return zetdb::Variant::Date(0.75);
    case aftDateTime:
    case aftTimeStamp: return zetdb::Variant::Date(45292.25);
    case aftSingle:
    case aftDouble:
    case aftExtended:
    case aftCurrency: return 2.5;
    case aftGuid: return "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
    case aftBytes:
    case aftVarBytes: return {};
    default:
      if (IsNumericAdvancedFieldType(type)) return 7;
      return "Zettel";
  }
}

TEST_F(TableMaintenanceTest, EveryDeclaredTypeIsCreatedAndKeepsAValue) {
  TZORTable& make = Table("Alle");
  // The loops start at aftChar, and the definition of type t is later read at position t - 1. That
  // works while aftChar is 1 and the types follow each other without gaps; a type added before
  // kAdvancedFieldTypeCount is covered without a change here.
  for (int t = zor::aftChar; t < zor::kAdvancedFieldTypeCount; ++t) {
    const auto type = static_cast<zor::TZORAdvancedFieldType>(t);
    // Types without a size are still given 5, so that the check after reopening can show it was
    // dropped: 12 comes back for a sized type, 0 for the others.
    const int32_t size = zor::IsStringAdvancedFieldType(type) || zor::IsBytesAdvancedFieldType(type) ? 12 : 5;
    make.AdvFieldDefs().Add("F" + std::to_string(t), type, size, false);
  }
  make.CreateTable();
  {
    TZORTable& table = Table("Alle");
    table.Open();
    table.Append();
    for (int t = zor::aftChar; t < zor::kAdvancedFieldTypeCount; ++t) {
      const zetdb::Variant value = SampleValue(static_cast<zor::TZORAdvancedFieldType>(t));
      // A column skipped here is posted unset: byte columns must read back as null, autoinc
      // columns as the 1 the engine assigns to the first record.
      if (!value.IsEmpty()) table.FieldByName("F" + std::to_string(t))->SetValue(value);
    }
    table.Post();
    table.Close();
  }
  Reopen();
  TZORTable& table = Table("Alle");
  table.Open();
  ASSERT_EQ(table.AdvFieldDefs().Count(), zor::kAdvancedFieldTypeCount - 1);
  for (int t = zor::aftChar; t < zor::kAdvancedFieldTypeCount; ++t) {
    const auto type = static_cast<zor::TZORAdvancedFieldType>(t);
    SCOPED_TRACE(std::string(zor::AdvancedFieldTypeToSqlName(type)));
    const zor::TZORAdvFieldDef& def = table.AdvFieldDefs().Defs(t - 1);
    EXPECT_EQ(def.DataType, type);
    // Sizes only where the type has one; a GUID field always 38 characters.
    zetdb::TField* field = table.FieldByName("F" + std::to_string(t));
    if (type == zor::aftGuid)
      EXPECT_EQ(field->Size(), 38);
    else
      EXPECT_EQ(def.Size, zor::IsSizedAdvancedFieldType(type) ? 12 : 0);
    const zetdb::Variant value = SampleValue(type);
    // Must come before the IsEmpty branch: SampleValue is empty for autoinc types too, and they
    // would then be expected to be null.
    if (zor::IsAutoincAdvancedFieldType(type)) {
      EXPECT_EQ(field->AsInteger(), 1);
    } else if (value.IsEmpty()) {
      EXPECT_TRUE(field->IsNull());
    } else if (value.Type() == zetdb::VarType::kDate) {
      EXPECT_DOUBLE_EQ(field->AsDateTime(), value.ToDateTime());
    } else {
      EXPECT_EQ(field->AsString(), value.ToString());
    }
  }
}

// Betrag is 20000 - Nr, so it runs from 19999 for Nr 1 down to 10000 for Nr 10000. In index order
// the records therefore come in reverse: First gives Nr 10000, Last gives Nr 1, and the key 15000
// finds Nr 5000.
TEST_F(TableMaintenanceTest, AnIndexAddedOverExistingRecordsOrdersThem) {
  CreateZettelon();
  TZORTable& table = Table();
  database_->StartTransaction();
  table.Open();
  // Betrag descends while Nr ascends.
  for (int nr = 1; nr <= 10000; ++nr) AppendRow(table, nr, "N" + std::to_string(nr), 20000 - nr);
  table.Close();
  database_->Commit();
  // Refused inside a transaction, then made.
  database_->StartTransaction();
  EXPECT_EQ(CodeOf([&] { table.AddIndex("ByBetrag", "Betrag", 0); }), 20175);
  database_->Rollback();
  table.AddIndex("ByBetrag", "Betrag", 0);
  // The two calls differ in what is blank, the index name or the field list, and each has its own
  // code.
  EXPECT_EQ(CodeOf([&] { table.AddIndex("", "Betrag", 0); }), 20046);
  EXPECT_EQ(CodeOf([&] { table.AddIndex("X", "", 0); }), 20047);
  Reopen();
  table.SetIndexName("ByBetrag");
  table.Open();
  EXPECT_EQ(table.RecordCount(), 10000);
  table.First();
  EXPECT_EQ(table.FieldByName("Nr")->AsInteger(), 10000);
  table.Last();
  EXPECT_EQ(table.FieldByName("Nr")->AsInteger(), 1);
  EXPECT_TRUE(table.FindKey({15000.0}));
  EXPECT_EQ(table.FieldByName("Nr")->AsInteger(), 5000);
  table.Close();
  table.DeleteIndex("ByBetrag");
  // The component still names the index just deleted, so the name is cleared before the
  // definitions are read again. The two that remain are those CreateZettelon made.
  table.SetIndexName("");
  table.IndexDefs().Update();
  EXPECT_EQ(table.IndexDefs().Count(), 2);
}

TEST_F(TableMaintenanceTest, RenameEmptyAndDeleteAreSeenAfterReopening) {
  CreateZettelon();
  TZORTable& table = Table();
  table.Open();
  AppendRow(table, 1, "Anna", 1);
  AppendRow(table, 2, "Bernd", 2);
  table.Close();

  // The component follows its own rename: TableName becomes the new name, so the calls after it
  // act on Archiv without being told.
  table.RenameTable("Archiv");
  EXPECT_EQ(table.TableName(), "Archiv");
  table.RenameField("Betrag", "Summe");
  Reopen();
  EXPECT_FALSE(Table("Zettelon").Exists());
  table.Open();
  EXPECT_EQ(NrsOf(table), (std::vector<int>{1, 2}));
  // NrsOf has walked through the table and leaves the last record current, Nr 2, whose amount is
  // 2.
  EXPECT_DOUBLE_EQ(table.FieldByName("Summe")->AsFloat(), 2);
  EXPECT_EQ(table.FindField("Betrag"), nullptr);
  table.Close();

  table.EmptyTable();
  Reopen();
  table.Open();
  EXPECT_TRUE(table.IsEmpty());
  table.Close();

  // Emptying removes the records but keeps the table, which is why there is still something to
  // delete.
  EXPECT_TRUE(table.Exists());
  table.DeleteTable();
  Reopen();
  EXPECT_FALSE(table.Exists());
  std::vector<zet::AnsiString> names;
  database_->GetTablesList(names);
  EXPECT_TRUE(names.empty());
}

// A code of 0 stands for a CreateTable that raises nothing. The first part checks definitions one
// by one, the second that structure changes are refused inside a transaction, each with its own
// code.
TEST_F(TableMaintenanceTest, CreateTableChecksItsDefinitions) {
  struct Case {
    const char* name;
    zor::TZORAdvancedFieldType type;
    int32_t size;
    zor::TCompressionAlgorithm algorithm;
    uint8_t mode;
    int32_t code;
  };
  // With a compression algorithm the modes 0 and 10 are refused while 1 and 9 pass; without one,
  // mode 0 is accepted.
  const Case cases[] = {
      {"S", zor::aftString, 0, zor::caNone, 0, 30453},
      {"B", zor::aftVarBytes, -1, zor::caNone, 0, 30453},
      {"", zor::aftInteger, 0, zor::caNone, 0, 30499},
      {"M", zor::aftMemo, 0, zor::caZLIB, 0, 20257},
      {"M", zor::aftMemo, 0, zor::caZLIB, 10, 20257},
      {"M", zor::aftMemo, 0, zor::caZLIB, 1, 0},
      {"M", zor::aftBlob, 0, zor::caBZIP, 9, 0},
      {"I", zor::aftInteger, 44, zor::caNone, 0, 0},  // the size is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size) + " " + std::to_string(c.mode));
    // Each round uses the same table name, so a creation that succeeds after an earlier success
    // replaces that table.
    TZORTable& table = Table("Checked");
    table.AdvFieldDefs().Add("Nr", zor::aftInteger, 0, false);
    table.AdvFieldDefs().Add(c.name, c.type, c.size, false, c.algorithm, c.mode);
    std::string message;
    EXPECT_EQ(CodeOf([&] { table.CreateTable(); }, &message), c.code);
    // The message must quote the faulty column as name, base type and size, so the one for B ends
    // its declaration in "(-1)".
    if (c.code == 30453) {
      EXPECT_NE(message.find(std::string(c.name) + " " +
                             std::string(zor::BaseFieldTypeToSqlName(zor::AdvancedToBaseFieldType(c.type))) + "(" +
                             std::to_string(c.size) + ")"),
                std::string::npos)
          << message;
    }
    if (c.code == 0) {
      EXPECT_TRUE(table.Exists());
    }
  }
  // Inside a transaction the structure stays as it is.
  TZORTable& table = Table("InTransaction");
  DefineZettelon(table);
  database_->StartTransaction();
  EXPECT_EQ(CodeOf([&] { table.CreateTable(); }), 20182);
  database_->Rollback();
  EXPECT_FALSE(table.Exists());
  // The refused call left the definitions in place, so the same component can create the table
  // without defining it again.
  table.CreateTable();
  database_->StartTransaction();
  EXPECT_EQ(CodeOf([&] { table.RenameTable("Anders"); }), 20181);
  EXPECT_EQ(CodeOf([&] { table.RenameField("Name", "Wer"); }), 20179);
  EXPECT_EQ(CodeOf([&] { table.DeleteTable(); }), 20183);
  database_->Rollback();
  // A refused rename must leave the component's own TableName alone as well as the table.
  EXPECT_EQ(table.TableName(), "InTransaction");
  EXPECT_TRUE(table.Exists());
  // A session name nobody has.
  TZORTable& lost = Table("InTransaction");
  // Setting an unknown session name raises nothing by itself; the name is looked up when the table
  // is opened.
  lost.SetSessionName("Niemand");
  EXPECT_EQ(CodeOf([&] { lost.Open(); }), 20002);
  EXPECT_FALSE(lost.Active());
}

// Declared defaults and limits take the column's type when the table is
// made: an empty text is none, a default that cannot be a value of the
// column is refused then instead of by every insert.
TEST_F(TableMaintenanceTest, DefaultsAndLimitsTakeTheColumnsType) {
  struct Case {
    zor::TZORAdvancedFieldType type;
    const char* default_text;
    // Null leaves the limit unset, while "" sets it to an empty text, which must count as no
    // limit.
    const char* min_text;
    const char* max_text;
    const char* inserted;  // the value a new record gets and posts; null: refused
    bool creates;
  };
  // "41 + 1" is evaluated, so the record gets 42. "abc" already fails at creation. In the last row
  // the default 0 is a valid integer but lies below the minimum 1, so the table is made and Post
  // is refused.
  const Case cases[] = {
      {zor::aftInteger, "", nullptr, nullptr, "", true},
      {zor::aftInteger, "42", nullptr, nullptr, "42", true},
      {zor::aftInteger, "41 + 1", nullptr, nullptr, "42", true},
      {zor::aftDouble, "2.5", nullptr, nullptr, "2.5", true},
      {zor::aftString, "", nullptr, nullptr, "", true},
      {zor::aftInteger, "abc", nullptr, nullptr, nullptr, false},
      {zor::aftInteger, "5", "", "", "5", true},
      {zor::aftInteger, "5", "1", "", "5", true},
      {zor::aftInteger, "0", "1", "", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(zor::AdvancedFieldTypeToSqlName(c.type)) + " '" + c.default_text + "'");
    TZORTable& make = Table("Vorgaben");
    make.AdvFieldDefs().Add("Nr", zor::aftInteger, 0, false);
    zor::TZORAdvFieldDef& def = make.AdvFieldDefs().Add("Wert", c.type, c.type == zor::aftString ? 10 : 0, false);
    def.DefaultValue.SetAsAnsiString(c.default_text);
    if (c.min_text != nullptr) def.MinValue.SetAsAnsiString(c.min_text);
    if (c.max_text != nullptr) def.MaxValue.SetAsAnsiString(c.max_text);
    if (!c.creates) {
      // Earlier rounds have left a table of this name; unless it goes first, the Exists check
      // after the failed creation would find that one.
      if (make.Exists()) make.DeleteTable();
      EXPECT_ANY_THROW(make.CreateTable());
      EXPECT_FALSE(make.Exists());
      continue;
    }
    ASSERT_NO_THROW(make.CreateTable());
    TZORTable& table = Table("Vorgaben");
    table.Open();
    table.Append();
    // Wert is left untouched, so whatever it holds after Post comes from its default.
    table.FieldByName("Nr")->SetAsInteger(1);
    if (c.inserted == nullptr) {
      EXPECT_ANY_THROW(table.Post());
      table.Cancel();
    } else {
      table.Post();
      EXPECT_EQ(table.FieldByName("Wert")->AsString(), c.inserted);
      // An empty default gives null, for the string column as well as for the integer one.
      EXPECT_EQ(table.FieldByName("Wert")->IsNull(), *c.inserted == '\0');
    }
    table.Close();
  }
}

// The order matters: the refused attempt must leave the record readable through the first
// component, and the same attempt must succeed once that component is closed.
TEST_F(TableMaintenanceTest, CreateTableOnATableOpenElsewhereDeletesNothing) {
  CreateZettelon();
  TZORTable& open = Table();
  open.Open();
  AppendRow(open, 1, "Anna", 1);
  // Another data set (here of the same process) keeps the table open.
  TZORTable& again = Table();
  DefineZettelon(again);
  EXPECT_EQ(CodeOf([&] { again.CreateTable(); }), 20017);
  // Reads the records again after the refusal, so the check does not rest on what the component
  // held before it.
  open.Refresh();
  EXPECT_EQ(NrsOf(open), (std::vector<int>{1}));
  open.Close();
  // Closed, the table is replaced as before.
  again.CreateTable();
  // An empty table here shows that it was really replaced, since Anna's record was still present
  // before the close.
  open.Open();
  EXPECT_TRUE(open.IsEmpty());
}

}  // namespace
}  // namespace comptest
