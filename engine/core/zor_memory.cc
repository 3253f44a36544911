// The guarded-block allocator. See zor_memory.h for the block layout and the
// reasons behind the registry and the reservation of the running total.
//
// The registry is split into shards by address so that threads allocating at
// the same time rarely meet on one lock; each shard maps a live block's data
// pointer to its size. The size there is authoritative: the trailer is only
// ever read at an offset the registry vouches for, never at one taken from a
// header that might have been overwritten.
#include "engine/core/zor_memory.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "engine/core/zor_except.h"

namespace zor {
namespace {

constexpr uint32_t kHeaderSignature = 0xACCACCAC;
constexpr uint32_t kTrailerSignature = 0xACCEACCE;
constexpr uint8_t kMethodHeap = 0;

// Header field offsets, relative to the start of the block.
constexpr int kSizeOffset = 0;
constexpr int kMethodOffset = 8;
constexpr int kSignatureOffset = 12;

static_assert(TZORMemoryManager::kHeaderSize % alignof(std::max_align_t) == 0,
              "the header must keep the heap's alignment");
static_assert(kSignatureOffset + 4 == TZORMemoryManager::kHeaderSize,
              "the signature sits right before the caller's bytes");

void StoreLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t LoadLE32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
void StoreLE64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t LoadLE64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

uint8_t* BlockOf(const void* data) {
  return static_cast<uint8_t*>(const_cast<void*>(data)) - TZORMemoryManager::kHeaderSize;
}

// True when the header of a registered block still says what the registry
// knows about it.
bool HeaderIntact(const void* data, int64_t size) {
  const uint8_t* block = BlockOf(data);
  return LoadLE32(block + kSignatureOffset) == kHeaderSignature &&
         block[kMethodOffset] == kMethodHeap &&
         static_cast<int64_t>(LoadLE64(block + kSizeOffset)) == size;
}

int64_t KernelFreeMemory() {
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<int64_t>(pages) * page_size;
}

[[noreturn]] void RaiseGetMemError(std::string_view reason) {
  throw EZORException(30015, "GetMem error: %s", {reason});
}

}  // namespace

class TZORMemoryManager::Registry {
 public:
  struct alignas(64) Shard {
    std::mutex mutex;
    std::unordered_map<const void*, int64_t> blocks;
  };

  Shard& ShardOf(const void* data) {
    // Data pointers are 16-byte aligned: drop those bits, then mix.
    uint64_t a = reinterpret_cast<uintptr_t>(data) >> 4;
    return shards_[(a * 0x9E3779B97F4A7C15ull) >> (64 - kShardBits)];
  }

 private:
  static constexpr int kShardBits = 6;
  Shard shards_[1 << kShardBits];
};

TZORMemoryManager::TZORMemoryManager(int64_t max_memory_size)
    : max_memory_size_(max_memory_size > 0 ? max_memory_size : 0),
      probe_(&KernelFreeMemory),
      registry_(std::make_unique<Registry>()) {}

TZORMemoryManager::~TZORMemoryManager() = default;

void* TZORMemoryManager::GetMem(int64_t size) {
  if (size == 0) throw EZORException(30286, "Cannot allocate 0 bytes");
  if (size < 0) RaiseGetMemError("Invalid block size " + std::to_string(size));

  // Reserve the size in the total first, so concurrent allocations can
  // never pass the limit together.
  if (max_memory_size_ > 0) {
    int64_t total = total_.load(std::memory_order_relaxed);
    do {
      if (size > max_memory_size_ - total) {
        throw EZORException(30004, "Memory limit exceeded (Limit = %d bytes)", {max_memory_size_});
      }
    } while (!total_.compare_exchange_weak(total, total + size, std::memory_order_relaxed));
    if (size > kMaxBlockSize) {
      total_.fetch_sub(size, std::memory_order_relaxed);
      RaiseGetMemError("Out of memory");
    }
  } else {
    if (size > kMaxBlockSize) RaiseGetMemError("Out of memory");
    total_.fetch_add(size, std::memory_order_relaxed);
  }

  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size + kHeaderSize + kTrailerSize)));
  if (block == nullptr) {
    total_.fetch_sub(size, std::memory_order_relaxed);
    RaiseGetMemError("Out of memory");
  }
  StoreLE64(block + kSizeOffset, static_cast<uint64_t>(size));
  block[kMethodOffset] = kMethodHeap;
  std::memset(block + kMethodOffset + 1, 0, kSignatureOffset - kMethodOffset - 1);
  StoreLE32(block + kSignatureOffset, kHeaderSignature);
  uint8_t* data = block + kHeaderSize;
  StoreLE32(data + size, kTrailerSignature);

  try {
    Registry::Shard& shard = registry_->ShardOf(data);
    std::lock_guard<std::mutex> lock(shard.mutex);
    shard.blocks.emplace(data, size);
  } catch (const std::exception&) {
    std::free(block);
    total_.fetch_sub(size, std::memory_order_relaxed);
    RaiseGetMemError("Out of memory");
  }
  return data;
}

void* TZORMemoryManager::AllocMem(int64_t size) {
  void* p = GetMem(size);
  std::memset(p, 0, static_cast<size_t>(size));
  return p;
}

void TZORMemoryManager::FreeAndNillMem(void*& buffer) {
  if (buffer == nullptr) return;
  int64_t size = 0;
  {
    Registry::Shard& shard = registry_->ShardOf(buffer);
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto it = shard.blocks.find(buffer);
    if (it == shard.blocks.end() || !HeaderIntact(buffer, it->second)) {
      throw EZORException(30001, "Invalid pointer");
    }
    size = it->second;
    shard.blocks.erase(it);
  }
  uint8_t* data = static_cast<uint8_t*>(buffer);
  const bool overrun = LoadLE32(data + size) != kTrailerSignature;
  uint8_t* block = BlockOf(data);
  // A released block never again carries a valid signature.
  StoreLE32(block + kSignatureOffset, 0);
  total_.fetch_sub(size, std::memory_order_relaxed);
  std::free(block);
  buffer = nullptr;
  if (overrun) throw EZORException(30137, "Memory overrun detected");
}

void TZORMemoryManager::ReallocMem(void*& buffer, int64_t size, bool clear_tail) {
  int64_t old_size = 0;
  if (buffer != nullptr && !IsLiveBlock(buffer, &old_size)) {
    throw EZORException(30002, "Invalid pointer");
  }
  void* fresh = nullptr;
  try {
    fresh = GetMem(size);
  } catch (const EZORException& e) {
    throw EZORException(30014, "ReallocMem error: %s", {e.Message()});
  }
  if (old_size > 0) std::memcpy(fresh, buffer, static_cast<size_t>(std::min(old_size, size)));
  if (clear_tail && old_size < size) {
    std::memset(static_cast<uint8_t*>(fresh) + old_size, 0, static_cast<size_t>(size - old_size));
  }
  void* old = buffer;
  buffer = fresh;
  try {
    FreeAndNillMem(old);
  } catch (const EZORException& e) {
    throw EZORException(30014, "ReallocMem error: %s", {e.Message()});
  }
}

bool TZORMemoryManager::IsLiveBlock(const void* buffer, int64_t* size) const {
  Registry::Shard& shard = registry_->ShardOf(buffer);
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto it = shard.blocks.find(buffer);
  if (it == shard.blocks.end() || !HeaderIntact(buffer, it->second)) return false;
  *size = it->second;
  return true;
}

int64_t TZORMemoryManager::GetMemoryBufferSize(const void* buffer) const {
  if (buffer == nullptr) return 0;
  int64_t size = 0;
  if (!IsLiveBlock(buffer, &size)) throw EZORException(30005, "Invalid pointer");
  return size;
}

int64_t TZORMemoryManager::GetFreeMemorySize() {
  int64_t free_memory = probe_();
  free_system_memory_.store(free_memory, std::memory_order_relaxed);
  if (max_memory_size_ > 0) return std::min(max_memory_size_, free_memory);
  return free_memory;
}

TZORMemoryManager& MemoryManager() {
  // Never destroyed: static destructors elsewhere may still free blocks.
  static TZORMemoryManager* instance = new TZORMemoryManager();
  return *instance;
}

void MoveOverlapped(const void* source, void* dest, int64_t count) {
  if (count <= 0) return;
  std::memmove(dest, source, static_cast<size_t>(count));
}

}  // namespace zor
