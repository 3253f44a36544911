/*
 * Turns one whole memory buffer into another through zlib's stream calls, for both deflate and
 * inflate. Each direction sizes a vector, points a fresh z_stream at input and output, and loops
 * until Z_STREAM_END, enlarging the vector when zlib fills it; a bounded decompression stops
 * instead. A guard takes over the stream once its init has succeeded, so a throw from the loop
 * still frees zlib's state. The normal path ends the stream through the guard to see the status,
 * then cuts the vector to total_out.
 */
#include "engine/storage/compression/zor_zlib_coder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

namespace zor {
namespace {

constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;
constexpr int64_t kMaxOutput = std::numeric_limits<int32_t>::max();

// zlib's allocations come zero-filled from the general heap; calloc checks
// the product for overflow.
voidpf ZAlloc(voidpf, uInt items, uInt size) { return std::calloc(items, size); }
void ZFree(voidpf, voidpf address) { std::free(address); }

// zlib's own words for a failed status, as " (message)", or nothing.
std::string StatusMessage(const z_stream& stream) {
  return stream.msg != nullptr ? " (" + std::string(stream.msg) + ")" : std::string();
}

// The const_cast only satisfies zlib's non-const next_in; deflate and inflate read the input and
// never write to it.
z_stream NewStream(const void* in_buf, int32_t in_bytes) {
  z_stream s{};
  s.zalloc = ZAlloc;
  s.zfree = ZFree;
  s.opaque = Z_NULL;
  s.next_in = static_cast<Bytef*>(const_cast<void*>(in_buf));
  s.avail_in = static_cast<uInt>(in_bytes);
  return s;
}

// Ends a deflate stream on every path; the compressor checks the status of
// the regular end itself.
class DeflateGuard {
 public:
  explicit DeflateGuard(z_stream* s) : s_(s) {}
  ~DeflateGuard() {
    if (s_ != nullptr) deflateEnd(s_);
  }
  // Clears s_ before ending the stream, so the destructor cannot end it a second time, even when
  // the caller throws on the returned status.
  int End() {
    z_stream* s = s_;
    s_ = nullptr;
    return deflateEnd(s);
  }

 private:
  z_stream* s_;
};

class InflateGuard {
 public:
  explicit InflateGuard(z_stream* s) : s_(s) {}
  ~InflateGuard() {
    if (s_ != nullptr) inflateEnd(s_);
  }
  int End() {
    z_stream* s = s_;
    s_ = nullptr;
    return inflateEnd(s);
  }

 private:
  z_stream* s_;
};

}  // namespace

std::vector<uint8_t> ZLibCompressBuffer(const void* in_buf, int32_t in_bytes, int level) {
  if (in_bytes < 0) throw ECompressionError(err::kZlibCompressInvalidSize, {Z_BUF_ERROR});
  const int64_t n = in_bytes;
  // Adding 255 and masking rounds up to a multiple of 256: n = 1000 gives 1367, masked to 1280.
  // Empty input still gets 256 bytes, and the 64-bit sum cannot overflow for any int32 size.
  const int64_t initial = (n + n / 10 + 12 + 255) & ~int64_t{255};
  if (initial > kMaxOutput) throw ECompressionError(err::kZlibCompressTooLarge, {Z_MEM_ERROR});
  std::vector<uint8_t> out(static_cast<size_t>(initial));

  z_stream s = NewStream(in_buf, in_bytes);
  int status = deflateInit(&s, level);
  if (status < 0) throw ECompressionError(err::kZlibCompressFailed, {status, StatusMessage(s)});
  DeflateGuard guard(&s);
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  for (;;) {
    status = deflate(&s, Z_FINISH);
    if (status < 0) throw ECompressionError(err::kZlibCompressFailed, {status, StatusMessage(s)});
    if (status == Z_STREAM_END) break;
    // deflate stopped for room: give it 256 more bytes at the same offset.
    const size_t used = out.size() - s.avail_out;
    if (static_cast<int64_t>(out.size()) + 256 > kMaxOutput) {
      throw ECompressionError(err::kZlibCompressTooLarge, {Z_MEM_ERROR});
    }
    out.resize(out.size() + 256);
    // The resize may have moved the buffer, so next_out is rebuilt from the saved offset rather
    // than kept.
    s.next_out = out.data() + used;
    s.avail_out = static_cast<uInt>(out.size() - used);
  }
  status = guard.End();
  if (status < 0) throw ECompressionError(err::kZlibCompressFailed, {status, ""});
  out.resize(s.total_out);
  out.shrink_to_fit();
  return out;
}

std::vector<uint8_t> ZLibDecompressBuffer(const void* in_buf, int32_t in_bytes,
                                          int32_t out_estimate) {
  if (in_bytes < 0 || out_estimate < 0) {
    throw EDecompressionError(err::kZlibDecompressInvalidSize, {Z_BUF_ERROR});
  }
  const bool bounded = out_estimate > 0;
  // The growth step is the input size rounded up to 256, so 300 gives 512. The floor of 256 keeps
  // it above zero for empty input.
  const int64_t buf_inc = std::max<int64_t>((int64_t{in_bytes} + 255) & ~int64_t{255}, 256);
  // A bounded output gets one spare byte: filling it proves the stream holds
  // more than expected, without a second inflate call to find out.
  std::vector<uint8_t> out(static_cast<size_t>(bounded ? int64_t{out_estimate} + 1 : buf_inc));

  z_stream s = NewStream(in_buf, in_bytes);
  int status = inflateInit(&s);
  if (status < 0) throw EDecompressionError(err::kZlibDecompressFailed, {status, StatusMessage(s)});
  InflateGuard guard(&s);
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  for (;;) {
    status = inflate(&s, Z_NO_FLUSH);
    if (status == Z_STREAM_END) break;
    // Z_NEED_DICT is a positive status, so the test for negative values would let it through.
    if (status < 0 || status == Z_NEED_DICT) {
      throw EDecompressionError(err::kZlibDecompressFailed, {status, StatusMessage(s)});
    }
    if (s.avail_out > 0) {
      // Room left but no progress possible: the input ended early.
      throw EDecompressionError(err::kZlibDecompressTruncated, {Z_BUF_ERROR});
    }
    if (bounded) throw EDecompressionError(err::kZlibDecompressMoreThanExpected, {Z_BUF_ERROR});
    // avail_out is zero here, so the whole vector holds output and the new room starts at its old
    // end.
    const size_t used = out.size();
    if (static_cast<int64_t>(used) + buf_inc > kMaxOutput) {
      throw EDecompressionError(err::kZlibDecompressTooLarge, {Z_MEM_ERROR});
    }
    out.resize(used + static_cast<size_t>(buf_inc));
    s.next_out = out.data() + used;
    s.avail_out = static_cast<uInt>(buf_inc);
  }
  // A stream can end in the very call that fills the spare byte, leaving the loop before its own
  // check. With an estimate of 100, a 101-byte result is caught here; a shorter one is accepted
  // and returned at its real length.
  if (bounded && s.total_out > static_cast<uLong>(out_estimate)) {
    throw EDecompressionError(err::kZlibDecompressMoreThanExpected, {Z_BUF_ERROR});
  }
  status = guard.End();
  if (status < 0) throw EDecompressionError(err::kZlibDecompressFailed, {status, ""});
  out.resize(s.total_out);
  return out;
}

}  // namespace zor
