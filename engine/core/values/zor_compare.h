// Ordering two typed engine values: CompareValues for conditions and
// constraints, CompareKeyValues for index keys.
//
// NULLs are reported, not ordered: both NULL, only the left or only the
// right NULL come back as their own results, and CompareKeyValues turns
// them into an order in which NULL sorts before every value and equals
// NULL. Otherwise both values are compared in one type:
//  - two integers of any widths and signedness by their mathematical
//    values (SHORTINT -1 is below WORD 5);
//  - two values of one type (other than the text BLOBs) in that type;
//  - else in the common type of zor_result_type.h with prefer_date_time,
//    each side converted by ConvertValue; a pair without one raises 30044
//    "Cannot compare Incompatible DataTypes: '%s' and '%s'".
// Text compares by the comparator of platform/text/collation.h (case
// ignored on request); `length` >= 0 compares only that many characters of
// each side, never more than a side has. Floats that are not ordered (NaN)
// count as equal; bftDateTime compares Date, then Time; bftLogical puts
// false below true. Two bftBytes values compare as ANSI text. A missing
// value pointer on a non-NULL side raises 30140 "Value is Null". Binary
// values have no order: two of bftBlob, bftVarBytes or bftBFile raise
// 43202 "%s values cannot be compared or sorted" (so DISTINCT, ORDER BY,
// set operations and "=" over BLOBs say so), and bftUnknown raises 30047
// "Unknown DataType: '%s'".
//
// Sizes are optional (-1): with them, text never reads past a value even
// when its terminator is missing, and text BLOBs know their length.
#pragma once

#include <cstdint>

#include "engine/core/values/zor_types.h"

namespace zor {

enum TZORCompareResult : uint8_t { cmprEqual, cmprLower, cmprGreater, cmprLeftNull, cmprRightNull, cmprBothNull };

TZORCompareResult CompareValues(const void* left, const void* right, TZORBaseFieldType left_type,
                                TZORBaseFieldType right_type, bool left_is_null, bool right_is_null,
                                int32_t length, bool case_insensitive, int32_t left_size = -1,
                                int32_t right_size = -1);

// -1, 0 or 1: cmprLower and cmprLeftNull are -1, cmprGreater and
// cmprRightNull 1, cmprEqual and cmprBothNull 0 (NULL sorts first).
int CompareResultSign(TZORCompareResult result);

// CompareValues as CompareResultSign gives it.
int CompareKeyValues(const void* left, const void* right, TZORBaseFieldType left_type,
                     TZORBaseFieldType right_type, bool left_is_null, bool right_is_null, int32_t length,
                     bool case_insensitive, int32_t left_size = -1, int32_t right_size = -1);

// The mathematical value by which CompareValues orders a non-NULL integer
// of any width and signedness; false for a type that is not an integer.
// Integers compare with each other exactly as these values do.
bool IntegerOrderValue(const void* data, int32_t size, TZORBaseFieldType type, int64_t& value);

}  // namespace zor
