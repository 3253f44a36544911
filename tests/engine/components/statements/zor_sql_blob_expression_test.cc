// BLOB values through the three roads that store a query's values: UPDATE
// (SET), INSERT ... SELECT and SELECT INTO. An expression that chooses a
// BLOB (the column itself, COALESCE, CASE, a query) carries the value's
// bytes into the column, as SQLite does (the committed oracle script, on
// the same rows written as X'...' literals); one that would make text or a
// number of a BLOB is refused before any row changes. Values from one byte
// to 200,000 (past a page of the file, and past the pages a small BLOB
// shares).
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_table.h"
#include "platform/text/base64.h"
#include "tests/fakes/fake_time.h"
#include "tests/engine/components/statements/sql_statement_test_util.h"

namespace sqltest {
namespace {

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// Every record of the table, in the order stored: the id, then each BLOB
// column's bytes in hexadecimal ("~" for NULL), joined by tabs.
std::vector<std::string> HexRows(const std::string& table_name) {
  zor::TZORTable table;
  table.SetDatabaseName("Belege");
  table.SetTableName(table_name);
  table.Open();
  std::vector<std::string> rows;
  for (table.First(); !table.Eof(); table.Next()) {
    std::string line = table.Fields()[0]->AsString();
    for (int i = 1; i < table.Fields().Count(); ++i) {
      const zetdb::TField& field = *table.Fields()[i];
      line += "\t" + (field.IsNull() ? std::string("~") : Hex(field.AsString()));
    }
    rows.push_back(line);
  }
  table.Close();
  return rows;
}

std::vector<std::string> Split(const std::string& row) {
  std::vector<std::string> cells;
  for (size_t start = 0;;) {
    const size_t tab = row.find('\t', start);
    cells.push_back(row.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return cells;
    start = tab + 1;
  }
}

// Rows of HexRows against SQLite's, cell by cell; a difference is told by
// the column's name, the lengths and the first differing digit, not by
// the whole values.
void ExpectSameRows(const std::vector<std::string>& rows, const std::vector<std::string>& expected,
                    const std::vector<std::string>& names) {
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<std::string> got = Split(rows[r]), want = Split(expected[r]);
    ASSERT_EQ(got.size(), want.size());
    for (size_t c = 0; c < got.size(); ++c) {
      if (got[c] == want[c]) continue;
      size_t at = 0;
      while (at < got[c].size() && at < want[c].size() && got[c][at] == want[c][at]) ++at;
      ADD_FAILURE() << "row " << r + 1 << ", " << (c < names.size() ? names[c] : "?") << ": " << got[c].size()
                    << " hex digits, SQLite " << want[c].size() << ", first difference at digit " << at << " ("
                    << got[c].substr(at, 16) << " against " << want[c].substr(at, 16) << ")";
    }
  }
}

// The expressions that choose a BLOB; row 1 holds x (n NULL), row 2 n and
// g (x NULL).
const char* const kCarried[] = {
    "x",
    "COALESCE(x, NULL)",
    "COALESCE(n, x)",
    "COALESCE(NULL, x)",
    "COALESCE(x, g, n)",
    "CASE WHEN id > 0 THEN x END",
    "CASE WHEN id = 2 THEN n ELSE x END",
    "CASE id WHEN 1 THEN x ELSE g END",
    "(SELECT u.x FROM b AS u WHERE u.id = 1)",
};

// The columns y1, y2, ... one for each expression of kCarried, and the
// select list giving each its expression.
std::string Columns(const char* type) {
  std::string columns;
  for (size_t i = 1; i <= std::size(kCarried); ++i) columns += ", y" + std::to_string(i) + " " + type;
  return columns;
}
std::string SelectList() {
  std::string list = "id";
  for (size_t i = 0; i < std::size(kCarried); ++i)
    list += ", " + std::string(kCarried[i]) + " AS y" + std::to_string(i + 1);
  return list;
}
std::string HexList() {
  std::string list = "id";
  for (size_t i = 1; i <= std::size(kCarried); ++i) {
    const std::string y = "y" + std::to_string(i);
    list += ", CASE WHEN " + y + " IS NULL THEN '~' ELSE hex(" + y + ") END";
  }
  return list;
}

class BlobExpressionTest : public SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    // A refused UPDATE tries its rounds again after pauses: on this clock
    // they take no time.
    database_->Close();
    database_->LockWaitSleeper = &fake_time_;
    database_->Open();
  }

  zet::FakeTime fake_time_;  // outlives the database component (TearDown)
};

TEST_F(BlobExpressionTest, AChosenBlobCarriesItsBytesOnEveryRoad) {
  std::mt19937 random(79);
  for (size_t size : {size_t{1}, size_t{33}, size_t{4097}, size_t{200000}}) {
    SCOPED_TRACE(size);
    std::string value(size, '\0');
    for (char& c : value) c = static_cast<char>(random() & 0xFF);
    const std::string other = std::string("\x00\xFF\x0A", 3) + value.substr(0, 7);
    const std::string make = "CREATE TABLE b (id INTEGER, n BLOB, x BLOB, g GRAPHIC" + Columns("BLOB") + ")";
    const std::string set = [] {
      std::string set;
      for (size_t i = 0; i < std::size(kCarried); ++i)
        set += std::string(i ? ", " : "") + "y" + std::to_string(i + 1) + " = " + kCarried[i];
      return set;
    }();
    const std::vector<std::string> roads = {
        "UPDATE b SET " + set,
        "CREATE TABLE c (id INTEGER" + Columns("BLOB") + ")",
        "INSERT INTO c SELECT " + SelectList() + " FROM b",
    };
    Run(make);
    Run("INSERT INTO b (id, x) VALUES (1, MIMETOBIN('" + zet::Base64Encode(value) + "'))");
    Run("INSERT INTO b (id, n, g) VALUES (2, MIMETOBIN('" + zet::Base64Encode(other) + "'), MIMETOBIN('" +
        zet::Base64Encode(other.substr(1)) + "'))");
    for (const std::string& sql : roads) Run(sql);
    Run("SELECT " + SelectList() + " INTO d FROM b");

    std::vector<std::string> setup = {make,
                                      "INSERT INTO b (id, x) VALUES (1, X'" + Hex(value) + "')",
                                      "INSERT INTO b (id, n, g) VALUES (2, X'" + Hex(other) + "', X'" +
                                          Hex(other.substr(1)) + "')"};
    setup.insert(setup.end(), roads.begin(), roads.end());
    const auto expected = SQLiteAnswers(setup, {"SELECT " + HexList() + " FROM b ORDER BY id",
                                                "SELECT " + HexList() + " FROM c ORDER BY id"});
    // Of b the columns y1 ... after x, n and g.
    std::vector<std::string> updated = HexRows("b");
    for (std::string& row : updated) {
      const size_t id_end = row.find('\t');
      size_t cut = id_end;
      for (int skip = 0; skip < 3; ++skip) cut = row.find('\t', cut + 1);
      row.erase(id_end, cut - id_end);
    }
    std::vector<std::string> names = {"id"};
    names.insert(names.end(), std::begin(kCarried), std::end(kCarried));
    {
      SCOPED_TRACE("UPDATE");
      ExpectSameRows(updated, expected[0], names);
    }
    {
      SCOPED_TRACE("INSERT ... SELECT");
      ExpectSameRows(HexRows("c"), expected[1], names);
    }
    {
      SCOPED_TRACE("SELECT INTO");
      ExpectSameRows(HexRows("d"), expected[1], names);
    }
    for (const char* table : {"b", "c", "d"}) Run(std::string("DROP TABLE ") + table);
  }
}

// Text or a number made of a BLOB is refused, and refused before anything
// is stored: the rows stay, INSERT ... SELECT adds none, SELECT INTO makes
// no table.
TEST_F(BlobExpressionTest, TextOrANumberOfABlobIsRefusedBeforeAnyRowChanges) {
  Run("CREATE TABLE b (id INTEGER, x BLOB, y BLOB, m MEMO)");
  Run("CREATE TABLE c (id INTEGER, y BLOB)");
  std::string value(5000, '\0');
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>(i * 7);
  Run("INSERT INTO b (id, x, y) VALUES (1, MIMETOBIN('" + zet::Base64Encode(value) + "'), MIMETOBIN('QUJD')), " +
      "(2, MIMETOBIN('QUJD'), NULL)");
  const std::vector<std::string> before = HexRows("b");
  for (const char* expression : {"x || x", "x || 'a'", "UPPER(x)", "SUBSTRING(x FROM 1 FOR 2)", "x + 1"}) {
    SCOPED_TRACE(expression);
    const std::string e = expression;
    EXPECT_NE(RunFails("UPDATE b SET y = " + e).code, 0);
    EXPECT_NE(RunFails("UPDATE b SET m = " + e).code, 0);
    EXPECT_NE(RunFails("INSERT INTO c SELECT id, " + e + " FROM b").code, 0);
    EXPECT_NE(RunFails("SELECT id, " + e + " AS y INTO d FROM b").code, 0);
    EXPECT_EQ(HexRows("b"), before);
    EXPECT_EQ(HexRows("c"), std::vector<std::string>{});
    EXPECT_NE(RunFails("SELECT * FROM d").code, 0);
  }
}

}  // namespace
}  // namespace sqltest
