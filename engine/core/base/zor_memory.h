// TZORMemoryManager: the engine's allocator of guarded blocks.
//
// Every engine buffer (record and page buffers, keys, value data, memory
// streams) comes from here, so that a wrong pointer or a write past the end
// of a buffer is caught when the buffer is released, and so that the engine
// can keep a running total of its memory and refuse to grow past a limit.
//
// Block layout (one heap allocation of n + 20 bytes):
//
//   offset  size  field
//   0       8     requested size n (int64, little-endian)
//   8       1     allocation method (always 0: the general heap)
//   9       3     zero
//   12      4     header signature 0xACCACCAC
//   16      n     the caller's bytes; the returned pointer points here
//   16 + n  4     trailer signature 0xACCEACCE (unaligned)
//
// The header is a multiple of 16 bytes, so every returned pointer keeps the
// heap's alignment for any type (max_align_t).
//
// Besides the signatures, each manager keeps a registry of its live blocks.
// A pointer is looked up there before any of its bytes are read, so freeing
// a pointer twice, freeing a pointer into the middle of a block or one that
// never came from this manager is reported as "Invalid pointer" without
// touching memory that may not be ours. The header signature then catches a
// live block whose header was overwritten, and the trailer a write past its
// end. (A stale pointer whose address the heap has since handed out again
// for a new block cannot be told apart from that new block.)
//
// The running total is exact under concurrency. With a limit, an allocation
// reserves its size in one atomic total with a compare-and-swap against the
// limit before it allocates, so threads together never pass the limit.
// Without a limit (the process-wide manager) each registry shard counts its
// own blocks under the lock it takes anyway, and the total is their sum, so
// threads allocating at once do not contend on one counter.
//
// Freeing a null pointer does nothing, as free() and delete do, so cleanup
// code need not test first.
//
// Thread safety: all operations may be called from any thread at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace zor {

class TZORMemoryManager {
 public:
  // Returns the free physical memory of the machine in bytes.
  using FreeMemoryProbe = int64_t (*)();

  // max_memory_size: limit on the sum of the sizes of live blocks; 0 means
  // no limit.
  explicit TZORMemoryManager(int64_t max_memory_size = 0);
  // Live blocks are not freed: they belong to whoever allocated them, and
  // must not be used with this manager afterwards.
  ~TZORMemoryManager();
  TZORMemoryManager(const TZORMemoryManager&) = delete;
  TZORMemoryManager& operator=(const TZORMemoryManager&) = delete;

  // A new block of `size` bytes, not cleared. Raises EZORException 30286
  // for size 0, 30004 when the limit would be passed, 30015 for a negative
  // or unsatisfiable size.
  void* GetMem(int64_t size);
  // GetMem with the bytes set to zero.
  void* AllocMem(int64_t size);

  // Checks and releases the block and sets `buffer` to null. Raises 30001
  // (nothing released) for a pointer that is not a live block of this
  // manager or whose header is damaged, and 30137 after releasing a block
  // whose trailer was overwritten.
  void FreeAndNillMem(void*& buffer);
  template <class T>
  void FreeAndNillMem(T*& buffer) {
    WithVoidPointer(buffer, [&](void*& p) { FreeAndNillMem(p); });
  }
  // FreeAndNillMem on a copy of the pointer.
  void FreeMem(void* buffer) { FreeAndNillMem(buffer); }

  // Moves the data to a new block of `size` bytes (the first min(old, new)
  // bytes are kept); with clear_tail, bytes past the old size are zeroed.
  // A null buffer gets a fresh block. Raises 30002 for a pointer that is not
  // a live block (nothing changed); any other failure is raised as 30014
  // with the inner message. When the old block turns out to be overrun, the
  // data has already moved: `buffer` is the new block and 30014 reports it.
  void ReallocMem(void*& buffer, int64_t size, bool clear_tail = false);
  void ReallocMemAndClearTail(void*& buffer, int64_t size) { ReallocMem(buffer, size, true); }
  template <class T>
  void ReallocMem(T*& buffer, int64_t size, bool clear_tail = false) {
    WithVoidPointer(buffer, [&](void*& p) { ReallocMem(p, size, clear_tail); });
  }
  template <class T>
  void ReallocMemAndClearTail(T*& buffer, int64_t size) {
    ReallocMem(buffer, size, true);
  }

  // The requested size of a block; 0 for null. Raises 30005 for a pointer
  // that is not a live block.
  int64_t GetMemoryBufferSize(const void* buffer) const;

  // Free physical memory of the machine, or the limit when that is smaller.
  // The value from the probe is remembered in FreeSystemMemorySize().
  int64_t GetFreeMemorySize();
  // Replaces the probe GetFreeMemorySize asks (by default the kernel's count
  // of free pages). Meant for start-up and tests, not for concurrent use.
  void SetFreeMemoryProbe(FreeMemoryProbe probe) { probe_ = probe; }
  FreeMemoryProbe GetFreeMemoryProbe() const { return probe_; }

  int64_t MaxMemorySize() const { return max_memory_size_; }
  // The sum of the sizes of live blocks. Exact whenever no allocation or
  // release is under way.
  int64_t TotalMemAllocated() const;
  int64_t FreeSystemMemorySize() const { return free_system_memory_.load(std::memory_order_relaxed); }

  // Bytes a block needs beyond the caller's size.
  static constexpr int64_t kHeaderSize = 16;
  static constexpr int64_t kTrailerSize = 4;
  // The largest size GetMem attempts; anything larger is refused as out of
  // memory without asking the heap.
  static constexpr int64_t kMaxBlockSize = int64_t{1} << 39;

 private:
  class Registry;

  // Runs op on an untyped copy of a typed pointer and writes the result
  // back, also when op raises (the pointer may have changed by then).
  template <class T, class Op>
  static void WithVoidPointer(T*& buffer, Op op) {
    void* p = buffer;
    try {
      op(p);
    } catch (...) {
      buffer = static_cast<T*>(p);
      throw;
    }
    buffer = static_cast<T*>(p);
  }

  bool IsLiveBlock(const void* buffer, int64_t* size) const;

  const int64_t max_memory_size_;
  std::atomic<int64_t> total_{0};  // used only with a limit
  std::atomic<int64_t> free_system_memory_{0};
  FreeMemoryProbe probe_;
  std::unique_ptr<Registry> registry_;
};

// The process-wide manager (no limit) that all engine code allocates
// through. It lives until the process ends, so blocks may be freed from any
// static destructor.
TZORMemoryManager& MemoryManager();

// Copies `count` bytes from source to dest where the ranges may overlap, as
// a memory move does. A count of 0 or less copies nothing.
void MoveOverlapped(const void* source, void* dest, int64_t count);

}  // namespace zor
