// See protection.h.
#include "engine/crypto/protection.h"

#include <algorithm>

#include "engine/crypto/crypto_error.h"
#include "engine/crypto/secure_wipe.h"
#include "engine/crypto/string_format.h"

namespace zorcrypto {

namespace {
constexpr size_t kChunkSize = 4096;
}  // namespace

TProtection::TProtection(std::shared_ptr<TProtection> protection) { SetProtection(std::move(protection)); }

TProtection::~TProtection() = default;

void TProtection::SetProtection(std::shared_ptr<TProtection> protection) {
  if (protection == protection_) return;
  for (const TProtection* p = protection.get(); p != nullptr; p = p->protection_.get()) {
    if (p == this) throw EProtection(kCircularProtectionText);
  }
  protection_ = std::move(protection);
}

void TProtection::BeginCoding(TPAction action) {
  if (protection_) protection_->BeginCoding(action);
}

void TProtection::EndCoding(TPAction action) {
  if (protection_) protection_->EndCoding(action);
}

void TProtection::ProcessBuffer(uint8_t* buffer, size_t size, TPAction action) {
  if (protection_) protection_->ProcessBuffer(buffer, size, action);
}

void TProtection::CodeBuffer(void* buffer, size_t size, TPAction action) {
  BeginCoding(action);
  try {
    ProcessBuffer(static_cast<uint8_t*>(buffer), size, action);
  } catch (...) {
    EndCoding(action);
    throw;
  }
  EndCoding(action);
}

std::string TProtection::CodeString(std::string_view source, TPAction action, int format) {
  if (source.empty()) return {};
  std::string bytes = action == TPAction::paDecode
                          ? FormatToBinary(source.data(), static_cast<ptrdiff_t>(source.size()), format)
                          : std::string(source);
  WipeOnExit wipe_bytes(bytes.data(), bytes.size());

  uint8_t chunk[kChunkSize];
  WipeOnExit wipe_chunk(chunk, sizeof chunk);
  BeginCoding(action);
  try {
    for (size_t pos = 0; pos < bytes.size(); pos += kChunkSize) {
      const size_t n = std::min(kChunkSize, bytes.size() - pos);
      std::copy_n(bytes.data() + pos, n, chunk);
      ProcessBuffer(chunk, n, action);
      if (action != TPAction::paCalc) std::copy_n(chunk, n, bytes.data() + pos);
    }
  } catch (...) {
    EndCoding(action);
    throw;
  }
  EndCoding(action);
  // A separate result: `bytes` is wiped on the way out.
  std::string result = action == TPAction::paDecode
                           ? std::string(bytes)
                           : BinaryToFormat(bytes.data(), static_cast<ptrdiff_t>(bytes.size()), format);
  return result;
}

}  // namespace zorcrypto
