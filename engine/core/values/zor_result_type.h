// The common storage type of two operands: what arithmetic computes in and
// what comparison converts both sides to.
//
// A fixed table (rows: left operand, columns: right operand) over the text,
// integer, float, date-time, text-BLOB, logical and currency types. It is
// not symmetric: a signed 8- or 16-bit left with an unsigned 16-bit right
// gives the unsigned type, the other way round a wider signed one; floats
// with currency on the left give currency, on the right the float. Any
// pair with bftUnknown, bftBlob, bftBytes, bftVarBytes or bftBFile has no
// common type (bftUnknown).
//
// With prefer_date_time (comparison), a text meeting bftDate, bftTime or
// bftDateTime gives the date-time type instead of the text type, in either
// order, so a date column compared with '2019-03-04' compares as dates.
// Arithmetic asks without it, so date + text concatenates.
#pragma once

#include "engine/core/values/zor_types.h"

namespace zor {

TZORBaseFieldType GetArithmeticResultType(TZORBaseFieldType left, TZORBaseFieldType right, bool prefer_date_time);

// The same for declared types: Left when its storage type is the common
// type, else Right when its storage type is, else the declared type of the
// common storage type.
TZORAdvancedFieldType GetArithmeticResultAdvancedType(TZORAdvancedFieldType left, TZORAdvancedFieldType right,
                                                      bool prefer_date_time);

// The declared type of text made of two operands (joined, or either one
// chosen as COALESCE, CASE and a set operation's column choose): as
// GetArithmeticResultAdvancedType, except that a text BLOB (MEMO,
// FMTMEMO, WIDEMEMO) beside text or another text BLOB stays a text BLOB,
// the wide one when the common text is wide. A text BLOB's length is
// declared nowhere and may pass what a record holds, so text made of one
// is kept as such a value is.
TZORAdvancedFieldType GetTextResultAdvancedType(TZORAdvancedFieldType left, TZORAdvancedFieldType right);

}  // namespace zor
