// Coding streams and files: the bytes of one buffer call, whatever the
// chunking; the reference page mode and Crypto++'s digests as outside
// oracles; the progress hook; files that cannot be read or written.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "engine/crypto/byte_stream.h"
#include "engine/crypto/ciphers.h"
#include "engine/crypto/crypto_error.h"
#include "engine/crypto/hash.h"
#include "platform/os/os_error.h"
#include "tests/engine/crypto/oracle.h"
#include "tests/support/test_util.h"

namespace zorcrypto {
namespace {

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct CipherCase {
  const char* name;
  TCipherClass make;
  RefCipher ref;
};

const CipherCase kCiphers[] = {
    {"Rijndael", &TCipher_Rijndael::Create, RefCipher::kRijndael},
    {"Blowfish", &TCipher_Blowfish::Create, RefCipher::kBlowfish},
    {"1DES", &TCipher_1DES::Create, RefCipher::kDES},
    {"3DES", &TCipher_3DES::Create, RefCipher::kTripleDES},
    {"3TDES", &TCipher_3TDES::Create, RefCipher::kTripleDES24},
    {"Twofish", &TCipher_Twofish::Create, RefCipher::kTwofish},
    {"Square", &TCipher_Square::Create, RefCipher::kSquare},
};

// Around the 4096-byte chunk, the 4080 bytes of 170 24-byte blocks, and
// several chunks with a tail.
const std::vector<size_t> kSizes = {0, 1, 23, 24, 4080, 4095, 4097, 9000};

std::unique_ptr<TCipher> Keyed(const CipherCase& c, const Bytes& key, TCipherMode mode) {
  std::unique_ptr<TCipher> cipher = c.make({});
  cipher->Init(key.data(), key.size(), nullptr);
  cipher->Mode = mode;
  return cipher;
}

// What one call of CodeBuffer makes of `data`: the bytes, or the failure's
// text.
std::string ByBuffer(TCipher& cipher, Bytes data, TPAction action) {
  try {
    cipher.CodeBuffer(data.data(), data.size(), action);
  } catch (const Exception& e) {
    return std::string("failed: ") + e.what();
  }
  return ToHex(data);
}

std::string ByStream(TCipher& cipher, const Bytes& data, TPAction action) {
  MemoryStream in(Str(data)), out;
  try {
    cipher.CodeStream(&in, &out, -1, action);
  } catch (const Exception& e) {
    return std::string("failed: ") + e.what();
  }
  return ToHex(AsBytes(out.Bytes()));
}

TEST(StreamCoding, AStreamCodesToTheBytesOfOneBufferCall) {
  // Every class, mode and direction; the MAC modes leave the data alone and
  // leave their MAC in Buffer() when the run ends.
  // The modes that cipher byte by byte cost a block per byte and have no
  // block to keep whole: short runs only (what a chunk boundary could break
  // for them, the feedback carried on, the page mode shows).
  const std::vector<size_t> kByteModeSizes = {0, 5, 40};
  const std::pair<TCipherMode, const std::vector<size_t>*> kModes[] = {
      {TCipherMode::cmCTS, &kSizes},           {TCipherMode::cmCBC, &kSizes},
      {TCipherMode::cmECB, &kSizes},           {TCipherMode::cmCTSMAC, &kSizes},
      {TCipherMode::cmCBCMAC, &kSizes},        {TCipherMode::cmCFB, &kByteModeSizes},
      {TCipherMode::cmOFB, &kByteModeSizes},   {TCipherMode::cmCFBMAC, &kByteModeSizes}};
  std::mt19937 rng(71);
  for (const CipherCase& c : kCiphers) {
    const Bytes key = RandomBytes(rng, c.make({})->KeySize());
    for (const auto& [mode, sizes] : kModes) {
      // Every run starts a new message, so the two objects serve all sizes.
      auto by_buffer = Keyed(c, key, mode);
      auto by_stream = Keyed(c, key, mode);
      for (size_t size : *sizes) {
        for (TPAction action : {TPAction::paEncode, TPAction::paDecode}) {
          SCOPED_TRACE(testing::Message() << c.name << " mode " << static_cast<int>(mode) << " size " << size
                                          << (action == TPAction::paEncode ? " encode" : " decode"));
          const Bytes data = RandomBytes(rng, size);
          ASSERT_EQ(ByStream(*by_stream, data, action), ByBuffer(*by_buffer, data, action));
          ASSERT_EQ(ToHex(by_stream->Buffer(), by_stream->BufSize()), ToHex(by_buffer->Buffer(), by_buffer->BufSize()));
        }
      }
    }
  }
}

TEST(StreamCoding, PageModeOverAStreamAgreesWithTheReference) {
  // The page mode built on Crypto++'s and nettle's block functions, with the
  // initial vector Init makes without one: E(0xFF...).
  std::mt19937 rng(72);
  for (const CipherCase& c : kCiphers) {
    const Bytes key = RandomBytes(rng, c.make({})->KeySize());
    const auto ref = MakeRef(c.ref, key);
    Bytes iv(ref->BlockSize(), 0xFF);
    ref->Encrypt(iv.data());
    for (size_t size : {size_t{4097}, size_t{10000}}) {
      const Bytes data = RandomBytes(rng, size);
      auto cipher = Keyed(c, key, TCipherMode::cmCTS);
      EXPECT_EQ(ByStream(*cipher, data, TPAction::paEncode), ToHex(RefCtsEncrypt(*ref, iv, data)))
          << c.name << " " << size;
    }
  }
}

TEST(StreamCoding, AStreamIsCodedFromItsPositionAndBackInPlace) {
  std::mt19937 rng(73);
  const Bytes data = RandomBytes(rng, 9000);
  struct Case {
    int64_t position;
    int64_t size;
    size_t from, to;  // the bytes coded
  };
  const Case kCases[] = {
      {100, 5000, 100, 5100},
      {100, -1, 0, 9000},    // negative: the whole stream from 0
      {8000, 5000, 8000, 9000},  // the stream ends first
      {9000, 10, 9000, 9000},
      {100, 0, 100, 100},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(testing::Message() << k.position << " " << k.size);
    TCipher_Rijndael cipher("key");
    MemoryStream stream(Str(data));
    stream.SetPosition(k.position);
    cipher.CodeStream(&stream, nullptr, k.size, TPAction::paEncode);
    Bytes expected = data;
    TCipher_Rijndael("key").CodeBuffer(expected.data() + k.from, k.to - k.from, TPAction::paEncode);
    EXPECT_EQ(ToHex(AsBytes(stream.Bytes())), ToHex(expected));
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(k.to));
  }
  TCipher_Rijndael cipher("key");
  cipher.CodeStream(nullptr, nullptr, 10, TPAction::paEncode);  // nothing to code
}

TEST(StreamCoding, HashesOfStreamsAndFilesAgreeWithCryptopp) {
  struct HashCase {
    const char* name;
    THashClass make;
    Bytes (*ref)(const Bytes&);
  };
  const HashCase kHashes[] = {
      {"MD4", &THash_MD4::Create, &RefMD4},
      {"RIPEMD-128", &THash_RipeMD128::Create, &RefRipeMD128},
      {"RIPEMD-256", &THash_RipeMD256::Create, &RefRipeMD256},
  };
  zettest::TempDir dir;
  std::mt19937 rng(74);
  for (size_t size : {0, 3, 55, 56, 64, 4095, 4096, 4097, 10000}) {
    const Bytes data = RandomBytes(rng, size);
    const std::string path = dir / ("m" + std::to_string(size));
    zettest::WriteFile(path, Str(data));
    for (const HashCase& h : kHashes) {
      SCOPED_TRACE(testing::Message() << h.name << " " << size);
      const std::string expected = ToHex(h.ref(data));
      MemoryStream stream(Str(data));
      stream.SetPosition(7);  // a negative size reads from 0 all the same
      EXPECT_EQ(ToHex(AsBytes(THash::CalcStream(h.make, stream, -1, nullptr, 1))), expected);
      EXPECT_EQ(ToHex(AsBytes(THash::CalcFile(h.make, path, nullptr, 1))), expected);
      EXPECT_EQ(THash::CalcFile(h.make, path), THash::CalcBuffer(h.make, data.data(), data.size()));
      // A part of a stream, and a size past its end.
      if (size >= 10) {
        stream.SetPosition(5);
        const Bytes part(data.begin() + 5, data.end() - 5);
        EXPECT_EQ(ToHex(AsBytes(THash::CalcStream(h.make, stream, static_cast<int64_t>(size) - 10, nullptr, 1))),
                  ToHex(h.ref(part)));
        stream.SetPosition(5);
        const Bytes tail(data.begin() + 5, data.end());
        EXPECT_EQ(ToHex(AsBytes(THash::CalcStream(h.make, stream, static_cast<int64_t>(size) + 100, nullptr, 1))),
                  ToHex(h.ref(tail)));
      }
    }
  }
}

TEST(StreamCoding, AChainedDigestIsTheDigestOfTheChainsOutput) {
  // A hash with a cipher chained behind it digests what the cipher makes of
  // the data: Crypto++'s digest of the reference page mode's cipher text,
  // by every one-call routine, across chunk and block boundaries (24-byte
  // blocks: 4080-byte chunks). The caller's data stays as it was.
  struct HashCase {
    THashClass make;
    Bytes (*ref)(const Bytes&);
  };
  const HashCase kHashes[] = {{&THash_RipeMD256::Create, &RefRipeMD256}, {&THash_MD4::Create, &RefMD4}};
  zettest::TempDir dir;
  std::mt19937 rng(77);
  for (const CipherCase& c : kCiphers) {
    const Bytes key = RandomBytes(rng, c.make({})->KeySize());
    const auto ref = MakeRef(c.ref, key);
    Bytes iv(ref->BlockSize(), 0xFF);
    ref->Encrypt(iv.data());
    // Each run moves the cipher's feedback on: a fresh one per run.
    const auto chained = [&]() -> std::shared_ptr<TProtection> { return Keyed(c, key, TCipherMode::cmCTS); };
    for (size_t size : {0, 1, 23, 4097, 9000}) {
      const Bytes data = RandomBytes(rng, size);
      const std::string path = dir / (std::string(c.name) + std::to_string(size));
      zettest::WriteFile(path, Str(data));
      for (const HashCase& h : kHashes) {
        SCOPED_TRACE(testing::Message() << c.name << " size " << size);
        const std::string expected = ToHex(h.ref(RefCtsEncrypt(*ref, iv, data)));
        Bytes buffer = data;
        EXPECT_EQ(ToHex(AsBytes(THash::CalcBuffer(h.make, buffer.data(), size, chained(), 1))), expected);
        EXPECT_EQ(buffer, data);
        EXPECT_EQ(ToHex(AsBytes(THash::CalcString(h.make, Str(data), chained(), 1))), expected);
        MemoryStream stream(Str(data));
        EXPECT_EQ(ToHex(AsBytes(THash::CalcStream(h.make, stream, -1, chained(), 1))), expected);
        EXPECT_EQ(stream.Bytes(), Str(data));
        EXPECT_EQ(ToHex(AsBytes(THash::CalcFile(h.make, path, chained(), 1))), expected);
      }
    }
  }
}

class ProgressLog {
 public:
  using Call = std::tuple<const TProtection*, int64_t, int64_t>;
  explicit ProgressLog(int64_t fail_at = -1) : fail_at_(fail_at) {
    previous_ = SetProgressEvent([this](const TProtection& sender, int64_t current, int64_t total) {
      calls.emplace_back(&sender, current, total);
      const auto* hash = dynamic_cast<const THash*>(&sender);
      sender_classes.push_back(hash != nullptr ? hash->ClassName() : "");
      if (current == fail_at_) throw std::runtime_error("stopped by the hook");
    });
  }
  ~ProgressLog() { SetProgressEvent(std::move(previous_)); }

  std::vector<Call> calls;
  std::vector<std::string> sender_classes;  // of the hashes

 private:
  int64_t fail_at_;
  TProgressEvent previous_;
};

TEST(StreamCoding, TheProgressHookSeesEveryChunk) {
  std::mt19937 rng(75);
  const Bytes data = RandomBytes(rng, 10000);
  {
    // 24-byte blocks: chunks of 4080 bytes, the most whole blocks in 4096.
    ProgressLog log;
    TCipher_3TDES cipher("key");
    MemoryStream stream(Str(data));
    cipher.CodeStream(&stream, nullptr, -1, TPAction::paEncode);
    const std::vector<ProgressLog::Call> expected = {
        {&cipher, 0, 10000}, {&cipher, 4080, 10000}, {&cipher, 8160, 10000}, {&cipher, 10000, 10000}, {&cipher, 0, 0}};
    EXPECT_EQ(log.calls, expected);
  }
  {
    // A string goes through the same routine.
    ProgressLog log;
    TCipher_Rijndael cipher("key");
    cipher.CodeString(Str(data), TPAction::paEncode);
    const std::vector<ProgressLog::Call> expected = {
        {&cipher, 0, 10000}, {&cipher, 4096, 10000}, {&cipher, 8192, 10000}, {&cipher, 10000, 10000}, {&cipher, 0, 0}};
    EXPECT_EQ(log.calls, expected);
  }
  {
    ProgressLog log;
    zettest::TempDir dir;
    zettest::WriteFile(dir / "f", "abc");
    THash::CalcFile(&THash_MD4::Create, dir / "f");
    ASSERT_EQ(log.calls.size(), 3u);
    EXPECT_EQ(std::get<1>(log.calls[0]), 0);
    EXPECT_EQ(std::get<2>(log.calls[0]), 3);
    EXPECT_EQ(std::get<1>(log.calls[1]), 3);
    EXPECT_EQ(std::get<2>(log.calls[2]), 0);
    EXPECT_EQ(log.sender_classes, std::vector<std::string>(3, "THash_MD4"));
  }
}

// A stream that fails on its second read.
class FailingStream final : public ByteStream {
 public:
  size_t Read(void* buffer, size_t count) override {
    if (++reads_ == 2) throw std::runtime_error("the disk went away");
    std::fill_n(static_cast<uint8_t*>(buffer), count, 0);
    position_ += static_cast<int64_t>(count);
    return count;
  }
  void Write(const void*, size_t count) override { position_ += static_cast<int64_t>(count); }
  int64_t Position() const override { return position_; }
  void SetPosition(int64_t position) override { position_ = position; }
  int64_t Size() const override { return 100000; }
  void SetSize(int64_t) override {}

 private:
  int reads_ = 0;
  int64_t position_ = 0;
};

TEST(StreamCoding, AFailureEndsTheRunAndIsPassedOn) {
  ProgressLog log;
  TCipher_Square cipher("key");
  FailingStream stream;
  try {
    cipher.CodeStream(&stream, nullptr, -1, TPAction::paEncode);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the disk went away");
  }
  // The hook heard of the end, and the end returned the feedback to the
  // initial vector.
  ASSERT_FALSE(log.calls.empty());
  EXPECT_EQ(log.calls.back(), ProgressLog::Call(&cipher, 0, 0));
  EXPECT_EQ(ToHex(cipher.Feedback(), 16), ToHex(cipher.Vector(), 16));
}

TEST(FileCoding, FilesCodeToTheBytesOfOneBufferCall) {
  std::mt19937 rng(76);
  const Bytes plain = RandomBytes(rng, 10000);
  for (const CipherCase& c : {kCiphers[0], kCiphers[4]}) {
    SCOPED_TRACE(c.name);
    zettest::TempDir dir;
    const std::string source = dir / "plain", dest = dir / "coded";
    zettest::WriteFile(source, Str(plain));
    zettest::WriteFile(dest, std::string(20000, 'x'));  // replaced, not overwritten in part
    Bytes expected = plain;
    c.make("password")->CodeBuffer(expected.data(), expected.size(), TPAction::paEncode);

    c.make("password")->CodeFile(source, dest, TPAction::paEncode);
    EXPECT_EQ(ToHex(AsBytes(zettest::ReadFile(dest))), ToHex(expected));
    EXPECT_EQ(zettest::ReadFile(source), Str(plain));

    // A blank destination: in place.
    c.make("password")->CodeFile(dest, "  ", TPAction::paDecode);
    EXPECT_EQ(zettest::ReadFile(dest), Str(plain));
  }
}

TEST(FileCoding, TheSameFileByAnotherNameIsCodedInPlace) {
  std::mt19937 rng(77);
  const Bytes plain = RandomBytes(rng, 5000);
  Bytes expected = plain;
  TCipher_Twofish("pw").CodeBuffer(expected.data(), expected.size(), TPAction::paEncode);
  enum Link { kSpelling, kHardLink, kSymbolicLink };
  for (Link link : {kSpelling, kHardLink, kSymbolicLink}) {
    SCOPED_TRACE(static_cast<int>(link));
    zettest::TempDir dir;
    const std::string file = dir / "a.bin";
    zettest::WriteFile(file, Str(plain));
    std::string other = dir / "other";
    if (link == kSpelling) other = (dir.path() / "." / "a.bin").string();
    if (link == kHardLink) std::filesystem::create_hard_link(file, other);
    if (link == kSymbolicLink) std::filesystem::create_symlink(file, other);
    TCipher_Twofish("pw").CodeFile(file, other, TPAction::paEncode);
    EXPECT_EQ(ToHex(AsBytes(zettest::ReadFile(file))), ToHex(expected));
  }
  // Names that differ in case are two files here.
  zettest::TempDir dir;
  zettest::WriteFile(dir / "a.bin", Str(plain));
  TCipher_Twofish("pw").CodeFile(dir / "a.bin", dir / "A.BIN", TPAction::paEncode);
  EXPECT_EQ(zettest::ReadFile(dir / "a.bin"), Str(plain));
  EXPECT_EQ(ToHex(AsBytes(zettest::ReadFile(dir / "A.BIN"))), ToHex(expected));
}

TEST(FileCoding, AFileThatCannotBeReadOrWrittenIsAClearError) {
  zettest::TempDir dir;
  const std::string source = dir / "plain";
  zettest::WriteFile(source, std::string(10000, 'p'));
  struct Case {
    const char* what;
    std::string source, dest;
    TPAction action;
    int error;
    std::string path;
  };
  const Case kCases[] = {
      {"a missing source", dir / "missing", dir / "out", TPAction::paEncode, ENOENT, dir / "missing"},
      {"a missing source in place", dir / "missing", "", TPAction::paEncode, ENOENT, dir / "missing"},
      {"a missing source to digest", dir / "missing", "", TPAction::paCalc, ENOENT, dir / "missing"},
      {"a folder as source", dir.path().string(), dir / "out", TPAction::paEncode, EISDIR, dir.path().string()},
      {"a destination in a missing folder", source, dir / "no" / "out", TPAction::paEncode, ENOENT, dir / "no" / "out"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    try {
      TCipher_Rijndael("pw").CodeFile(k.source, k.dest, k.action);
      ADD_FAILURE() << "no exception";
    } catch (const zet::OsError& e) {
      EXPECT_EQ(e.error(), k.error) << e.what();
      EXPECT_EQ(e.path(), k.path);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  }
  try {
    THash::CalcFile(nullptr, dir / "missing");
    ADD_FAILURE() << "no exception";
  } catch (const zet::OsError& e) {
    EXPECT_EQ(e.error(), ENOENT);
  }
}

TEST(FileCoding, AFailurePartWayLeavesNoHalfCodedCopy) {
  zettest::TempDir dir;
  const std::string source = dir / "plain", dest = dir / "coded";
  const std::string plain(10000, 'p');
  zettest::WriteFile(source, plain);
  ProgressLog stop_after_the_first_chunk(4096);
  EXPECT_THROW(TCipher_Rijndael("pw").CodeFile(source, dest, TPAction::paEncode), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dest));
  EXPECT_EQ(zettest::ReadFile(source), plain);
}

}  // namespace
}  // namespace zorcrypto
