// See string_format.h.
#include "engine/crypto/string_format.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "engine/crypto/crypto_error.h"
#include "platform/text/base64.h"

namespace zorcrypto {
namespace {

// Turns the pointer and length pair into a view that borrows the caller's memory. With a negative
// length the value must end in a zero byte: "ab\0cd" gives 2 bytes for -1, but 5 for a length of
// 5.
std::string_view Input(const void* value, ptrdiff_t len) {
  if (value == nullptr) return {};
  const char* p = static_cast<const char*>(value);
  return len < 0 ? std::string_view(p, std::strlen(p)) : std::string_view(p, static_cast<size_t>(len));
}

// The mutex guards the vector, not the formats, which are borrowed pointers that are never deleted
// here.
struct Registry {
  std::mutex mutex;
  std::vector<const TStringFormat*> formats;

  // Calling each Instance() here completes the six singletons before the registry, so at program
  // exit they are destroyed after it.
  Registry()
      : formats{&TStringFormat::Instance(),        &TStringFormat_HEX::Instance(),
                &TStringFormat_HEXL::Instance(),   &TStringFormat_MIME64::Instance(),
                &TStringFormat_UU::Instance(),     &TStringFormat_XX::Instance()} {}
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

// ---- TStringFormat: copy ----

std::string TStringFormat::ToStr(const void* value, ptrdiff_t len) const { return std::string(Input(value, len)); }
std::string TStringFormat::StrTo(const void* value, ptrdiff_t len) const { return std::string(Input(value, len)); }
std::string TStringFormat::Name() const { return "copy Input to Output"; }
int TStringFormat::Format() const { return 1; }
bool TStringFormat::IsValid(const void*, ptrdiff_t, bool) const { return true; }

const TStringFormat& TStringFormat::Instance() {
  static const TStringFormat instance;
  return instance;
}

// The table is requested only for the exception it may raise. A subclass whose CharTable() returns
// normally gets an empty result unless it overrides the conversions, as MIME64 does.
std::string TStringFormat_Table::ToStr(const void*, ptrdiff_t) const {
  CharTable();
  return {};
}
std::string TStringFormat_Table::StrTo(const void*, ptrdiff_t) const {
  CharTable();
  return {};
}

// ---- hexadecimal: no table, so nothing converts ----

std::string TStringFormat_HEX::Name() const { return "Hexadecimal"; }
int TStringFormat_HEX::Format() const { return 16; }

// Bytes to be converted into text pass without touching the table. For text, the table is fetched
// before the loop, so a format without one throws even on empty input. MIME64 inherits this check
// and runs it against its own table.
bool TStringFormat_HEX::IsValid(const void* value, ptrdiff_t len, bool to_str) const {
  if (!to_str) return true;
  const std::string_view table = CharTable();
  for (char c : Input(value, len)) {
    if (table.find(c) == std::string_view::npos) return false;
  }
  return true;
}

std::string_view TStringFormat_HEX::CharTable() const { throw Exception("Not Implemented 2"); }

const TStringFormat_HEX& TStringFormat_HEX::Instance() {
  static const TStringFormat_HEX instance;
  return instance;
}

std::string TStringFormat_HEXL::Name() const { return "Hexadecimal lowercase"; }
int TStringFormat_HEXL::Format() const { return 1016; }
std::string_view TStringFormat_HEXL::CharTable() const { throw Exception("Not implemented 3"); }

const TStringFormat_HEXL& TStringFormat_HEXL::Instance() {
  static const TStringFormat_HEXL instance;
  return instance;
}

// ---- MIME base 64 ----

std::string TStringFormat_MIME64::StrTo(const void* value, ptrdiff_t len) const {
  return zet::Base64Encode(Input(value, len));
}

std::string TStringFormat_MIME64::ToStr(const void* value, ptrdiff_t len) const {
  return zet::Base64Decode(Input(value, len));
}

std::string TStringFormat_MIME64::Name() const { return "MIME Base 64"; }
int TStringFormat_MIME64::Format() const { return kDefaultStringFormat; }
// Read here only by the inherited IsValid; the two conversions call the codec directly.
std::string_view TStringFormat_MIME64::CharTable() const { return zet::kBase64Table; }

const TStringFormat_MIME64& TStringFormat_MIME64::Instance() {
  static const TStringFormat_MIME64 instance;
  return instance;
}

// ---- UU and XX: no table either ----

std::string TStringFormat_UU::Name() const { return "UU Coding"; }
int TStringFormat_UU::Format() const { return 21845; }

// No character is examined: a text check either raises the error of CharTable() or passes. XX
// inherits this and raises its own message through the virtual call.
bool TStringFormat_UU::IsValid(const void*, ptrdiff_t, bool to_str) const {
  if (to_str) CharTable();
  return true;
}

std::string_view TStringFormat_UU::CharTable() const { throw Exception("Not implemented 5"); }

const TStringFormat_UU& TStringFormat_UU::Instance() {
  static const TStringFormat_UU instance;
  return instance;
}

std::string TStringFormat_XX::Name() const { return "XX Coding"; }
int TStringFormat_XX::Format() const { return 22616; }
std::string_view TStringFormat_XX::CharTable() const { throw Exception("Not implemented 6"); }

const TStringFormat_XX& TStringFormat_XX::Instance() {
  static const TStringFormat_XX instance;
  return instance;
}

// ---- registry ----

const TStringFormat* StringFormat(int format_id) {
  if (format_id == -1) format_id = kDefaultStringFormat;
  Registry& r = TheRegistry();
  // The lock ends with the lookup, so a returned format must stay alive for as long as the caller
  // uses it.
  std::lock_guard lock(r.mutex);
  for (const TStringFormat* f : r.formats) {
    if (f->Format() == format_id) return f;
  }
  return nullptr;
}

void RegisterStringFormat(const TStringFormat* format) {
  // Lookup rewrites -1 to the default id, so a format registered under -1 could never be found.
  if (format == nullptr || format->Format() == -1) return;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  // The loop variable refers to the vector slot itself, so the assignment replaces the entry in
  // place. Format() runs under the non-recursive mutex and must not call back into the registry.
  for (const TStringFormat*& f : r.formats) {
    if (f->Format() == format->Format()) {
      f = format;
      return;
    }
  }
  r.formats.push_back(format);
}

void UnregisterStringFormat(const TStringFormat* format) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  // Matches by pointer, not by id, and does nothing if the pointer is absent. A built-in format
  // that was replaced earlier does not come back, so its id is then unknown.
  std::erase(r.formats, format);
}

namespace {

const TStringFormat& FindOrThrow(int format_id) {
  const TStringFormat* f = StringFormat(format_id);
  if (f == nullptr) throw EStringFormat("String Format \"" + std::to_string(format_id) + "\" not exists.");
  return *f;
}

}  // namespace

std::string BinaryToFormat(const void* value, ptrdiff_t len, int format_id) {
  // These tests precede the lookup, so an empty input gives an empty result even with an unknown
  // id.
  if (value == nullptr || format_id == 0 || Input(value, len).empty()) return {};
  const TStringFormat& f = FindOrThrow(format_id);
  // For id 16 this check passes and StrTo then raises the plain Exception, not EStringFormat.
  if (!f.IsValid(value, len, false)) throw EStringFormat("Input can not be convert to " + f.Name() + " Format.");
  return f.StrTo(value, len);
}

std::string FormatToBinary(const void* value, ptrdiff_t len, int format_id) {
  if (value == nullptr || format_id == 0 || Input(value, len).empty()) return {};
  const TStringFormat& f = FindOrThrow(format_id);
  // For id 16, IsValid itself throws while fetching the table, so this message is not reached.
  if (!f.IsValid(value, len, true)) throw EStringFormat("Input is not an valid " + f.Name() + " Format.");
  return f.ToStr(value, len);
}

// Bypasses the registry, so a replacement registered under id 4196 changes BinaryToFormat but not
// this.
std::string MimeEncode(std::string_view bytes) { return zet::Base64Encode(bytes); }

std::string MimeDecode(std::string_view text) { return zet::Base64Decode(text); }

}  // namespace zorcrypto
