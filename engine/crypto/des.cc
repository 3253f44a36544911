// DES from its published tables.
//
// Permutations are given as in the standard: output bit j (counted from 1 at
// the most significant end) is input bit table[j]. The initial and final
// permutations run through byte-indexed lookup tables built at compile time;
// the S-boxes are merged with the P permutation into eight tables of 64
// words. The expansion E needs no table: its eight 6-bit groups are windows of
// the right half turned by 27, 23, ..., 3, 31 bits.
#include "engine/crypto/des.h"

#include <array>
#include <bit>

#include "engine/crypto/byte_order.h"

namespace zorcrypto::des {
namespace {

// The final permutation is derived from this table by InverseOf, so the two always match. Each
// number from 1 to 64 must occur exactly once.
constexpr uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                             62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                             57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                             61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// Used only while BuildSP runs; at run time its effect is already inside kSP.
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// Positions 8, 16, ..., 64 do not occur, which is how the parity bits drop out. The first 28
// entries form half C and the other 28 form half D.
constexpr uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Picks 48 of the 56 bits: the first 24 entries come from C (1..28), the last 24 from D (29..56).
constexpr uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                              23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                              41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                              44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The turns add up to 28, so both halves are back at their starting position after the last round.
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Each box is four rows of sixteen values, stored flat and indexed as row * 16 + column.
constexpr uint8_t kSBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Bit `pos` (1 = most significant) of an `width`-bit value.
constexpr uint64_t Bit(uint64_t v, int width, int pos) { return (v >> (width - pos)) & 1; }

// Builds the output from the top bit down, so the table length sets the output width: PC1 narrows
// 64 bits to 56 and PC2 narrows 56 to 48. It costs one step per bit, which is why block
// encipherment uses the prepared tables instead.
template <size_t N>
constexpr uint64_t Permute(uint64_t in, int in_width, const uint8_t (&table)[N]) {
  uint64_t out = 0;
  for (size_t j = 0; j < N; ++j) out = out << 1 | Bit(in, in_width, table[j]);
  return out;
}

using ByteTables = std::array<std::array<uint64_t, 256>, 8>;

// Lookup form of a 64-bit permutation: the result is the OR of one entry per
// input byte.
constexpr ByteTables BuildByteTables(const uint8_t (&table)[64]) {
  // A permutation moves each bit independently of the others, so the image of a word is the OR of
  // the images of its bytes. For example, kIPTable[0][0x40] holds input bit 2, which kIP sends to
  // output bit 8, giving 0x0100000000000000.
  ByteTables t{};
  for (int pos = 0; pos < 8; ++pos) {
    for (int v = 0; v < 256; ++v) t[pos][v] = Permute(uint64_t(v) << (56 - 8 * pos), 64, table);
  }
  return t;
}

constexpr std::array<uint8_t, 64> InverseOf(const uint8_t (&table)[64]) {
  std::array<uint8_t, 64> inv{};
  // Both tables count from 1, hence the -1 and +1: kIP[0] is 58, so inv[57] becomes 1.
  for (int j = 0; j < 64; ++j) inv[table[j] - 1] = static_cast<uint8_t>(j + 1);
  return inv;
}

constexpr ByteTables BuildFinal() {
  constexpr std::array<uint8_t, 64> fp = InverseOf(kIP);
  // BuildByteTables takes a reference to a plain array, so the std::array has to be copied over.
  uint8_t raw[64] = {};
  for (int j = 0; j < 64; ++j) raw[j] = fp[j];
  return BuildByteTables(raw);
}

constexpr std::array<std::array<uint32_t, 64>, 8> BuildSP() {
  std::array<std::array<uint32_t, 64>, 8> sp{};
  for (int i = 0; i < 8; ++i) {
    for (int v = 0; v < 64; ++v) {
      // The outer two of the six bits choose the row and the middle four the column. For v = 38
      // (binary 100110) the row is 2 and the column 3, so the first box yields entry 35, which is
      // 8.
      int row = ((v >> 4) & 2) | (v & 1);
      int col = (v >> 1) & 0xF;
      // Box 0 fills the top four bits of the word and box 7 the lowest four. P then scatters them,
      // but words from different boxes never share a bit, so F can join them with XOR.
      uint64_t s = uint64_t{kSBox[i][row * 16 + col]} << (28 - 4 * i);
      sp[i][v] = static_cast<uint32_t>(Permute(s, 32, kP));
    }
  }
  return sp;
}

// These tables are compile-time constants, so no initialization order has to be kept before the
// first SetKey or CryptBlock.
constexpr ByteTables kIPTable = BuildByteTables(kIP);
constexpr ByteTables kFPTable = BuildFinal();
constexpr auto kSP = BuildSP();

inline uint64_t ApplyTable(const ByteTables& t, uint64_t v) {
  uint64_t out = 0;
  for (int pos = 0; pos < 8; ++pos) out |= t[pos][(v >> (56 - 8 * pos)) & 0xFF];
  return out;
}

// Each rotation brings one six-bit window of r to the low end, with its outer bits shared with the
// neighbouring windows. For i = 7 the amount 27 - 28 = -1 is masked to 31. The key group is XORed
// into the table index, so it must stay below 64; SetKey masks it to six bits.
inline uint32_t F(uint32_t r, const uint8_t* k) {
  uint32_t f = 0;
  for (int i = 0; i < 8; ++i) f ^= kSP[i][(std::rotr(r, (27 - 4 * i) & 31) & 0x3F) ^ k[i]];
  return f;
}

// Expects v below 2^28. The mask drops the bits pushed above bit 27, which the right shift has
// already brought back at the low end.
uint32_t Rotate28(uint32_t v, int n) { return ((v << n) | (v >> (28 - n))) & 0x0FFFFFFF; }

}  // namespace

void SetKey(Subkeys& s, const uint8_t* key, Direction direction) {
  uint64_t cd = Permute(LoadBE64(key), 64, kPC1);
  uint32_t c = static_cast<uint32_t>(cd >> 28), d = static_cast<uint32_t>(cd & 0x0FFFFFFF);
  // The shifts accumulate from round to round, so the round keys are always computed in
  // enciphering order, whatever the direction.
  for (int round = 0; round < 16; ++round) {
    c = Rotate28(c, kShifts[round]);
    d = Rotate28(d, kShifts[round]);
    uint64_t sub = Permute(uint64_t{c} << 28 | d, 56, kPC2);
    // For deciphering, the key of round 0 goes to slot 15 and that of round 15 to slot 0, so
    // CryptBlock can walk the slots upwards in either case.
    int slot = direction == Direction::kEncrypt ? round : 15 - round;
    // The first group is the top six bits of the 48 (shift 42), the last one the lowest six (shift
    // 0), matching the window order in F.
    for (int i = 0; i < 8; ++i) s.k[slot][i] = static_cast<uint8_t>((sub >> (42 - 6 * i)) & 0x3F);
  }
}

void CryptBlock(const Subkeys& s, uint8_t* block) {
  uint64_t v = ApplyTable(kIPTable, LoadBE64(block));
  uint32_t l = static_cast<uint32_t>(v >> 32), r = static_cast<uint32_t>(v);
  // Two rounds per pass let l and r trade roles instead of being swapped after each round. The
  // second line needs the l just updated, so the order matters.
  for (int round = 0; round < 16; round += 2) {
    l ^= F(r, s.k[round]);
    r ^= F(l, s.k[round + 1]);
  }
  // The right half goes out on top. This final exchange is what lets the same routine undo itself
  // when the round keys are reversed.
  StoreBE64(block, ApplyTable(kFPTable, uint64_t{r} << 32 | l));
}

}  // namespace zorcrypto::des
