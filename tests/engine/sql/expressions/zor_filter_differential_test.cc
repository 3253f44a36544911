// Filters parsed through the engine's interface and evaluated by the core's
// cursor over rows of the core's test doubles, against the same conditions
// answered by SQLite (Python's sqlite3 module) on the same rows.
//
// The engine's NULL rules differ from SQL's, and the SQLite side spells
// them out, so every difference is written down here:
//  - A comparison is never NULL. Between two columns, or a column and a
//    number, a NULL operand makes it FALSE (so NOT (a = 1) holds for a NULL
//    a). Against a text constant or the NULL literal it is two-valued: NULL
//    is below every value and equal to NULL (a = NULL holds for NULL a).
//  - IN is NULL for a NULL tested value, otherwise TRUE or FALSE: a NULL
//    list element never matches and never makes the result NULL.
//  - BETWEEN is NULL when any of its three values is.
//  - LIKE matches a NULL value as the empty text.
//  - LENGTH of NULL is 0.
//  - A NULL operand of "||" adds nothing; only all NULL operands give NULL.
//  - An empty text is NULL (so SUBSTRING with nothing left is NULL), and
//    rows hold no empty texts here; and a "%" that is not the last pattern
//    character never takes the whole rest of the text ("a" LIKE "a%%" is
//    false), so patterns hold no "%%".
//  - Text compares by the engine's collation, in which case ranks after the
//    letter ('ab' < 'AB' < 'b'), so each comparison here is between texts
//    of one case.
//  - SUBSTRING counts a start below 1 against the length, where SQLite
//    counts a negative start from the end: starts here are 1 or more.
//  - Integer division by zero raises an error where SQLite gives NULL:
//    divisors here are non-zero constants.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <sstream>

#include "engine/zor_engine_init.h"
#include "tests/engine/doubles/zor_memory_engine_double.h"
#include "tests/support/test_util.h"

namespace zor {
namespace {

struct Condition {
  std::string engine;
  std::string sqlite;
};

class Generator {
 public:
  explicit Generator(uint64_t seed) : random_(seed) {}

  int Int(int low, int high) { return low + static_cast<int>(random_() % static_cast<uint64_t>(high - low + 1)); }
  bool Chance(int percent) { return Int(1, 100) <= percent; }
  std::string Text(std::string_view alphabet, int max_length) {
    std::string s;
    const int length = Int(1, max_length);
    for (int i = 0; i < length; ++i) s += alphabet[static_cast<size_t>(Int(0, static_cast<int>(alphabet.size()) - 1))];
    return s;
  }
  std::string IntLiteral() { return std::to_string(Int(-3, 3)); }
  std::string TextLiteral() { return "'" + Text("abc", 3) + "'"; }
  std::string Pattern() {
    std::string p;
    do p = Text("abc%_", 4);
    while (p.find("%%") != std::string::npos);
    return "'" + p + "'";
  }
  const char* IntColumn() { return Chance(50) ? "I1" : "I2"; }
  const char* TextColumn() { return Chance(50) ? "S1" : "S2"; }
  const char* NumberColumn() {
    static const char* const columns[] = {"I1", "I2", "I3", "F1"};
    return columns[Int(0, 3)];
  }

  // A numeric value expression (engine text, SQLite text).
  Condition Number(int depth) {
    if (depth == 0 || Chance(30)) {
      if (Chance(15)) {
        const Condition t = Text(0);
        return {"LENGTH(" + t.engine + ")", "COALESCE(LENGTH(" + t.sqlite + "), 0)"};
      }
      if (Chance(25)) {
        const std::string n = std::to_string(Int(0, 3));
        return {n, n};
      }
      const std::string c = NumberColumn();
      return {c, c};
    }
    const Condition a = Number(depth - 1);
    switch (Int(0, 7)) {
      case 0: case 1: case 2: {
        static const char* const ops[] = {" + ", " - ", " * "};
        const char* op = ops[Int(0, 2)];
        const Condition b = Number(depth - 1);
        return {"(" + a.engine + ")" + op + "(" + b.engine + ")", "(" + a.sqlite + ")" + op + "(" + b.sqlite + ")"};
      }
      case 3: {
        const std::string d = Chance(50) ? "2" : "3";
        return {"(" + a.engine + ") / " + d, "(" + a.sqlite + ") / " + d};
      }
      case 4: return {"-(" + a.engine + ")", "-(" + a.sqlite + ")"};
      case 5: return {"ABS(" + a.engine + ")", "abs(" + a.sqlite + ")"};
      case 6: {
        const Condition c = Leaf(), b = Number(depth - 1);
        return {"(CASE WHEN " + c.engine + " THEN " + a.engine + " ELSE " + b.engine + " END)",
                "(CASE WHEN " + c.sqlite + " THEN " + a.sqlite + " ELSE " + b.sqlite + " END)"};
      }
      default: {  // simple CASE; without ELSE a value no WHEN matches is NULL
        const std::string input = IntColumn(), k1 = IntLiteral(), k2 = IntLiteral();
        const Condition b = Number(depth - 1);
        const std::string tail = Chance(50) ? " ELSE 7" : "";
        return {"(CASE " + input + " WHEN " + k1 + " THEN " + a.engine + " WHEN " + k2 + " THEN " + b.engine + tail +
                    " END)",
                "(CASE " + input + " WHEN " + k1 + " THEN " + a.sqlite + " WHEN " + k2 + " THEN " + b.sqlite + tail +
                    " END)"};
      }
    }
  }

  // A lower-case text value expression (engine text, SQLite text).
  Condition Text(int depth) {
    if (depth == 0 || Chance(30)) {
      const std::string c = TextColumn();
      return {c, c};
    }
    const Condition a = Text(depth - 1);
    switch (Int(0, 3)) {
      case 0: {
        const std::string start = std::to_string(Int(1, 4));
        if (Chance(50)) {
          return {"SUBSTRING(" + a.engine + " FROM " + start + ")", "NULLIF(substr(" + a.sqlite + ", " + start + "), '')"};
        }
        const std::string length = std::to_string(Int(0, 3));
        return {"SUBSTRING(" + a.engine + " FROM " + start + " FOR " + length + ")",
                "NULLIF(substr(" + a.sqlite + ", " + start + ", " + length + "), '')"};
      }
      case 1: return {"TRIM(" + a.engine + ")", "trim(" + a.sqlite + ")"};
      case 2: return {"LOWER(" + a.engine + ")", "lower(" + a.sqlite + ")"};
      default: {
        Condition b;
        if (Chance(70)) {
          b = Text(depth - 1);
        } else {
          const std::string literal = TextLiteral();
          b = {literal, literal};
        }
        return {a.engine + " || " + b.engine,
                "NULLIF(COALESCE(" + a.sqlite + ", '') || COALESCE(" + b.sqlite + ", ''), '')"};
      }
    }
  }

  Condition Leaf() {
    static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
    const std::string op = ops[Int(0, 5)];
    switch (Int(0, 13)) {
      case 0: {  // int column against a number or a column: three-valued
        const std::string l = IntColumn();
        const std::string r = Chance(50) ? IntLiteral() : IntColumn();
        return {l + " " + op + " " + r, "COALESCE(" + l + " " + op + " " + r + ", 0)"};
      }
      case 1: {  // text column against a text column: three-valued
        const std::string l = TextColumn(), r = TextColumn();
        return {l + " " + op + " " + r, "COALESCE(" + l + " " + op + " " + r + ", 0)"};
      }
      case 2:  // text column against a text constant: two-valued
        return TwoValued(TextColumn(), op, TextLiteral());
      case 3:  // against the NULL literal: two-valued
        return TwoValued(Chance(50) ? IntColumn() : TextColumn(), op, "NULL");
      case 4: {  // [NOT] IN
        const bool text = Chance(40);
        const std::string column = text ? TextColumn() : IntColumn();
        std::string engine_list, sqlite_list;
        const int n = Int(1, 4);
        for (int i = 0; i < n; ++i) {
          const std::string v = text ? TextLiteral() : IntLiteral();
          engine_list += (i ? ", " : "") + v;
          sqlite_list += (i ? ", " : "") + v;
        }
        if (Chance(30)) engine_list += Chance(50) ? ", NULL" : " NULL";  // commas are optional
        const bool negated = Chance(30);
        const std::string test = "COALESCE(" + column + " IN (" + sqlite_list + "), 0)";
        return {column + (negated ? " NOT IN (" : " IN (") + engine_list + ")",
                "(CASE WHEN " + column + " IS NULL THEN NULL ELSE " + (negated ? "NOT " : "") + test + " END)"};
      }
      case 5: {  // [NOT] BETWEEN
        const std::string column = IntColumn();
        const std::string low = Chance(70) ? IntLiteral() : IntColumn();
        const std::string high = Chance(70) ? IntLiteral() : IntColumn();
        const bool negated = Chance(30);
        return {column + (negated ? " NOT BETWEEN " : " BETWEEN ") + low + " AND " + high,
                "(CASE WHEN " + column + " IS NULL OR " + low + " IS NULL OR " + high + " IS NULL THEN NULL ELSE " +
                    (negated ? "NOT " : "") + "(" + column + " BETWEEN " + low + " AND " + high + ") END)"};
      }
      case 6: {  // [NOT] LIKE
        const std::string column = TextColumn();
        const std::string pattern = Pattern();
        const bool negated = Chance(30);
        return {column + (negated ? " NOT LIKE " : " LIKE ") + pattern,
                std::string(negated ? "NOT " : "") + "(COALESCE(" + column + ", '') LIKE " + pattern + ")"};
      }
      case 9: {  // LENGTH of a text column
        const std::string column = TextColumn();
        const std::string n = std::to_string(Int(0, 3));
        return {"LENGTH(" + column + ") " + op + " " + n, "COALESCE(LENGTH(" + column + "), 0) " + op + " " + n};
      }
      case 10: {  // a numeric expression against a number: three-valued
        const Condition e = Number(2);
        const std::string k = IntLiteral();
        return {e.engine + " " + op + " " + k, "COALESCE(" + e.sqlite + " " + op + " " + k + ", 0)"};
      }
      case 11: {  // [NOT] BETWEEN over a numeric expression
        const Condition e = Number(2);
        const std::string low = IntLiteral(), high = IntLiteral();
        const bool negated = Chance(30);
        return {e.engine + (negated ? " NOT BETWEEN " : " BETWEEN ") + low + " AND " + high,
                "(CASE WHEN " + e.sqlite + " IS NULL THEN NULL ELSE " + (negated ? "NOT " : "") + "(" + e.sqlite +
                    " BETWEEN " + low + " AND " + high + ") END)"};
      }
      case 12: {  // [NOT] IN over a numeric expression
        const Condition e = Number(2);
        std::string list;
        for (int i = Int(1, 4); i > 0; --i) list += (list.empty() ? "" : ", ") + IntLiteral();
        const bool negated = Chance(30);
        return {e.engine + (negated ? " NOT IN (" : " IN (") + list + ")",
                "(CASE WHEN " + e.sqlite + " IS NULL THEN NULL ELSE " + (negated ? "NOT " : "") + "(" + e.sqlite +
                    " IN (" + list + ")) END)"};
      }
      case 13: {  // a text expression against a text constant: two-valued
        const Condition e = Text(2);
        if (Chance(30)) {
          std::string upper = TextLiteral();
          for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          return TwoValued("UPPER(" + e.engine + ")", "upper(" + e.sqlite + ")", op, upper);
        }
        return TwoValued(e.engine, e.sqlite, op, TextLiteral());
      }
      default: {  // IS [NOT] NULL
        const std::string column = Chance(50) ? IntColumn() : TextColumn();
        const std::string test = Chance(50) ? " IS NULL" : " IS NOT NULL";
        return {column + test, column + test};
      }
    }
  }

  Condition Tree(int depth) {
    if (depth == 0 || Chance(35)) return Leaf();
    switch (Int(0, 3)) {
      case 0: {
        const Condition c = Tree(depth - 1);
        return {"NOT (" + c.engine + ")", "NOT (" + c.sqlite + ")"};
      }
      case 1: {  // a searched CASE over two conditions, compared with a number
        const Condition a = Tree(depth - 1), b = Tree(depth - 1);
        const bool has_else = Chance(50);
        const std::string k = std::to_string(Int(1, 3));
        auto text = [&](const std::string& x, const std::string& y) {
          return "CASE WHEN (" + x + ") THEN 1 WHEN (" + y + ") THEN 2" + (has_else ? " ELSE 3" : "") + " END = " + k;
        };
        return {text(a.engine, b.engine), "COALESCE(" + text(a.sqlite, b.sqlite) + ", 0)"};
      }
      default: {
        const char* op = Chance(50) ? " AND " : " OR ";
        const Condition a = Tree(depth - 1), b = Tree(depth - 1);
        return {"(" + a.engine + ")" + op + "(" + b.engine + ")", "(" + a.sqlite + ")" + op + "(" + b.sqlite + ")"};
      }
    }
  }

 private:
  // NULL is below every value and equal to NULL.
  static Condition TwoValued(const std::string& l, const std::string& op, const std::string& r) {
    return TwoValued(l, l, op, r);
  }
  static Condition TwoValued(const std::string& engine_l, const std::string& l, const std::string& op,
                             const std::string& r) {
    std::string s;
    if (op == "=") s = l + " IS " + r;
    else if (op == "<>") s = l + " IS NOT " + r;
    else if (op == "<") s = "(CASE WHEN " + l + " IS NULL THEN " + r + " IS NOT NULL WHEN " + r + " IS NULL THEN 0 ELSE " + l + " < " + r + " END)";
    else if (op == ">") s = "(CASE WHEN " + l + " IS NULL THEN 0 WHEN " + r + " IS NULL THEN 1 ELSE " + l + " > " + r + " END)";
    else if (op == "<=") s = "(CASE WHEN " + l + " IS NULL THEN 1 WHEN " + r + " IS NULL THEN 0 ELSE " + l + " <= " + r + " END)";
    else s = "(CASE WHEN " + r + " IS NULL THEN 1 WHEN " + l + " IS NULL THEN 0 ELSE " + l + " >= " + r + " END)";
    return {engine_l + " " + op + " " + r, s};
  }

  std::mt19937_64 random_;
};

TEST(FilterDifferential, AgreesWithSQLiteOnTheCoreCursor) {
  // S2 is a CHAR, I3 a SMALLINT and F1 a FLOAT column, so values of several
  // storage types meet in one expression.
  EngineInit();
  TZORFieldDefs fields;
  for (auto [name, type, size] : {std::tuple{"ID", aftInteger, 0}, {"I1", aftInteger, 0}, {"I2", aftInteger, 0},
                                  {"S1", aftString, 5}, {"S2", aftChar, 5}, {"I3", aftSmallint, 0},
                                  {"F1", aftDouble, 0}}) {
    TZORFieldDef& def = fields.AddCreated();
    def.Name = name;
    def.SetFieldDefDataType(type, size);
  }
  fields.RecalcFieldOffsets();
  TZORTestDatabase db;
  db.CreateTable("T", fields);
  std::unique_ptr<TZORMemoryCursorDouble> cursor = db.OpenCursor("T");

  Generator gen(20261212);
  std::ostringstream input;
  for (int id = 1; id <= 60; ++id) {
    TZORVariant v_id, i1, i2, s1, s2, i3, f1;
    v_id.SetAsInteger(id);
    input << "ROW " << id;
    for (TZORVariant* v : {&i1, &i2}) {
      if (gen.Chance(20)) {
        input << " ~";
      } else {
        const int n = gen.Int(-3, 3);
        v->SetAsInteger(n);
        input << " " << n;
      }
    }
    for (TZORVariant* v : {&s1, &s2}) {
      if (gen.Chance(20)) {
        input << " ~";
      } else {
        const std::string s = gen.Text("abc", 3);
        v->SetAsAnsiString(s);
        input << " " << s;
      }
    }
    if (gen.Chance(20)) {
      input << " ~";
    } else {
      const int n = gen.Int(-3, 3);
      i3.SetAsSmallint(static_cast<int16_t>(n));
      input << " " << n;
    }
    if (gen.Chance(20)) {
      input << " ~";
    } else {
      const double x = gen.Int(-6, 6) / 2.0;
      f1.SetAsDouble(x);
      input << " " << x;
    }
    input << "\n";
    ASSERT_TRUE(cursor->InsertRow({&v_id, &i1, &i2, &s1, &s2, &i3, &f1})) << cursor->ErrorMessage;
  }
  std::vector<Condition> conditions;
  for (int i = 0; i < 1200; ++i) {
    conditions.push_back(gen.Tree(i % 4));
    input << "COND " << conditions.back().sqlite << "\n";
  }
  const std::string script = std::string(ZET_TEST_DATA) + "/tools/filter_oracle.py";
  const zettest::CommandResult result = zettest::RunCommand({zettest::Python3(), script}, input.str());
  ASSERT_EQ(result.exit_code, 0) << result.output;

  std::istringstream expected_lines(result.output);
  int mismatches = 0, selective = 0;
  for (const Condition& c : conditions) {
    std::string expected;
    ASSERT_TRUE(std::getline(expected_lines, expected));
    cursor->ActivateFilters(c.engine, false, false);
    cursor->InternalFirst();
    std::string got;
    while (cursor->GetRecordBuffer(grmNext) == grrOK) {
      TZORVariant id;
      cursor->ReadColumn(0, id);
      got += (got.empty() ? "" : " ") + std::to_string(id.AsInteger());
    }
    cursor->DeactivateFilters();
    if (!got.empty() && got.size() < 100) ++selective;  // neither no row nor (nearly) all
    if (got != expected && ++mismatches <= 10)
      ADD_FAILURE() << c.engine << "\n  sqlite: " << c.sqlite << "\n  engine rows: " << got
                    << "\n  sqlite rows: " << expected;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(selective, static_cast<int>(conditions.size()) * 2 / 5);  // the conditions tell rows apart
}

}  // namespace
}  // namespace zor
