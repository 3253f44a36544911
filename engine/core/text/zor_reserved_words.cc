// The list, and a hash index over it built once on first use. Every word is
// unique (checked when the index is built), so the index answers exactly
// what a scan from the first entry would.
#include "engine/core/text/zor_reserved_words.h"

#include <cassert>
#include <string>
#include <unordered_map>

#include "platform/text/case_map.h"

namespace zor {

// Each word's place here must match its TReservedWord value, because the position found for a word
// is cast straight to the enumeration and the enumeration indexes back into this array. SELECT,
// for example, stands at 179, the value of rwSELECT. A surplus entry does not compile, while a
// shortfall would leave empty views at the end.
const std::array<std::string_view, kReservedWordCount> ReservedWords = {{
    "ABSOLUTE", "ACTION", "ADD", "ALL", "ALLOCATE", "ALTER", "AND", "ANY", "ARE", "AS",
    "ASC", "ASSERTION", "AT", "AUTHORIZATION", "AVG", "BEGIN", "BETWEEN", "BIT", "BIT_LENGTH", "BOTH",
    "BY", "CASCADE", "CASCADED", "CASE", "CAST", "CATALOG", "CHAR", "CHARACTER", "CHAR_LENGTH", "CHARACTER_LENGTH",
    "CHECK", "CLOSE", "COALESCE", "COLLATE", "COLLATION", "COLUMN", "COMMIT", "CONNECT", "CONNECTION", "CONSTRAINT",
    "CONSTRAINTS", "CONTINUE", "CONVERT", "CORRESPONDING", "COUNT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME",
    "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATE", "DAY", "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT",
    "DEFERRABLE", "DEFERRED", "DELETE", "DESC", "DESCRIBE", "DESCRIPTOR", "DIAGNOSTICS", "DISCONNECT", "DISTINCT", "DOMAIN",
    "DOUBLE", "DROP", "ELSE", "END", "END-EXEC", "ESCAPE", "EXCEPT", "EXCEPTION", "EXEC", "EXECUTE",
    "EXISTS", "EXTERNAL", "EXTRACT", "FALSE", "FETCH", "FIRST", "FLOAT", "FOR", "FOREIGN", "FOUND",
    "FROM", "FULL", "GET", "GLOBAL", "GO", "GOTO", "GRANT", "GROUP", "HAVING", "HOUR",
    "IDENTITY", "IMMEDIATE", "IN", "INDICATOR", "INITIALLY", "INNER", "INPUT", "INSENSITIVE", "INSERT", "INT",
    "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "ISOLATION", "JOIN", "KEY", "LANGUAGE", "LAST",
    "LEADING", "LEFT", "LEVEL", "LIKE", "LOCAL", "LOWER", "MATCH", "MAX", "MEMORY", "MIN",
    "MINUS", "MINUTE", "MODULE", "MONTH", "NAMES", "NATIONAL", "NATURAL", "NCHAR", "NEXT", "NO",
    "NOT", "NULL", "NULLIF", "NUMERIC", "OCTET_LENGTH", "OF", "ON", "ONLY", "OPEN", "OPTION",
    "OR", "ORDER", "OUTER", "OUTPUT", "OVERLAPS", "PAD", "PARTIAL", "POSITION", "PRECISION", "PREPARE",
    "PRESERVE", "PRIMARY", "PRIOR", "PRIVILEGES", "PROCEDURE", "PUBLIC", "READ", "REAL", "REFERENCES", "RELATIVE",
    "RESTRICT", "REVOKE", "RIGHT", "ROLLBACK", "ROWS", "SCHEMA", "SCROLL", "SECOND", "SECTION", "SELECT",
    "SESSION", "SESSION_USER", "SET", "SIZE", "SMALLINT", "SOME", "SPACE", "SQL", "SQLCODE", "SQLERROR",
    "SQLSTATE", "SUBSTRING", "SUM", "SYSTEM_USER", "TABLE", "TEMPORARY", "THEN", "TIME", "TIMESTAMP", "TIMEZONE_HOUR",
    "TIMEZONE_MINUTE", "TO", "TOP", "TRAILING", "TRANSACTION", "TRANSLATE", "TRANSLATION", "TRIM", "TRUE", "UNION",
    "UNIQUE", "UNKNOWN", "UPDATE", "UPPER", "USAGE", "USER", "USING", "VALUE", "VALUES", "VARCHAR",
    "VARYING", "VIEW", "WHEN", "WHENEVER", "WHERE", "WITH", "WORK", "WRITE", "YEAR", "ZONE",
    "PASSWORD", "BLOBBLOCKSIZE", "BLOBCOMPRESSIONMODE", "BLOBCOMPRESSIONALGORITHM", "LASTAUTOINC", "MODIFY", "NEW", "INDEX", "NOCASE", "LTRIM",
    "RTRIM", "POS", "LENGTH", "SYSDATE", "NOW", "TODATE", "TOSTRING", "AUTOINDEXES", "NOAUTOINDEXES", "INCREMENT",
    "LASTVALUE", "MAXVALUE", "MINVALUE", "CYCLED", "NOMAXVALUE", "NOMINVALUE", "NOCYCLED", "INITIALVALUE", "STARTVALUE", "RENAME",
    "START", "FLUSH", "AUTOINC", "MIMETOBIN", "ROWNUM", "IF", "TRUNCATE", "ABS", "ACOS", "ASIN",
    "ATAN", "CEIL", "COS", "EXP", "FLOOR", "LOG", "POWER", "RAND", "ROUND", "SIGN",
    "SIN", "SQR", "SQRT", "HALFEVEN", "HALFPOS", "HALFNEG", "HALFDOWN", "HALFUP", "RNDNEG", "RNDPOS",
    "RNDDOWN", "RNDUP",
}};

// Pins the length of the enumeration, so adding a word means changing the enumeration, the list
// and this number together.
static_assert(kReservedWordCount == 292);

namespace {

using Index = std::unordered_map<std::string_view, int>;

// The local static is initialised once even when several threads make the first call, and is only
// read afterwards. The keys are views of string literals, so they stay valid for the life of the
// program.
const Index& WordIndex() {
  static const Index index = [] {
    Index built;
    // Room for 584 entries is reserved for 292 words, so no rehash happens while the index fills.
    built.reserve(ReservedWords.size() * 2);
    for (size_t i = 0; i < ReservedWords.size(); ++i) {
      // The insertion stands outside the assert so that it still happens when NDEBUG removes the
      // check. On a repeated word, emplace keeps the earlier position.
      const bool inserted = built.emplace(ReservedWords[i], static_cast<int>(i)).second;
      assert(inserted && "reserved words are unique");
      (void)inserted;
    }
    return built;
  }();
  return index;
}

// Longer than any reserved word: not worth upper-casing.
constexpr size_t kLongestWord = 24;

}  // namespace

// Looks up the ASCII upper-case form, so "Select" becomes "SELECT" and answers 179.
int FindReservedWord(std::string_view word) {
  // The limit is exactly the length of BLOBCOMPRESSIONALGORITHM, 24 characters. A longer word
  // added to the list would never be found unless kLongestWord grew with it.
  if (word.empty() || word.size() > kLongestWord) return -1;
  const std::string upper = zet::AsciiUpperCase(word);
  const Index& index = WordIndex();
  const auto it = index.find(upper);
  return it == index.end() ? -1 : it->second;
}

// The negative answer has to be caught before the cast: -1 forced into the 16-bit enumeration
// would become 65535 and not rwNone, which is 292.
TReservedWord ReservedWordOf(std::string_view word) {
  const int position = FindReservedWord(word);
  return position < 0 ? rwNone : static_cast<TReservedWord>(position);
}

// The value is unsigned, so the one upper bound is enough to keep the array access in range;
// rwNone equals the count and therefore falls to the empty view.
std::string_view ReservedWordText(TReservedWord word) {
  return word < kReservedWordCount ? ReservedWords[word] : std::string_view();
}

}  // namespace zor
