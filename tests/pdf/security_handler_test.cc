// The standard security handler's values against a reference made by qpdf
// ("qpdf --allow-weak-crypto --static-id --encrypt user owner 128
// --use-aes=n" on a file with ID 00112233445566778899aabbccddeeff, P = -4).
#include "pdf/security_handler.h"

#include <gtest/gtest.h>

#include <string>

namespace zetpdf {
namespace {

// Writes the high nibble of each byte first, so 0x0b becomes "0b" and N bytes give 2N lower-case
// digits. The expected values below are in that form.
template <std::size_t N>
std::string Hex(const std::array<std::uint8_t, N>& a) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : a) {
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 15]);
  }
  return s;
}

const TPdfFileID kId = PdfFileIDBytes("00112233445566778899aabbccddeeff");

TEST(SecurityHandlerTest, ReproducesTheQpdfReference) {
  const TPdfSecurity s = PdfPrepareSecurity("owner", "user", -4, kId);
  EXPECT_EQ(Hex(s.OPass), "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671");
  EXPECT_EQ(Hex(s.EncKey), "2e76247e4b9d5c6aa46d224a2e740d27");
  // Two hex digits stand for a byte, so the split at 32 parts the 32-byte value after byte 16.
  const std::string u = Hex(s.UPass);
  EXPECT_EQ(u.substr(0, 32), "d798239dd347dc3afe3dd10515bb5843");
  EXPECT_EQ(u.substr(32), std::string(32, '0'));  // 16 zero bytes
  EXPECT_EQ(s.EncBits, -4);
}

TEST(SecurityHandlerTest, EmptyOwnerPasswordIsTheUserPassword) {
  const TPdfSecurity a = PdfPrepareSecurity("", "user", -4, kId);
  const TPdfSecurity b = PdfPrepareSecurity("user", "user", -4, kId);
  EXPECT_EQ(a.OPass, b.OPass);
  EXPECT_EQ(a.EncKey, b.EncKey);
}

TEST(SecurityHandlerTest, OnlyTheFirst32PasswordBytesCount) {
  // Ten digits and the letters a to v make exactly 32 characters; the eight added in p40 must
  // change nothing, in the owner or the user password.
  const std::string p32 = "0123456789abcdefghijklmnopqrstuv";
  const std::string p40 = p32 + "wxyz!@#$";
  const TPdfSecurity a = PdfPrepareSecurity(p40, p40, -4, kId);
  const TPdfSecurity b = PdfPrepareSecurity(p32, p32, -4, kId);
  EXPECT_EQ(a.OPass, b.OPass);
  EXPECT_EQ(a.EncKey, b.EncKey);
  EXPECT_EQ(a.UPass, b.UPass);
  EXPECT_EQ(PadPassword(p40), PadPassword(p32));
}

TEST(SecurityHandlerTest, EmptyPasswordIsThePaddingString) {
  EXPECT_EQ(Hex(PadPassword("")),
            "28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a");
  // A short password keeps its own bytes, 61 62 for "ab", and the padding then starts from its
  // first byte, 28 bf, not from its third.
  EXPECT_EQ(Hex(PadPassword("ab")).substr(0, 8), "616228bf");
}

TEST(SecurityHandlerTest, PermissionValues) {
  struct Case {
    TrpxPDFEncBits flags;
    std::int32_t p;
  };
  // Each sum starts from -64, adds the allowed flags and takes off the widening bits of the denied
  // ones. Print alone is -64 + 4 = -60, less 0x400 and 0x100, which gives -1340; print with copy
  // starts at -64 + 4 + 16 = -44.
  const Case cases[] = {
      // A denied permission also clears the revision-3 bit that widens it:
      // high-quality printing (bit 12), assembly (bit 11), form filling
      // (bit 9).
      {{ePrint, eModify, eCopy, eAnnot}, -4},
      {{}, -64 - 0x800 - 0x400 - 0x100},
      {{ePrint}, -60 - 0x400 - 0x100},
      {{eModify}, -56 - 0x800 - 0x100},
      {{eCopy}, -48 - 0x800 - 0x400 - 0x100},
      {{eAnnot}, -32 - 0x800 - 0x400},
      {{ePrint, eCopy}, -44 - 0x400 - 0x100},
  };
  for (const Case& c : cases) EXPECT_EQ(PdfPermissionValue(c.flags), c.p) << c.flags.Bits();
}

TEST(SecurityHandlerTest, ObjectKeysDifferPerObjectAndDecryptSymmetrically) {
  const TPdfSecurity s = PdfPrepareSecurity("owner", "user", -4, kId);
  EXPECT_NE(PdfObjectKey(s.EncKey, 1), PdfObjectKey(s.EncKey, 2));
  // Only the three low bytes of the object number take part.
  EXPECT_EQ(PdfObjectKey(s.EncKey, 5), PdfObjectKey(s.EncKey, 5 + (1 << 24)));
  const std::string plain = "BT /F0 12 Tf (Hello) Tj ET";
  // The same call with the same key and object number is used both ways, and the length must stay
  // as it was.
  const std::string enc = PdfCryptBytes(s.EncKey, 7, plain);
  EXPECT_EQ(enc.size(), plain.size());
  EXPECT_NE(enc, plain);
  EXPECT_EQ(PdfCryptBytes(s.EncKey, 7, enc), plain);
}

TEST(SecurityHandlerTest, FileIdentifierText) {
  EXPECT_EQ(Hex(PdfFileIDBytes("00112233445566778899AABBCCDDEEFF")),
            "00112233445566778899aabbccddeeff");
  EXPECT_THROW(PdfFileIDBytes("0011"), std::invalid_argument);
  // This text has the full 32 characters, so the final g alone must cause the throw; the case
  // above fails on length.
  EXPECT_THROW(PdfFileIDBytes("0011223344556677889aabbccddeeffg"), std::invalid_argument);
}

}  // namespace
}  // namespace zetpdf
