// Integer arithmetic of expressions that refuses to wrap.
//
// The value type computes integers in their width and wraps, as stored
// records need. An expression result that wrapped would be a plainly wrong
// number (100000 * 100000 is not 1410065408), so the expression nodes add,
// multiply and negate through these functions, which raise EIntOverflow
// 40206 "Integer overflow" (the kind the value type raises, with its own
// code, for negating the smallest integer) when the exact result does not
// fit the integer type the operation computes in. Floats,
// texts, dates and NULLs pass to the value type unchanged.
#pragma once

#include "engine/core/values/zor_variant.h"

namespace zor {

[[noreturn]] void RaiseIntegerOverflow();

// value += operand, value *= operand (TZORVariant::Add, ::Mul) checked.
void CheckedAdd(TZORVariant& value, const TZORVariant& operand);
void CheckedMul(TZORVariant& value, const TZORVariant& operand);
// Negation in place: an unsigned integer becomes the signed type of the
// same width; other types as TZORVariant::InvertValue.
void CheckedNegate(TZORVariant& value);
// A whole float as a 32-bit integer; NaN or beyond the range overflows.
int32_t CheckedToInt32(long double value);

}  // namespace zor
