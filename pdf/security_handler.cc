// Revision 3 of the standard security handler, 128-bit key.
#include "pdf/security_handler.h"

#include <cstring>
#include <stdexcept>

#include "pdf/md5.h"
#include "pdf/rc4.h"

namespace zetpdf {

namespace {

// The padding string of the standard security handler.
constexpr std::uint8_t kPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// RC4 of `data` in place with `key`, then 19 more rounds with the key's
// bytes XORed with 1..19 (the revision-3 iteration of Algorithms 3 and 5).
void Rc4TwentyRounds(const std::uint8_t* key, std::uint8_t* data, std::size_t length) {
  std::uint8_t round_key[16];
  for (int i = 0; i <= 19; ++i) {
    // Round 0 uses the key unchanged. Each later round key is made from the original key, not from
    // the round before it.
    for (int k = 0; k < 16; ++k) round_key[k] = static_cast<std::uint8_t>(key[k] ^ i);
    TrpxRC4 rc4;
    // The schedule is set up anew for each round, because Crypt leaves the permutation altered.
    rc4.Start(round_key, 16);
    rc4.Crypt(data, data, length);
  }
}

// 50 more MD5 rounds over the 16-byte digest.
void Md5FiftyRounds(std::uint8_t digest[16]) {
  for (int i = 0; i < 50; ++i) MD5Digest(digest, 16, digest);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::int32_t PdfPermissionValue(TrpxPDFEncBits flags) {
  // The four low flags land in bits 3 to 6, bits 1 and 2 stay 0 and everything above is 1: flags
  // of 15 give 60 - 64 = -4, and 0 gives -64.
  std::uint32_t p = static_cast<std::uint32_t>(static_cast<std::int32_t>(flags.Bits() & 15) * 4 - 64);
  // Bits numbered from 1 as the standard numbers them.
  constexpr auto bit = [](int n) { return std::uint32_t{1} << (n - 1); };
  // These higher bits start out set and are cleared for each right that is missing. With no flags
  // at all the result is -64 - 2048 - 1024 - 256 = -3392.
  if (!flags.Contains(ePrint)) p &= ~bit(12);
  if (!flags.Contains(eModify)) p &= ~bit(11);
  if (!flags.Contains(eAnnot)) p &= ~bit(9);
  return static_cast<std::int32_t>(p);
}

TPdfCheckValue PadPassword(std::string_view password) {
  TPdfCheckValue out;
  // Bytes after the 32nd are ignored. A 6-byte password is followed by the first 26 padding bytes,
  // and an empty one gives the whole padding string.
  const std::size_t n = password.size() < 32 ? password.size() : 32;
  std::memcpy(out.data(), password.data(), n);
  std::memcpy(out.data() + n, kPadding, 32 - n);
  return out;
}

// The owner password only supplies the key; what gets encrypted is the padded user password.
// Whoever knows the owner password can therefore undo the rounds and recover the user password.
TPdfCheckValue PdfOwnerValue(std::string_view owner, std::string_view user) {
  const TPdfCheckValue owner_padded = PadPassword(owner);
  std::uint8_t h[16];
  MD5Digest(owner_padded.data(), owner_padded.size(), h);
  Md5FiftyRounds(h);
  TPdfCheckValue out = PadPassword(user);
  Rc4TwentyRounds(h, out.data(), out.size());
  return out;
}

TPdfFileKey PdfFileKey(std::string_view user, const TPdfCheckValue& owner_value,
                       std::int32_t permissions, const TPdfFileID& id) {
  const TPdfCheckValue user_padded = PadPassword(user);
  const std::uint32_t p = static_cast<std::uint32_t>(permissions);
  // Lowest byte first, whatever the machine's byte order: -4 becomes FC FF FF FF.
  const std::uint8_t p_bytes[4] = {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                                   static_cast<std::uint8_t>(p >> 16),
                                   static_cast<std::uint8_t>(p >> 24)};
  TrpxMD5 md5;
  // A reader repeats this hash from the file's own entries, so the order of the four parts is
  // fixed, and the permissions and identifier must be the very values written to the file.
  md5.Update(user_padded.data(), user_padded.size());
  md5.Update(owner_value.data(), owner_value.size());
  md5.Update(p_bytes, sizeof p_bytes);
  md5.Update(id.data(), id.size());
  md5.Finalize();
  TPdfFileKey key;
  std::memcpy(key.data(), md5.Digest(), 16);
  Md5FiftyRounds(key.data());
  return key;
}

TPdfCheckValue PdfUserValue(const TPdfFileKey& key, const TPdfFileID& id) {
  TrpxMD5 md5;
  md5.Update(kPadding, sizeof kPadding);
  md5.Update(id.data(), id.size());
  md5.Finalize();
  // Only the first 16 bytes carry the check value; the other 16 remain zero from the
  // initialisation.
  TPdfCheckValue out{};
  std::memcpy(out.data(), md5.Digest(), 16);
  Rc4TwentyRounds(key.data(), out.data(), 16);
  return out;
}

TPdfFileKey PdfObjectKey(const TPdfFileKey& key, int object_number) {
  std::uint8_t buf[21];
  std::memcpy(buf, key.data(), 16);
  const std::uint32_t n = static_cast<std::uint32_t>(object_number);
  // The three low bytes of the object number are followed by two for the generation, which is 0:
  // object 258 gives 02 01 00 00 00.
  buf[16] = static_cast<std::uint8_t>(n);
  buf[17] = static_cast<std::uint8_t>(n >> 8);
  buf[18] = static_cast<std::uint8_t>(n >> 16);
  buf[19] = 0;
  buf[20] = 0;
  TPdfFileKey out;
  MD5Digest(buf, sizeof buf, out.data());
  return out;
}

std::string PdfCryptBytes(const TPdfFileKey& key, int object_number, std::string_view bytes) {
  const TPdfFileKey object_key = PdfObjectKey(key, object_number);
  std::string out(bytes);
  // A fresh cipher for each call keeps the result independent of earlier ones, so the same call on
  // the output gives the input back.
  TrpxRC4 rc4;
  rc4.Start(object_key.data(), 16);
  rc4.Crypt(out.data(), out.data(), out.size());
  return out;
}

TPdfSecurity PdfPrepareSecurity(std::string_view owner, std::string_view user,
                                std::int32_t permissions, const TPdfFileID& id) {
  // Without an owner password the user password takes its place, so it opens the file in either
  // role.
  if (owner.empty()) owner = user;
  TPdfSecurity s;
  s.EncBits = permissions;
  // The order matters: the file key hashes the owner value, and the user value is encrypted with
  // the file key.
  s.OPass = PdfOwnerValue(owner, user);
  s.EncKey = PdfFileKey(user, s.OPass, permissions, id);
  s.UPass = PdfUserValue(s.EncKey, id);
  return s;
}

TPdfFileID PdfFileIDBytes(std::string_view hex) {
  // The exact length is checked first, so the digit pairs read below, up to index 31, are all
  // present.
  if (hex.size() != 32) throw std::invalid_argument("file identifier must have 32 hex digits");
  TPdfFileID id;
  for (std::size_t i = 0; i < 16; ++i) {
    const int hi = HexValue(hex[2 * i]), lo = HexValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) throw std::invalid_argument("file identifier must have 32 hex digits");
    id[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return id;
}

}  // namespace zetpdf
