// The table as an SQL script: the script's text for the forms that matter
// (names, literals, dates, NULL, indexes), and the structure run back
// through the statement processor into a new database under C, German and
// Swiss format settings, which must give the same table (read back and
// written again, the script is the same).
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/components/zor_query.h"
#include "engine/components/zor_table.h"
#include "platform/dataset/date_time.h"
#include "platform/dataset/field.h"
#include "platform/os/whole_file.h"
#include "platform/text/format_settings.h"
#include "tests/engine/components/table_test_util.h"

namespace comptest {
namespace {

using zor::TZORTable;

// Writes tables as SQL scripts and runs the scripts into other databases to see whether the same
// table comes out. Exec sends SQL through a query, ExportToSQL turns a closed table back into
// text, and exporting the copy again must give the very same script. One test instead compares the
// written values with a fixed text. The exports run under different format settings, because the
// script must not depend on the decimal separator or date format in force.
class SqlExportTest : public TableTest {
 protected:
  void Exec(const std::string& sql, const std::string& database_name = "Z") {
    zor::TZORQuery query;
    query.SetDatabaseName(database_name);
    query.SetSQL(sql);
    query.ExecSQL();
  }
};

// Every declared type with its edge values: defaults and limits with "'"
// and "\"", negative limits, a memo default, names that need quoting.
constexpr const char* kCreateEveryType =
    "CREATE TABLE [Zettel-Liste] ("
    " Nr INTEGER NOT NULL MINVALUE -5 MAXVALUE 1000,"
    " [Name mit Blank] VARCHAR(40) DEFAULT 'O''Brien \"Zettel\"',"
    " Kurz CHAR(3) DEFAULT 'a''',"
    " Breit WIDESTRING(20),"
    " Betrag FLOAT DEFAULT -2.25,"
    " Summe CURRENCY,"
    " Datum DATE,"
    " Zeit TIME,"
    " Stempel TIMESTAMP,"
    " Ja BIT,"
    " Gross INT64,"
    " Klein SMALLINT,"
    " Notiz MEMO DEFAULT 'Notiz ''eins''',"
    " Daten BLOB,"
    " Lang WIDECLOB,"
    " Roh BYTES(4),"
    " Kennung GUID,"
    " [ORDER] INTEGER,"
    " PRIMARY KEY PK (Nr),"
    " INDEX [By Name] ([Name mit Blank] DESC NOCASE, Datum),"
    " UNIQUE INDEX Eindeutig (Gross))";

TEST_F(SqlExportTest, StructureRunsBackIntoAnEqualTableUnderEverySetting) {
  // The label names the trace and also becomes part of the file names, so each setting works on
  // its own pair of files.
  const std::pair<const char*, zet::FormatSettings> settings[] = {
      {"C", zet::CEnglishFormatSettings()},
      {"German", zet::GermanFormatSettings()},
      {"Swiss", zet::SwissGermanFormatSettings()},
  };
  for (const auto& [label, format] : settings) {
    SCOPED_TRACE(label);
    // Stays in force for the creation, the export and the run into the target, and ends with the
    // loop pass. Under German settings the default -2.25 must still be written and read with a
    // point.
    zet::ScopedFormatSettings scoped(format);
    const std::string source_path = PathOf(std::string("quelle-") + label + ".zdb");
    const std::string target_path = PathOf(std::string("ziel-") + label + ".zdb");
    CreateDatabaseFile(source_path);
    CreateDatabaseFile(target_path);
    auto source_db = MakeDatabase("Quelle", source_path);
    auto target_db = MakeDatabase("Ziel", target_path);
    source_db->Open();
    target_db->Open();
    Exec(kCreateEveryType, "Quelle");

    TZORTable& source = Table("Zettel-Liste", "Quelle");
    // The options are left as they are, which gives the structure without any INSERT. The table is
    // not opened, since an active one cannot be exported.
    const zet::AnsiString script = source.ExportToSQL();
    // Position 0 means the script starts with this text. Nr stands bare, while the table name
    // needs brackets because of its hyphen.
    EXPECT_EQ(script.find("DROP TABLE [Zettel-Liste];\r\nCREATE TABLE [Zettel-Liste] (\r\n  Nr INTEGER"), 0u)
        << script;
    EXPECT_NE(script.find("  [Name mit Blank] VARCHAR(40) DEFAULT"), std::string::npos) << script;
    // ORDER is an SQL keyword, so the name must keep its brackets even though it has no special
    // characters.
    EXPECT_NE(script.find("  [ORDER] INTEGER"), std::string::npos) << script;
    EXPECT_NE(script.find("  Nr INTEGER NOT NULL MINVALUE -5 MAXVALUE 1000,"), std::string::npos) << script;
    EXPECT_NE(script.find("  INDEX [By Name] ([Name mit Blank] DESC NOCASE, Datum)"), std::string::npos) << script;
    // The last eight characters are the line break, the closing bracket with its semicolon, and
    // two more line breaks, so nothing follows the structure.
    EXPECT_EQ(script.substr(script.size() - 8), "\r\n);\r\n\r\n");

    // The script begins by dropping a table the new database does not have yet, and the run must
    // still go on to create it.
    Exec(script, "Ziel");
    TZORTable& copy = Table("Zettel-Liste", "Ziel");
    // Comparing whole scripts also covers the columns, defaults and indexes not checked one by one
    // above.
    EXPECT_EQ(copy.ExportToSQL(), script);
  }
}

TEST_F(SqlExportTest, ValuesAreWrittenInTheDialectsForms) {
  Exec("CREATE TABLE Z1 (Nr INTEGER, Text VARCHAR(20), Betrag FLOAT, Datum DATE, Zeit TIME, Stempel TIMESTAMP,"
       " Ja BIT, Daten BLOB, Roh VARBYTES(4), PRIMARY KEY (Nr))");
  TZORTable& table = Table("Z1");
  table.Open();
  table.Append();
  table.FieldByName("Nr")->SetAsInteger(1);
  table.FieldByName("Text")->SetAsString("it's");
  table.FieldByName("Betrag")->SetAsFloat(-1234.5);
  table.FieldByName("Datum")->SetAsDateTime(zetdb::EncodeDate(2024, 1, 31));
  // The 250 milliseconds here and the 999 in the timestamp do not appear in the script.
  // 23:59:58.999 is written as 23:59:58, so the time is cut off and not rounded up.
  table.FieldByName("Zeit")->SetAsDateTime(zetdb::EncodeTime(13, 5, 9, 250));
  table.FieldByName("Stempel")->SetAsDateTime(zetdb::EncodeDate(2026, 12, 24) + zetdb::EncodeTime(23, 59, 58, 999));
  table.FieldByName("Ja")->SetAsBoolean(true);
  // The length is given because the first byte is zero and would otherwise end the text at once.
  table.FieldByName("Daten")->SetAsString(std::string("\0\xff", 2));
  // An empty value is not NULL: it must come out as MimeToBin(''), while the second record, where
  // only Nr is set, gives NULL.
  table.FieldByName("Roh")->SetAsBytes({});
  table.Post();
  table.Append();
  table.FieldByName("Nr")->SetAsInteger(2);
  table.Post();
  table.Close();

  // With the structure off and the data on, the script holds nothing but INSERT statements.
  table.ExportToSqlOptions.Structure = false;
  table.ExportToSqlOptions.Data = true;
  // The expected text is the same for both settings. A decimal comma would turn -1234.5 into two
  // values and shift the rest of the list.
  for (const zet::FormatSettings& format : {zet::CEnglishFormatSettings(), zet::GermanFormatSettings()}) {
    zet::ScopedFormatSettings scoped(format);
    EXPECT_EQ(table.ExportToSQL(),
              "INSERT INTO Z1 values (1, 'it''s', -1234.5, '2024-01-31', ToDate('13:05:09','HH24:NN:SS'), "
              "'2026-12-24 23:59:58', True, MimeToBin('AP8='), MimeToBin(''));\r\n"
              "INSERT INTO Z1 values (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);\r\n\r\n");
  }
  // Only the start of the script is compared. The option stays set, so the file comparison below
  // includes the field names too.
  table.ExportToSqlOptions.FieldNamesInInserts = true;
  EXPECT_EQ(table.ExportToSQL().find("INSERT INTO Z1 (Nr, Text, Betrag, Datum, Zeit, Stempel, Ja, Daten, Roh) "
                                     "values (1, "),
            0u);
  // An active table is refused; the file form writes the same text.
  table.Open();
  EXPECT_ANY_THROW(table.ExportToSQL());
  // The table must be closed again before the exports that follow.
  table.Close();
  const std::string file = PathOf("z1.sql");
  table.ExportToSQL(file);
  EXPECT_EQ(zet::ReadWholeFile(file, 1 << 20), table.ExportToSQL());
}

// Structure and data together: the script run into a new database gives
// the same rows (its own script is the same text), under C and German
// format settings.
TEST_F(SqlExportTest, DataRunsBackIntoAnEqualTable) {
  const char* const create =
      "CREATE TABLE Z2 (Nr INTEGER, Text VARCHAR(20), Betrag FLOAT, Datum DATE, Zeit TIME, Stempel TIMESTAMP,"
      " Ja BIT, Daten BLOB, Notiz MEMO, PRIMARY KEY (Nr))";
  for (const zet::FormatSettings& format : {zet::CEnglishFormatSettings(), zet::GermanFormatSettings()}) {
    zet::ScopedFormatSettings scoped(format);
    // Derived from the separator, so each pass gets its own file and database names.
    const std::string suffix = format.DecimalSeparator == ',' ? "-de" : "-c";
    const std::string source_path = PathOf("daten-quelle" + suffix + ".zdb");
    const std::string target_path = PathOf("daten-ziel" + suffix + ".zdb");
    CreateDatabaseFile(source_path);
    CreateDatabaseFile(target_path);
    auto source_db = MakeDatabase("DQuelle" + suffix, source_path);
    auto target_db = MakeDatabase("DZiel" + suffix, target_path);
    source_db->Open();
    target_db->Open();
    Exec(create, "DQuelle" + suffix);
    // The date columns stay NULL here and are filled through the fields of record 2 below, so the
    // source does not rely on how date literals are read.
    Exec("INSERT INTO Z2 VALUES (1, 'it''s \"so\"', -1234.5, NULL, NULL, NULL, True, MIMETOBIN('AP8='), 'Zeile')",
         "DQuelle" + suffix);
    // 0.125 is exact in binary, so no rounding can make the two scripts differ. Record 2 leaves
    // columns out and record 3 also names NULL directly, so both ways of getting NULL are covered.
    Exec("INSERT INTO Z2 (Nr, Betrag, Ja) VALUES (2, 0.125, False), (3, NULL, NULL)", "DQuelle" + suffix);
    TZORTable& source = Table("Z2", "DQuelle" + suffix);
    source.Open();
    ASSERT_TRUE(source.Locate("Nr", 2, 0));
    source.Edit();
    source.FieldByName("Datum")->SetAsDateTime(zetdb::EncodeDate(2024, 2, 29));
    source.FieldByName("Zeit")->SetAsDateTime(zetdb::EncodeTime(13, 5, 9, 0));
    // The milliseconds are 0 because the script writes whole seconds, so the copy can hold exactly
    // the same time.
    source.FieldByName("Stempel")->SetAsDateTime(zetdb::EncodeDate(2026, 12, 24) + zetdb::EncodeTime(23, 59, 58, 0));
    source.Post();
    source.Close();
    // The structure option is left on, so the script first creates the table and then fills it.
    source.ExportToSqlOptions.Data = true;
    const zet::AnsiString script = source.ExportToSQL();
    EXPECT_NE(script.find("INSERT INTO Z2 values (2, "), std::string::npos) << script;

    Exec(script, "DZiel" + suffix);
    TZORTable& copy = Table("Z2", "DZiel" + suffix);
    // The options belong to the table object, so the copy needs the same setting or its script
    // would lack the rows.
    copy.ExportToSqlOptions.Data = true;
    EXPECT_EQ(copy.ExportToSQL(), script);
    // Equal scripts could hide a mistake that both exports make, so some values are also read
    // directly from the copy: the bytes with a leading zero, both kinds of quotes, and the number
    // of records.
    copy.Open();
    ASSERT_TRUE(copy.Locate("Nr", 1, 0));
    EXPECT_EQ(copy.FieldByName("Daten")->AsString(), std::string("\0\xff", 2));
    EXPECT_EQ(copy.FieldByName("Text")->AsString(), "it's \"so\"");
    EXPECT_EQ(copy.RecordCount(), 3);
    copy.Close();
  }
}

}  // namespace
}  // namespace comptest
