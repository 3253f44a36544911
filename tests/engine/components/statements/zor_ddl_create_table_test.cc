// CREATE TABLE: every column attribute the statement can write, read back
// from the file through a freshly opened database component; keys and
// indexes with their generated names; defaults that read back exactly under
// any format settings; existing tables; other database files.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/format_settings.h"
#include "tests/engine/components/statements/sql_statement_test_util.h"

namespace sqltest {
namespace {

using zor::TZORAdvFieldDef;

// Runs CREATE TABLE statements through the fixture's Run and compares the definitions that
// Reopened hands back with what the statement declared. Single columns are table-driven: a
// ColumnCase row pairs one column definition with its expected attributes, and Def picks the
// branch of ExpectDefault that checks the default. Statements that must be refused go through
// RunFails, which yields the error code and message. Two tests open a session of their own, one to
// see defaults applied to a fresh record and one to look into a second database file.
enum class Def { kNone, kNull, kInt, kDouble, kText };

// Rows are filled by position, so the order of the members matters and a row may stop early: {"c
// DOUBLE", aftDouble} expects size 0, not required and no default.
struct ColumnCase {
  const char* column;  // the column definition of "CREATE TABLE t (...)"
  zor::TZORAdvancedFieldType type;
  int32_t size = 0;
  bool required = false;
  Def def = Def::kNone;
  // A double also carries the kInt values, which is exact up to 2^53 in magnitude; the largest one
  // used, -4503599627370497, is -(2^52 + 1).
  double number = 0;  // kInt, kDouble
  const char* text = "";  // kText
};

// The ASSERT macros return from this helper alone, so after a null default the caller still goes
// on to its DROP TABLE.
void ExpectDefault(const TZORAdvFieldDef& field, const ColumnCase& c) {
  const zor::TZORVariant& d = field.DefaultValue;
  switch (c.def) {
    // DEFAULT NULL and a missing DEFAULT both read back as a null variant, hence the shared check.
    case Def::kNone:
    case Def::kNull:
      EXPECT_TRUE(d.IsNull());
      break;
    case Def::kInt:
      ASSERT_FALSE(d.IsNull());
      EXPECT_EQ(d.DataType(), zor::bftSignedInt64);
      EXPECT_EQ(d.AsInt64(), static_cast<int64_t>(c.number));
      break;
    case Def::kDouble:
      ASSERT_FALSE(d.IsNull());
      EXPECT_EQ(d.DataType(), zor::bftDouble);
      // Exact comparison works because 1.5 and -2.25 have exact binary representations.
      EXPECT_EQ(d.AsDouble(), c.number);
      break;
    case Def::kText:
      ASSERT_FALSE(d.IsNull());
      EXPECT_TRUE(d.IsStringDataType());
      EXPECT_EQ(d.AsAnsiString(), c.text);
      break;
  }
}

class CreateTableTest : public SqlTest {};

TEST_F(CreateTableTest, ColumnsReadBackAsDeclared) {
  using enum zor::TZORAdvancedFieldType;
  // Constant expressions are stored as their result: 1 + 2 reads back as 3. A text default is
  // stored in double quotes with inner quotes doubled, so 'x' || '"' gives x" and reads back as
  // "x""". Date words are stored bare and in upper case: 'current_date' becomes CURRENT_DATE.
  const std::vector<ColumnCase> cases = {
      {"c INTEGER DEFAULT 0", aftInteger, 0, false, Def::kInt, 0},
      {"c VARCHAR(30)", aftString, 30, false},
      {"c CHAR(5) NOT NULL", aftChar, 5, true},
      {"c WIDESTRING(20) NULL", aftWideString, 20, false},
      {"c FLOAT NOT NULL", aftDouble, 0, true},
      {"c DOUBLE", aftDouble},
      {"c CURRENCY NOT NULL", aftCurrency, 0, true},
      {"c DATE NOT NULL", aftDate, 0, true},
      {"c TIMESTAMP", aftTimeStamp},
      {"c BLOB", aftBlob},
      {"c MEMO", aftMemo},
      {"c WIDECLOB", aftWideMemo},
      {"c GUID", aftGuid},
      {"c BYTES(16)", aftBytes, 16},
      {"c SMALLINT", aftSmallint},
      {"c INT64", aftLargeint},
      {"c BIT", aftBoolean},
      // A keyword is a valid column name.
      {"DATE DATE", aftDate},
      {"c INTEGER DEFAULT NULL", aftInteger, 0, false, Def::kNull},
      {"c FLOAT DEFAULT 1.5", aftDouble, 0, false, Def::kDouble, 1.5},
      {"c FLOAT DEFAULT -2.25", aftDouble, 0, false, Def::kDouble, -2.25},
      {"c LARGEINT DEFAULT 1 + 2", aftLargeint, 0, false, Def::kInt, 3},
      {"c LARGEINT DEFAULT -4503599627370497", aftLargeint, 0, false, Def::kInt, -4503599627370497.0},
      {"c VARCHAR(10) DEFAULT 'x' || '\"'", aftString, 10, false, Def::kText, 0, "\"x\"\"\""},
      {"c VARCHAR(10) DEFAULT 'abc'", aftString, 10, false, Def::kText, 0, "\"abc\""},
      {"c VARCHAR(10) DEFAULT 'sagt \"ja\"'", aftString, 10, false, Def::kText, 0, "\"sagt \"\"ja\"\"\""},
      {"c DATETIME DEFAULT NOW", aftDateTime, 0, false, Def::kText, 0, "NOW"},
      {"c DATE DEFAULT 'current_date'", aftDate, 0, false, Def::kText, 0, "CURRENT_DATE"},
      {"c TIMESTAMP DEFAULT \"'SYSDATE'\"", aftTimeStamp, 0, false, Def::kText, 0, "SYSDATE"},
      // Unknown options are passed over.
      {"c INTEGER COLLATE NOT NULL", aftInteger, 0, true},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.column);
    Run(std::string("CREATE TABLE t (") + c.column + ")");
    const auto defs = Reopened("t");
    ASSERT_EQ(defs->fields.Count(), 1);
    // The reference points into defs, which therefore has to outlive the checks below.
    const TZORAdvFieldDef& field = defs->fields.Defs(0);
    EXPECT_EQ(field.DataType, c.type);
    EXPECT_EQ(field.Size, c.size);
    EXPECT_EQ(field.Required, c.required);
    ExpectDefault(field, c);
    // The next row creates t again and would be refused with 30247 if the table were still there.
    Run("DROP TABLE t");
  }
}

TEST_F(CreateTableTest, AutoincLimitsAndBlobOptions) {
  // The option lists differ on purpose: a separates them with commas and names its type first, b
  // uses blanks and falls back to the plain autoinc type, and c has the type in the keyword and
  // spells STARTVALUE as INITIALVALUE.
  Run("CREATE TABLE t ("
      " a AUTOINC(LARGEINT, INCREMENT 2, STARTVALUE 100),"
      " b AUTOINC(INCREMENT -1 MINVALUE -100 MAXVALUE -1 CYCLED),"
      " c AUTOINCSMALLINT(INITIALVALUE 5 NOMINVALUE NOMAXVALUE NOCYCLED),"
      " d INTEGER MINVALUE -5 MAXVALUE 10,"
      " e BLOB BLOBCOMPRESSIONALGORITHM zlib BLOBCOMPRESSIONMODE 6 BLOBBLOCKSIZE 1024,"
      " f MEMO BLOBCOMPRESSIONALGORITHM Bzip BLOBCOMPRESSIONMODE 9)");
  const auto defs = Reopened("t");
  ASSERT_EQ(defs->fields.Count(), 6);
  const TZORAdvFieldDef& a = defs->fields.Defs(0);
  EXPECT_EQ(a.DataType, zor::aftAutoIncLargeint);
  EXPECT_EQ(a.AutoincIncrement, 2);
  EXPECT_EQ(a.AutoincInitialValue, 100);
  const TZORAdvFieldDef& b = defs->fields.Defs(1);
  EXPECT_EQ(b.DataType, zor::aftAutoInc);
  EXPECT_EQ(b.AutoincIncrement, -1);
  EXPECT_EQ(b.AutoincMinValue, -100);
  EXPECT_EQ(b.AutoincMaxValue, -1);
  EXPECT_TRUE(b.AutoincCycled);
  const TZORAdvFieldDef& c = defs->fields.Defs(2);
  EXPECT_EQ(c.DataType, zor::aftAutoIncSmallint);
  EXPECT_EQ(c.AutoincInitialValue, 5);
  // NOMINVALUE and NOMAXVALUE read back as concrete limits, 0 and INT64_MAX, not as an unset
  // state.
  EXPECT_EQ(c.AutoincMinValue, 0);
  EXPECT_EQ(c.AutoincMaxValue, INT64_MAX);
  EXPECT_FALSE(c.AutoincCycled);
  const TZORAdvFieldDef& d = defs->fields.Defs(3);
  // Limits of an ordinary column are variants that can be null, unlike the integer limits of an
  // autoinc column, so they are tested before being converted.
  ASSERT_FALSE(d.MinValue.IsNull());
  ASSERT_FALSE(d.MaxValue.IsNull());
  EXPECT_EQ(d.MinValue.AsInt64(), -5);
  EXPECT_EQ(d.MaxValue.AsInt64(), 10);
  const TZORAdvFieldDef& e = defs->fields.Defs(4);
  EXPECT_EQ(e.BLOBCompressionAlgorithm, zor::caZLIB);
  EXPECT_EQ(e.BLOBCompressionMode, 6);
  EXPECT_EQ(e.BLOBBlockSize, 1024);
  // Algorithm names are accepted in any of the spellings used here, lower case zlib for e and
  // mixed case Bzip for f.
  EXPECT_EQ(defs->fields.Defs(5).BLOBCompressionAlgorithm, zor::caBZIP);
}

TEST_F(CreateTableTest, KeysAndIndexesWithGivenAndGeneratedNames) {
  Run("CREATE TABLE Zettelon ("
      " Nr INTEGER DEFAULT 0, Name VARCHAR(30), Bezahlt LOGICAL DEFAULT false, Satz FLOAT NOT NULL,"
      " Betrag CURRENCY NOT NULL, Datum DATE NOT NULL, Bild BLOB,"
      " PRIMARY KEY Schluessel (Nr),"
      " INDEX NachDatum (Datum DESC, Name NOCASE))");
  // Neither the column constraints nor the two indexes carry a name, so the engine has to generate
  // four of them.
  Run("CREATE TABLE Kunde (Id INTEGER PRIMARY KEY, A VARCHAR(5), B INTEGER UNIQUE,"
      " UNIQUE INDEX (A, Id), INDEX (A CASE DESC ASC NOCASE))");
  const auto zettelon = Reopened("Zettelon");
  EXPECT_EQ(zettelon->fields.Count(), 7);
  const zor::TZORAdvIndexDef* key = zettelon->indexes.Find("Schluessel");
  ASSERT_NE(key, nullptr);
  // Options is a bit mask; the tests look at single flags and do not compare the whole value.
  EXPECT_TRUE(key->Options & zetdb::ixPrimary);
  EXPECT_EQ(zor::SplitNameList(key->Fields), std::vector<zet::AnsiString>{"Nr"});
  const zor::TZORAdvIndexDef* by_date = zettelon->indexes.Find("NachDatum");
  ASSERT_NE(by_date, nullptr);
  EXPECT_FALSE(by_date->Options & (zetdb::ixPrimary | zetdb::ixUnique));
  EXPECT_EQ(zor::SplitNameList(by_date->Fields), (std::vector<zet::AnsiString>{"Datum", "Name"}));
  // Direction and case sensitivity are kept as lists of column names beside Fields: Datum is
  // descending, and Name, absent from this list, is ascending.
  EXPECT_EQ(zor::SplitNameList(by_date->DescFields), std::vector<zet::AnsiString>{"Datum"});
  EXPECT_EQ(zor::SplitNameList(by_date->CaseInsFields), std::vector<zet::AnsiString>{"Name"});

  const auto kunde = Reopened("Kunde");
  // Generated names are a prefix followed by the column names joined with $: C_PK$ for a primary
  // key, C_Unique$ for a unique index, i$ for a plain one. UNIQUE INDEX (A, Id) thus becomes
  // C_Unique$A$Id.
  const zor::TZORAdvIndexDef* pk = kunde->indexes.Find("C_PK$Id");
  ASSERT_NE(pk, nullptr);
  EXPECT_TRUE(pk->Options & zetdb::ixPrimary);
  const zor::TZORAdvIndexDef* unique_b = kunde->indexes.Find("C_Unique$B");
  ASSERT_NE(unique_b, nullptr);
  EXPECT_TRUE(unique_b->Options & zetdb::ixUnique);
  const zor::TZORAdvIndexDef* unique_a_id = kunde->indexes.Find("C_Unique$A$Id");
  ASSERT_NE(unique_a_id, nullptr);
  EXPECT_EQ(zor::SplitNameList(unique_a_id->Fields), (std::vector<zet::AnsiString>{"A", "Id"}));
  // The last ASC/DESC and CASE/NOCASE of a column count.
  const zor::TZORAdvIndexDef* plain = kunde->indexes.Find("i$A");
  ASSERT_NE(plain, nullptr);
  // In CASE DESC ASC NOCASE the ASC overrides DESC, leaving this list empty, and NOCASE overrides
  // CASE, which puts A into the other one.
  EXPECT_TRUE(plain->DescFields.empty());
  EXPECT_EQ(zor::SplitNameList(plain->CaseInsFields), std::vector<zet::AnsiString>{"A"});
}

TEST_F(CreateTableTest, ExistingTableRaisesUnlessIfNotExists) {
  Run("CREATE TABLE t (a INTEGER)");
  EXPECT_EQ(RunFails("CREATE TABLE t (b INTEGER)").code, 30247);
  // The statement declares b where the table has a, so a table that was replaced would show up in
  // the column name.
  Run("CREATE TABLE IF NOT EXISTS t (b INTEGER)");
  const auto defs = Reopened("t");
  ASSERT_EQ(defs->fields.Count(), 1);
  EXPECT_EQ(defs->fields.Defs(0).Name, "a");
}

TEST_F(CreateTableTest, EngineRefusalComesBackAsCreateError) {
  // BZIP has no compression level 0: the engine refuses the column.
  const Failure failure = RunFails("CREATE TABLE t (b BLOB BLOBCOMPRESSIONALGORITHM BZIP BLOBCOMPRESSIONMODE 0)");
  // Engine refusals are reported under 30248, distinct from the 30247 of a table that already
  // exists.
  EXPECT_EQ(failure.code, 30248);
  EXPECT_NE(failure.message.find("Error creating table: '"), std::string::npos);
  EXPECT_FALSE(TableExists("t"));
}

// Defaults are stored as values, not as text of the current format
// settings: a float default written under German settings (decimal comma)
// reads back and applies as the same number under English ones, and a text
// default with double quotes applies as written.
TEST_F(CreateTableTest, DefaultsApplyExactlyUnderAnyFormatSettings) {
  {
    zet::ScopedFormatSettings german(zet::GermanFormatSettings());
    // The quotient 2.0 / 8 is worked out while the German settings are active and must arrive as
    // 0.25.
    Run("CREATE TABLE t (f FLOAT DEFAULT 1.5, g FLOAT DEFAULT 2.0 / 8, s VARCHAR(20) DEFAULT 'sagt \"ja\"',"
        " e VARCHAR(20) DEFAULT 'x' || '\"')");
  }
  zet::ScopedFormatSettings english(zet::CEnglishFormatSettings());
  // The component is closed first, so that the new session takes the defaults from the file.
  database_->Close();
  auto session = comptest::Connect(path_);
  comptest::TableDriver table(*session, "t");
  // No record is inserted: the buffer is initialised and then read directly, so the values found
  // can only come from the column defaults.
  table.cursor().InternalInitRecord(table.buffer(), true);
  zor::TZORVariant f, g, s, e;
  table.cursor().GetFieldValue(f, 0, true);
  table.cursor().GetFieldValue(g, 1, true);
  table.cursor().GetFieldValue(s, 2, true);
  table.cursor().GetFieldValue(e, 3, true);
  EXPECT_EQ(f.AsDouble(), 1.5);
  EXPECT_EQ(g.AsDouble(), 0.25);
  // The applied value is the plain text, without the enclosing and doubled quotes that the stored
  // definition shows in ColumnsReadBackAsDeclared.
  EXPECT_EQ(s.AsAnsiString(), "sagt \"ja\"");
  EXPECT_EQ(e.AsAnsiString(), "x\"");
}

TEST_F(CreateTableTest, TableInAnotherDatabaseFile) {
  const std::string other = PathOf("andere.vt2");
  comptest::CreateDatabaseFile(other);
  // The double quotes keep the file path together as one qualifier, although it contains a dot
  // itself.
  Run("CREATE TABLE \"" + other + "\".Fremd (a INTEGER)");
  EXPECT_FALSE(TableExists("Fremd"));
  auto session = comptest::Connect(other);
  EXPECT_TRUE(session->TableExists("Fremd"));
}

}  // namespace
}  // namespace sqltest
