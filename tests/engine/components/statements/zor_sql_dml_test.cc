// INSERT, UPDATE and DELETE run through the processor; what they leave is
// read back through a table component of its own, so a test sees the
// table's records and not what a statement kept for itself.
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_engine_error.h"
#include "engine/components/zor_local_cursor.h"
#include "engine/components/zor_local_session.h"
#include "engine/components/zor_query.h"
#include "engine/components/zor_session_component.h"
#include "engine/components/zor_table.h"
#include "platform/text/codepage.h"
#include "tests/engine/components/components_test_util.h"
#include "tests/engine/components/statements/sql_statement_test_util.h"
#include "tests/fakes/fake_time.h"
#include "tests/platform/os/child_process.h"

namespace sqltest {
namespace {

// Sleeps a thousandth of what is asked, on a clock that runs a thousand
// times as fast: a lock wait of 90 seconds passes in about 90 ms, and the
// tries' own time counts a thousandfold. It notes when its first pause
// began and its last one ended: the span of a wait, without the work of
// the statement around it (which a loaded machine stretches a
// thousandfold too).
class ThousandfoldSleeper : public zet::Sleeper {
 public:
  void SleepMs(uint32_t ms) override {
    if (first_ms_ == 0) first_ms_ = clock_.NowMs();
    std::this_thread::sleep_for(std::chrono::microseconds(ms));
    last_ms_ = clock_.NowMs();
  }
  zet::Clock& PauseClock() override { return clock_; }
  void ForgetPauses() { first_ms_ = last_ms_ = 0; }
  uint64_t PausedSpanMs() const { return last_ms_ - first_ms_; }

 private:
  class Microseconds : public zet::Clock {
   public:
    uint64_t NowMs() override {
      const auto since = std::chrono::steady_clock::now().time_since_epoch();
      return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
    }
  };
  Microseconds clock_;
  uint64_t first_ms_ = 0;
  uint64_t last_ms_ = 0;
};

class DmlTest : public SqlTest {
 protected:
  // The table's rows, one line each ("~" for NULL), in the order of
  // `index_fields` (the physical order when empty).
  std::vector<std::string> Contents(const std::string& table_name, const std::string& index_fields = "") {
    return TableLines("Belege", table_name, "|", index_fields);
  }

  // Sleepers a test may give the database component: they outlive it (it
  // is closed in TearDown).
  zet::FakeTime fake_time_;
  ThousandfoldSleeper thousandfold_;
};

TEST_F(DmlTest, InsertMapsValuesByOneRule) {
  Run("CREATE TABLE t (a INTEGER, b VARCHAR(10), c INTEGER DEFAULT 7)");
  Run("CREATE INDEX ta ON t (a)");
  EXPECT_EQ(Run("INSERT INTO t VALUES (1, 'x', 2), (2, NULL, NULL)"), 2);
  EXPECT_EQ(Run("INSERT INTO t (b, a) VALUES ('y', 3)"), 1);  // by name; c takes its default
  EXPECT_EQ(Run("INSERT INTO t (c, a, b) VALUES (5, 4, 'z'), (6, 5, 'w')"), 2);
  EXPECT_EQ(Contents("t", "a"), (std::vector<std::string>{"1|x|2", "2|~|~", "3|y|7", "4|z|5", "5|w|6"}));

  struct Case {
    const char* sql;
    int32_t code;
  };
  const Case errors[] = {
      {"INSERT INTO t (a, b, c) VALUES (1, 'x')", 20259},       // a list of three names, two values
      {"INSERT INTO t (a) VALUES (1), (2, 3)", 20259},          // every row, not only the first
      {"INSERT INTO t VALUES (1, 'x')", 30356},                 // without a list: the table's columns
      {"INSERT INTO t VALUES (1, 'x', 2, 3)", 42400},
      {"INSERT INTO t (a, nirgends) VALUES (1, 2)", 42401},
      {"INSERT INTO t (a, b) SELECT a FROM t", 42400},
      {"INSERT t VALUES (1)", 30206},
      {"INSERT INTO t VALUES 1", 30214},
      {"INSERT INTO t VALUES ()", 30357},
      {"INSERT INTO t (a b) VALUES (1)", 30212},
      {"INSERT INTO t (SELECT a, b, c FROM t u v)", 20256},
      {"INSERT INTO t WHERE", 30213},
  };
  for (const Case& c : errors) EXPECT_EQ(RunFails(c.sql).code, c.code) << c.sql;
  // Nothing of a failed statement reached the table.
  EXPECT_EQ(Contents("t").size(), 5u);
}

TEST_F(DmlTest, InsertSelectCopiesByPositionAndFailsWhole) {
  Run("CREATE TABLE u (k INTEGER, s VARCHAR(10))");
  Run("CREATE TABLE t (a INTEGER, b VARCHAR(10))");
  Run("CREATE UNIQUE INDEX ta ON t (a)");
  Run("INSERT INTO u VALUES (1, 'eins'), (2, 'zwei'), (3, NULL)");
  EXPECT_EQ(Run("INSERT INTO t SELECT * FROM u WHERE k < 3"), 2);
  EXPECT_EQ(Run("INSERT INTO t (b, a) (SELECT s, k * 10 FROM u)"), 3);
  EXPECT_EQ(Contents("t", "a"),
            (std::vector<std::string>{"1|eins", "2|zwei", "10|eins", "20|zwei", "30|~"}));
  // The third row breaks the unique index: the two before it are taken back.
  Run("INSERT INTO u VALUES (4, 'vier')");
  const Failure unique = RunFails("INSERT INTO t SELECT k * 10 - 10, s FROM u");
  EXPECT_EQ(unique.code, 43206);
  EXPECT_NE(unique.message.find("unique"), std::string::npos) << unique.message;
  EXPECT_EQ(Contents("t", "a"),
            (std::vector<std::string>{"1|eins", "2|zwei", "10|eins", "20|zwei", "30|~"}));
  // A query over the target reads the rows as they were before.
  EXPECT_EQ(Run("INSERT INTO t SELECT a + 100, b FROM t"), 5);
  EXPECT_EQ(Contents("t").size(), 10u);
}

// A text goes into a narrower column when its text fits, whatever room the
// column it came from has; a text that does not fit is still refused, and
// the statement then changes nothing.
TEST_F(DmlTest, TextCopiesFitByTheirLength) {
  Run("CREATE TABLE wide (w VARCHAR(20))");
  Run("CREATE TABLE narrow (w VARCHAR(8))");
  Run("INSERT INTO wide VALUES ('apple')");
  EXPECT_EQ(Run("INSERT INTO narrow SELECT * FROM wide"), 1);
  EXPECT_EQ(Run("INSERT INTO narrow SELECT UPPER(wide.w) FROM wide"), 1);
  EXPECT_EQ(Run("UPDATE narrow SET w = (SELECT MAX(w) FROM wide) WHERE w = 'APPLE'"), 1);
  EXPECT_EQ(Contents("narrow"), (std::vector<std::string>{"apple", "apple"}));
  Run("INSERT INTO wide VALUES ('much too long')");
  EXPECT_EQ(RunFails("INSERT INTO narrow SELECT * FROM wide").code, 20056);
  EXPECT_EQ(RunFails("INSERT INTO narrow VALUES ('much too long')").code, 20056);
  EXPECT_EQ(Contents("narrow"), (std::vector<std::string>{"apple", "apple"}));
}

// A MEMO column keeps Windows-1252 text and a WIDEMEMO column UTF-16 text,
// whatever text a statement gives them: a literal, an UPDATE's value, or a
// copy of a VARCHAR, WIDEVARCHAR, MEMO or WIDEMEMO column. A MEMO gets "?"
// for a character the code page has no byte for; a WIDEMEMO keeps every
// character of a wide text. What a statement wrote reads back, through SQL
// and through the table component, as what the table component writes.
TEST_F(DmlTest, MemoColumnsTakeTextInTheirOwnEncoding) {
  struct Text {
    std::u16string wide;
    std::string ansi;  // its Windows-1252 form
  };
  const Text texts[] = {{u"ww", "ww"},
                        {u"Gr\u00fc\u00dfe", "Gr\xFC\xDF" "e"},
                        {u"\u20ac 12,50", "\x80 12,50"},
                        {u"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1", "??????"},
                        {u"\u65e5\u672c", "??"}};
  const int count = static_cast<int>(std::size(texts));
  Run("CREATE TABLE s (k INTEGER, v VARCHAR(20), wv WIDEVARCHAR(20), m MEMO, wm WIDEMEMO)");
  Run("CREATE TABLE t (k INTEGER, m MEMO, wm WIDEMEMO)");
  {
    zor::TZORTable source;
    source.SetDatabaseName("Belege");
    source.SetTableName("s");
    source.Open();
    for (int i = 0; i < count; ++i) {
      source.Append();
      source.FieldByName("k")->SetAsInteger(i);
      source.FieldByName("v")->SetAsString(texts[i].ansi);
      for (const char* name : {"wv", "m", "wm"}) source.FieldByName(name)->SetAsWideString(texts[i].wide);
      source.Post();
    }
    source.Close();
  }
  // Row k of t: statement k / 100 with text k % 100; wide_source: the text
  // came whole, else through Windows-1252.
  struct Case {
    const char* sql;  // run once; "#" stands for the text's number, "@" for its 1252 literal
    bool per_text;
    bool wide_source;
  };
  const Case cases[] = {
      {"INSERT INTO t VALUES (100 + #, '@', '@')", true, false},
      {"INSERT INTO t SELECT k + 200, v, v FROM s", false, false},
      {"INSERT INTO t SELECT k + 300, wv, wv FROM s", false, true},
      {"INSERT INTO t SELECT k + 400, m, m FROM s", false, false},
      {"INSERT INTO t SELECT k + 500, wm, wm FROM s", false, true},
      {"INSERT INTO t SELECT k + 600, NULL, NULL FROM s", false, false},
      {"UPDATE t SET m = '@', wm = '@' WHERE k = 600 + #", true, false},
      {"INSERT INTO t SELECT k + 700, NULL, NULL FROM s", false, false},
      {"UPDATE t SET m = (SELECT wv FROM s WHERE k = #), wm = (SELECT wv FROM s WHERE k = #) WHERE k = 700 + #",
       true, true},
      {"INSERT INTO t SELECT k + 800, NULL, NULL FROM s", false, false},
      {"UPDATE t SET m = (SELECT wm FROM s WHERE k = #), wm = (SELECT m FROM s WHERE k = #) WHERE k = 800 + #",
       true, false},
  };
  const auto with = [](std::string sql, int i, const std::string& ansi) {
    for (size_t at; (at = sql.find('#')) != std::string::npos;) sql.replace(at, 1, std::to_string(i));
    if (const size_t at = sql.find('@'); at != std::string::npos) sql.replace(at, 1, ansi);
    if (const size_t at = sql.find('@'); at != std::string::npos) sql.replace(at, 1, ansi);
    return sql;
  };
  for (const Case& c : cases) {
    for (int i = 0; i < (c.per_text ? count : 1); ++i) {
      const std::string sql = with(c.sql, i, texts[i].ansi);
      SCOPED_TRACE(sql);
      EXPECT_GE(Run(sql), 1);
    }
  }
  // Row 800 + i: the MEMO had a wide source, the WIDEMEMO a 1252 one.
  const auto expected_wide = [&](int k) {
    const Text& text = texts[k % 100];
    const bool whole = k / 100 == 3 || k / 100 == 5 || k / 100 == 7;
    return whole ? text.wide : zet::AnsiToWide(text.ansi);
  };
  const auto check = [&](int k, const std::string& memo, const std::u16string& wide, int memo_length,
                         int wide_length, const char* through) {
    SCOPED_TRACE(std::string(through) + " row " + std::to_string(k));
    EXPECT_EQ(memo, texts[k % 100].ansi);
    EXPECT_EQ(zet::WideToUtf8(wide), zet::WideToUtf8(expected_wide(k)));
    if (memo_length >= 0) EXPECT_EQ(memo_length, static_cast<int>(texts[k % 100].ansi.size()));
    if (wide_length >= 0) EXPECT_EQ(wide_length, static_cast<int>(expected_wide(k).size()));
  };
  int rows = 0;
  {
    zor::TZORQuery query;
    query.SetDatabaseName("Belege");
    query.SetSQL("SELECT k, m, wm, LENGTH(m), LENGTH(wm) FROM t ORDER BY k");
    query.Open();
    for (query.First(); !query.Eof(); query.Next(), ++rows) {
      const auto& f = query.Fields();
      check(f[0]->AsInteger(), f[1]->AsString(), f[2]->AsWideString(), f[3]->AsInteger(), f[4]->AsInteger(),
            "SQL");
    }
    query.Close();
  }
  EXPECT_EQ(rows, 8 * count);
  rows = 0;
  {
    zor::TZORTable table;
    table.SetDatabaseName("Belege");
    table.SetTableName("t");
    table.Open();
    for (table.First(); !table.Eof(); table.Next(), ++rows) {
      check(table.FieldByName("k")->AsInteger(), table.FieldByName("m")->AsString(),
            table.FieldByName("wm")->AsWideString(), -1, -1, "table");
    }
    table.Close();
  }
  EXPECT_EQ(rows, 8 * count);
  // A union of a MEMO and a WIDEMEMO column is a WIDEMEMO, whichever side
  // it stands on: every row keeps its text.
  const auto union_lines = [](const char* sql) {
    zor::TZORQuery query;
    query.SetDatabaseName("Belege");
    query.SetSQL(sql);
    query.Open();
    std::vector<std::string> lines;
    for (query.First(); !query.Eof(); query.Next())
      lines.push_back(zet::WideToUtf8(query.Fields()[0]->AsWideString()) + "|" + query.Fields()[1]->AsString());
    query.Close();
    return lines;
  };
  EXPECT_EQ(union_lines("SELECT wm, LENGTH(wm) FROM s WHERE k = 4 UNION ALL SELECT m, LENGTH(m) FROM s WHERE k = 1"),
            (std::vector<std::string>{"\u65e5\u672c|2", "Gr\u00fc\u00dfe|5"}));
  EXPECT_EQ(union_lines("SELECT m, LENGTH(m) FROM s WHERE k = 1 UNION ALL SELECT wm, LENGTH(wm) FROM s WHERE k = 4"),
            (std::vector<std::string>{"Gr\u00fc\u00dfe|5", "\u65e5\u672c|2"}));
}

// SET (a, b) = (row subquery) needs a value for every column it names.
TEST_F(DmlTest, ARowSubqueryWithTooFewColumnsChangesNothing) {
  Run("CREATE TABLE t (a INTEGER, b INTEGER)");
  Run("CREATE TABLE u (k INTEGER)");
  Run("INSERT INTO t VALUES (1, 2)");
  Run("INSERT INTO u VALUES (5)");
  EXPECT_EQ(RunFails("UPDATE t SET (a, b) = (SELECT k FROM u)").code, 30359);
  EXPECT_EQ(Contents("t"), std::vector<std::string>{"1|2"});
  EXPECT_EQ(Run("UPDATE t SET (a) = (SELECT k, k + 1 FROM u)"), 1);  // a column more is not used
  EXPECT_EQ(Contents("t"), std::vector<std::string>{"5|2"});
}

// An operator whose operand is missing is refused where it stands, not
// dropped with the text it stood for: it is no name of a value or a table
// (`s ||`, `FROM t -`) and no end of a chain. Nothing is changed.
TEST_F(DmlTest, AnOperatorWithoutItsOperandIsRefused) {
  Run("CREATE TABLE t (a INTEGER, s VARCHAR(10))");
  Run("INSERT INTO t VALUES (1, 'x'), (5, 'y')");
  struct Case {
    const char* sql;
    int32_t code;
    const char* text;  // in the message
  };
  const Case cases[] = {
      {"SELECT a, s || FROM t", 30184, "Token 'FROM' expected, but '||' found at line 1, column 13"},
      {"SELECT a, a + FROM t", 30184, "but '+' found"},
      {"SELECT a, a = FROM t", 30184, "but '=' found"},
      {"SELECT a, s || || 'z' FROM t", 30184, "but '||' found"},
      {"SELECT a, s AS || FROM t", 30162, "but '||' found"},
      {"SELECT a FROM t - WHERE a = 1", 20260, "but '-' found"},
      {"SELECT a FROM t WHERE a = 1 +", 42407, "Expression expected after '+', but the SQL command ends"},
      {"SELECT a FROM t WHERE s = 'x' ||", 42407, "after '||'"},
      {"SELECT a FROM t WHERE a = 1 -", 42407, "Expression expected after '-', but the SQL command ends"},
      {"SELECT a FROM t WHERE a = 1 *", 42407, "after '*'"},
      {"SELECT a FROM t WHERE a = 1 /", 42407, "after '/'"},
      {"SELECT a FROM t WHERE a = 1 + -", 42407, "after '-'"},
      {"SELECT a * FROM t", 30184, "but '*' found"},
      {"SELECT SELECT 1 FROM t", 30160, "Expression expected, but 'SELECT' found at line 1, column 8"},
      {"SELECT a, SELECT 1 FROM t", 30160, "but 'SELECT' found at line 1, column 11"},
      {"UPDATE t SET s = s || WHERE a = 1", 30222, "but '||' found"},
      {"UPDATE t SET s = s ||", 42407, "after '||'"},
      {"UPDATE t - SET a = 2", 30220, "but '-' found"},
      {"DELETE FROM t = WHERE a = 5", 20260, "but '=' found"},
      {"INSERT INTO t VALUES (2, 'q' ||)", 30212, "but '||' found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const Failure failure = RunFails(c.sql);
    EXPECT_EQ(failure.code, c.code) << failure.message;
    EXPECT_NE(failure.message.find(c.text), std::string::npos) << failure.message;
    EXPECT_EQ(Contents("t"), (std::vector<std::string>{"1|x", "5|y"}));
  }
}

// Every word the lexer reads is a name: back-quoted whatever its
// characters (an operator's too), and a word opened by any character that
// starts no other token (`#nr`, `$x`). Each aliased statement gives the
// rows of the same statement without the alias, under the alias's name.
TEST_F(DmlTest, EveryWordTheLexerReadsIsAnAlias) {
  Run("CREATE TABLE t (id INTEGER, k INTEGER, s VARCHAR(10))");
  const char* const fill = "INSERT INTO t VALUES (1, 5, 'ab'), (2, -3, 'cd'), (3, 0, NULL)";
  Run(fill);
  const auto names_and_rows = [](const std::string& sql) {
    zor::TZORQuery query;
    query.SetDatabaseName("Belege");
    query.SetSQL(sql);
    query.Open();
    std::vector<std::string> lines{""};
    for (int i = 0; i < query.Fields().Count(); ++i) lines[0] += query.Fields()[i]->FieldName() + "|";
    const std::vector<std::string> rows = RowLines(query);
    lines.insert(lines.end(), rows.begin(), rows.end());
    return lines;
  };
  const std::vector<std::string> original = Contents("t");
  struct Alias {
    const char* written;
    const char* name;
  };
  const Alias aliases[] = {{"`#`", "#"},     {"`-`", "-"},     {"`(alt)`", "(alt)"}, {"` x`", " x"},
                           {"`%`", "%"},     {"`+/-`", "+/-"}, {"`||`", "||"},       {"`=`", "="},
                           {"`ORDER`", "ORDER"}, {"#nr", "#nr"}, {"$x", "$x"},       {"@x", "@x"},
                           {"!x", "!x"},     {"[ORDER]", "ORDER"}, {"[#]", "#"},     {"nr", "nr"}};
  for (const Alias& a : aliases) {
    SCOPED_TRACE(a.written);
    const std::string alias = a.written, name = a.name;
    EXPECT_EQ(names_and_rows("SELECT k AS " + alias + " FROM t"),
              (std::vector<std::string>{name + "|", "5", "-3", "0"}));
    EXPECT_EQ(names_and_rows("SELECT id, LENGTH(s) " + alias + " FROM t"),
              (std::vector<std::string>{"id|" + name + "|", "1\t2", "2\t2", "3\t0"}));
    EXPECT_EQ(names_and_rows("SELECT id, s || 'z' " + alias + ", k FROM t"),
              (std::vector<std::string>{"id|" + name + "|k|", "1\tabz\t5", "2\tcdz\t-3", "3\tz\t0"}));
    EXPECT_EQ(QueryLines("Belege", "SELECT " + alias + ".k FROM t " + alias + " WHERE k > 0"),
              std::vector<std::string>{"5"});
    EXPECT_EQ(QueryLines("Belege", "SELECT t.k FROM t AS " + alias + " WHERE k < 0"),
              std::vector<std::string>{"-3"});
    EXPECT_EQ(Run("UPDATE t " + alias + " SET k = " + alias + ".k + 1 WHERE id = 1"), 1);
    EXPECT_EQ(Run("DELETE FROM t " + alias + " WHERE " + alias + ".id = 3"), 1);
    EXPECT_EQ(Contents("t"), (std::vector<std::string>{"1|6|ab", "2|-3|cd"}));
    Run("DELETE FROM t");
    Run(fill);
  }
  // Nothing back-quoted is an operator: not after a function's ")" either.
  EXPECT_EQ(names_and_rows("SELECT id, LENGTH(s) `-` FROM t WHERE id = 1"),
            (std::vector<std::string>{"id|-|", "1\t2"}));
  EXPECT_EQ(Contents("t"), original);
}

// A sign may follow every binary operator, "||" included; SQLite reads the
// same.
TEST_F(DmlTest, ASignFollowsEveryBinaryOperator) {
  const std::vector<std::string> setup = {"CREATE TABLE t (id INTEGER, k INTEGER, s VARCHAR(10))",
                                          "INSERT INTO t VALUES (1, 5, 'ab'), (2, -3, 'cd'), (3, 0, NULL)"};
  for (const std::string& sql : setup) Run(sql);
  std::vector<std::string> queries;
  for (const char* sign : {"+", "-"}) {
    for (const char* operand : {"k", "2", "(k)", "(k + 1)"}) {
      const std::string signed_operand = std::string(sign) + operand;
      for (const char* op : {"+", "-", "*", "/"})
        queries.push_back("SELECT id, k " + std::string(op) + " " + signed_operand +
                          " FROM t WHERE k <> 0 ORDER BY id");
      queries.push_back("SELECT id, s || " + signed_operand + " FROM t WHERE s IS NOT NULL ORDER BY id");
      queries.push_back("SELECT id, s || " + signed_operand + " || 'z' FROM t WHERE s IS NOT NULL ORDER BY id");
      for (const char* op : {"=", "<>", "<", ">", "<=", ">="})
        queries.push_back("SELECT id FROM t WHERE k " + std::string(op) + " " + signed_operand + " ORDER BY id");
    }
  }
  queries.push_back("SELECT id, s || +'x' FROM t WHERE s IS NOT NULL ORDER BY id");
  const auto expected = SQLiteAnswers(setup, queries);
  for (size_t q = 0; q < queries.size(); ++q) EXPECT_EQ(QueryLines("Belege", queries[q]), expected[q]) << queries[q];
  EXPECT_EQ(Run("UPDATE t SET s = s || -k WHERE id = 1"), 1);
  EXPECT_EQ(Contents("t"), (std::vector<std::string>{"1|5|ab-5", "2|-3|cd", "3|0|~"}));
}

TEST_F(DmlTest, UpdateAndDeleteChangeTheTablesOwnRecords) {
  Run("CREATE TABLE t (a INTEGER, b INTEGER, s VARCHAR(10))");
  Run("CREATE INDEX ta ON t (a)");
  Run("CREATE INDEX tb ON t (b)");
  Run("INSERT INTO t VALUES (1, 5, 'a'), (2, 0, 'b'), (3, -1, NULL), (4, 7, 'd')");
  EXPECT_EQ(Run("UPDATE t SET a = a + 10 WHERE b > 0"), 2);
  EXPECT_EQ(Contents("t", "b"), (std::vector<std::string>{"3|-1|~", "2|0|b", "11|5|a", "14|7|d"}));
  EXPECT_EQ(Run("UPDATE t SET a = b, b = a WHERE s IS NOT NULL"), 3);  // both from the old row
  EXPECT_EQ(Contents("t", "a"), (std::vector<std::string>{"0|2|b", "3|-1|~", "5|11|a", "7|14|d"}));
  EXPECT_EQ(Run("UPDATE t SET t.s = 'q' WHERE t.a = 3"), 1);  // the table's name qualifies
  EXPECT_EQ(Run("UPDATE t x SET s = NULL WHERE x.a = 0"), 1);  // so does an alias in WHERE
  EXPECT_EQ(Run("UPDATE t SET a = 1 WHERE a > 100"), 0);
  EXPECT_EQ(Contents("t", "a"), (std::vector<std::string>{"0|2|~", "3|-1|q", "5|11|a", "7|14|d"}));
  EXPECT_EQ(Run("DELETE FROM t WHERE b > 10"), 2);
  EXPECT_EQ(Contents("t", "a"), (std::vector<std::string>{"0|2|~", "3|-1|q"}));
  EXPECT_EQ(Run("DELETE FROM t"), 2);
  EXPECT_TRUE(Contents("t").empty());

  struct Case {
    const char* sql;
    int32_t code;
  };
  const Case errors[] = {
      {"UPDATE t a = 1", 30220},         {"UPDATE t SET a 1", 30221},       {"UPDATE t SET a = 1 b = 2", 30222},
      {"UPDATE t SET a = 1,", 30223},    {"UPDATE t SET nirgends = 1", 42401}, {"DELETE t", 30184},
      {"DELETE FROM t, t u", 42402},     {"UPDATE t, t u SET a = 1", 30220}, {"UPDATE t SET a = WHERE", 42404},
      // The row form: the command ends where its query should start; it
      // starts with something else.
      {"UPDATE t SET (a, b) =", 30497},  {"UPDATE t SET (a, b) = 1", 30495},
  };
  for (const Case& c : errors) EXPECT_EQ(RunFails(c.sql).code, c.code) << c.sql;
}

// A TIME has no day of its own: added to a date it gives that day at that
// time, wherever the sum is computed. A value that is no day of the
// calendar (a TIME's missing date stored as a date-time, a date pushed
// before year 1) is refused by INSERT and UPDATE as reading it back would
// be, and the row stays as it was.
TEST_F(DmlTest, DateAndTimeSumsAreThatDayAndNoDayIsStoredThatIsNone) {
  Run("CREATE TABLE t (id INTEGER, d DATE, tm TIME, dt DATETIME)");
  Run("INSERT INTO t (id, d, tm, dt) VALUES (1, '2019-03-04', '10:00:00', '2000-01-01 00:00:00')");
  EXPECT_EQ(Run("UPDATE t SET dt = d + tm WHERE id = 1"), 1);
  const std::vector<std::string> row{"1|03/04/2019|10:00:00|03/04/2019 10:00:00"};
  EXPECT_EQ(Contents("t"), row);
  EXPECT_EQ(QueryLines("Belege", "SELECT id FROM t WHERE dt = TIMESTAMP '2019-03-04 10:00:00'"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(QueryLines("Belege", "SELECT id FROM t WHERE dt > '2000-01-01 00:00:00'"), std::vector<std::string>{"1"});
  EXPECT_EQ(QueryLines("Belege", "SELECT CAST(dt AS FLOAT) FROM t"), std::vector<std::string>{"737122.4166666666"});
  for (const char* sum : {"d + tm", "tm + d", "(d + tm)"}) {
    SCOPED_TRACE(sum);
    EXPECT_EQ(QueryLines("Belege", std::string("SELECT ") + sum + " FROM t"),
              std::vector<std::string>{"03/04/2019 10:00:00"});
  }
  Run("INSERT INTO t (id, d) VALUES (2, '0001-01-02')");
  for (const char* sql : {"UPDATE t SET dt = tm WHERE id = 1", "UPDATE t SET d = d - 2 WHERE id = 2",
                          "INSERT INTO t (id, dt) SELECT 3, tm FROM t WHERE id = 1",
                          "INSERT INTO t (id, d) VALUES (3, 3652060)"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(RunFails(sql).code, zor::err::kDataSetSetFieldValueDateOutOfRange.Code);
  }
  EXPECT_EQ(Contents("t"), (std::vector<std::string>{row[0], "2|01/02/0001|~|~"}));
  // So is a SELECT that computes one, as the query opens (not later, when
  // its field is read); also a date and a time that add up past the
  // calendar's last day.
  Run("INSERT INTO t (id, d, tm, dt) VALUES (4, '9999-12-31', '10:00:00', '9999-12-31 20:00:00')");
  for (const char* sql : {"SELECT d + 3000000 FROM t WHERE id = 1", "SELECT id, d - 2 FROM t WHERE id = 2",
                          "SELECT dt + tm FROM t WHERE id = 4", "SELECT MAX(tm + dt) FROM t",
                          "SELECT x FROM (SELECT d + 1 AS x FROM t) q"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(FailureOf([&] { QueryLines("Belege", sql); }).code, zor::err::kDataSetSetFieldValueDateOutOfRange.Code);
  }
  EXPECT_EQ(QueryLines("Belege", "SELECT d + 1 FROM t WHERE id = 2"), std::vector<std::string>{"01/03/0001"});
  // A condition computes the same day as the select list, and refuses it
  // alike, naming the sum.
  const std::pair<const char*, const char*> conditions[] = {
      {"SELECT id FROM t WHERE d + 1 > d", "d + 1"},
      {"SELECT d + 1 FROM t", "d + 1"},
      {"SELECT id FROM t WHERE id = 4 AND dt + tm > dt", "dt + tm"},
      {"SELECT COUNT(*) FROM t GROUP BY id HAVING MAX(d) + 1 > MAX(d)", "MAX(d) + 1"},
  };
  for (const auto& [sql, sum] : conditions) {
    SCOPED_TRACE(sql);
    const Failure failure = FailureOf([&] { QueryLines("Belege", sql); });
    EXPECT_EQ(failure.code, zor::err::kDataSetSetFieldValueDateOutOfRange.Code);
    EXPECT_NE(failure.message.find(std::string("field '") + sum + "'"), std::string::npos) << failure.message;
  }
  Run("DELETE FROM t WHERE id = 4");
  // The calendar's own ends are days like any other.
  EXPECT_EQ(Run("UPDATE t SET d = d - 1 WHERE id = 2"), 1);
  EXPECT_EQ(Run("INSERT INTO t (id, d) VALUES (3, 3652059)"), 1);
  // A default that is no day leaves its column NULL, as a NULL default does.
  Run("CREATE TABLE v (id INTEGER, dt DATETIME DEFAULT CURRENT_TIME, d DATE DEFAULT '2019-03-04')");
  EXPECT_EQ(Run("INSERT INTO v (id) VALUES (1)"), 1);
  EXPECT_EQ(Contents("v"), std::vector<std::string>{"1|~|03/04/2019"});
}

// A round of UPDATE that fails after posting rows is cancelled whole and
// run again; RowsAffected counts the rows of the round that finished. The
// failure here is made by ROWNUM, which goes on counting across rounds: in
// the first round the second row takes the key of the third (a unique
// index refuses it), in the second round no row does.
TEST_F(DmlTest, AFailedUpdateRoundIsCancelledAndCountedOnce) {
  Run("CREATE TABLE r (k INTEGER)");
  Run("CREATE UNIQUE INDEX rk ON r (k)");
  Run("INSERT INTO r VALUES (1), (2), (3)");
  EXPECT_EQ(Run("UPDATE r SET k = CASE WHEN ROWNUM = 2 THEN 3 ELSE k * 100 END"), 3);
  EXPECT_EQ(Contents("r", "k"), (std::vector<std::string>{"100", "200", "300"}));
}

// Every key of a table raised by one through an index on the key itself,
// and every other row deleted; both inside a transaction roll back exactly.
TEST_F(DmlTest, ChangesWalkingTheirOwnIndexTouchEachRowOnce) {
  const char* env = std::getenv("ZET_DML_KEY_ROWS");
  const int rows = env != nullptr ? std::atoi(env) : 10000;
  Run("CREATE TABLE k (n INTEGER, odd INTEGER)");
  Run("CREATE INDEX kn ON k (n)");
  std::string values;
  for (int i = 0; i < rows; ++i) {
    values += (values.empty() ? "" : ", ") + ("(" + std::to_string(i) + ", " + std::to_string(i % 2) + ")");
    if (i % 500 == 499 || i + 1 == rows) {
      Run("INSERT INTO k VALUES " + values);
      values.clear();
    }
  }
  const std::vector<std::string> before = Contents("k", "n");
  ASSERT_EQ(static_cast<int>(before.size()), rows);
  std::vector<std::string> raised;
  for (int i = 0; i < rows; ++i) raised.push_back(std::to_string(i + 1) + "|" + std::to_string(i % 2));
  std::vector<std::string> evens;
  for (int i = 0; i < rows; i += 2) evens.push_back(std::to_string(i) + "|0");

  EXPECT_EQ(Run("START TRANSACTION; UPDATE k SET n = n + 1 WHERE n >= 0"), rows);
  EXPECT_EQ(Contents("k", "n"), raised);
  Run("ROLLBACK");
  EXPECT_EQ(Contents("k", "n"), before);
  EXPECT_EQ(Run("START TRANSACTION; DELETE FROM k WHERE odd = 1"), rows / 2);
  EXPECT_EQ(Contents("k", "n"), evens);
  Run("ROLLBACK");
  EXPECT_EQ(Contents("k", "n"), before);

  EXPECT_EQ(Run("UPDATE k SET n = n + 1 WHERE n >= 0"), rows);
  EXPECT_EQ(Contents("k", "n"), raised);
  EXPECT_EQ(Run("UPDATE k SET n = n - 1"), rows);
  EXPECT_EQ(Run("DELETE FROM k WHERE odd = 1"), rows / 2);
  EXPECT_EQ(Contents("k", "n"), evens);
}

// A table another process is changing (it holds the table's write intent,
// as a transaction that changed it does): reading goes on, but each change
// statement tries for as long as its lock policy says (90 seconds on a fake
// clock, also when every pause ends late, as on a loaded machine), then
// gives up with the one "Table is locked" of INSERT, UPDATE and DELETE and
// leaves the table as it was; once the lock is gone the same statements go
// through. A process that writes the table (it holds the write lock) keeps
// queries and change statements out with the query's "Table is locked".
TEST_F(DmlTest, ATableAnotherProcessLocksRefusesChangesAfterEveryTry) {
  Run("CREATE TABLE t (a INTEGER)");
  Run("CREATE INDEX ta ON t (a)");
  Run("CREATE TABLE u (a INTEGER)");
  Run("INSERT INTO t VALUES (1), (2)");
  Run("INSERT INTO u VALUES (3)");
  database_->Close();
  zet::FakeTime& time = fake_time_;
  database_->MultiUser = true;
  database_->LockWaitSleeper = &time;
  database_->Open();
  const auto holding = [&](zor::TZORLockType lock_type) {
    return std::make_unique<zettest::HoldingChild>([&] {
      // Kept until the child ends.
      auto* session =
          comptest::Connect(path_, {.multi_user = true, .session_name = "child", .sleeper = new zet::FakeTime})
              .release();
      auto* cursor = new zor::TZORLocalCursor;
      cursor->Session = session;
      cursor->TableName = "t";
      cursor->OpenTableByFieldDefs({}, {}, {});
      return cursor->LockTable(lock_type, 1, 0, false) ? 0 : 1;
    });
  };
  auto child = holding(zor::ltXIRW);
  ASSERT_EQ(child->setup_code(), 0);
  struct Case {
    const char* sql;
    int32_t code;
  };
  const Case cases[] = {
      {"UPDATE t SET a = a + 10", 20223},
      {"DELETE FROM t WHERE a = 1", 20223},
      {"INSERT INTO t SELECT a FROM u", 20223},
      {"INSERT INTO t VALUES (5)", 20223},
  };
  for (const uint32_t latency : {0u, 30u}) {
    time.SetLatency(latency);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.sql << ", pauses " << latency << " ms late");
      const uint64_t start = time.NowMs();
      EXPECT_EQ(RunFails(c.sql).code, c.code);
      // 90 seconds, up to one pause more (of at most 80 ms).
      const uint64_t waited = time.NowMs() - start;
      EXPECT_GE(waited, 90000u);
      EXPECT_LT(waited, 90000u + 80u + latency);
    }
  }
  time.SetLatency(0);
  EXPECT_EQ(Contents("t", "a"), (std::vector<std::string>{"1", "2"}));
  child->Release();
  EXPECT_EQ(Run("UPDATE t SET a = a + 10"), 2);
  EXPECT_EQ(Run("DELETE FROM t WHERE a = 11"), 1);
  EXPECT_EQ(Run("INSERT INTO t SELECT a FROM u"), 1);
  EXPECT_EQ(Contents("t", "a"), (std::vector<std::string>{"3", "12"}));

  auto writer = holding(zor::ltRW);
  ASSERT_EQ(writer->setup_code(), 0);
  for (const char* sql : {"SELECT a FROM t", "UPDATE t SET a = 0", "DELETE FROM t", "INSERT INTO t VALUES (4)"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(RunFails(sql).code, 20225);
  }
  writer->Release();
  EXPECT_EQ(RunFails("SELECT a FROM t").code, 0);
}

// Another process's transaction holds a table (it inserted a row): INSERT,
// UPDATE and DELETE are refused alike with "Table is locked", and an edit
// of a row with -13, each once its wait has lasted the lock-retry setting
// (90 seconds on a clock that runs a thousand times as fast) and its
// pauses not much longer, however long the tries themselves took.
TEST_F(DmlTest, ChangesMeetAnotherProcesssTransactionAfterTheirWaitAlike) {
  Run("CREATE TABLE t (a INTEGER)");
  Run("CREATE TABLE u (a INTEGER)");
  Run("INSERT INTO t VALUES (1), (2)");
  Run("INSERT INTO u VALUES (3)");
  database_->Close();
  ThousandfoldSleeper& sleeper = thousandfold_;
  database_->MultiUser = true;
  database_->LockWaitSleeper = &sleeper;
  database_->Open();
  zettest::HoldingChild child([&] {
    // Kept until the child ends; a session of its own, not the one the
    // child inherited.
    auto* session = new zor::TZORSession;
    session->SetSessionName("Kind");
    auto* database = new zor::TZORDatabase;
    database->SetDatabaseName("Kind");
    database->SetSessionName("Kind");
    database->SetDatabaseFileName(path_);
    database->MultiUser = true;
    database->SilentMode = true;
    database->Open();
    database->StartTransaction();
    auto* query = new zor::TZORQuery;
    query->SetDatabaseName("Kind");
    query->SetSessionName("Kind");
    query->SetSQL("INSERT INTO t VALUES (9)");
    query->ExecSQL();
    return 0;
  });
  ASSERT_EQ(child.setup_code(), 0);
  zet::Clock& clock = sleeper.PauseClock();
  const auto expect_waited = [&](uint64_t start) {
    EXPECT_GE(clock.NowMs() - start, 90000u);
    // One wait, not one for each round of a statement: the pauses end
    // within a pause of its end, however long the work around it took.
    EXPECT_LT(sleeper.PausedSpanMs(), 2 * 90000u);
    sleeper.ForgetPauses();
  };
  for (const char* sql : {"UPDATE t SET a = a + 10", "DELETE FROM t WHERE a = 1", "INSERT INTO t VALUES (5)",
                          "INSERT INTO t SELECT a FROM u"}) {
    SCOPED_TRACE(sql);
    sleeper.ForgetPauses();
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(RunFails(sql).code, 20223);
    expect_waited(start);
  }
  zor::TZORTable table;
  table.SetDatabaseName("Belege");
  table.SetTableName("t");
  table.Open();
  sleeper.ForgetPauses();
  const uint64_t start = clock.NowMs();
  int32_t code = 0;
  try {
    table.Edit();
  } catch (const zor::EZOREngineError& e) {
    code = e.ErrorCode();
  }
  EXPECT_EQ(code, zor::NativeCode(zor::TZORCursorError::TableLocked));
  expect_waited(start);
  table.Close();
  child.Release();
  EXPECT_EQ(Contents("t"), (std::vector<std::string>{"1", "2"}));
}

}  // namespace
}  // namespace sqltest
