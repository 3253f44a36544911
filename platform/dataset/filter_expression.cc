// Filter text: a tokenizer, a recursive-descent parser into a small tree,
// and its evaluation against the data set's fields.
#include "platform/dataset/filter_expression.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/dataset/date_time_text.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field.h"
#include "platform/text/case_map.h"
#include "platform/text/collation.h"
#include "platform/text/format_settings.h"

namespace zetdb {
namespace {

// Nesting deeper than this is refused rather than risking the stack.
constexpr int kMaxDepth = 200;

// Keywords have no kind of their own: they arrive as kName and the parser tells them apart. A
// bracketed name is kField, so it can hold a word such as OR without being read as one.
enum class Tok { kEnd, kName, kField, kString, kNumber, kOp, kLParen, kRParen, kComma };

// The text is stored without its delimiters, with doubled quotes already reduced to one. The
// position is a zero-based byte offset that serves error messages.
struct Token {
  Tok kind = Tok::kEnd;
  zet::AnsiString text;
  size_t pos = 0;
};

// Offsets are zero-based inside the parser and reported from 1, so an error at offset 0 reads
// "position 1".
[[noreturn]] void SyntaxError(size_t pos, std::string_view what) {
  DatabaseErrorFmt("Invalid filter expression at position %d: %s", {static_cast<int>(pos + 1), what});
}

// Bytes from 0x80 up count as letters, which keeps multi-byte characters in a name together
// without decoding them.
bool IsNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Scans once from left to right; each branch leaves i just past its token. The list ends with a
// kEnd token even for empty text, and the parser's cursor relies on that.
std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    Token t;
    t.pos = i;
    if (c == '[') {
      // The first "]" closes the name, so a bracketed name may hold spaces or operators but not a
      // "]" itself.
      const size_t end = s.find(']', i + 1);
      if (end == std::string_view::npos) SyntaxError(i, "missing ]");
      t.kind = Tok::kField;
      t.text.assign(s.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '\'' || c == '"') {
      t.kind = Tok::kString;
      size_t j = i + 1;
      for (;;) {
        if (j >= s.size()) SyntaxError(i, "unterminated text");
        if (static_cast<unsigned char>(s[j]) == c) {
          // A doubled delimiter stands for one character: 'it''s' yields it's. The other kind of
          // quote needs no doubling, so "it's" yields the same text.
          if (j + 1 < s.size() && static_cast<unsigned char>(s[j + 1]) == c) {
            t.text.push_back(s[j]);
            j += 2;
            continue;
          }
          break;
        }
        t.text.push_back(s[j++]);
      }
      i = j + 1;
    } else if ((c >= '0' && c <= '9') || (c == '.' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9')) {
      t.kind = Tok::kNumber;
      size_t j = i;
      while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) ++j;
      // The exponent is taken only if a digit follows. "1e5" is one token, while "1e" gives the
      // number 1 and then the name e, which the parser goes on to refuse.
      if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && s[k] >= '0' && s[k] <= '9') {
          j = k;
          while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        }
      }
      t.text.assign(s.substr(i, j - i));
      i = j;
    } else if (IsNameStart(c)) {
      t.kind = Tok::kName;
      size_t j = i;
      while (j < s.size() && IsNameChar(static_cast<unsigned char>(s[j]))) ++j;
      t.text.assign(s.substr(i, j - i));
      i = j;
    } else if (c == '(' || c == ')' || c == ',') {
      t.kind = c == '(' ? Tok::kLParen : (c == ')' ? Tok::kRParen : Tok::kComma);
      ++i;
    } else if (c == '<' || c == '>' || c == '=' || c == '!' || c == '-') {
      // A minus is never joined to its neighbours, so "a<-1" yields "<", "-" and "1", and Operand
      // applies the sign.
      t.kind = Tok::kOp;
      t.text.push_back(static_cast<char>(c));
      ++i;
      // Only "<=", ">=", "!=" and "<>" are two characters long; "==" would
      // otherwise become an operator that no comparison knows.
      if (i < s.size() && ((s[i] == '=' && c != '=' && c != '-') || (c == '<' && s[i] == '>'))) {
        t.text.push_back(s[i++]);
      }
      if (t.text == "!") SyntaxError(t.pos, "unexpected !");
    } else {
      SyntaxError(i, "unexpected character");
    }
    out.push_back(std::move(t));
  }
  Token end;
  end.pos = s.size();
  out.push_back(end);
  return out;
}

// Checking the kind keeps quoted text such as 'and' and bracketed names from acting as keywords.
bool IsKeyword(const Token& t, std::string_view word) {
  return t.kind == Tok::kName && SameName(t.text, word);
}

enum class FieldClass { kText, kDate, kBoolean, kNumber, kOther };

// Types in the default group are not refused: Compare handles kOther in the same branch as
// kNumber.
FieldClass ClassOf(TFieldType t) {
  switch (t) {
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftGuid:
    case ftMemo: case ftFmtMemo: case ftWideMemo:
      return FieldClass::kText;
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
      return FieldClass::kDate;
    case ftBoolean:
      return FieldClass::kBoolean;
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftFloat: case ftCurrency: case ftBCD:
      return FieldClass::kNumber;
    default:
      return FieldClass::kOther;
  }
}

}  // namespace

// The layout of kids depends on the kind. kOr and kAnd hold two or more conditions, kNot holds
// one; kCompare and kLike hold the left and right operand, kIsNull and kTruth one operand, and kIn
// the tested operand followed by the list. Eval indexes kids by this layout without checking it.
struct TFilterExpression::Node {
  enum class Kind { kOr, kAnd, kNot, kCompare, kLike, kIsNull, kIn, kTruth, kOperand };
  Kind kind;
  zet::AnsiString op;   // kCompare
  bool negated = false; // kLike, kIsNull, kIn
  // kOperand
  bool is_field = false;
  zet::AnsiString name;
  Variant value;
  std::vector<std::unique_ptr<Node>> kids;
};

namespace {

using Node = TFilterExpression::Node;

// One method serves each level of precedence: Or calls And, And calls Unary, Unary calls
// Predicate, and Predicate calls Operand. Therefore "a OR b AND c" groups as a OR (b AND c).
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  // The grammar stops at the first token it cannot use, so leftovers must be refused here: in "a =
  // 1 b" the b would otherwise be ignored. Empty text fails earlier, in Operand, which finds kEnd
  // where it wants a value.
  std::unique_ptr<Node> Parse() {
    auto n = Or(0);
    if (Peek().kind != Tok::kEnd) SyntaxError(Peek().pos, "unexpected text");
    return n;
  }

 private:
  // No bounds check is needed because Take never moves the cursor past the final kEnd token.
  const Token& Peek() const { return t_[i_]; }
  // The returned reference stays valid after later calls, since the token list does not change
  // once the parser is built. Operand and Predicate hold such references while taking more tokens.
  const Token& Take() { return t_[i_ < t_.size() - 1 ? i_++ : i_]; }

  static std::unique_ptr<Node> Make(Node::Kind kind) {
    auto n = std::make_unique<Node>();
    n->kind = kind;
    return n;
  }

  // AND and OR nodes hold all their operands in one list, so a long chain
  // of terms stays flat instead of becoming a deep tree.
  std::unique_ptr<Node> Or(int depth) {
    auto first = And(depth);
    if (!IsKeyword(Peek(), "OR")) return first;
    auto n = Make(Node::Kind::kOr);
    n->kids.push_back(std::move(first));
    while (IsKeyword(Peek(), "OR")) {
      Take();
      n->kids.push_back(And(depth));
    }
    return n;
  }

  // A lone term is returned without a wrapping node. The depth is passed on unchanged because a
  // chain of terms adds no nesting.
  std::unique_ptr<Node> And(int depth) {
    auto first = Unary(depth);
    if (!IsKeyword(Peek(), "AND")) return first;
    auto n = Make(Node::Kind::kAnd);
    n->kids.push_back(std::move(first));
    while (IsKeyword(Peek(), "AND")) {
      Take();
      n->kids.push_back(Unary(depth));
    }
    return n;
  }

  // Each NOT and each parenthesis adds one level, and the limit bounds the recursion of Eval over
  // the tree as well as that of the parser. NOT covers only the next unary, so "NOT a = 1 AND b"
  // means (NOT a = 1) AND b.
  std::unique_ptr<Node> Unary(int depth) {
    if (depth > kMaxDepth) SyntaxError(Peek().pos, "nested too deeply");
    if (IsKeyword(Peek(), "NOT")) {
      Take();
      auto n = Make(Node::Kind::kNot);
      n->kids.push_back(Unary(depth + 1));
      return n;
    }
    // A parenthesis here encloses a whole condition, not an operand. "(a) = 1" is therefore
    // refused: after ")" the "=" is left over and Parse rejects it.
    if (Peek().kind == Tok::kLParen) {
      Take();
      auto n = Or(depth + 1);
      if (Peek().kind != Tok::kRParen) SyntaxError(Peek().pos, "missing )");
      Take();
      return n;
    }
    return Predicate();
  }

  std::unique_ptr<Node> Predicate() {
    auto left = Operand();
    const Token& t = Peek();
    // A minus can only introduce a number, so it is no comparison: in "a - 1" the a becomes a
    // condition by itself and Parse rejects the rest.
    if (t.kind == Tok::kOp && t.text != "-") {
      zet::AnsiString op = Take().text;
      // Both spellings become "<>" here, the only form of inequality that Compare and Test
      // recognise.
      if (op == "!=") op = "<>";
      auto right = Operand();
      // A NULL literal on either side makes the comparison a null test of
      // the other side.
      auto is_null_literal = [](const Node& n) { return !n.is_field && n.value.IsNull(); };
      // "NULL = a" thus tests a just as "a = NULL" does. With other operators, such as "a < NULL",
      // the node stays a comparison, and Compare answers false.
      if ((op == "=" || op == "<>") && (is_null_literal(*right) || is_null_literal(*left))) {
        auto n = Make(Node::Kind::kIsNull);
        n->negated = op == "<>";
        n->kids.push_back(is_null_literal(*right) ? std::move(left) : std::move(right));
        return n;
      }
      auto n = Make(Node::Kind::kCompare);
      n->op = op;
      n->kids.push_back(std::move(left));
      n->kids.push_back(std::move(right));
      return n;
    }
    bool negated = false;
    // This NOT follows the operand and belongs to LIKE or IN; a NOT in front of the operand has
    // already been consumed by Unary.
    if (IsKeyword(t, "NOT")) {
      Take();
      negated = true;
      if (!IsKeyword(Peek(), "LIKE") && !IsKeyword(Peek(), "IN")) SyntaxError(Peek().pos, "LIKE or IN expected");
    }
    if (IsKeyword(Peek(), "LIKE")) {
      Take();
      auto n = Make(Node::Kind::kLike);
      n->negated = negated;
      n->kids.push_back(std::move(left));
      n->kids.push_back(Operand());
      return n;
    }
    if (IsKeyword(Peek(), "IN")) {
      Take();
      if (Peek().kind != Tok::kLParen) SyntaxError(Peek().pos, "( expected");
      Take();
      auto n = Make(Node::Kind::kIn);
      n->negated = negated;
      n->kids.push_back(std::move(left));
      // The operand is read before looking for a comma or ")", so "IN ()" and a trailing comma
      // both fail in Operand.
      for (;;) {
        n->kids.push_back(Operand());
        if (Peek().kind == Tok::kComma) {
          Take();
          continue;
        }
        if (Peek().kind != Tok::kRParen) SyntaxError(Peek().pos, ") expected");
        Take();
        break;
      }
      return n;
    }
    if (IsKeyword(Peek(), "IS")) {
      Take();
      auto n = Make(Node::Kind::kIsNull);
      if (IsKeyword(Peek(), "NOT")) {
        Take();
        n->negated = true;
      }
      if (!IsKeyword(Peek(), "NULL")) SyntaxError(Peek().pos, "NULL expected");
      Take();
      n->kids.push_back(std::move(left));
      return n;
    }
    auto n = Make(Node::Kind::kTruth);
    n->kids.push_back(std::move(left));
    return n;
  }

  // Only a bare TRUE, FALSE or NULL becomes a constant; [TRUE] is the field of that name. Other
  // bare names become fields, and whether they exist is not known until Resolve looks them up.
  std::unique_ptr<Node> Operand() {
    auto n = Make(Node::Kind::kOperand);
    const Token& t = Take();
    switch (t.kind) {
      case Tok::kField:
        n->is_field = true;
        n->name = t.text;
        return n;
      case Tok::kString:
        n->value = Variant(t.text);
        return n;
      case Tok::kNumber:
        n->value = Number(t);
        return n;
      case Tok::kOp:
        // The sign must stand before a number token, with or without spaces between; "-a" falls
        // out of the switch to the syntax error.
        if (t.text == "-" && Peek().kind == Tok::kNumber) {
          n->value = Negate(Number(Take()));
          return n;
        }
        break;
      case Tok::kName:
        if (SameName(t.text, "TRUE")) {
          n->value = Variant(true);
        } else if (SameName(t.text, "FALSE")) {
          n->value = Variant(false);
        } else if (SameName(t.text, "NULL")) {
          n->value = Variant::Null();
        } else {
          n->is_field = true;
          n->name = t.text;
        }
        return n;
      default:
        break;
    }
    SyntaxError(t.pos, "value or field expected");
  }

  // Digits alone become an int64 if they fit, so 9223372036854775807 stays exact and
  // 9223372036854775808 falls through to a double. Both conversions must use up the whole token,
  // which is how "1.2.3" gets refused.
  static Variant Number(const Token& t) {
    if (t.text.find_first_of(".eE") == zet::AnsiString::npos) {
      int64_t v = 0;
      auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
      if (r.ec == std::errc() && r.ptr == t.text.data() + t.text.size()) return Variant(v);
    }
    double d = 0;
    auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), d);
    if (r.ec != std::errc() || r.ptr != t.text.data() + t.text.size() || !std::isfinite(d)) {
      SyntaxError(t.pos, "invalid number");
    }
    return Variant(d);
  }

  // Negating cannot overflow: Number never yields a negative int64, and the magnitude of the
  // smallest one, 9223372036854775808, has already become a double.
  static Variant Negate(const Variant& v) {
    if (v.Type() == VarType::kInt64) return Variant(-v.ToInt64());
    return Variant(-v.ToDouble());
  }

  std::vector<Token> t_;
  size_t i_ = 0;
};

// The field is null for a constant. ClassOfPair needs it to pick the kind of comparison, and
// Compare to allow the "*" prefix form.
struct Value {
  Variant v;
  const TField* field = nullptr;
};

// The field is looked up at each evaluation, so the tree holds no field pointers. An unknown name
// raises only when its node is reached: in "a = 1 OR x = 2" a missing x goes unnoticed while a is
// 1.
Value Resolve(const Node& n, const TDataSet& ds) {
  if (!n.is_field) return {n.value, nullptr};
  const TField* f = ds.FindField(n.name);
  if (f == nullptr) DatabaseErrorFmt(msg::kFieldNotFound, {n.name}, &ds);
  return {f->Value(), f};
}

// The left field decides, then the right one. Between constants, two texts compare as text and
// anything else as numbers, so '5' = 5 is numeric.
FieldClass ClassOfPair(const Value& a, const Value& b) {
  if (a.field != nullptr) return ClassOf(a.field->DataType());
  if (b.field != nullptr) return ClassOf(b.field->DataType());
  if (a.v.IsText() && b.v.IsText()) return FieldClass::kText;
  return FieldClass::kNumber;
}

bool Truth(const Variant& v) {
  if (v.IsText()) return v.ToBool();
  return v.ToDouble() != 0;
}

double AsDate(const Variant& v) {
  if (v.IsText()) return StrToDateTime(v.ToString());
  return v.ToDateTime();
}

// The parser lets through only these six operators (IN compares with "=").
bool Test(int c, std::string_view op) {
  if (op == "=") return c == 0;
  if (op == "<>") return c != 0;
  if (op == "<") return c < 0;
  if (op == ">") return c > 0;
  if (op == "<=") return c <= 0;
  if (op == ">=") return c >= 0;
  DatabaseErrorFmt("Invalid filter operator '%s'", {op});
}

bool IsIntegral(const Variant& v) {
  switch (v.Type()) {
    case VarType::kSmallint: case VarType::kInteger: case VarType::kByte: case VarType::kWord:
    case VarType::kLongWord: case VarType::kInt64:
      return true;
    default:
      return false;
  }
}

int Sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// The null test comes first, so even "<>" is false when a side is null. The empty handlers at the
// end let a failed conversion fall through to one error that names both values.
bool Compare(const Value& a, const Value& b, std::string_view op, TFilterOptions options, const TDataSet& ds) {
  if (a.v.IsClear() || b.v.IsClear()) return false;
  try {
    switch (ClassOfPair(a, b)) {
      case FieldClass::kText: {
        const zet::CaseSensitivity cs =
            (options & foCaseInsensitive) ? zet::CaseSensitivity::kInsensitive : zet::CaseSensitivity::kSensitive;
        const zet::WideString x = a.v.ToWideString();
        zet::WideString y = b.v.ToWideString();
        // With "Smith*" the star is dropped and "Smithson" matches; "*" alone matches any text
        // that is not null. The right side must be a constant, so a star stored in a field is
        // compared literally.
        if ((op == "=" || op == "<>") && !(options & foNoPartialCompare) && b.field == nullptr && !y.empty() &&
            y.back() == u'*') {
          y.pop_back();
          const bool match = x.size() >= y.size() && zet::CompareWidePrefix(x, y, y.size(), cs) == 0;
          return op == "=" ? match : !match;
        }
        return Test(zet::CompareWide(x, y, cs), op);
      }
      case FieldClass::kDate:
        return Test(Sign(AsDate(a.v) - AsDate(b.v)), op);
      case FieldClass::kBoolean: {
        // Reducing both sides to 1 or 0 makes -1 and 1 compare as equal.
        const int x = Truth(a.v) ? 1 : 0, y = Truth(b.v) ? 1 : 0;
        return Test(x - y, op);
      }
      default:
        // Integers beyond 2^53 have no exact double: compare them as integers.
        if (IsIntegral(a.v) && IsIntegral(b.v)) {
          // 9007199254740993 and 9007199254740992 differ here, though as doubles they would be
          // equal. The values are compared rather than subtracted, since a difference could
          // overflow.
          const int64_t x = a.v.ToInt64(), y = b.v.ToInt64();
          return Test(x < y ? -1 : (x > y ? 1 : 0), op);
        }
        return Test(Sign(a.v.ToDouble() - b.v.ToDouble()), op);
    }
  } catch (const EVariantError&) {
  } catch (const EConvertError&) {
  }
  DatabaseErrorFmt("Cannot compare '%s' with '%s' in the filter", {VarToStr(a.v), VarToStr(b.v)}, &ds);
}

// The pattern must cover the whole text. For "abcb" and "%b", the "b" first matches at index 1,
// but text remains, so "%" is widened until the "b" matches at index 3.
bool LikeMatch(std::u16string_view text, std::u16string_view pattern) {
  // Iterative matching with one backtrack point for the last "%".
  size_t t = 0, p = 0, star_p = std::u16string_view::npos, star_t = 0;
  // The wildcard is tested first: a "%" in the text is an ordinary
  // character that a "%" of the pattern must not consume as a literal.
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == u'%') {
      star_p = p++;
      star_t = t;
    } else if (p < pattern.size() && (pattern[p] == u'_' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (star_p != std::u16string_view::npos) {
      // The last "%" takes in one more character and matching resumes behind it. Earlier ones need
      // no retry, because the later "%" can absorb whatever they would have.
      p = star_p + 1;
      t = ++star_t;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'%') ++p;
  return p == pattern.size();
}

// OR stops at the first true term and AND at the first false one, so the remaining terms are not
// resolved and cannot raise errors.
bool Eval(const Node& n, const TDataSet& ds, TFilterOptions options) {
  switch (n.kind) {
    case Node::Kind::kOr:
      for (const auto& k : n.kids) {
        if (Eval(*k, ds, options)) return true;
      }
      return false;
    case Node::Kind::kAnd:
      for (const auto& k : n.kids) {
        if (!Eval(*k, ds, options)) return false;
      }
      return true;
    case Node::Kind::kNot:
      return !Eval(*n.kids[0], ds, options);
    case Node::Kind::kCompare:
      return Compare(Resolve(*n.kids[0], ds), Resolve(*n.kids[1], ds), n.op, options, ds);
    case Node::Kind::kIsNull: {
      const bool null = Resolve(*n.kids[0], ds).v.IsClear();
      return n.negated ? !null : null;
    }
    case Node::Kind::kLike: {
      const Value a = Resolve(*n.kids[0], ds), b = Resolve(*n.kids[1], ds);
      // A null makes both LIKE and NOT LIKE false, whereas NOT in front of the LIKE turns that
      // false into true.
      if (a.v.IsClear() || b.v.IsClear()) return false;
      zet::WideString x = a.v.ToWideString(), y = b.v.ToWideString();
      // LikeMatch compares code units exactly, so text and pattern are both brought to upper case
      // first.
      if (options & foCaseInsensitive) {
        x = zet::WideUpperCase(x);
        y = zet::WideUpperCase(y);
      }
      const bool m = LikeMatch(x, y);
      return n.negated ? !m : m;
    }
    case Node::Kind::kIn: {
      const Value a = Resolve(*n.kids[0], ds);
      bool any = false;
      // Using Compare with "=" means a null entry matches nothing and a text entry such as 'Sm*'
      // can match as a prefix.
      for (size_t i = 1; i < n.kids.size() && !any; ++i) any = Compare(a, Resolve(*n.kids[i], ds), "=", options, ds);
      return n.negated ? !any : any;
    }
    case Node::Kind::kTruth: {
      const Value a = Resolve(*n.kids[0], ds);
      if (a.v.IsClear()) return false;
      try {
        return Truth(a.v);
      } catch (const EVariantError&) {
        DatabaseErrorFmt("Cannot use '%s' as a condition in the filter", {VarToStr(a.v)}, &ds);
      }
    }
    // Operands are read by their parent node through Resolve; the parser wraps a lone one in
    // kTruth, so this case is not reached from a parsed tree.
    case Node::Kind::kOperand:
      break;
  }
  return false;
}

}  // namespace

// All parsing happens here, so malformed text raises before an object exists. The tree keeps its
// own copies, and the caller's text may go away afterwards.
TFilterExpression::TFilterExpression(std::string_view text) : root_(Parser(Tokenize(text)).Parse()) {}

// Defined here because destroying the root needs the complete Node type, which the header only
// declares.
TFilterExpression::~TFilterExpression() = default;

bool TFilterExpression::Evaluate(const TDataSet& dataset, TFilterOptions options) const {
  return Eval(*root_, dataset, options);
}

}  // namespace zetdb
