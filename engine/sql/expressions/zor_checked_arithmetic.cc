/*
 * Works out each integer result exactly in 128 bits and compares it with the range of the type it
 * will be stored in. CheckedAdd and CheckedMul share Check, which raises before the value type
 * touches `value`, so a refused operation leaves it as it was. CheckedNegate does its own test
 * because its result type can differ from the operand's.
 */
#include "engine/sql/expressions/zor_checked_arithmetic.h"

#include <cmath>

#include "engine/core/base/zor_except.h"
#include "engine/core/values/zor_result_type.h"

namespace zor {
namespace {

// Types without a case get the unsigned 32-bit range, so callers must rule out non-integers first.
void Range(TZORBaseFieldType type, __int128& low, __int128& high) {
  switch (type) {
    case bftSignedInt8: low = INT8_MIN; high = INT8_MAX; break;
    case bftSignedInt16: low = INT16_MIN; high = INT16_MAX; break;
    case bftSignedInt32: low = INT32_MIN; high = INT32_MAX; break;
    case bftSignedInt64: low = INT64_MIN; high = INT64_MAX; break;
    case bftUnsignedInt8: low = 0; high = UINT8_MAX; break;
    case bftUnsignedInt16: low = 0; high = UINT16_MAX; break;
    default: low = 0; high = UINT32_MAX; break;
  }
}

// Raises when both operands are non-NULL integers whose exact result (by
// `op`) leaves the type they are computed in.
void Check(const TZORVariant& a, const TZORVariant& b, char op) {
  if (a.IsNull() || b.IsNull() || !IsIntegerBaseFieldType(a.DataType()) || !IsIntegerBaseFieldType(b.DataType()))
    return;
  const TZORBaseFieldType type = GetArithmeticResultType(a.DataType(), b.DataType(), false);
  if (!IsIntegerBaseFieldType(type)) return;
  const __int128 x = a.AsInt64(), y = b.AsInt64();
  // Two 64-bit operands cannot overflow 128 bits. For 100000 * 100000 in bftSignedInt32, r is
  // 10000000000, above 2147483647, so Check raises.
  const __int128 r = op == '+' ? x + y : x * y;
  __int128 low, high;
  Range(type, low, high);
  if (r < low || r > high) RaiseIntegerOverflow();
}

TZORBaseFieldType SignedOfSameWidth(TZORBaseFieldType type) {
  switch (type) {
    case bftUnsignedInt8: return bftSignedInt8;
    case bftUnsignedInt16: return bftSignedInt16;
    case bftUnsignedInt32: return bftSignedInt32;
    default: return type;
  }
}

}  // namespace

void RaiseIntegerOverflow() { throw EIntOverflow(err::kSqlIntegerOverflow); }

void CheckedAdd(TZORVariant& value, const TZORVariant& operand) {
  Check(value, operand, '+');
  value.Add(operand);
}

void CheckedMul(TZORVariant& value, const TZORVariant& operand) {
  Check(value, operand, '*');
  value.Mul(operand);
}

void CheckedNegate(TZORVariant& value) {
  if (value.IsNull() || !IsIntegerBaseFieldType(value.DataType())) {
    value.InvertValue();
    return;
  }
  const TZORBaseFieldType type = SignedOfSameWidth(value.DataType());
  // Widened before the minus, since the smallest 64-bit integer has no 64-bit negative. An
  // unsigned 8-bit 100 becomes -100, while 200 gives -200, below -128, and raises.
  const __int128 r = -static_cast<__int128>(value.AsInt64());
  __int128 low, high;
  Range(type, low, high);
  if (r < low || r > high) RaiseIntegerOverflow();
  value.Clear(type);
  value.SetAsInt64(static_cast<int64_t>(r));
}

int32_t CheckedToInt32(long double value) {
  // Written as a negated test because NaN fails both comparisons and so raises too.
  if (!(value >= INT32_MIN && value <= INT32_MAX)) RaiseIntegerOverflow();
  return static_cast<int32_t>(value);
}

}  // namespace zor
