// See protection.h.
#include "engine/crypto/protection.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <mutex>
#include <numeric>
#include <optional>
#include <vector>

#include "engine/crypto/byte_stream.h"
#include "engine/crypto/crypto_error.h"
#include "engine/crypto/secure_wipe.h"
#include "engine/crypto/string_format.h"
#include "platform/os/file.h"
#include "platform/os/file_system.h"

namespace zorcrypto {

namespace {

// Runs a coding action over memory, streams, files and strings by driving three virtual steps,
// BeginCoding, ProcessBuffer and EndCoding, whose base versions pass the call down a linked chain
// of protections. CodeFile and CodeString wrap their data in streams and hand over to CodeStream,
// which cuts it into chunks sized from the units of the whole chain, while CodeBuffer makes a
// single ProcessBuffer call. The progress hook is the one state shared between objects, and a
// mutex guards it.
constexpr size_t kChunkSize = 4096;

struct ProgressHook {
  std::mutex mutex;
  TProgressEvent event;
};

ProgressHook& TheProgressHook() {
  static ProgressHook hook;
  return hook;
}

// Returns a copy, so the mutex is free again while the hook runs; a hook can itself call
// SetProgressEvent without deadlock.
TProgressEvent CurrentProgressEvent() {
  ProgressHook& hook = TheProgressHook();
  std::lock_guard lock(hook.mutex);
  return hook.event;
}

// An empty name counts as blank, because all_of is true for an empty range. The cast is needed
// because isspace is undefined for negative char values, which UTF-8 bytes can be.
bool IsBlank(const std::string& name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// Two names of one file: the same text, or the same file reached through
// links or another spelling. (Names that differ only in case are two files
// here.)
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const std::optional<zet::FileIdentity> ia = zet::IdentityOfFile(a);
  // Two empty optionals compare equal, so without has_value two names that both lack an identity
  // would pass for one file.
  return ia.has_value() && ia == zet::IdentityOfFile(b);
}

}  // namespace

TProgressEvent SetProgressEvent(TProgressEvent event) {
  ProgressHook& hook = TheProgressHook();
  std::lock_guard lock(hook.mutex);
  std::swap(hook.event, event);
  return event;
}

TProtection::TProtection(std::shared_ptr<TProtection> protection) { SetProtection(std::move(protection)); }

TProtection::~TProtection() = default;

void TProtection::SetProtection(std::shared_ptr<TProtection> protection) {
  if (protection == protection_) return;
  // The walk ends because protection_ is only ever set after this check, so an existing chain
  // holds no loop.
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

size_t TProtection::ChainUnit() const {
  size_t unit = 1;
  for (const TProtection* p = this; p != nullptr; p = p->protection_.get()) {
    // A unit of 0 is raised to 1; otherwise the multiple would become 0 and CodeStream would
    // divide by it. Units of 24 and 32 give 96.
    unit = std::lcm(unit, std::max<size_t>(1, p->ProcessingUnit()));
  }
  return unit;
}

uint32_t TProtection::Identity() const { throw Exception("Not implemented 13"); }

void TProtection::CodeStream(ByteStream* source, ByteStream* dest, int64_t size, TPAction action) {
  if (source == nullptr) return;
  if (dest == nullptr) dest = source;
  if (size < 0) {
    source->SetPosition(0);
    size = source->Size();
  }
  const TProgressEvent progress = CurrentProgressEvent();
  auto report = [&](int64_t current, int64_t total) {
    if (progress) progress(*this, current, total);
  };

  const size_t unit = ChainUnit();
  // Rounds 4096 down to whole units: a unit of 96 gives 42 * 96 = 4032. For a unit above 4096 the
  // division gives 0, and max makes the chunk one full unit.
  std::vector<uint8_t> chunk(std::max(unit, kChunkSize / unit * unit));
  // Declared after the vector, so it is destroyed first, while the chunk's storage still exists.
  WipeOnExit wipe_chunk(chunk.data(), chunk.size());

  BeginCoding(action);
  std::exception_ptr failure;
  try {
    report(0, size);
    // Held apart, so that `source` may be `dest`: each chunk goes back where
    // it came from while the reading runs ahead.
    int64_t read_position = source->Position();
    int64_t write_position = dest->Position();
    for (int64_t done = 0; done < size;) {
      source->SetPosition(read_position);
      const size_t n = source->Read(chunk.data(), static_cast<size_t>(std::min<int64_t>(chunk.size(), size - done)));
      if (n == 0) break;
      read_position += static_cast<int64_t>(n);
      ProcessBuffer(chunk.data(), n, action);
      if (action != TPAction::paCalc) {
        dest->SetPosition(write_position);
        dest->Write(chunk.data(), n);
        write_position += static_cast<int64_t>(n);
      }
      done += static_cast<int64_t>(n);
      report(done, size);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The end runs whatever happened; the first failure is the one passed on.
  try {
    report(0, 0);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  // Has its own try block, so that a hook throwing on the closing report cannot skip EndCoding.
  try {
    EndCoding(action);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

void TProtection::CodeFile(const std::string& source, const std::string& dest, TPAction action) {
  using zet::File;
  using zet::FileAccess;
  using zet::FileShare;
  if (action == TPAction::paCalc) {
    // Reads only, so the file is never opened for writing.
    FileStream in(File::Open(source, FileAccess::kReadOnly, FileShare::kShared));
    CodeStream(&in, nullptr, -1, action);
    return;
  }
  // This must be settled before dest is opened below, since kCreateAlways would empty the source
  // if both names led to one file.
  if (IsBlank(dest) || SameFile(source, dest)) {
    FileStream file(File::Open(source, FileAccess::kReadWrite, FileShare::kExclusive));
    CodeStream(&file, nullptr, -1, action);
    file.File().Close();
    return;
  }
  FileStream in(File::Open(source, FileAccess::kReadOnly, FileShare::kShared));
  // Opened outside the try, so a failure to open dest does not lead to its deletion.
  FileStream out(File::Open(dest, FileAccess::kReadWrite, FileShare::kExclusive, zet::FileDisposition::kCreateAlways));
  try {
    CodeStream(&in, &out, -1, action);
    out.SetSize(out.Position());
    out.File().Close();
  } catch (...) {
    // A half-coded copy is no copy: it goes, and the source was only read.
    try {
      zet::DeleteFile(dest);
    } catch (const zet::OsError&) {
    }
    throw;
  }
}

std::string TProtection::CodeString(std::string_view source, TPAction action, int format) {
  // Returns before CodeStream, so an empty source triggers neither the hook nor the begin and end
  // steps.
  if (source.empty()) return {};
  MemoryStream bytes(action == TPAction::paDecode
                         ? FormatToBinary(source.data(), static_cast<ptrdiff_t>(source.size()), format)
                         : std::string(source));
  CodeStream(&bytes, nullptr, -1, action);
  const std::string& coded = bytes.Bytes();
  return action == TPAction::paDecode
             ? coded
             : BinaryToFormat(coded.data(), static_cast<ptrdiff_t>(coded.size()), format);
}

}  // namespace zorcrypto
