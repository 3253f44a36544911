// ConvertValue: the bytes of a value of one storage type turned into the
// bytes of another, the one conversion routine behind typed access, casts,
// arithmetic and comparison of engine values.
//
// Values are in their memory form (zor_type_size.h): ANSI text with one
// zero byte, UTF-16 text with one zero unit, integers and floats in their
// widths (bftExtended in the 10-byte form of zor_extended.h), bftDate an
// int32 day number, bftTime int32 milliseconds, bftDateTime a TZORDateTime,
// bftLogical a 16-bit word (nonzero true; written as 1), bftCurrency a
// double, text BLOBs (bftClob, bftWideClob) without a terminator.
//
// The rules, by source:
//  - Text parses: integers as 32-bit decimal (64-bit for bftSignedInt64
//    and bftUnsignedInt32) keeping the low bits of the target ("300" is 44
//    as bftSignedInt8); floats with "." whatever the user's settings;
//    currency with the user's decimal separator; dates first by the ISO
//    readers (ANSI text only), then by the user's date and time formats;
//    bftLogical is true for "1" and "TRUE" in any case, false otherwise.
//    Text to bftBlob keeps the terminator. Text targets always get the
//    bftVarchar or bftWideVarchar form (a bftChar result is not padded).
//  - Integers give their decimal digits, their value, a day number (to
//    bftDate), a millisecond count (to bftTime), and wrap to narrower widths.
//  - Floats give 15 significant digits with the user's decimal separator,
//    truncate toward zero into integers, and read as engine days and day
//    fraction into the date types.
//  - Dates give the user's short date, times the long time format, date-
//    times both (the null date and a zero time give empty text). Into
//    numbers a date-time is days plus the day fraction.
//  - bftLogical gives "True"/"False" and 1/0; bftCurrency gives its value
//    rounded half to even to four places in the user's format.
//
// A pair that has no conversion raises 30052 "Cannot cast from '%s' to
// '%s'" with the SQL names of both storage types: anything from bftUnknown,
// bftBlob, bftBytes, bftVarBytes and bftBFile; anything to bftUnknown,
// bftBytes, bftVarBytes, bftBFile, bftClob and bftWideClob; to bftBlob from
// anything but text; from bftLogical and bftCurrency to the date types and
// from bftLogical to bftCurrency. A conversion that fails on the value (text
// that is no number or date, a number beyond the target's range, a float
// beyond the integers, an impossible date, a source shorter than its type)
// raises 30051 with the same text. Nothing is allocated when either raises.
//
// The user's settings are read from zet::GetFormatSettings() once per call;
// no process-wide state is changed, so calls may run on several threads.
#pragma once

#include <cstdint>

#include "engine/core/values/zor_types.h"

namespace zor {

// Converts `source` (source_size bytes; -1 when unknown: text then ends at
// its terminator, fixed types have their width) and returns a new block of
// the engine's memory manager, owned by the caller, holding the value in
// result_type's memory form; `result_size` receives its byte count.
// A source size of 0 is an empty text.
void* ConvertValue(const void* source, int32_t source_size, TZORBaseFieldType source_type,
                   TZORBaseFieldType result_type, int32_t& result_size);
void* ConvertValue(const void* source, int32_t source_size, TZORBaseFieldType source_type,
                   TZORBaseFieldType result_type);

}  // namespace zor
