// The receipt document's schema script, run on a new document: reopened,
// the file holds the four tables with exactly their columns, types,
// required flags, defaults and keys, and a new record takes the defaults.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/components/statements/sql_statement_test_util.h"

namespace sqltest {
namespace {

// The script as the receipt program's data module writes it.
constexpr const char* kSchemaScript =
    "CREATE TABLE Beleg (\n"
    "  Nr INTEGER DEFAULT 0\n"
    ");\n"
    "CREATE TABLE Firma (\n"
    "  Name VARCHAR(30),\n"
    "  Ort VARCHAR(30),\n"
    "  Zusatz VARCHAR(30),\n"
    "  Pw INTEGER DEFAULT 0,\n"
    "  Waehrung VARCHAR(3),\n"
    "  Beleg INTEGER,\n"
    "  Rund5 LOGICAL DEFAULT false,\n"
    "  MwStArt INTEGER,\n"
    "  Fusszeile VARCHAR(255),\n"
    "  Briefkopf BLOB\n"
    ");\n"
    "CREATE TABLE Mwst (\n"
    "  Satz FLOAT NOT NULL,\n"
    "  Bezeichnung VARCHAR(30),\n"
    "  PRIMARY KEY Mwst (Satz)\n"
    ");\n"
    "CREATE TABLE Zettelon (\n"
    "  Nr INTEGER NOT NULL,\n"
    "  Datum DATE NOT NULL,\n"
    "  Name VARCHAR(255),\n"
    "  Bezeichnung VARCHAR(255),\n"
    "  Betrag CURRENCY NOT NULL,\n"
    "  Mwst FLOAT,\n"
    "  BetrMwst CURRENCY,\n"
    "  Total CURRENCY,\n"
    "  INDEX Zettelon (Datum, Nr)\n"
    ");\n";

// One expected column as the reopened definition should report it, in terms of the engine's field
// types and not of the script's SQL words: FLOAT is aftDouble, LOGICAL is aftBoolean.
struct Column {
  const char* name;
  zor::TZORAdvancedFieldType type;
  // The declared length for a VARCHAR, so VARCHAR(30) gives 30; 0 for the types written without a
  // length.
  int32_t size;
  // True just where the script says NOT NULL.
  bool required;
};

// Columns stand in the script's order, because the test compares them with the field definitions
// by position.
struct Table {
  const char* name;
  std::vector<Column> columns;
};

class ReceiptSchemaTest : public SqlTest {};

TEST_F(ReceiptSchemaTest, ScriptCreatesTheFourTables) {
  using enum zor::TZORAdvancedFieldType;
  EXPECT_EQ(Run(kSchemaScript), 0);
  const std::vector<Table> tables = {
      {"Beleg", {{"Nr", aftInteger, 0, false}}},
      {"Firma",
       {{"Name", aftString, 30, false},
        {"Ort", aftString, 30, false},
        {"Zusatz", aftString, 30, false},
        {"Pw", aftInteger, 0, false},
        {"Waehrung", aftString, 3, false},
        {"Beleg", aftInteger, 0, false},
        {"Rund5", aftBoolean, 0, false},
        {"MwStArt", aftInteger, 0, false},
        {"Fusszeile", aftString, 255, false},
        {"Briefkopf", aftBlob, 0, false}}},
      {"Mwst", {{"Satz", aftDouble, 0, true}, {"Bezeichnung", aftString, 30, false}}},
      {"Zettelon",
       {{"Nr", aftInteger, 0, true},
        {"Datum", aftDate, 0, true},
        {"Name", aftString, 255, false},
        {"Bezeichnung", aftString, 255, false},
        {"Betrag", aftCurrency, 0, true},
        {"Mwst", aftDouble, 0, false},
        {"BetrMwst", aftCurrency, 0, false},
        {"Total", aftCurrency, 0, false}}},
  };
  std::vector<zet::AnsiString> names;
  database_->GetTablesList(names);
  // The loop below looks up expected names only, so this count is what would catch a fifth table.
  EXPECT_EQ(names.size(), 4u);
  for (const Table& table : tables) {
    SCOPED_TRACE(table.name);
    const auto defs = Reopened(table.name);
    // Stops the test on a mismatch, since the loop indexes both lists by the same i and could
    // otherwise run past the end of the fields.
    ASSERT_EQ(defs->fields.Count(), static_cast<int32_t>(table.columns.size()));
    for (size_t i = 0; i < table.columns.size(); ++i) {
      const zor::TZORAdvFieldDef& field = defs->fields.Defs(static_cast<int32_t>(i));
      const Column& column = table.columns[i];
      SCOPED_TRACE(column.name);
      EXPECT_EQ(field.Name, column.name);
      EXPECT_EQ(field.DataType, column.type);
      EXPECT_EQ(field.Size, column.size);
      EXPECT_EQ(field.Required, column.required);
      // Nr needs its table's name as well, because Zettelon has a Nr without a default; Pw and
      // Rund5 occur in one table each.
      const bool has_default = (std::string(table.name) == "Beleg" && field.Name == "Nr") ||
                               field.Name == "Pw" || field.Name == "Rund5";
      // Checks only that a default is there; the values of Pw and Rund5 are read from a new record
      // at the end.
      EXPECT_EQ(!field.DefaultValue.IsNull(), has_default);
    }
  }
  const auto mwst = Reopened("Mwst");
  ASSERT_EQ(mwst->indexes.Count(), 1);
  // The index takes the name written after PRIMARY KEY.
  EXPECT_EQ(mwst->indexes.Defs(0).Name, "Mwst");
  EXPECT_TRUE(mwst->indexes.Defs(0).Options & zetdb::ixPrimary);
  EXPECT_EQ(zor::SplitNameList(mwst->indexes.Defs(0).Fields), std::vector<zet::AnsiString>{"Satz"});
  const auto zettelon = Reopened("Zettelon");
  ASSERT_EQ(zettelon->indexes.Count(), 1);
  EXPECT_EQ(zettelon->indexes.Defs(0).Name, "Zettelon");
  // Options is a set of bits: a plain INDEX must carry neither the primary nor the unique one.
  EXPECT_FALSE(zettelon->indexes.Defs(0).Options & (zetdb::ixPrimary | zetdb::ixUnique));
  // The order is the key's, Datum before Nr, although the table declares Nr first. The extra
  // parentheses keep the macro from splitting the list at its comma.
  EXPECT_EQ(zor::SplitNameList(zettelon->indexes.Defs(0).Fields), (std::vector<zet::AnsiString>{"Datum", "Nr"}));
  EXPECT_EQ(Reopened("Firma")->indexes.Count(), 0);

  // A new company record takes Pw 0 and Rund5 false.
  database_->Close();
  auto session = comptest::Connect(path_);
  comptest::TableDriver firma(*session, "Firma");
  firma.cursor().InternalInitRecord(firma.buffer(), true);
  zor::TZORVariant pw, rund5, name;
  // Fields are numbered from 0 in the script's order: Name 0, Ort 1, Zusatz 2, Pw 3, Waehrung 4,
  // Beleg 5, Rund5 6.
  firma.cursor().GetFieldValue(pw, 3, true);
  firma.cursor().GetFieldValue(rund5, 6, true);
  firma.cursor().GetFieldValue(name, 0, true);
  // NULL is ruled out first, so that a missing default cannot pass for the value 0.
  ASSERT_FALSE(pw.IsNull());
  EXPECT_EQ(pw.AsInteger(), 0);
  ASSERT_FALSE(rund5.IsNull());
  EXPECT_FALSE(rund5.AsBoolean());
  // Name is declared without a default and so stays NULL, which shows that initializing does not
  // fill every field.
  EXPECT_TRUE(name.IsNull());
}

}  // namespace
}  // namespace sqltest
