// The standard security handler of PDF, revision 3: RC4 with a 128-bit file
// key, the permission value /P, and the owner and user check values /O and
// /U. These are the algorithms of ISO 32000-1 section 7.6.3 (Algorithms 1,
// 2, 3 and 5) for a 16-byte key, written as pure functions of their inputs
// so that each can be checked against a reference.
//
// Passwords are byte strings (Windows-1252 text); only their first 32 bytes
// count, and an empty password is padded entirely from the padding string.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/report/report_types.h"

namespace zetpdf {

using TPdfFileKey = std::array<std::uint8_t, 16>;
using TPdfCheckValue = std::array<std::uint8_t, 32>;
using TPdfFileID = std::array<std::uint8_t, 16>;

enum TrpxPDFEncBit : std::uint8_t { ePrint, eModify, eCopy, eAnnot };
using TrpxPDFEncBits = zetreport::TrpxSet<TrpxPDFEncBit>;

// /P for a set of permissions: (flags as a 4-bit number) * 4 - 64, so
// printing is bit 3, modifying bit 4, copying bit 5, annotating bit 6 and
// bits 7 to 32 are set; then the revision-3 bits that widen a permission
// the caller denied are cleared: high-quality printing (bit 12) without
// printing, document assembly (bit 11) without modifying, form filling
// (bit 9) without annotating. A protected document never grants what its
// caller denied. All four flags give -4; print alone gives -1340.
std::int32_t PdfPermissionValue(TrpxPDFEncBits flags);

// The first 32 bytes of `password`, completed from the padding string.
TPdfCheckValue PadPassword(std::string_view password);

// /O from the owner and user passwords (Algorithm 3).
TPdfCheckValue PdfOwnerValue(std::string_view owner, std::string_view user);

// The file key (Algorithm 2) from the user password, /O, /P and the first
// identifier of the document.
TPdfFileKey PdfFileKey(std::string_view user, const TPdfCheckValue& owner_value,
                       std::int32_t permissions, const TPdfFileID& id);

// /U (Algorithm 5): 16 bytes of check value followed by 16 zero bytes.
TPdfCheckValue PdfUserValue(const TPdfFileKey& key, const TPdfFileID& id);

// The key of one object's strings and streams (Algorithm 1, generation 0):
// MD5 of the file key, the object number's three low bytes (least
// significant first) and two zero bytes.
TPdfFileKey PdfObjectKey(const TPdfFileKey& key, int object_number);

// `bytes` RC4-encrypted (or decrypted) with the key of `object_number`.
std::string PdfCryptBytes(const TPdfFileKey& key, int object_number, std::string_view bytes);

// All security values of one document.
struct TPdfSecurity {
  TPdfFileKey EncKey{};
  TPdfCheckValue OPass{};
  TPdfCheckValue UPass{};
  std::int32_t EncBits = -4;
};

// Computes /O, the file key and /U. An empty owner password is replaced by
// the user password.
TPdfSecurity PdfPrepareSecurity(std::string_view owner, std::string_view user,
                                std::int32_t permissions, const TPdfFileID& id);

// The 16 bytes of a document identifier written as 32 hexadecimal digits.
// Throws std::invalid_argument for any other text.
TPdfFileID PdfFileIDBytes(std::string_view hex);

}  // namespace zetpdf
