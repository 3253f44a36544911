// Fields of the engine's binary metadata forms: little-endian integers and
// the three ways names are written, over the checked stream operations.
//
// Everything here reads bytes that come from a database file, so every
// value is checked before it is used: a read that comes up short raises the
// caller's code for that field (the checked read's message), a value that
// cannot be right raises the same code with "Invalid value %d in stream at
// position %d", and a count is refused before anything is made for it when
// the stream cannot hold that many items. Names are at most 256 bytes, so
// no read allocates more than the stream could supply.
//
// Names are written three ways:
//   short name        1 byte L, then the L characters
//   byte-counted      1 byte N = L + 1, then N bytes: L and the characters
//   int32-counted     int32 N = L + 1, then N bytes: L and the characters
// A name that a form cannot describe (more than 255 characters, or 254 for
// the byte-counted form) is refused when written, with the code of its
// length field, instead of being written wrong.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_stream.h"
#include "platform/text/basic_types.h"

namespace zor {

// Bytes between the position and the end; never negative.
int64_t StreamBytesLeft(TZORStream& stream);

// Raises `native_error` "Invalid value %d in stream at position %d" for a
// value read from `stream` that cannot be right; the position reported is
// the one after the value.
[[noreturn]] void RaiseInvalidStreamValue(TZORStream& stream, int64_t value, const ZORError& native_error);
// Raises `native_error` with the checked read's message, as if `count`
// bytes had been asked for and none were there.
[[noreturn]] void RaiseStreamTooShort(TZORStream& stream, int64_t count, const ZORError& native_error);

// A count of items that each take at least `min_item_size` bytes: refused
// (raising `native_error`) when negative or when the rest of the stream
// could not hold that many.
void CheckStreamItemCount(TZORStream& stream, int64_t count, int64_t min_item_size, const ZORError& native_error);

void WriteStreamUInt8(TZORStream& stream, uint8_t value, const ZORError& native_error);
void WriteStreamBool(TZORStream& stream, bool value, const ZORError& native_error);  // 1 or 0
void WriteStreamInt32(TZORStream& stream, int32_t value, const ZORError& native_error);
void WriteStreamInt64(TZORStream& stream, int64_t value, const ZORError& native_error);

uint8_t ReadStreamUInt8(TZORStream& stream, const ZORError& native_error);
bool ReadStreamBool(TZORStream& stream, const ZORError& native_error);  // any nonzero byte is true
int32_t ReadStreamInt32(TZORStream& stream, const ZORError& native_error);
int64_t ReadStreamInt64(TZORStream& stream, const ZORError& native_error);

// Short name: length byte (length_error), characters (chars_error).
void WriteShortName(TZORStream& stream, std::string_view name, const ZORError& length_error,
                    const ZORError& chars_error);
zet::AnsiString ReadShortName(TZORStream& stream, const ZORError& length_error, const ZORError& chars_error);

// Byte-counted name: N (count_error), the N bytes (bytes_error). On reading,
// N of 0 is refused with count_error, and a length byte that differs from
// N - 1 with bytes_error.
void WriteByteCountedName(TZORStream& stream, std::string_view name, const ZORError& count_error,
                          const ZORError& bytes_error);
zet::AnsiString ReadByteCountedName(TZORStream& stream, const ZORError& count_error, const ZORError& bytes_error);

// Int32-counted name: as the byte-counted form with a 4-byte N, which on
// reading must lie in 1 .. 256.
void WriteInt32CountedName(TZORStream& stream, std::string_view name, const ZORError& count_error,
                           const ZORError& bytes_error);
zet::AnsiString ReadInt32CountedName(TZORStream& stream, const ZORError& count_error, const ZORError& bytes_error);

}  // namespace zor
