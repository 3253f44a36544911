/*
 * Predicts each byte from the bytes before it and passes the resulting frequency ranges to a range
 * coder, or reads them back. Contexts live in the allocator's heap and are linked by byte offsets.
 * Coding starts in min_ctx_; an escape moves to its suffix until the symbol is found, and
 * AfterSymbol then picks the next context, growing the model through UpdateModel where needed. The
 * decoder must make the same updates in the same order as the encoder, or the two models drift
 * apart and the rest of the stream is unreadable.
 */
#include "engine/storage/compression/zor_ppm_model.h"

#include <array>
#include <cstring>

namespace zor {
namespace {

// Frequencies are stored in one byte. A state is rescaled once it passes this limit, so the steps
// of 4 stay far from 255.
constexpr uint32_t kMaxFreq = 124;
constexpr uint32_t kBinScale = 1u << kPPMBinaryShift;
constexpr int kPeriodBits = 7;
constexpr uint32_t kInterval = 1u << kPeriodBits;

// Initial escape estimates of binary contexts, by column.
constexpr std::array<uint16_t, 16> kInitBinEsc = {
    0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x5FFB, 0x5545, 0x63D1, 0x5D9D,
    0x64A1, 0x5ABC, 0x6632, 0x6051, 0x68F6, 0x549B, 0x6BCA, 0x3AB0};

// Initial escape of contexts that gain a second symbol, by the binary
// estimate of the last miss (shifted right by 10).
constexpr std::array<uint8_t, 16> kExpEscape = {25, 14, 9, 7, 5, 5, 4, 4,
                                                4,  3,  3, 3, 2, 2, 2, 2};

struct Tables {
  std::array<uint8_t, 256> see_row;   // by unmasked symbol count 1 .. 255
  std::array<uint8_t, 257> bin_col;   // 2 x class, by suffix symbol count 1 .. 256
};

// Rows get coarser as the count grows: steps of 1 up to 4, of 2 up to 12, of 4 up to 44, then of
// 8. For example d = 20 gives (19 >> 2) + 5 = 9.
constexpr Tables MakeTables() {
  Tables t{};
  for (uint32_t d = 1; d < 256; ++d) {
    uint32_t row;
    if (d <= 4) {
      row = d - 1;
    } else if (d <= 12) {
      row = ((d - 1) >> 1) + 2;
    } else if (d <= 44) {
      row = ((d - 1) >> 2) + 5;
    } else {
      row = ((d - 1 - 44) >> 3) + 16;
    }
    t.see_row[d] = static_cast<uint8_t>(row);
  }
  for (uint32_t n = 1; n <= 256; ++n) {
    const uint32_t cls = n <= 6 ? n - 1 : (n <= 50 ? 6 : 7);
    // Doubled so that prev_success_ (0 or 1) can be added: a suffix with 10 symbols is class 6 and
    // uses column 12 or 13.
    t.bin_col[n] = static_cast<uint8_t>(2 * cls);
  }
  return t;
}

constexpr Tables kTables = MakeTables();
static_assert(kTables.see_row[255] == 42, "43 rows of secondary estimates");

}  // namespace

// Takes the mean out of the running sum as it reads it; an escape later adds its total back, a
// found symbol does not. The answer is at least 1, because an escape of frequency 0 could not be
// coded.
uint32_t TZORPPMModel::See::Mean() {
  uint32_t r = summ >> shift;
  summ = static_cast<uint16_t>(summ - r);
  r &= 0x3FF;
  return r + (r == 0);
}

// Slows the adaptation down in stages. Doubling summ while raising shift keeps the mean. From
// shift 3 and count 3, the next counts are 24, 48, 96 and 192, after which shift stays at 7.
void TZORPPMModel::See::Update() {
  if (shift < kPeriodBits && --count == 0) {
    summ = static_cast<uint16_t>(summ + summ);
    count = static_cast<uint8_t>(3 << shift++);
  }
}

uint16_t TZORPPMModel::Load16(uint32_t off) const {
  // memcpy because states are 6 bytes long, so their fields need not be aligned for a plain load.
  uint16_t v;
  std::memcpy(&v, m_ + off, sizeof v);
  return v;
}

uint32_t TZORPPMModel::Load32(uint32_t off) const {
  uint32_t v;
  std::memcpy(&v, m_ + off, sizeof v);
  return v;
}

void TZORPPMModel::Store16(uint32_t off, uint16_t v) { std::memcpy(m_ + off, &v, sizeof v); }

void TZORPPMModel::Store32(uint32_t off, uint32_t v) { std::memcpy(m_ + off, &v, sizeof v); }

void TZORPPMModel::SetState(uint32_t st, uint8_t symbol, uint32_t freq, uint32_t successor) {
  m_[st] = symbol;
  m_[st + 1] = static_cast<uint8_t>(freq);
  SetSuccessor(st, successor);
}

// Offsets held by a caller keep naming the place, not the state, so found_ must be moved along
// where it matters.
void TZORPPMModel::SwapStates(uint32_t a, uint32_t b) {
  uint8_t tmp[6];
  std::memcpy(tmp, m_ + a, 6);
  std::memcpy(m_ + a, m_ + b, 6);
  std::memcpy(m_ + b, tmp, 6);
}

// ---------------------------------------------------------------------------
// Start and restart

void TZORPPMModel::StartModel() {
  a_.InitSubAllocator();
  m_ = a_.Base();
  std::memset(char_mask_, 0, sizeof char_mask_);
  // The mask is all 0, so a stamp of 1 means that no symbol is masked.
  esc_count_ = 1;
  prev_success_ = 0;
  init_esc_ = 0;
  num_masked_ = 0;
  found_ = 0;
  for (int i = 0; i < 128; ++i) {
    for (int k = 0; k < 16; ++k) {
      // Row i serves frequency i + 1. The escape share shrinks as the frequency grows: column 0
      // starts with 0x3CDD / 2 = 7790 at frequency 1 and 5193 at frequency 2.
      bin_summ_[i][k] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
    }
  }
  for (int i = 0; i < 43; ++i) {
    // Row 0 starts with summ 80 and shift 3, so its first mean is 10.
    for (int k = 0; k < 8; ++k) see_[i][k] = See{static_cast<uint16_t>((4 * i + 10) << 3), 3, 3};
  }
  // With shift already at kPeriodBits, Update leaves it alone.
  dummy_see_ = See{0, kPeriodBits, 0};

  // A fresh heap always holds the start (it is at least 2 MiB).
  const uint32_t root = a_.AllocContext();
  // 256 states of 6 bytes fill 128 units of 12 bytes exactly.
  const uint32_t stats = a_.AllocUnits(128);
  SetNumStats(root, 256);
  // One for each symbol and one for the escape.
  SetSummFreq(root, 257);
  SetStats(root, stats);
  SetSuffix(root, 0);
  for (uint32_t i = 0; i < 256; ++i) SetState(stats + 6 * i, static_cast<uint8_t>(i), 1, 0);

  uint32_t parent_state = stats;  // symbol 0 of the order-0 context
  uint32_t parent = root;
  // Builds one context per order, as if only zero bytes had gone before. The topmost is left empty
  // and coding starts one below it, so max_order_ must be at least 2 for min_ctx_ to be set.
  for (int order = 1; order <= max_order_; ++order) {
    const uint32_t ctx = a_.AllocContext();
    SetSuffix(ctx, parent);
    if (order < max_order_) {
      SetNumStats(ctx, 1);
      SetState(OneState(ctx), 0, 1, 0);
    } else {
      SetNumStats(ctx, 0);
      SetSummFreq(ctx, 0);
      SetStats(ctx, 0);
    }
    SetSuccessor(parent_state, ctx);
    if (order == max_order_ - 1) min_ctx_ = max_ctx_ = ctx;
    parent = ctx;
    parent_state = OneState(ctx);
  }
  // order_fall_ is max_order_ minus the order of min_ctx_, here 1. Each step to a suffix must
  // raise it by one.
  order_fall_ = 1;
}

// Throws away all that was learned. Encoder and decoder run out of heap at the same symbol, so
// both restart there and nothing has to be signalled.
void TZORPPMModel::Restart() {
  ++restarts_;
  StartModel();
}

// A context with no symbols is a valid placeholder: it is skipped when coding and filled by
// AddSymbol later.
uint32_t TZORPPMModel::NewEmptyContext(uint32_t suffix) {
  const uint32_t ctx = a_.AllocContext();
  if (ctx != 0) {
    SetNumStats(ctx, 0);
    SetSummFreq(ctx, 0);
    SetStats(ctx, 0);
    SetSuffix(ctx, suffix);
  }
  return ctx;
}

// ---------------------------------------------------------------------------
// Estimates and masks

uint16_t& TZORPPMModel::BinSumm() {
  // Only contexts with one symbol come here. The order-0 context keeps all its 256 symbols, so a
  // suffix exists.
  const uint32_t freq = Freq(OneState(min_ctx_));
  const uint32_t suffix_stats = NumStats(Suffix(min_ctx_));
  const uint32_t col = prev_success_ + kTables.bin_col[suffix_stats == 0 ? 1 : suffix_stats];
  return bin_summ_[freq - 1][col];
}

TZORPPMModel::See* TZORPPMModel::MakeEscFreq2(uint32_t diff, uint32_t* esc_freq) {
  const uint32_t ns = NumStats(min_ctx_);
  // Only order 0 holds all 256 symbols. An escape from it marks the end of the data, so it gets
  // the smallest frequency and no adaptive estimate.
  if (ns == 256) {
    *esc_freq = 1;
    return &dummy_see_;
  }
  const uint32_t suffix = Suffix(min_ctx_);
  const int suffix_stats = suffix != 0 ? NumStats(suffix) : 0;
  // Three yes/no answers form the column. With 5 symbols, 2 of them masked, SummFreq 40 and 10
  // symbols in the suffix: 3 < 5 gives 1, 40 < 55 gives 2, 2 > 3 gives 0, so column 3 of row 2.
  const uint32_t col = (static_cast<int>(diff) < suffix_stats - static_cast<int>(ns)) +
                       2 * (SummFreq(min_ctx_) < 11 * ns) + 4 * (num_masked_ > diff);
  See* see = &see_[kTables.see_row[diff]][col];
  *esc_freq = see->Mean();
  return see;
}

void TZORPPMModel::MaskContext(uint32_t ctx) {
  const uint32_t n = NumStats(ctx);
  const uint32_t stats = Stats(ctx);
  for (uint32_t i = 0; i < n; ++i) char_mask_[Symbol(stats + 6 * i)] = esc_count_;
  // The context's whole count, not a sum: a lower context also holds the symbols already masked
  // above it.
  num_masked_ = n;
}

void TZORPPMModel::ClearMask() {
  esc_count_ = 1;
  std::memset(char_mask_, 0, sizeof char_mask_);
}

// ---------------------------------------------------------------------------
// Frequency updates

// Halves the frequencies of the current context after the found symbol has
// passed kMaxFreq, keeping the states sorted by frequency. At the highest
// order (OrderFall 0) symbols seen once drop out.
void TZORPPMModel::Rescale() {
  const uint32_t ctx = min_ctx_;
  const uint32_t old_ns = NumStats(ctx);
  const uint32_t stats = Stats(ctx);
  // Moves the found state to the front step by step, so the others keep their relative order.
  for (uint32_t p = found_; p != stats; p -= 6) SwapStates(p, p - 6);
  SetFreq(stats, Freq(stats) + 4);
  SetSummFreq(ctx, SummFreq(ctx) + 4);
  // What remains after each state's old frequency is taken off is the escape share.
  int esc_freq = SummFreq(ctx) - Freq(stats);
  // Rounding up keeps a frequency of 1 at 1; without it, at the highest order, 1 becomes 0.
  const uint32_t adder = order_fall_ != 0;
  uint32_t summ = (Freq(stats) + adder) >> 1;
  SetFreq(stats, summ);
  for (uint32_t i = 1; i < old_ns; ++i) {
    const uint32_t p = stats + 6 * i;
    esc_freq -= Freq(p);
    const uint32_t f = (Freq(p) + adder) >> 1;
    SetFreq(p, f);
    summ += f;
    // Insertion sort: lifts the state above those it now exceeds. Equal ones keep their order.
    if (f > Freq(p - 6)) {
      uint8_t tmp[6];
      std::memcpy(tmp, m_ + p, 6);
      uint32_t q = p;
      do {
        std::memcpy(m_ + q, m_ + q - 6, 6);
        q -= 6;
      } while (q != stats && f > Freq(q - 6));
      std::memcpy(m_ + q, tmp, 6);
    }
  }
  uint32_t ns = old_ns;
  uint32_t last = stats + 6 * (old_ns - 1);
  // The states are sorted, so zeros can only stand at the end. The first state is well above 0 and
  // stops the loop.
  if (Freq(last) == 0) {
    uint32_t dropped = 0;
    do {
      ++dropped;
      last -= 6;
    } while (Freq(last) == 0);
    esc_freq += static_cast<int>(dropped);
    ns = old_ns - dropped;
    SetNumStats(ctx, ns);
    // A single state lives inside the context unit itself. It is copied out first, since freeing
    // the block may overwrite it. Its frequency is halved along with the escape: 64 and 10 become
    // 32 and 5, 16 and 2, then 8 and 1.
    if (ns == 1) {
      uint8_t tmp[6];
      std::memcpy(tmp, m_ + stats, 6);
      do {
        tmp[1] = static_cast<uint8_t>(tmp[1] - (tmp[1] >> 1));
        esc_freq >>= 1;
      } while (esc_freq > 1);
      a_.FreeUnits(stats, (old_ns + 1) >> 1);
      std::memcpy(m_ + OneState(ctx), tmp, 6);
      found_ = OneState(ctx);
      return;
    }
  }
  esc_freq -= esc_freq >> 1;
  SetSummFreq(ctx, summ + static_cast<uint32_t>(esc_freq));
  const uint32_t n0 = (old_ns + 1) >> 1;
  const uint32_t n1 = (ns + 1) >> 1;
  // Shrinking may move the block, so found_ is taken afresh from Stats; the found state is still
  // the first.
  if (n0 != n1) SetStats(ctx, a_.ShrinkUnits(stats, n0, n1));
  found_ = Stats(ctx);
}

// A symbol found after the first state of the first context.
void TZORPPMModel::Update1(uint32_t st) {
  found_ = st;
  SetFreq(st, Freq(st) + 4);
  SetSummFreq(min_ctx_, SummFreq(min_ctx_) + 4);
  // One step forward at most, which brings frequent symbols towards the front of the search. There
  // is a state before st because the first one is handled by the callers.
  if (Freq(st) > Freq(st - 6)) {
    SwapStates(st, st - 6);
    found_ = st - 6;
  }
  if (Freq(found_) > kMaxFreq) Rescale();
}

// A symbol found in a context reached after an escape.
void TZORPPMModel::Update2(uint32_t st) {
  found_ = st;
  SetFreq(st, Freq(st) + 4);
  SetSummFreq(min_ctx_, SummFreq(min_ctx_) + 4);
  if (Freq(st) > kMaxFreq) Rescale();
  // A new stamp unmasks all symbols at once, without clearing the table.
  ++esc_count_;
}

// ---------------------------------------------------------------------------
// Model update

void TZORPPMModel::AfterSymbol() {
  const uint32_t successor = Successor(found_);
  // Quick path: at the highest order the successor has the same order, so there is nothing to add
  // and order_fall_ stays 0.
  if (order_fall_ == 0 && successor != 0 && NumStats(successor) != 0) {
    min_ctx_ = max_ctx_ = successor;
    return;
  }
  UpdateModel();
  // The stamp has wrapped to 0, which unstamped entries hold too. The quick path cannot miss this,
  // as an escape leaves order_fall_ above 0.
  if (esc_count_ == 0) ClearMask();
}

// Adds `symbol` to a context it escaped from (or an empty one skipped).
// Answers false when the heap has no room.
bool TZORPPMModel::AddSymbol(uint32_t ctx, uint8_t symbol, uint32_t found_freq, uint32_t s0,
                             uint32_t min_stats, uint32_t inherited_freq, uint32_t successor) {
  const uint32_t n = NumStats(ctx);
  if (n == 0) {
    SetNumStats(ctx, 1);
    SetState(OneState(ctx), symbol, inherited_freq, successor);
    return true;
  }
  if (n == 1) {
    const uint32_t stats = a_.AllocUnits(1);
    if (stats == 0) return false;
    // The state must be saved before SetStats and SetSummFreq, whose fields share the context unit
    // with it.
    std::memcpy(m_ + stats, m_ + OneState(ctx), 6);
    // Doubles small frequencies, 29 to 58; from 30 on the result is 120.
    const uint32_t f = Freq(stats) < kMaxFreq / 4 - 1 ? 2 * Freq(stats) : kMaxFreq - 4;
    SetFreq(stats, f);
    SetStats(ctx, stats);
    SetSummFreq(ctx, f + init_esc_ + (min_stats > 3));
  } else {
    // Two states fit in a unit, so an even count means that the block is full.
    if ((n & 1) == 0) {
      const uint32_t stats = a_.ExpandUnits(Stats(ctx), n >> 1);
      if (stats == 0) return false;
      SetStats(ctx, stats);
    }
    const uint32_t t = SummFreq(ctx);
    // Raises the total, and with it the escape share, when this context has few symbols beside the
    // one that held the symbol.
    SetSummFreq(ctx, t + 2 * ((4 * n <= min_stats) & (t <= 8 * n)) + (2 * n < min_stats));
  }
  uint32_t t = SummFreq(ctx);
  // Scales the symbol's weight below to this context. With found_freq 5, t 10 and s0 20, cf is 160
  // and sf is 30; 160 lies between 4 and 6 times sf, so f is 3 and t becomes 13.
  const uint32_t cf = 2 * found_freq * (t + 6);
  const uint32_t sf = s0 + t;
  uint32_t f;
  if (cf < 6 * sf) {
    f = 1 + (cf > sf) + (cf >= 4 * sf);
    t += 3;
  } else {
    f = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
    t += f;
  }
  SetSummFreq(ctx, t);
  SetState(Stats(ctx) + 6 * n, symbol, f, successor);
  SetNumStats(ctx, n + 1);
  return true;
}

// Runs after the coding step, so found_ already has its raised frequency. Any failed allocation
// ends in Restart, which makes half-done changes harmless as the whole heap is rebuilt.
void TZORPPMModel::UpdateModel() {
  const uint8_t symbol = Symbol(found_);
  const uint32_t found_freq = Freq(found_);

  // The symbol's state one order down gains a little too.
  const uint32_t suffix = Suffix(min_ctx_);
  if (found_freq < kMaxFreq / 4 && suffix != 0) {
    const uint32_t n = NumStats(suffix);
    if (n >= 2) {
      const uint32_t stats = Stats(suffix);
      uint32_t i = 0;
      while (i < n && Symbol(stats + 6 * i) != symbol) ++i;
      if (i < n) {
        uint32_t p = stats + 6 * i;
        if (i > 0 && Freq(p) >= Freq(p - 6)) {
          SwapStates(p, p - 6);
          p -= 6;
        }
        // Ends at 109 at most, so this context needs no rescaling here.
        if (Freq(p) < kMaxFreq - 16) {
          SetFreq(p, Freq(p) + 2);
          SetSummFreq(suffix, SummFreq(suffix) + 2);
        }
      }
    } else if (n == 1) {
      const uint32_t p = OneState(suffix);
      if (Symbol(p) == symbol && Freq(p) < 32) SetFreq(p, Freq(p) + 1);
    }
  }

  // The context that follows the symbol one order up (order-0 states get
  // theirs when first found).
  uint32_t successor = Successor(found_);
  if (successor == 0) {
    successor = NewEmptyContext(min_ctx_);
    if (successor == 0) return Restart();
    SetSuccessor(found_, successor);
  }

  // The contexts above the one that held the symbol, highest first.
  uint32_t chain[kMaxOrder + 1];
  int count = 0;
  for (uint32_t pc = max_ctx_; pc != min_ctx_; pc = Suffix(pc)) {
    if (pc == 0 || count > max_order_) return Restart();  // not a chain: never happens
    chain[count++] = pc;
  }
  // The order of the context that held the symbol.
  const int min_order = max_order_ - order_fall_;

  if (count > 0) {
    const uint32_t ns = NumStats(min_ctx_);
    uint32_t s0 = 0;
    uint32_t inherited_freq;
    if (ns != 1) {
      // The weight of the other symbols and the escape, kept at 1 or more because it is a divisor
      // below.
      const int diff = static_cast<int>(SummFreq(min_ctx_)) - static_cast<int>(ns) -
                       static_cast<int>(found_freq - 1);
      s0 = diff > 0 ? static_cast<uint32_t>(diff) : 1;
      const uint32_t cf = found_freq - 1;
      // With cf 10 and s0 8 this is 1 + 43 / 16 = 3; with cf 3 and s0 20 it is 1.
      inherited_freq =
          1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0)));
      if (inherited_freq > kMaxFreq) inherited_freq = kMaxFreq;
    } else {
      inherited_freq = found_freq;
    }
    // Bottom up, so that each new successor can hang from the one below.
    uint32_t below = successor;
    for (int j = count - 1; j >= 0; --j) {
      const int order = min_order + (count - j);
      uint32_t next = below;
      // At the highest order the state shares the context made one step below. With max_order_ 4
      // and the symbol found at order 2, the order-3 state gets a new order-4 context and the
      // order-4 state points to the same one.
      if (order < max_order_) {
        next = NewEmptyContext(below);
        if (next == 0) return Restart();
      }
      if (!AddSymbol(chain[j], symbol, found_freq, s0, ns, inherited_freq, next)) {
        return Restart();
      }
      below = next;
    }
    max_ctx_ = below;
  } else {
    max_ctx_ = successor;
  }
  const int new_order = min_order + count + 1 < max_order_ ? min_order + count + 1 : max_order_;
  order_fall_ = max_order_ - new_order;
  min_ctx_ = max_ctx_;
  // Coding starts at the first context with symbols; max_ctx_ stays above so that the empty ones
  // receive the next symbol. Order 0 is never empty, so the loop ends.
  while (NumStats(min_ctx_) == 0) {
    min_ctx_ = Suffix(min_ctx_);
    ++order_fall_;
  }
}

// ---------------------------------------------------------------------------
// Encoding

void TZORPPMModel::EncodeBinSymbol(TZORPPMRangeEncoder& rc, int symbol) {
  uint16_t& bs = BinSumm();
  const uint32_t st = OneState(min_ctx_);
  if (Symbol(st) == symbol) {
    rc.EncodeBinary(0, bs);
    // Moves the estimate by about 1/128 of the remaining distance: 8192 becomes 8256 on a hit and
    // 8128 on an escape.
    bs = static_cast<uint16_t>(bs + kInterval - ((bs + 32) >> kPeriodBits));
    // The limit of 128 keeps freq - 1 within the rows of bin_summ_.
    SetFreq(st, Freq(st) + (Freq(st) < 128));
    found_ = st;
    prev_success_ = 1;
  } else {
    rc.EncodeBinary(bs, kBinScale - bs);
    bs = static_cast<uint16_t>(bs - ((bs + 32) >> kPeriodBits));
    // Kept for AddSymbol, which uses it when a context gains its second symbol.
    init_esc_ = kExpEscape[bs >> 10];
    num_masked_ = 1;
    char_mask_[Symbol(st)] = esc_count_;
    prev_success_ = 0;
    found_ = 0;
  }
}

void TZORPPMModel::EncodeSymbol1(TZORPPMRangeEncoder& rc, int symbol) {
  const uint32_t stats = Stats(min_ctx_);
  const uint32_t ns = NumStats(min_ctx_);
  const uint32_t total = SummFreq(min_ctx_);
  if (Symbol(stats) == symbol) {
    const uint32_t f = Freq(stats);
    rc.Encode(0, f, total);
    prev_success_ = 2 * f > total;
    found_ = stats;
    SetFreq(stats, f + 4);
    SetSummFreq(min_ctx_, total + 4);
    if (f + 4 > kMaxFreq) Rescale();
    return;
  }
  prev_success_ = 0;
  uint32_t low = Freq(stats);
  for (uint32_t i = 1; i < ns; ++i) {
    const uint32_t p = stats + 6 * i;
    if (Symbol(p) == symbol) {
      rc.Encode(low, Freq(p), total);
      Update1(p);
      return;
    }
    low += Freq(p);
  }
  // The escape takes the rest of the range, above all the symbols.
  rc.Encode(low, total - low, total);
  MaskContext(min_ctx_);
  found_ = 0;
}

void TZORPPMModel::EncodeSymbol2(TZORPPMRangeEncoder& rc, int symbol) {
  const uint32_t ns = NumStats(min_ctx_);
  uint32_t esc_freq;
  See* see = MakeEscFreq2(ns - num_masked_, &esc_freq);
  const uint32_t stats = Stats(min_ctx_);
  uint32_t hi_cnt = 0;
  uint32_t found = 0;
  uint32_t found_low = 0;
  // Masked symbols add nothing; the sum is kept free of branches because
  // the mask pattern is unpredictable. The symbol sought is never masked.
  for (uint32_t i = 0; i < ns; ++i) {
    const uint32_t p = stats + 6 * i;
    const uint32_t unmasked = char_mask_[Symbol(p)] != esc_count_;
    if (Symbol(p) == symbol) {
      found = p;
      found_low = hi_cnt;
    }
    hi_cnt += Freq(p) & (0u - unmasked);
  }
  const uint32_t total = hi_cnt + esc_freq;
  if (found != 0) {
    rc.Encode(found_low, Freq(found), total);
    see->Update();
    Update2(found);
  } else {
    rc.Encode(hi_cnt, esc_freq, total);
    // An escape raises the later estimates; a hit leaves the sum lowered by Mean.
    see->summ = static_cast<uint16_t>(see->summ + total);
    MaskContext(min_ctx_);
    found_ = 0;
  }
}

void TZORPPMModel::Encode(const uint8_t* source, int64_t size, std::vector<uint8_t>& out,
                          int max_order) {
  max_order_ = max_order;
  restarts_ = 0;
  StartModel();
  TZORPPMRangeEncoder rc(out);
  for (int64_t i = 0;; ++i) {
    // The end is coded as -1, which equals no byte and so escapes from every context down past
    // order 0.
    const int symbol = i < size ? source[i] : -1;
    if (NumStats(min_ctx_) != 1) {
      EncodeSymbol1(rc, symbol);
    } else {
      EncodeBinSymbol(rc, symbol);
    }
    while (found_ == 0) {
      rc.Normalize();
      // A context with no more symbols than are masked can offer nothing new, so it is passed over
      // without coding an escape.
      do {
        ++order_fall_;
        min_ctx_ = Suffix(min_ctx_);
        if (min_ctx_ == 0) {
          rc.Flush();
          return;
        }
      } while (NumStats(min_ctx_) == num_masked_);
      EncodeSymbol2(rc, symbol);
    }
    AfterSymbol();
    rc.Normalize();
  }
}

// ---------------------------------------------------------------------------
// Decoding

bool TZORPPMModel::DecodeBinSymbol(TZORPPMRangeDecoder& rc) {
  uint16_t& bs = BinSumm();
  const uint32_t st = OneState(min_ctx_);
  const uint32_t count = rc.GetBinaryCount();
  // A count outside the scale cannot come from the encoder, so the stream is damaged.
  if (count >= kBinScale) return false;
  if (count < bs) {
    rc.Decode(0, bs);
    bs = static_cast<uint16_t>(bs + kInterval - ((bs + 32) >> kPeriodBits));
    SetFreq(st, Freq(st) + (Freq(st) < 128));
    found_ = st;
    prev_success_ = 1;
  } else {
    rc.Decode(bs, kBinScale - bs);
    bs = static_cast<uint16_t>(bs - ((bs + 32) >> kPeriodBits));
    init_esc_ = kExpEscape[bs >> 10];
    num_masked_ = 1;
    char_mask_[Symbol(st)] = esc_count_;
    prev_success_ = 0;
    found_ = 0;
  }
  return true;
}

bool TZORPPMModel::DecodeSymbol1(TZORPPMRangeDecoder& rc) {
  const uint32_t stats = Stats(min_ctx_);
  const uint32_t ns = NumStats(min_ctx_);
  const uint32_t total = SummFreq(min_ctx_);
  const uint32_t count = rc.GetCount(total);
  if (count >= total) return false;
  uint32_t hi = Freq(stats);
  if (count < hi) {
    rc.Decode(0, hi);
    prev_success_ = 2 * hi > total;
    found_ = stats;
    SetFreq(stats, hi + 4);
    SetSummFreq(min_ctx_, total + 4);
    if (hi + 4 > kMaxFreq) Rescale();
    return true;
  }
  prev_success_ = 0;
  for (uint32_t i = 1; i < ns; ++i) {
    const uint32_t p = stats + 6 * i;
    hi += Freq(p);
    // Here hi already includes this state, so its range starts at hi - Freq(p).
    if (hi > count) {
      rc.Decode(hi - Freq(p), Freq(p));
      Update1(p);
      return true;
    }
  }
  rc.Decode(hi, total - hi);
  MaskContext(min_ctx_);
  found_ = 0;
  return true;
}

bool TZORPPMModel::DecodeSymbol2(TZORPPMRangeDecoder& rc) {
  const uint32_t ns = NumStats(min_ctx_);
  uint32_t esc_freq;
  See* see = MakeEscFreq2(ns - num_masked_, &esc_freq);
  const uint32_t stats = Stats(min_ctx_);
  uint32_t hi_cnt = 0;
  for (uint32_t i = 0; i < ns; ++i) {
    const uint32_t p = stats + 6 * i;
    hi_cnt += Freq(p) & (0u - static_cast<uint32_t>(char_mask_[Symbol(p)] != esc_count_));
  }
  const uint32_t total = hi_cnt + esc_freq;
  const uint32_t count = rc.GetCount(total);
  if (count >= total) return false;
  if (count < hi_cnt) {
    uint32_t low = 0;
    for (uint32_t i = 0; i < ns; ++i) {
      const uint32_t p = stats + 6 * i;
      const uint32_t f =
          Freq(p) & (0u - static_cast<uint32_t>(char_mask_[Symbol(p)] != esc_count_));
      // A masked state has f = 0 and cannot be chosen, since low never exceeds count here.
      if (low + f > count) {
        rc.Decode(low, f);
        see->Update();
        Update2(p);
        return true;
      }
      low += f;
    }
    return false;  // unreachable: count < hi_cnt
  }
  rc.Decode(hi_cnt, esc_freq);
  see->summ = static_cast<uint16_t>(see->summ + total);
  MaskContext(min_ctx_);
  found_ = 0;
  return true;
}

int64_t TZORPPMModel::Decode(TZORPPMRangeDecoder& rc, uint8_t* dest, int64_t capacity,
                             int max_order) {
  max_order_ = max_order;
  restarts_ = 0;
  StartModel();
  int64_t count = 0;
  for (;;) {
    const bool ok = NumStats(min_ctx_) != 1 ? DecodeSymbol1(rc) : DecodeBinSymbol(rc);
    if (!ok) return -1;
    while (found_ == 0) {
      rc.Normalize();
      do {
        ++order_fall_;
        min_ctx_ = Suffix(min_ctx_);
        if (min_ctx_ == 0) return count;
      } while (NumStats(min_ctx_) == num_masked_);
      if (!DecodeSymbol2(rc)) return -1;
    }
    // Tested only once another symbol has been decoded, so a stream of exactly capacity bytes
    // still reaches its end mark.
    if (count == capacity) return -1;
    dest[count++] = Symbol(found_);
    AfterSymbol();
    rc.Normalize();
  }
}

}  // namespace zor
