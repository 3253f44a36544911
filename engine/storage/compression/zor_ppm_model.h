// The PPM model: PPMd variant G context modelling (PPMII) over the range
// coder of zor_ppm_range_coder.h. Encoder and decoder run the same model, so
// every decision below depends only on symbols already coded.
//
// Contexts and states live in the sub-allocator's heap as byte layouts
// (12-byte context, 6-byte state), addressed by 32-bit offsets:
//
//   context  +0 NumStats u16 | +2 SummFreq u16 | +4 Stats u32 | +8 Suffix u32
//            a binary context (one symbol) keeps its state inline at +2 in
//            place of SummFreq and Stats; an empty context has NumStats 0
//   state    +0 Symbol u8 | +1 Freq u8 | +2 Successor u32
//
// Model, in short:
// - The start: an order-0 context holding all 256 symbols at frequency 1,
//   and from its symbol 0 a chain of binary contexts (symbol 0, frequency 1)
//   of orders 1 .. MaxOrder-1 ending in an empty context of order MaxOrder.
//   Coding starts in the order MaxOrder-1 context with OrderFall 1.
// - A symbol is coded in the current context; a miss codes an escape and
//   moves to the suffix (one order down), masking the symbols already seen,
//   and skipping suffixes whose symbols are all masked. An escape past order
//   0 ends the data: the end is coded as a symbol no context holds.
// - Binary contexts code against a 14-bit adaptive estimate chosen by the
//   symbol's frequency, the previous success and the suffix's symbol count.
//   Contexts reached after an escape code their escape with a secondary
//   estimate chosen by the number of unmasked symbols and three context
//   properties. The order-0 context, holding all 256, escapes with 1.
// - Every state of a context of order k < MaxOrder has as successor the
//   context of order k + 1 that follows it; at MaxOrder the successor is the
//   MaxOrder context reached through the suffix. A successor is created
//   empty when its symbol is added (order-0 states get theirs when first
//   found) and gains symbols as they are coded after it; empty contexts are
//   never coded in, so the current context is always the highest non-empty
//   one below the successor.
// - OrderFall is MaxOrder minus the order of the current context; with
//   OrderFall 0 and a found state whose successor already holds symbols the
//   model moves on without an update. Otherwise the symbol is added, with an
//   inherited frequency, to every context it escaped from (and to the empty
//   ones skipped), and the found state's suffix state is raised.
// - When the heap has no block left the model starts again from the start.
//
// Memory per coded byte is bounded (at most MaxOrder + 1 contexts and one
// state array growth per context), so a restart always comes before the heap
// can be overrun; all heap offsets come from the allocator.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/compression/zor_ppm_allocator.h"
#include "engine/storage/compression/zor_ppm_range_coder.h"

namespace zor {

class TZORPPMModel {
 public:
  static constexpr int kMaxOrder = 16;

  explicit TZORPPMModel(TZORPPMSubAllocator& allocator) : a_(allocator) {}
  TZORPPMModel(const TZORPPMModel&) = delete;
  TZORPPMModel& operator=(const TZORPPMModel&) = delete;

  // Codes `size` bytes and the end mark into `out` (flushed). The
  // allocator's heap must be started.
  void Encode(const uint8_t* source, int64_t size, std::vector<uint8_t>& out, int max_order);

  // Decodes into dest until the end mark; answers the count, or -1 when the
  // coder stream is damaged or holds more than `capacity` bytes.
  int64_t Decode(TZORPPMRangeDecoder& rc, uint8_t* dest, int64_t capacity, int max_order);

  // How often the last Encode or Decode ran out of heap and started afresh.
  int64_t Restarts() const { return restarts_; }

 private:
  struct See {
    uint16_t summ;
    uint8_t shift;
    uint8_t count;
    uint32_t Mean();
    void Update();
  };

  // Heap access (all offsets come from the allocator).
  uint16_t NumStats(uint32_t ctx) const { return Load16(ctx); }
  void SetNumStats(uint32_t ctx, uint32_t n) { Store16(ctx, static_cast<uint16_t>(n)); }
  uint16_t SummFreq(uint32_t ctx) const { return Load16(ctx + 2); }
  void SetSummFreq(uint32_t ctx, uint32_t f) { Store16(ctx + 2, static_cast<uint16_t>(f)); }
  uint32_t Stats(uint32_t ctx) const { return Load32(ctx + 4); }
  void SetStats(uint32_t ctx, uint32_t s) { Store32(ctx + 4, s); }
  uint32_t Suffix(uint32_t ctx) const { return Load32(ctx + 8); }
  void SetSuffix(uint32_t ctx, uint32_t s) { Store32(ctx + 8, s); }
  static uint32_t OneState(uint32_t ctx) { return ctx + 2; }

  uint8_t Symbol(uint32_t st) const { return m_[st]; }
  uint8_t Freq(uint32_t st) const { return m_[st + 1]; }
  void SetFreq(uint32_t st, uint32_t f) { m_[st + 1] = static_cast<uint8_t>(f); }
  uint32_t Successor(uint32_t st) const { return Load32(st + 2); }
  void SetSuccessor(uint32_t st, uint32_t s) { Store32(st + 2, s); }
  void SetState(uint32_t st, uint8_t symbol, uint32_t freq, uint32_t successor);
  void SwapStates(uint32_t a, uint32_t b);

  uint16_t Load16(uint32_t off) const;
  uint32_t Load32(uint32_t off) const;
  void Store16(uint32_t off, uint16_t v);
  void Store32(uint32_t off, uint32_t v);

  // Model steps.
  void StartModel();
  void Restart();
  uint32_t NewEmptyContext(uint32_t suffix);
  uint16_t& BinSumm();
  See* MakeEscFreq2(uint32_t diff, uint32_t* esc_freq);
  void MaskContext(uint32_t ctx);
  void ClearMask();
  void Rescale();
  void Update1(uint32_t st);
  void Update2(uint32_t st);
  void AfterSymbol();
  void UpdateModel();
  bool AddSymbol(uint32_t ctx, uint8_t symbol, uint32_t found_freq, uint32_t s0,
                 uint32_t min_stats, uint32_t inherited_freq, uint32_t successor);

  void EncodeBinSymbol(TZORPPMRangeEncoder& rc, int symbol);
  void EncodeSymbol1(TZORPPMRangeEncoder& rc, int symbol);
  void EncodeSymbol2(TZORPPMRangeEncoder& rc, int symbol);
  bool DecodeBinSymbol(TZORPPMRangeDecoder& rc);
  bool DecodeSymbol1(TZORPPMRangeDecoder& rc);
  bool DecodeSymbol2(TZORPPMRangeDecoder& rc);

  TZORPPMSubAllocator& a_;
  uint8_t* m_ = nullptr;
  int max_order_ = 0;
  int64_t restarts_ = 0;
  int order_fall_ = 0;
  uint32_t min_ctx_ = 0;
  uint32_t max_ctx_ = 0;
  uint32_t found_ = 0;
  uint32_t num_masked_ = 0;
  uint8_t esc_count_ = 0;
  uint8_t prev_success_ = 0;
  uint8_t init_esc_ = 0;
  uint8_t char_mask_[256] = {};
  uint16_t bin_summ_[128][16] = {};
  See see_[43][8] = {};
  See dummy_see_ = {};
};

}  // namespace zor
