#include "engine/sql/expressions/zor_expr_result.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/sql/expressions/zor_checked_arithmetic.h"

namespace zor {
namespace {

template <class T>
T LoadFrom(const TZORVariant& value) {
  T v;
  std::memcpy(&v, value.pData(), sizeof v);
  return v;
}

bool IsAnsiText(TZORBaseFieldType type) { return type == bftChar || type == bftVarchar; }

// The common type of two numbers, as the value type's result table gives it
// for these three kinds.
TZORBaseFieldType CommonType(TZORBaseFieldType a, TZORBaseFieldType b) {
  if (a == bftDouble || b == bftDouble) return bftDouble;
  if (a == bftSignedInt64 || b == bftSignedInt64) return bftSignedInt64;
  return bftSignedInt32;
}

double AsReal(const TZORNumber& n) { return n.type == bftDouble ? n.real : static_cast<double>(n.integer); }

void CheckRange(__int128 r, TZORBaseFieldType type) {
  const bool fits = type == bftSignedInt32 ? r >= std::numeric_limits<int32_t>::min() &&
                                                 r <= std::numeric_limits<int32_t>::max()
                                           : r >= std::numeric_limits<int64_t>::min() &&
                                                 r <= std::numeric_limits<int64_t>::max();
  if (!fits) RaiseIntegerOverflow();
}

}  // namespace

int TruthOf(const TZORVariant& value) {
  if (value.IsNull()) return -1;
  if (value.DataType() == bftLogical && value.DataSize() >= 2) return LoadFrom<uint16_t>(value) != 0 ? 1 : 0;
  return value.AsBoolean() ? 1 : 0;
}

bool AnsiTextOf(const TZORVariant& value, std::string_view& text) {
  if (value.IsNull() || !IsAnsiText(value.DataType())) return false;
  const char* data = static_cast<const char*>(value.pData());
  const size_t size = static_cast<size_t>(value.DataSize());
  const void* zero = std::memchr(data, 0, size);
  text = std::string_view(data, zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - data) : size);
  return true;
}

int32_t Int32Of(const TZORVariant& value) {
  if (!value.IsNull() && value.DataType() == bftSignedInt32 && value.DataSize() >= 4) return LoadFrom<int32_t>(value);
  return value.AsInteger();
}

double DoubleOf(const TZORVariant& value) {
  TZORNumber number;
  if (NumberOf(value, number)) return AsReal(number);
  return value.AsDouble();
}

bool NumberOf(const TZORVariant& value, TZORNumber& number) {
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

bool NumberOperation(const TZORNumber& a, const TZORNumber& b, char op, TZORNumber& result) {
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

TZORNumber NegatedNumber(const TZORNumber& a) {
  TZORNumber r = a;
  if (a.type == bftDouble) {
    r.real = -a.real;
  } else {
    CheckRange(-static_cast<__int128>(a.integer), a.type);
    r.integer = -a.integer;
  }
  return r;
}

void TZORNodeResult::LinkFixed(TZORVariant& value, int32_t size, TZORBaseFieldType type) {
  // Linked already (the usual case from the second evaluation on): the new
  // bytes are in place.
  if (value.pData() == fixed_ && !value.IsNull() && value.DataSize() == size && value.DataType() == type) return;
  value.SetData(fixed_, size, type, false);
}

void TZORNodeResult::SetTruth(TZORVariant& value, int truth) {
  if (truth < 0) {
    value.Clear(bftLogical);
    return;
  }
  const uint16_t word = truth != 0 ? 1 : 0;
  std::memcpy(fixed_, &word, sizeof word);
  LinkFixed(value, sizeof word, bftLogical);
}

void TZORNodeResult::SetNumber(TZORVariant& value, const TZORNumber& number) {
  switch (number.type) {
    case bftSignedInt32: SetInt32(value, static_cast<int32_t>(number.integer)); return;
    case bftSignedInt64: std::memcpy(fixed_, &number.integer, 8); break;
    default: std::memcpy(fixed_, &number.real, 8); break;
  }
  LinkFixed(value, 8, number.type);
}

void TZORNodeResult::SetInt32(TZORVariant& value, int32_t number) {
  std::memcpy(fixed_, &number, sizeof number);
  LinkFixed(value, sizeof number, bftSignedInt32);
}

void TZORNodeResult::SetText(TZORVariant& value, TZORBaseFieldType type) {
  if (text_.empty()) {
    value.Clear(type);
    return;
  }
  // The string's own terminator ends the linked text.
  value.SetData(text_.c_str(), static_cast<int32_t>(text_.size() + 1), type, false);
}

}  // namespace zor
