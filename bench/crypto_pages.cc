// bench-libs: zorcrypto cryptopp
// Pages per second of the database encryption, key set-up included, for each
// algorithm choice: one call enciphers a page's 4056-byte data part from the
// password, as the storage does for every page it writes. Beside each, the
// same work done with Crypto++: the password digest, the cipher's key set-up
// and the page mode over the same bytes. Crypto++ has the published ciphers
// only, so its Rijndael_256 and Twofish rows run AES-256 and published Twofish
// (the same cost), and its DES_Triple row runs three-key triple DES on 8-byte
// blocks (the same DES work as the 24-byte block).
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <benchmark/benchmark.h>
#include <cryptopp/aes.h>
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

using zorcrypto::CryptoAlgorithm;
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
