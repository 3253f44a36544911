// A bounded fuzz run of the expression parser: token soups, mutated valid
// conditions and random bytes are parsed as filters and, when they parse,
// evaluated on every row. Any outcome but a crash, a hang, a leak or
// undefined behaviour (the sanitizers watch) is fine; parse errors must be
// the engine's.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "engine/sql/expressions/zor_sql_expression.h"
#include "tests/engine/sql/sql_test_util.h"

namespace {

using namespace zor;

const char* const kVocabulary[] = {
    "a", "b", "name", "f", "x", "t.a", "[a]", "1", "0", "-1", "2147483647", "2147483648", "1.5", "1E308", "'mia'",
    "''", "'%'", "'a_%'", "(", ")", ",", ".", "=", "<>", "<", ">", "<=", ">=", "+", "-", "*", "/", "||", "AND",
    "OR", "NOT", "IS", "NULL", "TRUE", "FALSE", "UNKNOWN", "IN", "BETWEEN", "LIKE", "ESCAPE", "'!'", "EXISTS",
    "SELECT", "ALL", "ANY", "CASE", "WHEN", "THEN", "ELSE", "END", "CAST", "AS", "INTEGER", "VARCHAR", "BLOB",
    "COALESCE", "COUNT", "SUM", "AVG", "MIN", "MAX", "DISTINCT", "*", "ABS", "CEIL", "FLOOR", "ROUND", "POWER",
    "SQRT", "SIGN", "RAND", "HALFUP", "RNDDOWN", "DATE", "'2019-03-04'", "TIME", "TIMESTAMP", "UPPER", "SYSDATE",
    "LOWER", "TRIM", "SUBSTRING", "FROM", "FOR", "POS", "LENGTH", "EXTRACT", "YEAR", "TOSTRING", "TODATE",
    "'YYYY-MM-DD'", "NOW", "CURRENT_DATE", ";", "\n"};

const char* const kSeeds[] = {
    "a = 1 OR b = 2 AND NOT (name LIKE 'a_%' ESCAPE '!')",
    "a BETWEEN 1 AND 2 AND b IN (1 2 NULL) OR x IS NOT UNKNOWN",
    "CASE WHEN a = 1 THEN ROUND(f, 2, HALFUP) ELSE CEIL(f) END > COALESCE(b a 1)",
    "CAST(a AS VARCHAR(3)) = '1' AND ABS(-a) * 100000 * 100000 > SQRT(f)",
    "((name = 'mia') OR (a + b - 3 / 2 >= POWER(2, 10)))",
    "UPPER(name || 'x') = SUBSTRING('MIAX' FROM 1 FOR LENGTH(name) + 1) AND SYSDATE - 1 < NOW",
    "TOSTRING(TODATE('2019-03-04', 'YYYY-MM-DD'), 'YYYY') = '2019' OR POS('i' IN name) = 2",
};

TEST(ExprParserFuzz, NoCrashHangOrLeak) {
  sqltest::MemoryTable table({{"A", aftInteger, 0}, {"B", aftSmallint, 0}, {"X", aftBoolean, 0},
                              {"NAME", aftString, 10}, {"F", aftDouble, 0}});
  auto a = sqltest::Int(7), b = sqltest::Int(-2), name = sqltest::Str("mia"), f = sqltest::Dbl(2.5);
  TZORVariant yes(bftLogical);
  yes.SetAsBoolean(true);
  table.AddRow({a.get(), b.get(), &yes, name.get(), f.get()});
  table.AddRow({nullptr, nullptr, nullptr, nullptr, nullptr});

  std::mt19937_64 random(4711);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  int parsed = 0;
  for (int i = 0; i < 60000; ++i) {
    std::string text;
    switch (i % 3) {
      case 0: {  // token soup
        const size_t n = 1 + pick(30);
        for (size_t k = 0; k < n; ++k) text += std::string(kVocabulary[pick(std::size(kVocabulary))]) + " ";
        break;
      }
      case 1: {  // a valid condition with tokens swapped, dropped or inserted
        text = kSeeds[pick(std::size(kSeeds))];
        for (int m = 0; m < 3; ++m) {
          const size_t at = pick(text.size() + 1);
          const std::string word = std::string(" ") + kVocabulary[pick(std::size(kVocabulary))] + " ";
          if (random() % 2) text.insert(at, word);
          else text.erase(at, std::min<size_t>(pick(6), text.size() - std::min(at, text.size())));
        }
        break;
      }
      default: {  // bytes
        const size_t n = pick(40);
        for (size_t k = 0; k < n; ++k) text += static_cast<char>(random() % 256);
        break;
      }
    }
    try {
      TZORSQLExpression e;
      e.ParseForFilter(&table, text, (i & 4) != 0, (i & 8) != 0);
      ++parsed;
      for (size_t r = 0; r < table.RowCount(); ++r) {
        e.AssignCursorBuffer(table.Row(r), false);
        try {
          e.GetResult();
        } catch (const std::exception&) {
          // The engine's errors, among them the overflow and the conversion
          // errors of TODATE: all are answers, not faults.
        }
      }
    } catch (const EZORException&) {
    }
  }
  EXPECT_GT(parsed, 100);  // the run reaches evaluation, not only errors
}

}  // namespace
