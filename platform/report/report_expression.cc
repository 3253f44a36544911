// The expression parser (recursive descent with a depth counter) and the
// tree walker that evaluates it.
#include "platform/report/report_expression.h"

#include <charconv>
#include <cmath>

#include "platform/text/calendar.h"
#include "platform/text/codepage.h"
#include "platform/text/date_text.h"
#include "platform/text/number_text.h"

namespace zetreport {

// --- values ---------------------------------------------------------------

long double TrpxValue::AsNumber() const {
  switch (kind) {
    case Kind::kNull:
      return 0;
    // The whole text, apart from blanks around it, must be a number with a decimal point whatever
    // the locale: " 12.5 " gives 12.5, while "12,5" and "12 pcs" give 0, as does a text with a
    // non-ASCII character.
    case Kind::kText: {
      std::string ascii;
      for (char16_t c : text) {
        if (c > 0x7F) return 0;
        ascii.push_back(static_cast<char>(c));
      }
      std::size_t b = ascii.find_first_not_of(' ');
      std::size_t e = ascii.find_last_not_of(' ');
      if (b == std::string::npos) return 0;
      double v = 0;
      const char* first = ascii.data() + b;
      const char* last = ascii.data() + e + 1;
      auto [p, ec] = std::from_chars(first, last, v);
      return ec == std::errc() && p == last ? v : 0;
    }
    default:
      // Booleans and dates are held in number as well: true counts as 1 and a date as its day
      // number.
      return number;
  }
}

bool TrpxValue::AsBoolean() const {
  switch (kind) {
    case Kind::kNull:
      return false;
    case Kind::kText:
      // Only the length counts, so the texts "0" and "False" are both true, unlike the number 0
      // and the Boolean false.
      return !text.empty();
    default:
      return number != 0;
  }
}

zet::WideString TrpxValue::AsText(const zet::FormatSettings& fs) const {
  switch (kind) {
    case Kind::kNull:
      return {};
    case Kind::kText:
      return text;
    case Kind::kBoolean:
      return number != 0 ? u"True" : u"False";
    case Kind::kNumber:
      return zet::AnsiToWide(zet::FloatToStr(number, fs));
    case Kind::kDate: {
      zet::AnsiString out;
      // Decides between three forms: 45000 prints as a date, 45000.5 as date and time, and 0.5,
      // whose whole part is 0, as a time alone.
      const bool has_time = std::isfinite(number) && number != std::floor(number);
      const bool time_only = has_time && std::floor(number) == 0;
      // "c" is the general date-time format and stands in when no short date format is set; the
      // time format is then not appended to it.
      std::string format = fs.ShortDateFormat.empty() ? std::string("c") : fs.ShortDateFormat;
      if (time_only && !fs.LongTimeFormat.empty()) {
        format = fs.LongTimeFormat;
      } else if (has_time && !fs.ShortDateFormat.empty()) {
        format += " " + fs.LongTimeFormat;
      }
      // A date that cannot be formatted, such as one out of range, prints as empty text instead of
      // raising an error in the middle of a report.
      if (!zet::TryFormatDateTime(format, static_cast<double>(number), fs, out)) return {};
      return zet::AnsiToWide(out);
    }
  }
  return {};
}

// The names are case-sensitive, unlike keywords and functions. The parser accepts exactly this
// list, so a new name must also be answered by the context's Variable method, or it evaluates to
// null.
bool IsReportVariable(std::u16string_view name) {
  return name == u"Page#" || name == u"TotalPages#" || name == u"Line#" || name == u"Date" ||
         name == u"Time";
}

// --- the tree -------------------------------------------------------------

class TrpxExprNode {
 public:
  // The unary operators use only the left child; those from kAdd on use both, except that kAnd and
  // kOr may skip the right one during evaluation.
  enum class Op : std::uint8_t {
    kConst, kField, kVariable, kAggregate,
    kNeg, kNot, kAdd, kSub, kMul, kDiv, kAnd, kOr,
    kEq, kNe, kLt, kGt, kLe, kGe,
  };
  Op op = Op::kConst;
  TrpxValue value;              // kConst
  zet::WideString dataset;      // kField
  zet::WideString name;         // kField (field), kVariable
  // Not owned: the expression's aggregates_ list holds the object, so the node is valid as long as
  // its expression is.
  const TrpxAggregate* aggregate = nullptr;  // kAggregate
  // For a SUM, left owns the argument's tree, and the aggregate only points to it.
  std::unique_ptr<TrpxExprNode> left, right;
};

namespace {

// Folds only the ASCII letters a to z, which is enough for the keywords and function names it
// compares.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Every code unit from 0xC0 up counts as a letter, so names with accented letters work. Digits are
// allowed only after the first character.
bool IsIdentStart(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c >= 0xC0;
}
bool IsIdentChar(char16_t c) { return IsIdentStart(c) || (c >= u'0' && c <= u'9'); }

std::string Narrow(std::u16string_view s) { return zet::WideToUtf8(s); }

}  // namespace

class TrpxExprParser {
 public:
  // Looks into the target's own copy of the text, so text_ must be set before the parser is made
  // and must not change while it runs.
  TrpxExprParser(TrpxExpression& target) : e_(target), s_(target.text_) {}

  std::unique_ptr<TrpxExprNode> Parse() {
    SkipBlanks();
    if (pos_ >= s_.size()) Fail("an empty expression");
    auto node = Or();
    SkipBlanks();
    // A complete expression followed by something else is an error: "1 2" stops at the second
    // number and reports position 3.
    if (pos_ < s_.size()) Fail("unexpected \"" + Narrow(s_.substr(pos_, 1)) + "\"");
    return node;
  }

 private:
  using Node = std::unique_ptr<TrpxExprNode>;
  using Op = TrpxExprNode::Op;

  [[noreturn]] void Fail(const std::string& what) const {
    // Positions are reported from 1. Callers that have already read past a bad name or number set
    // pos_ back first, so the error points at its start.
    throw ETrpxExpressionError(static_cast<int>(pos_) + 1, what);
  }

  Node Make(Op op) {
    // Bounds what the depth counter does not see: "1+1+1+..." is parsed in a loop without nesting,
    // yet builds a tree that grows down its left side and that EvaluateNode walks recursively.
    if (++nodes_ > kMaxExprNodes) Fail("the expression is too long");
    auto n = std::make_unique<TrpxExprNode>();
    n->op = op;
    return n;
  }
  Node Binary(Op op, Node l, Node r) {
    Node n = Make(op);
    n->left = std::move(l);
    n->right = std::move(r);
    return n;
  }

  // Guards the recursion of one nesting level.
  struct Depth {
    explicit Depth(TrpxExprParser& p) : p_(p) {
      // When this throws, the destructor does not run and the counter stays raised; the error ends
      // the parse, so nobody reads it again.
      if (++p_.depth_ > kMaxExprDepth) p_.Fail("the expression is nested too deeply");
    }
    ~Depth() { --p_.depth_; }
    TrpxExprParser& p_;
  };

  void SkipBlanks() {
    while (pos_ < s_.size() && (s_[pos_] == u' ' || s_[pos_] == u'\t' || s_[pos_] == u'\r' ||
                                s_[pos_] == u'\n')) {
      ++pos_;
    }
  }
  bool Accept(std::u16string_view t) {
    // Blanks are skipped even if the token does not match, so a failed try may move pos_, though
    // never past anything but blanks.
    SkipBlanks();
    if (s_.substr(pos_, t.size()) != t) return false;
    pos_ += t.size();
    return true;
  }
  // A keyword: the word, not followed by an identifier character.
  bool AcceptWord(std::u16string_view w) {
    SkipBlanks();
    if (pos_ + w.size() > s_.size() || !EqualsNoCase(s_.substr(pos_, w.size()), w)) return false;
    // Keeps a word that merely begins with a keyword from being split: "order" is not "or"
    // followed by "der".
    if (pos_ + w.size() < s_.size() && IsIdentChar(s_[pos_ + w.size()])) return false;
    pos_ += w.size();
    return true;
  }
  void Expect(std::u16string_view t) {
    if (!Accept(t)) {
      Fail(pos_ < s_.size() ? "expected \"" + Narrow(t) + "\" before \"" + Narrow(s_.substr(pos_, 1)) + "\""
                            : "expected \"" + Narrow(t) + "\" at the end");
    }
  }

  // The entry point of a whole expression, a parenthesis and a SUM argument. Each level calls the
  // next tighter one: or, and, not, comparison, sum, product, sign, single value. So "a or b and
  // c" groups as "a or (b and c)".
  Node Or() {
    Depth d(*this);
    Node l = And();
    while (AcceptWord(u"or")) l = Binary(Op::kOr, std::move(l), And());
    return l;
  }
  Node And() {
    Node l = Not();
    while (AcceptWord(u"and")) l = Binary(Op::kAnd, std::move(l), Not());
    return l;
  }
  Node Not() {
    Depth d(*this);
    if (AcceptWord(u"not")) {
      Node n = Make(Op::kNot);
      // Calls itself, so "not not a" works, and stands above the comparisons: "not a = b" means
      // "not (a = b)".
      n->left = Not();
      return n;
    }
    return Compare();
  }
  Node Compare() {
    Node l = Sum();
    // The two-character operators come first; otherwise "<=" would be taken as "<" and the "="
    // would be left over as an error.
    static constexpr std::pair<std::u16string_view, Op> kOps[] = {
        {u"<>", Op::kNe}, {u"<=", Op::kLe}, {u">=", Op::kGe},
        {u"=", Op::kEq},  {u"<", Op::kLt},  {u">", Op::kGt}};
    for (const auto& [text, op] : kOps) {
      // Takes one comparison at most. In "a < b < c" the second "<" is left unread, and the caller
      // reports it as unexpected.
      if (Accept(text)) return Binary(op, std::move(l), Sum());
    }
    return l;
  }
  Node Sum() {
    Node l = Product();
    // The loop groups from the left: 10 - 3 - 2 becomes (10 - 3) - 2 = 5. Grouping from the right
    // would give 9.
    for (;;) {
      if (Accept(u"+")) l = Binary(Op::kAdd, std::move(l), Product());
      else if (Accept(u"-")) l = Binary(Op::kSub, std::move(l), Product());
      else return l;
    }
  }
  Node Product() {
    Node l = Unary();
    for (;;) {
      if (Accept(u"*")) l = Binary(Op::kMul, std::move(l), Unary());
      else if (Accept(u"/")) l = Binary(Op::kDiv, std::move(l), Unary());
      else return l;
    }
  }
  Node Unary() {
    Depth d(*this);
    // The sign binds tighter than multiplication, so -2 * 3 is (-2) * 3. Repeated signs recurse
    // and are bounded by the depth counter.
    if (Accept(u"-")) {
      Node n = Make(Op::kNeg);
      n->left = Unary();
      return n;
    }
    return Primary();
  }

  Node Primary() {
    SkipBlanks();
    if (pos_ >= s_.size()) Fail("the expression ends where a value is expected");
    const char16_t c = s_[pos_];
    if (c == u'(') {
      ++pos_;
      // Goes back to the loosest level. Or, Not and Unary each count one step of depth, so every
      // pair of parentheses uses up three: "1" reaches depth 3 and "(1)" depth 6.
      Node n = Or();
      Expect(u")");
      return n;
    }
    if (c >= u'0' && c <= u'9') return NumberLiteral();
    if (c == u'\'') return TextLiteral();
    if (IsIdentStart(c)) return Name();
    Fail("unexpected \"" + Narrow(s_.substr(pos_, 1)) + "\"");
  }

  Node NumberLiteral() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && ((s_[pos_] >= u'0' && s_[pos_] <= u'9') || s_[pos_] == u'.')) ++pos_;
    // The scan takes any run of digits and points and leaves the check to from_chars, which must
    // use all of it: "1.5" passes, while "1.2.3" stops at the second point and is refused as a
    // whole.
    std::string digits = Narrow(s_.substr(start, pos_ - start));
    double v = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || p != digits.data() + digits.size()) {
      pos_ = start;
      Fail("a bad number \"" + digits + "\"");
    }
    Node n = Make(Op::kConst);
    n->value = TrpxValue::Number(v);
    return n;
  }

  Node TextLiteral() {
    ++pos_;
    std::u16string text;
    for (;;) {
      if (pos_ >= s_.size()) Fail("a text in quotes is not closed");
      if (s_[pos_] == u'\'') {
        // Two quotes in a row stand for one quote inside the text: 'it''s' gives it's. A single
        // quote ends the literal.
        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == u'\'') {
          text += u'\'';
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      text += s_[pos_++];
    }
    Node n = Make(Op::kConst);
    n->value = TrpxValue::Text(std::move(text));
    return n;
  }

  std::u16string Identifier() {
    SkipBlanks();
    const std::size_t start = pos_;
    if (pos_ >= s_.size() || !IsIdentStart(s_[pos_])) Fail("expected a name");
    while (pos_ < s_.size() && IsIdentChar(s_[pos_])) ++pos_;
    // One "#" may end a name, as in Page#; it is not an identifier character and cannot stand in
    // the middle.
    if (pos_ < s_.size() && s_[pos_] == u'#') ++pos_;
    return std::u16string(s_.substr(start, pos_ - start));
  }

  // A field name after ".": quoted ("Nr", with "" for a quote) or plain.
  std::u16string FieldName() {
    SkipBlanks();
    if (pos_ < s_.size() && s_[pos_] == u'"') {
      ++pos_;
      std::u16string name;
      for (;;) {
        if (pos_ >= s_.size()) Fail("a field name in quotes is not closed");
        if (s_[pos_] == u'"') {
          if (pos_ + 1 < s_.size() && s_[pos_ + 1] == u'"') {
            name += u'"';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        name += s_[pos_++];
      }
      if (name.empty()) Fail("an empty field name");
      return name;
    }
    return Identifier();
  }

  Node Name() {
    // What follows the first name decides: "(" makes it a function, "." the start of a data set
    // path, and anything else a report variable.
    const std::size_t start = pos_;
    std::u16string first = Identifier();
    SkipBlanks();
    if (pos_ < s_.size() && s_[pos_] == u'(') {
      ++pos_;
      return Function(first, start);
    }
    if (pos_ < s_.size() && s_[pos_] == u'.') {
      // data set "." field, where the data set may itself be a path (a.b).
      std::u16string dataset = first;
      ++pos_;
      std::u16string field;
      for (;;) {
        SkipBlanks();
        const bool quoted = pos_ < s_.size() && s_[pos_] == u'"';
        field = FieldName();
        SkipBlanks();
        // An unquoted part followed by another point belongs to the path. In frep.dbReport."Nr"
        // the path grows from "frep" to "frep.dbReport", and the quoted part always ends it as the
        // field.
        if (!quoted && pos_ < s_.size() && s_[pos_] == u'.') {
          dataset += u'.';
          dataset += field;
          ++pos_;
          if (dataset.size() > 256) Fail("a data set path that is too long");
          continue;
        }
        break;
      }
      Node n = Make(Op::kField);
      n->dataset = dataset;
      n->name = field;
      bool known = false;
      // The list keeps each data set name once, in order of first use, so the names an expression
      // needs can be read without walking the tree.
      for (const auto& d : e_.datasets_) known = known || d == dataset;
      if (!known) e_.datasets_.push_back(dataset);
      return n;
    }
    if (!IsReportVariable(first)) {
      pos_ = start;
      Fail("unknown name \"" + Narrow(first) + "\"");
    }
    Node n = Make(Op::kVariable);
    n->name = first;
    bool known = false;
    for (const auto& v : e_.variables_) known = known || v == first;
    if (!known) e_.variables_.push_back(first);
    return n;
  }

  Node Function(const std::u16string& name, std::size_t start) {
    auto agg = std::make_unique<TrpxAggregate>();
    const bool sum = EqualsNoCase(name, u"SUM") || EqualsNoCase(name, u"PAGESUM");
    const bool count = EqualsNoCase(name, u"COUNT") || EqualsNoCase(name, u"PAGECOUNT");
    if (!sum && !count) {
      pos_ = start;
      Fail("unknown function \"" + Narrow(name) + "\"");
    }
    agg->kind = sum ? TrpxAggregate::Kind::kSum : TrpxAggregate::Kind::kCount;
    // Only the four accepted names get this far, and of these just PAGESUM and PAGECOUNT begin
    // with a P in either case.
    agg->page = name.size() > 4 && (name[0] == u'P' || name[0] == u'p');
    Node n = Make(Op::kAggregate);
    Node argument;
    if (sum) {
      // Only SUM and PAGESUM set the flag, so a sum is refused anywhere inside another's argument,
      // also within parentheses, while a count is allowed there.
      if (in_aggregate_) {
        pos_ = start;
        Fail("a sum inside a sum");
      }
      in_aggregate_ = true;
      argument = Or();
      in_aggregate_ = false;
      // The band is optional: SUM(x) leaves it empty, and the report then picks the band itself.
      if (Accept(u",")) agg->band = Identifier();
    } else if (!Accept(u")")) {
      agg->band = Identifier();
      Expect(u")");
      // The pointer is taken before the move, which empties agg; the object itself stays where it
      // is, so the pointer remains good inside the list.
      n->aggregate = agg.get();
      e_.aggregates_.push_back(std::move(agg));
      return n;
    } else {
      n->aggregate = agg.get();
      e_.aggregates_.push_back(std::move(agg));
      return n;
    }
    Expect(u")");
    // The raw pointer is taken first, then the tree moves into the node. The aggregate must
    // therefore not outlive the expression whose tree holds its argument.
    agg->argument = argument.get();
    n->left = std::move(argument);
    n->aggregate = agg.get();
    e_.aggregates_.push_back(std::move(agg));
    return n;
  }

  TrpxExpression& e_;
  std::u16string_view s_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  int nodes_ = 0;
  bool in_aggregate_ = false;
};

TrpxExpression::TrpxExpression(std::u16string_view text) : text_(text) {
  // Checked before any parsing, so an overlong text is refused at once and reported at position 1.
  if (text.size() > kMaxExprLength) {
    throw ETrpxExpressionError(1, "the expression is longer than " +
                                      std::to_string(kMaxExprLength) + " characters");
  }
  TrpxExprParser parser(*this);
  root_ = parser.Parse();
}

TrpxExpression::~TrpxExpression() = default;

bool TrpxExpression::UsesVariable(std::u16string_view name) const {
  for (const auto& v : variables_) {
    if (v == name) return true;
  }
  return false;
}

// --- evaluation -----------------------------------------------------------

namespace {

using Kind = TrpxValue::Kind;

// Texts are compared as texts only with another text or with null, by code unit and so
// case-sensitively. Any other pair is compared as numbers: the text '10' equals the number 10, and
// null equals 0.
int CompareValues(const TrpxValue& a, const TrpxValue& b) {
  const bool text = (a.kind == Kind::kText || b.kind == Kind::kText) &&
                    (a.kind == Kind::kText || a.IsNull()) && (b.kind == Kind::kText || b.IsNull());
  if (text) {
    const int c = a.text.compare(b.text);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  const long double x = a.AsNumber(), y = b.AsNumber();
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

// Walks the tree anew on every call and keeps no results, so the same expression gives new values
// as soon as the context's record, page or sums change.
TrpxValue TrpxExpression::EvaluateNode(const TrpxExprNode& n, TrpxExprContext& ctx) {
  using Op = TrpxExprNode::Op;
  switch (n.op) {
    case Op::kConst:
      return n.value;
    case Op::kField:
      return ctx.Field(n.dataset, n.name);
    case Op::kVariable:
      return ctx.Variable(n.name);
    case Op::kAggregate:
      return ctx.Aggregate(*n.aggregate);
    case Op::kNeg: {
      const TrpxValue v = EvaluateNode(*n.left, ctx);
      if (v.IsNull()) return v;
      return TrpxValue::Number(-v.AsNumber());
    }
    case Op::kNot:
      return TrpxValue::Boolean(!EvaluateNode(*n.left, ctx).AsBoolean());
    case Op::kAnd:
      // The right side is not evaluated once the left decides the result, so its fields are not
      // read. The result is a Boolean, not one of the operands.
      if (!EvaluateNode(*n.left, ctx).AsBoolean()) return TrpxValue::Boolean(false);
      return TrpxValue::Boolean(EvaluateNode(*n.right, ctx).AsBoolean());
    case Op::kOr:
      if (EvaluateNode(*n.left, ctx).AsBoolean()) return TrpxValue::Boolean(true);
      return TrpxValue::Boolean(EvaluateNode(*n.right, ctx).AsBoolean());
    default:
      break;
  }
  const TrpxValue a = EvaluateNode(*n.left, ctx);
  const TrpxValue b = EvaluateNode(*n.right, ctx);
  switch (n.op) {
    case Op::kAdd:
      // One text operand makes "+" join: 'Nr. ' + 5 gives "Nr. 5" and '2' + 3 gives "23". Null
      // joins as empty text.
      if (a.kind == Kind::kText || b.kind == Kind::kText) {
        const auto fs = zet::GetFormatSettings();
        return TrpxValue::Text(a.AsText(*fs) + b.AsText(*fs));
      }
      // Two nulls stay null, so an empty record prints nothing instead of 0; a single null counts
      // as 0. Subtraction and multiplication follow the same rule.
      if (a.IsNull() && b.IsNull()) return TrpxValue::Null();
      if (a.kind == Kind::kDate || b.kind == Kind::kDate) {
        return TrpxValue::Date(a.AsNumber() + b.AsNumber());
      }
      return TrpxValue::Number(a.AsNumber() + b.AsNumber());
    case Op::kSub:
      if (a.IsNull() && b.IsNull()) return TrpxValue::Null();
      // The result is a plain number even for dates: one date minus another gives the days between
      // them.
      return TrpxValue::Number(a.AsNumber() - b.AsNumber());
    case Op::kMul:
      if (a.IsNull() && b.IsNull()) return TrpxValue::Null();
      return TrpxValue::Number(a.AsNumber() * b.AsNumber());
    case Op::kDiv: {
      const long double d = b.AsNumber();
      // A divisor of 0 gives null, which prints as empty. Null and texts that are not numbers
      // count as 0 here as well.
      if (d == 0) return TrpxValue::Null();
      return TrpxValue::Number(a.AsNumber() / d);
    }
    case Op::kEq:
      return TrpxValue::Boolean(CompareValues(a, b) == 0);
    case Op::kNe:
      return TrpxValue::Boolean(CompareValues(a, b) != 0);
    case Op::kLt:
      return TrpxValue::Boolean(CompareValues(a, b) < 0);
    case Op::kGt:
      return TrpxValue::Boolean(CompareValues(a, b) > 0);
    case Op::kLe:
      return TrpxValue::Boolean(CompareValues(a, b) <= 0);
    case Op::kGe:
      return TrpxValue::Boolean(CompareValues(a, b) >= 0);
    default:
      return TrpxValue::Null();
  }
}

TrpxValue TrpxExpression::Evaluate(TrpxExprContext& context) const {
  return EvaluateNode(*root_, context);
}

}  // namespace zetreport
