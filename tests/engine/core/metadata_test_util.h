// Helpers of the metadata tests: stored forms written by hand, streams over
// byte strings, and catching the engine's error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory_stream.h"

namespace zortest {

template <class F>
zor::EZORException Raised(F f) {
  try {
    f();
  } catch (const zor::EZORException& e) {
    return e;
  }
  return zor::EZORException(zor::ZORError{0, "nothing raised"});
}

// Little-endian fields appended one by one.
class Bytes {
 public:
  Bytes& U8(int value) {
    bytes_.push_back(static_cast<char>(value & 0xFF));
    return *this;
  }
  Bytes& I32(int64_t value) { return Int(value, 4); }
  Bytes& I64(int64_t value) { return Int(value, 8); }
  Bytes& Raw(std::string_view raw) {
    bytes_ += raw;
    return *this;
  }
  // Length byte and characters.
  Bytes& Short(std::string_view name) { return U8(static_cast<int>(name.size())).Raw(name); }
  // Byte N = L + 1, then L and the characters.
  Bytes& ByteCounted(std::string_view name) {
    return U8(static_cast<int>(name.size() + 1)).U8(static_cast<int>(name.size())).Raw(name);
  }
  // Int32 N = L + 1, then L and the characters.
  Bytes& Int32Counted(std::string_view name) {
    return I32(static_cast<int64_t>(name.size() + 1)).U8(static_cast<int>(name.size())).Raw(name);
  }
  const std::string& str() const { return bytes_; }

 private:
  Bytes& Int(int64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<char>(static_cast<uint64_t>(value) >> (8 * i)));
    return *this;
  }
  std::string bytes_;
};

inline void Fill(zor::TZORMemoryStream& stream, std::string_view bytes) {
  stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
}

// What SaveToStream writes.
template <class T>
std::string Saved(const T& object) {
  zor::TZORMemoryStream stream;
  object.SaveToStream(stream);
  std::string bytes(static_cast<size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  stream.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

// Loads `object` from `bytes`; the stream must be read to its end.
template <class T>
void Load(T& object, std::string_view bytes) {
  zor::TZORMemoryStream stream;
  Fill(stream, bytes);
  object.LoadFromStream(stream);
  if (stream.Position() != stream.Size()) throw zor::EZORException(zor::ZORError{1, "stream not read to its end"});
}

inline std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

}  // namespace zortest
