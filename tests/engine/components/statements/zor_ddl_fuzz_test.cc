// A fuzz run of the table and index statements: valid statements mutated
// (characters and words deleted, inserted, replaced, repeated, the text cut
// short). Every outcome must be a success or the engine's error; the
// sanitizers of the test build turn a crash or a leak into a failure.
//
// Two runs: many mutations only parsed (a parse touches no database), and
// fewer ones executed on a database with records, where a statement that
// raises must leave the database exactly as it was (tables, columns,
// indexes, records, transaction state); the check reads every table, so it
// is the slow part.
//
// ZET_DDL_FUZZ_ITERATIONS sets the number of parsed statements (default
// 5000; one in 10 of that count, at least 30, is executed); ZET_DDL_FUZZ_SEED the
// seed (default fixed, printed on failure).
#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_local_session.h"
#include "tests/engine/components/statements/sql_statement_test_util.h"

namespace sqltest {
namespace {

const std::vector<std::string> kCorpus = {
    "CREATE TABLE n (a INTEGER DEFAULT 0, b VARCHAR(30) NOT NULL, c FLOAT DEFAULT 1.5, PRIMARY KEY pk (a))",
    "CREATE TABLE IF NOT EXISTS n (a AUTOINC(LARGEINT, INCREMENT -2, STARTVALUE 100) NOT NULL, UNIQUE INDEX (a))",
    "CREATE TABLE n (d DATE DEFAULT NOW, m MEMO BLOBCOMPRESSIONALGORITHM ZLIB BLOBCOMPRESSIONMODE 5, "
    "g GUID, w WIDESTRING(10) DEFAULT 'x\"y', INDEX ix (w DESC NOCASE, g))",
    "CREATE TABLE n (i INTEGER MINVALUE -5 MAXVALUE 5, s SMALLINT UNIQUE, b BLOB BLOBBLOCKSIZE 512)",
    "DROP TABLE IF EXISTS t2",
    "TRUNCATE TABLE t1",
    "ALTER TABLE t1 ADD (x INTEGER DEFAULT 7, IF NOT EXISTS Name INTEGER, INDEX (x))",
    "ALTER TABLE t1 MODIFY (Name VARCHAR(40) NOT NULL)",
    "ALTER TABLE t1 DROP COLUMN Betrag",
    "ALTER TABLE t1 DROP (Betrag, Name)",
    "ALTER TABLE t1 RENAME COLUMN Name TO Kunde",
    "ALTER TABLE t2 RENAME TO t3",
    "RENAME TABLE t2 TO t3",
    "CREATE UNIQUE INDEX ux ON t1 (Name DESC, Nr NOCASE)",
    "CREATE INDEX ix2 ON t2 (a)",
    "DROP INDEX t1.ByName",
    "START TRANSACTION",
    "COMMIT WORK FLUSH",
    "ROLLBACK",
};

const std::vector<std::string> kWords = {
    "TABLE", "INDEX", "PRIMARY", "KEY", "UNIQUE", "DEFAULT", "NOT", "NULL", "AUTOINC", "MINVALUE", "MAXVALUE",
    "NOMINVALUE", "BLOB", "VARCHAR", "VARCHAR(5)", "(", ")", ",", ".", "IF", "EXISTS", "TO", "RENAME", "COLUMN",
    "DROP", "ADD", "MODIFY", "PASSWORD", "MEMORY", "0", "-1", "1.5", "99999999999999999999", "'str'", "\"q\"",
    "[b]", ":p", "?", "ASC", "DESC", "NOCASE", "CASE", "INCREMENT", "CYCLED", "BLOBBLOCKSIZE", "-", "||", "t1",
    "t2", "Nr", "Name", "SELECT", "ON", "AS", "FLUSH", "CURRENT_DATE", "1/0", "CAST("};

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string JoinWords(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

std::string Mutate(std::string text, std::mt19937& rng) {
  const auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  static const std::string kChars = "(),.;'\"[]-+*/ :?aZ09\n";
  const size_t count = 1 + pick(3);
  for (size_t m = 0; m < count; ++m) {
    std::vector<std::string> words = SplitWords(text);
    switch (pick(7)) {
      case 0:
        if (!text.empty()) text.erase(pick(text.size()), 1);
        break;
      case 1:
        text.insert(pick(text.size() + 1), 1, kChars[pick(kChars.size())]);
        break;
      case 2:
        if (!words.empty()) words[pick(words.size())] = kWords[pick(kWords.size())];
        text = JoinWords(words);
        break;
      case 3:
        if (!words.empty()) {
          const size_t i = pick(words.size());
          words.insert(words.begin() + static_cast<std::ptrdiff_t>(i), words[i]);
        }
        text = JoinWords(words);
        break;
      case 4:
        if (!words.empty()) words.erase(words.begin() + static_cast<std::ptrdiff_t>(pick(words.size())));
        text = JoinWords(words);
        break;
      case 5:
        words.insert(words.begin() + static_cast<std::ptrdiff_t>(pick(words.size() + 1)), kWords[pick(kWords.size())]);
        text = JoinWords(words);
        break;
      default:
        text.resize(pick(text.size() + 1));
    }
  }
  return text;
}

class DdlFuzzTest : public SqlTest {
 protected:
  void Reset() {
    if (database_->InTransaction()) database_->Rollback();
    std::vector<zet::AnsiString> tables;
    database_->GetTablesList(tables);
    for (const zet::AnsiString& table : tables) Run("DROP TABLE [" + table + "]");
    Run("CREATE TABLE t1 (Nr INTEGER NOT NULL, Name VARCHAR(30), Betrag FLOAT, PRIMARY KEY (Nr),"
        " INDEX ByName (Name))");
    Run("CREATE TABLE t2 (a INTEGER, b BLOB)");
    auto& session = *dynamic_cast<zor::TZORLocalSession*>(database_->Handle());
    comptest::TableDriver table(session, "t1");
    for (int32_t nr = 1; nr <= 3; ++nr) ASSERT_EQ(table.Insert({nr, "N" + std::to_string(nr), nr * 1.5}), 0);
  }

  // Everything a statement could change, as text.
  std::string Snapshot() {
    std::vector<zet::AnsiString> tables;
    database_->GetTablesList(tables);
    std::sort(tables.begin(), tables.end());
    std::ostringstream out;
    out << "transaction " << database_->InTransaction() << "\n";
    for (const zet::AnsiString& name : tables) {
      zor::TZORSQLTableRef ref;
      ref.TableName = name;
      zor::TZORSQLTableAccess access(query_, ref, false);
      zor::TZORAdvFieldDefs fields;
      zor::TZORAdvIndexDefs indexes;
      access.ReadDefs(fields, indexes);
      out << name << ":";
      for (int32_t i = 0; i < fields.Count(); ++i) {
        const zor::TZORAdvFieldDef& f = fields.Defs(i);
        out << " " << f.Name << "/" << int(f.DataType) << "/" << f.Size << "/" << f.Required << "/"
            << (f.DefaultValue.IsNull() ? "-" : f.DefaultValue.AsAnsiString());
      }
      for (int32_t i = 0; i < indexes.Count(); ++i)
        out << " [" << indexes.Defs(i).Name << " " << indexes.Defs(i).Fields << " " << indexes.Defs(i).Options << "]";
      auto& session = *dynamic_cast<zor::TZORLocalSession*>(database_->Handle());
      comptest::TableDriver table(session, name);
      out << " records " << table.cursor().GetRecordCount() << "\n";
    }
    return out.str();
  }
};

int64_t Iterations() {
  int64_t iterations = 5000;
  if (const char* text = std::getenv("ZET_DDL_FUZZ_ITERATIONS")) iterations = std::atoll(text);
  return iterations;
}

uint32_t Seed() {
  uint32_t seed = 22;
  if (const char* text = std::getenv("ZET_DDL_FUZZ_SEED")) seed = static_cast<uint32_t>(std::atoll(text));
  return seed;
}

TEST_F(DdlFuzzTest, MutatedStatementsParseOrRaise) {
  const uint32_t seed = Seed();
  std::mt19937 rng(seed);
  int64_t parsed = 0;
  const int64_t iterations = Iterations();
  for (int64_t i = 0; i < iterations; ++i) {
    const std::string sql = Mutate(kCorpus[rng() % kCorpus.size()], rng);
    try {
      zor::TZORLexer lex(sql, false, nullptr);
      while (lex.GetNextCommand()) {
        zor::ParseStatement(lex, query_);
        ++parsed;
      }
    } catch (const zor::EZORException& e) {
      // The engine's error, with a message of its own.
      ASSERT_FALSE(e.Message().empty()) << "seed " << seed << ": " << sql;
    }
  }
  EXPECT_GT(parsed, 0);
  EXPECT_LT(parsed, iterations);
}

TEST_F(DdlFuzzTest, MutatedStatementsEndInErrorsAndFailuresChangeNothing) {
  const int64_t iterations = std::max<int64_t>(30, Iterations() / 10);
  const uint32_t seed = Seed();
  std::mt19937 rng(seed + 1);
  Reset();
  std::string before = Snapshot();
  int64_t failures = 0;
  for (int64_t i = 0; i < iterations; ++i) {
    const std::string sql = Mutate(kCorpus[rng() % kCorpus.size()], rng);
    bool failed = false;
    try {
      Run(sql);
    } catch (const zor::EZORException&) {
      failed = true;
    } catch (const std::exception&) {
      // The database component's own errors (a transaction already
      // running, say) are the data-set framework's.
      failed = true;
    }
    if (failed) {
      ++failures;
      const std::string after = Snapshot();
      ASSERT_EQ(after, before) << "seed " << seed << ", statement " << i << ": " << sql;
    } else {
      Reset();
      before = Snapshot();
    }
  }
  EXPECT_GT(failures, iterations / 2);
}

}  // namespace
}  // namespace sqltest
