// Expressions of report templates: the values in memo text ("[dbReport."Nr"]"),
// the "visible when" conditions of views and bands, and the sums over data
// bands.
//
// Grammar (keywords and function names without regard to case):
//
//   expr    := and ("or" and)*
//   and     := not ("and" not)*
//   not     := "not" not | compare
//   compare := sum (("=" | "<>" | "<" | ">" | "<=" | ">=") sum)?
//   sum     := product (("+" | "-") product)*
//   product := unary (("*" | "/") unary)*
//   unary   := "-" unary | primary
//   primary := number | 'text' | "(" expr ")"
//            | data-set "." field          dbReport."Nr", frep.dbReport."Nr"
//            | function "(" arguments ")"  SUM, PAGESUM, COUNT, PAGECOUNT
//            | variable                    Page#, TotalPages#, Line#, Date, Time
//
// A field is a quoted name ("Nr") or a plain one (Nr); a data set is its
// user name or its component path ("frep.dbReport"). Text literals use
// single quotes, a doubled quote standing for one. SUM(expr [, band]) adds
// the value over every row the data band has printed so far in the report,
// PAGESUM over the rows on the current page; COUNT([band]) and
// PAGECOUNT([band]) count those rows. Without a band name they belong to the
// page's first data band.
//
// Values: null, number, text, Boolean and date (a TDateTime). Operators
// treat null as 0, empty text or false as the other operand needs; "+" joins
// texts when either side is text; comparisons of texts compare code units;
// division by zero gives null rather than raising. A memo's value never
// stops a report.
//
// Parsing is bounded: at most kMaxExprLength characters, kMaxExprDepth
// levels of nesting and kMaxExprNodes nodes. An expression is immutable
// once parsed and may be evaluated from any thread with its own context.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/text/basic_types.h"
#include "platform/text/format_settings.h"

namespace zetreport {

inline constexpr std::size_t kMaxExprLength = 4096;
inline constexpr int kMaxExprDepth = 64;
inline constexpr int kMaxExprNodes = 1024;

struct TrpxValue {
  enum class Kind : std::uint8_t { kNull, kNumber, kText, kBoolean, kDate };
  Kind kind = Kind::kNull;
  long double number = 0;  // number, date (TDateTime), Boolean (0 or 1)
  zet::WideString text;

  static TrpxValue Null() { return {}; }
  static TrpxValue Number(long double v) { return {Kind::kNumber, v, {}}; }
  static TrpxValue Text(zet::WideString v) { return {Kind::kText, 0, std::move(v)}; }
  static TrpxValue Boolean(bool v) { return {Kind::kBoolean, v ? 1.0L : 0.0L, {}}; }
  static TrpxValue Date(long double v) { return {Kind::kDate, v, {}}; }

  bool IsNull() const { return kind == Kind::kNull; }
  bool IsNumeric() const { return kind == Kind::kNumber || kind == Kind::kDate; }
  // The value as a number: text that reads as one ("." as separator), else 0.
  long double AsNumber() const;
  // Null, 0, empty text and false are false.
  bool AsBoolean() const;
  // The value as the user sees it with no display format: numbers in the
  // shortest form with the settings' decimal separator, dates in the short
  // date format (and the long time format when they have a time of day),
  // Booleans as "True"/"False", null as empty text.
  zet::WideString AsText(const zet::FormatSettings& fs) const;
};

// A malformed expression; Column() is the 1-based position in its text.
class ETrpxExpressionError : public std::runtime_error {
 public:
  ETrpxExpressionError(int column, const std::string& what)
      : std::runtime_error(what), column_(column) {}
  int Column() const { return column_; }

 private:
  int column_;
};

class TrpxExprNode;

// One sum or count of an expression. The report engine keeps its running
// value; the template names the band it belongs to.
struct TrpxAggregate {
  enum class Kind : std::uint8_t { kSum, kCount };
  Kind kind = Kind::kSum;
  bool page = false;                     // PAGESUM / PAGECOUNT
  zet::WideString band;                  // empty: the page's first data band
  const TrpxExprNode* argument = nullptr;  // the summed expression (kSum)
};

// What an expression reads while it is evaluated.
class TrpxExprContext {
 public:
  virtual ~TrpxExprContext() = default;
  // The field of a data set (named as written: user name or component path).
  virtual TrpxValue Field(const zet::WideString& dataset, const zet::WideString& field) = 0;
  // A system variable: "Page#", "TotalPages#", "Line#", "Date", "Time".
  virtual TrpxValue Variable(const zet::WideString& name) = 0;
  virtual TrpxValue Aggregate(const TrpxAggregate& aggregate) = 0;
};

class TrpxExpression {
 public:
  // Parses `text`; throws ETrpxExpressionError.
  explicit TrpxExpression(std::u16string_view text);
  ~TrpxExpression();
  TrpxExpression(const TrpxExpression&) = delete;
  TrpxExpression& operator=(const TrpxExpression&) = delete;

  TrpxValue Evaluate(TrpxExprContext& context) const;
  // Evaluates the summed argument of one of this expression's aggregates.
  static TrpxValue EvaluateNode(const TrpxExprNode& node, TrpxExprContext& context);

  const std::u16string& Text() const { return text_; }
  // The data sets the expression reads, as written (each once).
  const std::vector<zet::WideString>& DataSets() const { return datasets_; }
  // Its sums and counts, outermost first.
  const std::vector<std::unique_ptr<TrpxAggregate>>& Aggregates() const { return aggregates_; }
  bool UsesVariable(std::u16string_view name) const;

 private:
  friend class TrpxExprParser;
  std::u16string text_;
  std::unique_ptr<TrpxExprNode> root_;
  std::vector<zet::WideString> datasets_;
  std::vector<zet::WideString> variables_;
  std::vector<std::unique_ptr<TrpxAggregate>> aggregates_;
};

// The system variables an expression may name.
bool IsReportVariable(std::u16string_view name);

}  // namespace zetreport
