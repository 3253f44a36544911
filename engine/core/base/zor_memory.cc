// The guarded-block allocator. See zor_memory.h for the block layout and the
// reasons behind the registry and the reservation of the running total.
//
// The registry is split into 256 shards by address so that threads
// allocating at the same time rarely meet on one lock; each shard maps a live
// block's data pointer to its size. The size there is authoritative: the trailer is only
// ever read at an offset the registry vouches for, never at one taken from a
// header that might have been overwritten.
#include "engine/core/base/zor_memory.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "platform/os/memory_status.h"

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

// Available memory as the kernel and the control group see it.
int64_t KernelFreeMemory() {
  uint64_t bytes = zet::FreePhysicalMemory();
  return bytes > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
}

[[noreturn]] void RaiseGetMemError(std::string_view reason) { throw EZORException(err::kMemoryGetMemFailed, {reason}); }

}  // namespace

// The live blocks of one shard: an open-addressing hash table (linear
// probing, deletion by shifting back, no tombstones) from data pointer to
// size. Insertions allocate only when the table grows, so the shard lock is
// held for a few dozen instructions.
class BlockTable {
 public:
  // The size of a live block, or -1.
  int64_t Find(const void* data) const {
    if (count_ == 0) return -1;
    const uintptr_t key = reinterpret_cast<uintptr_t>(data);
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      if (slots_[i].key == key) return slots_[i].size;
      if (slots_[i].key == 0) return -1;
    }
  }

  // May raise std::bad_alloc, leaving the table as it was.
  void Insert(const void* data, int64_t size) {
    if ((count_ + 1) * 2 > capacity()) Resize(capacity() == 0 ? kMinCapacity : capacity() * 2);
    Place(reinterpret_cast<uintptr_t>(data), size);
    ++count_;
  }

  void Erase(const void* data) {
    const uintptr_t key = reinterpret_cast<uintptr_t>(data);
    size_t hole = Home(key);
    while (slots_[hole].key != key) {
      assert(slots_[hole].key != 0 && "erasing a pointer that is not in the table");
      hole = (hole + 1) & mask_;
    }
    // Shift later members of the probe run back into the hole when the hole
    // lies between their home slot and where they sit.
    for (size_t j = (hole + 1) & mask_; slots_[j].key != 0; j = (j + 1) & mask_) {
      const size_t home = Home(slots_[j].key);
      if (((j - home) & mask_) >= ((j - hole) & mask_)) {
        slots_[hole] = slots_[j];
        hole = j;
      }
    }
    slots_[hole] = Slot{};
    --count_;
    // Give memory back after a burst of allocations. Shrinking allocates, so
    // it is skipped when memory is short.
    if (capacity() > kMinCapacity && count_ * 8 < capacity()) {
      try {
        Resize(capacity() / 2);
      } catch (const std::bad_alloc&) {
      }
    }
  }

 private:
  struct Slot {
    uintptr_t key = 0;  // 0: empty
    int64_t size = 0;
  };
  static constexpr size_t kMinCapacity = 16;

  size_t capacity() const { return slots_ ? mask_ + 1 : 0; }

  size_t Home(uintptr_t key) const {
    // Data pointers are 16-byte aligned: drop those bits, then mix.
    return static_cast<size_t>(((key >> 4) * 0x9E3779B97F4A7C15ull) >> 20) & mask_;
  }

  void Place(uintptr_t key, int64_t size) {
    size_t i = Home(key);
    while (slots_[i].key != 0) i = (i + 1) & mask_;
    slots_[i] = Slot{key, size};
  }

  void Resize(size_t new_capacity) {
    std::unique_ptr<Slot[]> old(std::move(slots_));
    const size_t old_capacity = old ? mask_ + 1 : 0;
    try {
      slots_.reset(new Slot[new_capacity]);
    } catch (...) {
      slots_ = std::move(old);
      throw;
    }
    mask_ = new_capacity - 1;
    for (size_t i = 0; i < old_capacity; ++i) {
      if (old[i].key != 0) Place(old[i].key, old[i].size);
    }
  }

  std::unique_ptr<Slot[]> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

class TZORMemoryManager::Registry {
 public:
  struct alignas(64) Shard {
    std::mutex mutex;
    BlockTable blocks;
    // Bytes of the shard's live blocks, kept by a manager without a limit.
    // Written under the mutex, read without it.
    std::atomic<int64_t> bytes{0};

    void AddBytes(int64_t delta) {
      bytes.store(bytes.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    }
  };

  Shard& ShardOf(const void* data) {
    // By 64 MiB region: the heap gives each thread an arena of its own, so a
    // thread's blocks mostly meet only that thread in their shard.
    uint64_t region = reinterpret_cast<uintptr_t>(data) >> 26;
    return shards_[(region * 0x9E3779B97F4A7C15ull) >> (64 - kShardBits)];
  }

  int64_t Bytes() const {
    int64_t sum = 0;
    for (const Shard& shard : shards_) sum += shard.bytes.load(std::memory_order_relaxed);
    return sum;
  }

 private:
  static constexpr int kShardBits = 8;
  Shard shards_[1 << kShardBits];
};

TZORMemoryManager::TZORMemoryManager(int64_t max_memory_size)
    : max_memory_size_(max_memory_size > 0 ? max_memory_size : 0),
      probe_(&KernelFreeMemory),
      registry_(std::make_unique<Registry>()) {}

TZORMemoryManager::~TZORMemoryManager() = default;

void* TZORMemoryManager::GetMem(int64_t size) {
  if (size == 0) throw EZORException(err::kMemoryZeroSize);
  if (size < 0) RaiseGetMemError("Invalid block size " + std::to_string(size));

  const bool limited = max_memory_size_ > 0;
  if (limited) {
    // Reserve the size in the total first, so concurrent allocations can
    // never pass the limit together.
    int64_t total = total_.load(std::memory_order_relaxed);
    do {
      if (size > max_memory_size_ - total) {
        throw EZORException(err::kMemoryLimitExceeded, {max_memory_size_});
      }
    } while (!total_.compare_exchange_weak(total, total + size, std::memory_order_relaxed));
  }
  auto unreserve = [&] {
    if (limited) total_.fetch_sub(size, std::memory_order_relaxed);
  };
  if (size > kMaxBlockSize) {
    unreserve();
    RaiseGetMemError("Out of memory");
  }

  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size + kHeaderSize + kTrailerSize)));
  if (block == nullptr) {
    unreserve();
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
    shard.blocks.Insert(data, size);
    if (!limited) shard.AddBytes(size);
  } catch (const std::exception&) {
    std::free(block);
    unreserve();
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
    size = shard.blocks.Find(buffer);
    if (size < 0 || !HeaderIntact(buffer, size)) throw EZORException(err::kMemoryFreeInvalidPointer);
    shard.blocks.Erase(buffer);
    if (max_memory_size_ == 0) shard.AddBytes(-size);
  }
  uint8_t* data = static_cast<uint8_t*>(buffer);
  const bool overrun = LoadLE32(data + size) != kTrailerSignature;
  uint8_t* block = BlockOf(data);
  // A released block never again carries a valid signature.
  StoreLE32(block + kSignatureOffset, 0);
  if (max_memory_size_ > 0) total_.fetch_sub(size, std::memory_order_relaxed);
  std::free(block);
  buffer = nullptr;
  if (overrun) throw EZORException(err::kMemoryOverrun);
}

void TZORMemoryManager::ReallocMem(void*& buffer, int64_t size, bool clear_tail) {
  int64_t old_size = 0;
  if (buffer != nullptr && !IsLiveBlock(buffer, &old_size)) {
    throw EZORException(err::kMemoryReallocInvalidPointer);
  }
  void* fresh = nullptr;
  try {
    fresh = GetMem(size);
  } catch (const EZORException& e) {
    throw EZORException(err::kMemoryReallocFailed, {e.Message()});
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
    throw EZORException(err::kMemoryReallocFailed, {e.Message()});
  }
}

bool TZORMemoryManager::IsLiveBlock(const void* buffer, int64_t* size) const {
  Registry::Shard& shard = registry_->ShardOf(buffer);
  std::lock_guard<std::mutex> lock(shard.mutex);
  const int64_t found = shard.blocks.Find(buffer);
  if (found < 0 || !HeaderIntact(buffer, found)) return false;
  *size = found;
  return true;
}

int64_t TZORMemoryManager::GetMemoryBufferSize(const void* buffer) const {
  if (buffer == nullptr) return 0;
  int64_t size = 0;
  if (!IsLiveBlock(buffer, &size)) throw EZORException(err::kMemorySizeInvalidPointer);
  return size;
}

int64_t TZORMemoryManager::TotalMemAllocated() const {
  return max_memory_size_ > 0 ? total_.load(std::memory_order_relaxed) : registry_->Bytes();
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
