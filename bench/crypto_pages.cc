// bench-libs: zorcrypto cryptopp
// Pages per second of the database encryption, key set-up included, for each
// algorithm choice: one call enciphers a page's 4056-byte data part from the
// password, as the storage does for every page it writes. Beside each, the
// same work done with Crypto++: the password digest, the cipher's key set-up
// and the page mode over the same bytes. Crypto++ has the published ciphers
// only, so its Rijndael_256 and Twofish rows run AES-256 and published Twofish
// (the same cost), and its DES_Triple row runs three-key triple DES on 8-byte
// blocks (the same DES work as the 24-byte block).
//
// The Mode rows leave the key set-up out: one keyed cipher runs the page mode
// over the same 4048 bytes (whole blocks) again and again, beside Crypto++'s
// AES in CBC mode keyed once, which is the same chained work enciphering
// (each block waits for the one before) and the same independent work
// deciphering.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <benchmark/benchmark.h>
#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/des.h>
#include <cryptopp/ripemd.h>
#include <cryptopp/square.h>
#include <cryptopp/twofish.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/crypto/page_cipher.h"
#include "engine/crypto/rijndael.h"

namespace {

constexpr size_t kPageData = 4056;
constexpr std::string_view kPassword = "Geheim";

std::vector<uint8_t> Page() {
  std::vector<uint8_t> p(kPageData);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 37 + 11);
  return p;
}

void BM_Zorcrypto(benchmark::State& state, zorcrypto::CryptoAlgorithm algorithm) {
  std::vector<uint8_t> page = Page();
  for (auto _ : state) {
    zorcrypto::EncipherBuffer(algorithm, page.data(), page.size(), kPassword);
    benchmark::DoNotOptimize(page.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPageData));
}

// Digest, key set-up (the key zero-padded to `key_size` when the digest is
// shorter) and the page mode: whole blocks C = E(P ^ F), F ^= C; a tail
// XORed with E(F).
template <class Hash, class Cipher>
void CryptoppPage(uint8_t* page, size_t size, size_t key_size) {
  uint8_t digest[Hash::DIGESTSIZE];
  Hash().CalculateDigest(digest, reinterpret_cast<const uint8_t*>(kPassword.data()), kPassword.size());
  uint8_t key[32] = {};
  std::memcpy(key, digest, std::min<size_t>(sizeof digest, key_size));
  typename Cipher::Encryption e(key, key_size);
  constexpr size_t n = Cipher::BLOCKSIZE;
  uint8_t f[n];
  std::memset(f, 0xFF, n);
  size_t pos = 0;
  for (; pos + n <= size; pos += n) {
    uint8_t* p = page + pos;
    for (size_t i = 0; i < n; ++i) p[i] ^= f[i];
    e.ProcessBlock(p);
    for (size_t i = 0; i < n; ++i) f[i] ^= p[i];
  }
  if (pos < size) {
    e.ProcessBlock(f);
    for (size_t i = pos; i < size; ++i) page[i] ^= f[i - pos];
  }
}

using PageFunction = void (*)(uint8_t* page, size_t size, size_t key_size);

void BM_CryptoPP(benchmark::State& state, PageFunction encipher, size_t key_size) {
  std::vector<uint8_t> page = Page();
  for (auto _ : state) {
    encipher(page.data(), page.size(), key_size);
    benchmark::DoNotOptimize(page.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPageData));
}

constexpr size_t kWholeBlocks = 4048;

void BM_ZorcryptoMode(benchmark::State& state, zorcrypto::CryptoAlgorithm algorithm, bool encipher) {
  std::vector<uint8_t> page = Page();
  auto cipher = zorcrypto::CreatePageCipher(algorithm, kPassword);
  for (auto _ : state) {
    cipher->Done();  // back to the initial vector: every page starts afresh
    if (encipher) {
      cipher->EncodeBuffer(page.data(), page.data(), kWholeBlocks);
    } else {
      cipher->DecodeBuffer(page.data(), page.data(), kWholeBlocks);
    }
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kWholeBlocks));
  state.SetLabel(zorcrypto::rijndael::UsesAesInstructions() ? "AES instructions" : "tables");
}

template <class Mode>
void BM_CryptoPPCbc(benchmark::State& state, size_t key_size) {
  std::vector<uint8_t> page = Page();
  uint8_t key[32];
  std::memset(key, 0x5A, sizeof key);
  uint8_t iv[16];
  std::memset(iv, 0xFF, sizeof iv);
  Mode mode(key, key_size, iv);
  for (auto _ : state) {
    mode.Resynchronize(iv);
    mode.ProcessData(page.data(), page.data(), kWholeBlocks);
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kWholeBlocks));
}

using CbcEncipher = CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption;
using CbcDecipher = CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption;
void BM_CryptoPPMode_Encipher(benchmark::State& state, size_t key_size) { BM_CryptoPPCbc<CbcEncipher>(state, key_size); }
void BM_CryptoPPMode_Decipher(benchmark::State& state, size_t key_size) { BM_CryptoPPCbc<CbcDecipher>(state, key_size); }

using zorcrypto::CryptoAlgorithm;

BENCHMARK_CAPTURE(BM_ZorcryptoMode, Rijndael_128_encipher, CryptoAlgorithm::Rijndael_128, true);
BENCHMARK_CAPTURE(BM_CryptoPPMode_Encipher, AES_128_CBC, 16);
BENCHMARK_CAPTURE(BM_ZorcryptoMode, Rijndael_128_decipher, CryptoAlgorithm::Rijndael_128, false);
BENCHMARK_CAPTURE(BM_CryptoPPMode_Decipher, AES_128_CBC, 16);
BENCHMARK_CAPTURE(BM_ZorcryptoMode, Rijndael_256_encipher, CryptoAlgorithm::Rijndael_256, true);
BENCHMARK_CAPTURE(BM_CryptoPPMode_Encipher, AES_256_CBC, 32);
BENCHMARK_CAPTURE(BM_ZorcryptoMode, Rijndael_256_decipher, CryptoAlgorithm::Rijndael_256, false);
BENCHMARK_CAPTURE(BM_CryptoPPMode_Decipher, AES_256_CBC, 32);

using CryptoPP::RIPEMD128;
using CryptoPP::RIPEMD256;

BENCHMARK_CAPTURE(BM_Zorcrypto, Rijndael_128, CryptoAlgorithm::Rijndael_128);
BENCHMARK_CAPTURE(BM_CryptoPP, Rijndael_128, &CryptoppPage<RIPEMD128, CryptoPP::AES>, 16);
BENCHMARK_CAPTURE(BM_Zorcrypto, Rijndael_256, CryptoAlgorithm::Rijndael_256);
BENCHMARK_CAPTURE(BM_CryptoPP, Rijndael_256, &CryptoppPage<RIPEMD256, CryptoPP::AES>, 32);
BENCHMARK_CAPTURE(BM_Zorcrypto, DES_Single, CryptoAlgorithm::DES_Single);
BENCHMARK_CAPTURE(BM_CryptoPP, DES_Single, &CryptoppPage<RIPEMD128, CryptoPP::DES>, 8);
BENCHMARK_CAPTURE(BM_Zorcrypto, DES_Triple, CryptoAlgorithm::DES_Triple);
BENCHMARK_CAPTURE(BM_CryptoPP, DES_Triple, &CryptoppPage<RIPEMD128, CryptoPP::DES_EDE3>, 24);
BENCHMARK_CAPTURE(BM_Zorcrypto, Blowfish, CryptoAlgorithm::Blowfish);
BENCHMARK_CAPTURE(BM_CryptoPP, Blowfish, &CryptoppPage<RIPEMD256, CryptoPP::Blowfish>, 32);
BENCHMARK_CAPTURE(BM_Zorcrypto, Twofish_128, CryptoAlgorithm::Twofish_128);
BENCHMARK_CAPTURE(BM_CryptoPP, Twofish_128, &CryptoppPage<RIPEMD128, CryptoPP::Twofish>, 16);
BENCHMARK_CAPTURE(BM_Zorcrypto, Twofish_256, CryptoAlgorithm::Twofish_256);
BENCHMARK_CAPTURE(BM_CryptoPP, Twofish_256, &CryptoppPage<RIPEMD256, CryptoPP::Twofish>, 32);
BENCHMARK_CAPTURE(BM_Zorcrypto, Square, CryptoAlgorithm::Square);
BENCHMARK_CAPTURE(BM_CryptoPP, Square, &CryptoppPage<RIPEMD128, CryptoPP::Square>, 16);

}  // namespace
