// Integers go through byte arrays assembled by shifts, so the forms are
// little-endian on any machine and no pointer is cast onto stored bytes.
#include "engine/core/metadata/zor_stream_fields.h"

#include <algorithm>
#include <array>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"

namespace zor {
namespace {

// The largest length a single byte can state. The name buffers below are sized from it, so they
// and the checks must change together.
constexpr size_t kMaxNameLength = 255;

// The lowest byte goes first: with N = 4, 0x01020304 is written as 04 03 02 01. Bits above the N
// bytes are dropped.
template <size_t N>
void WriteLittleEndian(TZORStream& stream, uint64_t value, const ZORError& native_error) {
  std::array<uint8_t, N> bytes;
  for (size_t i = 0; i < N; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  WriteStreamBuffer(bytes.data(), static_cast<int32_t>(N), stream, native_error);
}

template <size_t N>
uint64_t ReadLittleEndian(TZORStream& stream, const ZORError& native_error) {
  std::array<uint8_t, N> bytes;
  ReadStreamBuffer(bytes.data(), static_cast<int32_t>(N), stream, native_error);
  uint64_t value = 0;
  // Each byte is widened to 64 bits before the shift. Without that it would be shifted as an int,
  // which is not defined for the upper bytes of an 8-byte value.
  for (size_t i = 0; i < N; ++i) value |= uint64_t{bytes[i]} << (8 * i);
  return value;
}

[[noreturn]] void RaiseNameTooLong(std::string_view name, size_t max_length, const ZORError& native_error) {
  throw EZORException(native_error, "Cannot store name '%s': it has %d characters, at most %d fit",
                      {name, static_cast<int64_t>(name.size()), static_cast<int64_t>(max_length)});
}

// The N bytes of a counted name (N in 1 .. 256): its own length byte, which
// must be N - 1, and the characters.
zet::AnsiString ReadCountedNameBytes(TZORStream& stream, int32_t n, const ZORError& bytes_error) {
  // The buffer takes 256 bytes and `n` is not checked here. Callers must have limited it to 1 ..
  // 256 before the read.
  std::array<char, kMaxNameLength + 1> bytes;
  ReadStreamBuffer(bytes.data(), n, stream, bytes_error);
  // Plain char may be signed, so the byte is made unsigned first; otherwise a length of 200 could
  // read as -56 and fail the comparison. For a five-character name `n` is 6 and this byte must be
  // 5.
  const uint8_t length = static_cast<uint8_t>(bytes[0]);
  if (length != n - 1) RaiseInvalidStreamValue(stream, length, bytes_error);
  return zet::AnsiString(bytes.data() + 1, length);
}

// Callers must have checked the name: more than 255 characters would overrun the buffer and no
// longer fit the length byte.
void WriteCountedNameBytes(TZORStream& stream, std::string_view name, const ZORError& bytes_error) {
  std::array<char, kMaxNameLength + 1> bytes;
  bytes[0] = static_cast<char>(name.size());
  std::copy(name.begin(), name.end(), bytes.begin() + 1);
  WriteStreamBuffer(bytes.data(), static_cast<int32_t>(name.size() + 1), stream, bytes_error);
}

}  // namespace

int64_t StreamBytesLeft(TZORStream& stream) {
  // A position beyond the end counts as nothing left, not as a negative size.
  return std::max<int64_t>(0, stream.Size() - stream.Position());
}

// The position reported is where the stream stands when the error is raised, not where the value
// began.
void RaiseInvalidStreamValue(TZORStream& stream, int64_t value, const ZORError& native_error) {
  throw EZORException(native_error, "Invalid value %d in stream at position %d", {value, stream.Position()});
}

// Bytes Read is reported as 0 because CheckStreamItemCount raises this before the first item is
// read.
void RaiseStreamTooShort(TZORStream& stream, int64_t count, const ZORError& native_error) {
  throw EZORException(native_error,
                      "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                      {stream.Position(), stream.Size(), count, 0});
}

void CheckStreamItemCount(TZORStream& stream, int64_t count, int64_t min_item_size, const ZORError& native_error) {
  if (count < 0) RaiseInvalidStreamValue(stream, count, native_error);
  // Dividing the bytes left avoids the overflow that count * min_item_size could have. With 33
  // bytes left and a minimum of 16, two items pass and three are refused. Passing only shows that
  // the smallest items would fit, so each read can still fail. `min_item_size` must be above zero.
  if (count > 0 && count > StreamBytesLeft(stream) / min_item_size) RaiseStreamTooShort(stream, count, native_error);
}

void WriteStreamUInt8(TZORStream& stream, uint8_t value, const ZORError& native_error) {
  WriteStreamBuffer(&value, 1, stream, native_error);
}

// Bools are written as 1 or 0, but ReadStreamBool takes any nonzero byte as true. A stored 7
// therefore loads as true and is saved again as 1.
void WriteStreamBool(TZORStream& stream, bool value, const ZORError& native_error) {
  WriteStreamUInt8(stream, value ? 1 : 0, native_error);
}

void WriteStreamInt32(TZORStream& stream, int32_t value, const ZORError& native_error) {
  // The sign survives as a bit pattern: -1 is stored as four FF bytes.
  WriteLittleEndian<4>(stream, static_cast<uint32_t>(value), native_error);
}

void WriteStreamInt64(TZORStream& stream, int64_t value, const ZORError& native_error) {
  WriteLittleEndian<8>(stream, static_cast<uint64_t>(value), native_error);
}

uint8_t ReadStreamUInt8(TZORStream& stream, const ZORError& native_error) {
  uint8_t value = 0;
  ReadStreamBuffer(&value, 1, stream, native_error);
  return value;
}

bool ReadStreamBool(TZORStream& stream, const ZORError& native_error) {
  return ReadStreamUInt8(stream, native_error) != 0;
}

int32_t ReadStreamInt32(TZORStream& stream, const ZORError& native_error) {
  // The value is cut to 32 bits before it becomes signed, so four FF bytes give -1 again rather
  // than 4294967295.
  return static_cast<int32_t>(static_cast<uint32_t>(ReadLittleEndian<4>(stream, native_error)));
}

int64_t ReadStreamInt64(TZORStream& stream, const ZORError& native_error) {
  return static_cast<int64_t>(ReadLittleEndian<8>(stream, native_error));
}

void WriteShortName(TZORStream& stream, std::string_view name, const ZORError& length_error,
                    const ZORError& chars_error) {
  // The length is checked before anything is written, so a name that is too long puts no bytes in
  // the stream.
  if (name.size() > kMaxNameLength) RaiseNameTooLong(name, kMaxNameLength, length_error);
  WriteStreamUInt8(stream, static_cast<uint8_t>(name.size()), length_error);
  WriteStreamBuffer(name.data(), static_cast<int32_t>(name.size()), stream, chars_error);
}

zet::AnsiString ReadShortName(TZORStream& stream, const ZORError& length_error, const ZORError& chars_error) {
  const uint8_t length = ReadStreamUInt8(stream, length_error);
  // The buffer holds the largest length a byte can state, so the length needs no range check.
  std::array<char, kMaxNameLength> chars;
  ReadStreamBuffer(chars.data(), length, stream, chars_error);
  return zet::AnsiString(chars.data(), length);
}

void WriteByteCountedName(TZORStream& stream, std::string_view name, const ZORError& count_error,
                          const ZORError& bytes_error) {
  // N = L + 1 must fit its byte.
  if (name.size() > kMaxNameLength - 1) RaiseNameTooLong(name, kMaxNameLength - 1, count_error);
  // The count includes the inner length byte, so the name AB is stored as 3, 2, A, B. This is why
  // the limit is 254 characters here and 255 in the other two forms.
  WriteStreamUInt8(stream, static_cast<uint8_t>(name.size() + 1), count_error);
  WriteCountedNameBytes(stream, name, bytes_error);
}

zet::AnsiString ReadByteCountedName(TZORStream& stream, const ZORError& count_error, const ZORError& bytes_error) {
  const uint8_t n = ReadStreamUInt8(stream, count_error);
  // Zero would leave no room for the inner length byte that ReadCountedNameBytes takes from the
  // buffer. The upper end needs no check, as a byte stays below the 256 the buffer holds.
  if (n == 0) RaiseInvalidStreamValue(stream, n, count_error);
  return ReadCountedNameBytes(stream, n, bytes_error);
}

// The same inner form as the byte-counted name, but with a four-byte count, so a full 255
// characters fit with a count of 256.
void WriteInt32CountedName(TZORStream& stream, std::string_view name, const ZORError& count_error,
                           const ZORError& bytes_error) {
  if (name.size() > kMaxNameLength) RaiseNameTooLong(name, kMaxNameLength, count_error);
  WriteStreamInt32(stream, static_cast<int32_t>(name.size() + 1), count_error);
  WriteCountedNameBytes(stream, name, bytes_error);
}

zet::AnsiString ReadInt32CountedName(TZORStream& stream, const ZORError& count_error, const ZORError& bytes_error) {
  const int32_t n = ReadStreamInt32(stream, count_error);
  // The count can be any 32-bit value here, so both ends are checked. This keeps the read within
  // the 256-byte buffer of ReadCountedNameBytes.
  if (n < 1 || n > static_cast<int32_t>(kMaxNameLength) + 1) RaiseInvalidStreamValue(stream, n, count_error);
  return ReadCountedNameBytes(stream, n, bytes_error);
}

}  // namespace zor
