// Reading child values in place and writing node results without
// allocating, for evaluation that runs once per record.
//
// A filter is evaluated for every record a cursor passes, so a node's work
// per record must neither copy nor convert values it only reads, nor get a
// block from the engine's memory manager (a registry under a lock) for each
// result. Two halves serve that:
//  - Readers take a value as it is: its truth, its single-byte text up to
//    the terminator, its number when it is one of the common kinds (32- and
//    64-bit integers, doubles). Each gives exactly what the value type's own
//    getters give, and declines (false) where it does not apply, so the
//    caller falls back to the value type's general path, which also raises
//    whatever error that path raises.
//  - TZORNodeResult is storage a node owns for its result. A fixed-size
//    value or a text is written there and the node's `Value` links it: the
//    result stays valid until the node's next evaluation, as any node's
//    result does, and writing it allocates nothing once the text storage
//    has grown to the longest text.
// Number arithmetic on TZORNumber follows the value type's common types and
// the expression's overflow rule (zor_checked_arithmetic.h) and declines
// the cases in which the value type raises, so the general path raises its
// own errors there.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "engine/core/values/zor_variant.h"
#include "engine/sql/expressions/zor_checked_arithmetic.h"

namespace zor {

// --- Readers ---------------------------------------------------------------

// 1 TRUE, 0 FALSE, -1 NULL: the value read as AsBoolean does.
int TruthOf(const TZORVariant& value);

// The text of a non-NULL bftChar, bftVarchar or bftClob value up to its
// first zero byte, as AsAnsiString reads it; false for any other value.
// Text made of it is bftVarchar (bftChar of bftChar alone).
bool AnsiTextOf(const TZORVariant& value, std::string_view& text);
// The type of text made of single-byte text of `type` (AnsiTextOf).
inline TZORBaseFieldType AnsiTextTypeOf(TZORBaseFieldType type) { return type == bftChar ? bftChar : bftVarchar; }

// The value as AsInteger reads it, without the value type's conversion
// when it is a 32-bit integer.
int32_t Int32Of(const TZORVariant& value);

// The value as AsDouble reads it, without the value type's conversion
// for a 32- or 64-bit integer or a double.
double DoubleOf(const TZORVariant& value);

// A non-NULL number of one of the kinds the fast arithmetic serves.
struct TZORNumber {
  TZORBaseFieldType type = bftUnknown;  // bftSignedInt32, bftSignedInt64 or bftDouble
  int64_t integer = 0;                  // the two integer types
  double real = 0;                      // bftDouble
};
inline bool NumberOf(const TZORVariant& value, TZORNumber& number);

// a op b for op '+', '*', '/' in the common type of the two (the value
// type's result table). A sum or product of integers beyond the common
// type raises the integer-overflow error, as the checked operations do.
// False, with nothing computed, where the value type would raise (a
// division by zero, the smallest integer divided by -1, a floating
// division that overflows).
inline bool NumberOperation(const TZORNumber& a, const TZORNumber& b, char op, TZORNumber& result);
// -a, as CheckedNegate gives it (the integer-overflow error for the
// smallest integer).
inline TZORNumber NegatedNumber(const TZORNumber& a);

// --- Results -----------------------------------------------------------------

class TZORNodeResult {
 public:
  TZORNodeResult() = default;
  TZORNodeResult(const TZORNodeResult&) = delete;
  TZORNodeResult& operator=(const TZORNodeResult&) = delete;

  // `value` becomes the logical TRUE or FALSE, or a logical NULL.
  void SetTruth(TZORVariant& value, int truth);
  void SetNumber(TZORVariant& value, const TZORNumber& number);
  void SetInt32(TZORVariant& value, int32_t number);
  // `value` becomes the text of Text() (empty: a NULL of `type`) as a value
  // of `type` (bftChar or bftVarchar). The value links Text(), so a node
  // builds its next text there only when it evaluates again.
  void SetText(TZORVariant& value, TZORBaseFieldType type);
  std::string& Text() { return text_; }

 private:
  void LinkFixed(TZORVariant& value, int32_t size, TZORBaseFieldType type);

  alignas(8) unsigned char fixed_[8] = {};
  std::string text_;
};

// --- Number arithmetic, inline: it runs for every operand of every record --

namespace expr_result_detail {

template <class T>
T LoadFrom(const TZORVariant& value) {
  T v;
  std::memcpy(&v, value.pData(), sizeof v);
  return v;
}

// The common type of two numbers, as the value type's result table gives it
// for these three kinds.
inline TZORBaseFieldType CommonType(TZORBaseFieldType a, TZORBaseFieldType b) {
  if (a == bftDouble || b == bftDouble) return bftDouble;
  if (a == bftSignedInt64 || b == bftSignedInt64) return bftSignedInt64;
  return bftSignedInt32;
}

inline double AsReal(const TZORNumber& n) { return n.type == bftDouble ? n.real : static_cast<double>(n.integer); }

inline void CheckRange(__int128 r, TZORBaseFieldType type) {
  const bool fits = type == bftSignedInt32 ? r >= std::numeric_limits<int32_t>::min() &&
                                                 r <= std::numeric_limits<int32_t>::max()
                                           : r >= std::numeric_limits<int64_t>::min() &&
                                                 r <= std::numeric_limits<int64_t>::max();
  if (!fits) RaiseIntegerOverflow();
}

}  // namespace expr_result_detail

inline bool NumberOf(const TZORVariant& value, TZORNumber& number) {
  using expr_result_detail::LoadFrom;
  if (value.IsNull()) return false;
  switch (value.DataType()) {
    case bftSignedInt32:
      if (value.DataSize() < 4) return false;
      number.type = bftSignedInt32;
      number.integer = LoadFrom<int32_t>(value);
      return true;
    case bftSignedInt64:
      if (value.DataSize() < 8) return false;
      number.type = bftSignedInt64;
      number.integer = LoadFrom<int64_t>(value);
      return true;
    case bftDouble:
      if (value.DataSize() < 8) return false;
      number.type = bftDouble;
      number.real = LoadFrom<double>(value);
      return true;
    default:
      return false;
  }
}

inline bool NumberOperation(const TZORNumber& a, const TZORNumber& b, char op, TZORNumber& result) {
  using namespace expr_result_detail;
  const TZORBaseFieldType type = CommonType(a.type, b.type);
  if (type == bftDouble) {
    const double x = AsReal(a), y = AsReal(b);
    double r;
    switch (op) {
      case '+': r = x + y; break;
      case '*': r = x * y; break;
      default:
        if (y == 0) return false;
        r = x / y;
        if (std::isinf(r) && std::isfinite(x) && std::isfinite(y)) return false;
        break;
    }
    result.type = bftDouble;
    result.real = r;
    return true;
  }
  const int64_t x = a.integer, y = b.integer;
  __int128 r;
  switch (op) {
    case '+': r = static_cast<__int128>(x) + y; break;
    case '*': r = static_cast<__int128>(x) * y; break;
    default:
      if (y == 0) return false;
      if (y == -1 && x == (type == bftSignedInt32 ? std::numeric_limits<int32_t>::min()
                                                  : std::numeric_limits<int64_t>::min()))
        return false;
      r = x / y;
      break;
  }
  CheckRange(r, type);
  result.type = type;
  result.integer = static_cast<int64_t>(r);
  return true;
}

inline TZORNumber NegatedNumber(const TZORNumber& a) {
  using namespace expr_result_detail;
  TZORNumber r = a;
  if (a.type == bftDouble) {
    r.real = -a.real;
  } else {
    CheckRange(-static_cast<__int128>(a.integer), a.type);
    r.integer = -a.integer;
  }
  return r;
}

}  // namespace zor
