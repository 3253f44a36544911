// Byte accessors of the database file's records. Each field is copied with
// memcpy at its fixed offset; the host is little-endian (x86-64, aarch64),
// which a static_assert pins down rather than byte-swapping at run time.
#include "engine/storage/file/zor_database_format.h"

#include <bit>
#include <cstring>
#include <limits>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"

namespace zor {

// Copies the prologue records field by field between structs and their packed bytes, stamps fresh
// page headers, names and checks page types, and works out where the free-space map pages lie.
// Each Decode and its Encode share one set of offsets, so a layout change must touch both. Buffers
// come as bare pointers: the caller must supply the full record length. The geometry methods rest
// on spans fixed in the constructor, which IsValid should have approved first.
static_assert(std::endian::native == std::endian::little, "the file layout is little-endian");

namespace {

// memcpy lets a field sit at any alignment, such as the double at offset 18 of the file header.
template <class T>
T Get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// T sets how many bytes are written, so the type of the argument is part of the layout.
template <class T>
void Put(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace


// Copies without judging: signature, sizes and version are taken as found. The fields leave no
// gaps, ending with 48 + 28 = 76 bytes.
void TZORDBHeader::Decode(const uint8_t* b) {
  std::memcpy(Signature.data(), b, 16);
  HeaderSize = Get<int16_t>(b + 16);
  Version = Get<double>(b + 18);
  PageSize = Get<uint16_t>(b + 26);
  PageCountInExtent = Get<uint16_t>(b + 28);
  TotalPageCount = Get<int32_t>(b + 30);
  LastUsedPageNo = Get<int32_t>(b + 34);
  State = Get<int32_t>(b + 38);
  WriteChangesState = b[42];
  Encrypted = b[43];
  UnsettledAllocations = Get<int32_t>(b + 44);
  std::memcpy(Reserved.data(), b + 48, 28);
}

void TZORDBHeader::Encode(uint8_t* b) const {
  std::memcpy(b, Signature.data(), 16);
  Put(b + 16, HeaderSize);
  Put(b + 18, Version);
  Put(b + 26, PageSize);
  Put(b + 28, PageCountInExtent);
  Put(b + 30, TotalPageCount);
  Put(b + 34, LastUsedPageNo);
  Put(b + 38, State);
  b[42] = WriteChangesState;
  b[43] = Encrypted;
  Put(b + 44, UnsettledAllocations);
  std::memcpy(b + 48, Reserved.data(), 28);
}

// The parts add up to 2 + 1 + 1 + 256 + 4 + 16 = 280 bytes. The CRC is only copied here, not
// compared with the control block.
void TZORCryptoHeader::Decode(const uint8_t* b) {
  CryptoHeaderSize = Get<int16_t>(b);
  CryptoAlgorithm = b[2];
  CryptoMode = b[3];
  std::memcpy(ControlBlock.data(), b + 4, 256);
  ControlBlockCRC = Get<uint32_t>(b + 260);
  std::memcpy(Reserverd.data(), b + 264, 16);
}

void TZORCryptoHeader::Encode(uint8_t* b) const {
  Put(b, CryptoHeaderSize);
  b[2] = CryptoAlgorithm;
  b[3] = CryptoMode;
  std::memcpy(b + 4, ControlBlock.data(), 256);
  Put(b + 260, ControlBlockCRC);
  std::memcpy(b + 264, Reserverd.data(), 16);
}

// Bytes starts at record offset 2, so the lock position kFSMByte (2) corresponds to Bytes[0] and
// kDBHeaderByte (4) to Bytes[2].
void TZORLockedBytes::Decode(const uint8_t* b) {
  LockedByteSize = Get<int16_t>(b);
  std::memcpy(Bytes.data(), b + 2, 18);
}

void TZORLockedBytes::Encode(uint8_t* b) const {
  Put(b, LockedByteSize);
  std::memcpy(b + 2, Bytes.data(), 18);
}

void InitDiskPageHeader(uint8_t* page) {
  using namespace page_header;
  // Four characters only; the literal's terminating zero would land on the State field.
  std::memcpy(page + kSignature, kPageSignature, 4);
  Put<int32_t>(page + kState, 0);
  // T is spelled out because a bare 0 is an int: it would put four bytes at offset 8 and run into
  // the next-page number at 10.
  Put<uint16_t>(page + kPageType, 0);
  // -1 means none, since 0 is a real page number.
  Put<int32_t>(page + kNextPageNo, -1);
  Put<uint32_t>(page + kCRC32, 0);
  page[kCRCType] = page[kHashType] = page[kCipherype] = page[kMACType] = 0;
  Put<int32_t>(page + kObjectID, -1);
  Put<int32_t>(page + kRecordPageNo, -1);
  Put<uint16_t>(page + kRecordItemNo, 0);
}

std::string GetPageTypeName(uint16_t page_type) {
  static const char* const kNames[] = {
      "Unknown Page",           "Empty Page",     "EAM Page",
      "PFS Page",               "FileSystemDirectory Page", "ActiveSessionList Page",
      "TableList Page",         "TableLocks Page", "TableMetaData Page",
      "TableMostUpdated Page",  "TableRecord Page", "TableBlob Page",
      "TableIndex Page"};
  // The names are indexed by type value, so their order must follow TZORPageType; a new type needs
  // both a name and a new upper bound here.
  if (page_type > ptTableIndex) throw EZORException(err::kDatabaseFormatUnknownPageType, {int(page_type)});
  return kNames[page_type];
}

void CheckPageType(uint16_t found, uint16_t expected, const ZORError& native_error_code) {
  if (found == expected) return;
  throw EZORException(native_error_code, "Wrong page type. Found '%s', but expecting: '%s'",
                      {GetPageTypeName(found), GetPageTypeName(expected)});
}

// These products are computed in 32 bits, so the arguments must have passed IsValid. With 4000
// data bytes and 8 pages per extent the spans are 32000 pages, 16000 extents and 128000 pages.
TZORFreeSpaceGeometry::TZORFreeSpaceGeometry(int32_t page_data_size, int32_t pages_per_extent)
    : pfs_span_(page_data_size * 8),
      eam_extents_(page_data_size * 4),
      eam_span_(page_data_size * 4 * pages_per_extent),
      extent_(pages_per_extent) {}

// Both spans need their own test: with one page per extent the PFS span (D * 8) is larger than the
// EAM span (D * 4).
bool TZORFreeSpaceGeometry::IsValid(int64_t page_data_size, int64_t pages_per_extent) {
  return page_data_size > 0 && pages_per_extent > 0 &&
         page_data_size * 8 <= std::numeric_limits<int32_t>::max() &&
         page_data_size * 4 * pages_per_extent <= std::numeric_limits<int32_t>::max();
}

int32_t TZORFreeSpaceGeometry::PFSPageOfGroup(int32_t group) const {
  return static_cast<int32_t>(int64_t{group} * pfs_span_);
}

// With D = 4000 and one page per extent, group 1 starts at 16000 and stays there, while group 2
// starts at 32000, a PFS page, and moves to 32001.
int32_t TZORFreeSpaceGeometry::EAMPageOfGroup(int32_t group) const {
  const int64_t page = int64_t{group} * eam_span_;
  return static_cast<int32_t>(page % pfs_span_ == 0 ? page + 1 : page);
}

bool TZORFreeSpaceGeometry::IsSystemPage(int32_t p) const {
  // Below both spans only pages 0 (PFS) and 1 (EAM) are map pages; most
  // files never pass the first span, so most calls need no division.
  if (p >= 0 && p < pfs_span_ && p < eam_span_) return p <= 1;
  // The first page of an EAM span is a map page either way: the EAM page itself, or the PFS page
  // that displaced it.
  if (p % pfs_span_ == 0 || p % eam_span_ == 0) return true;
  // What remains is a displaced EAM page, recognised by its predecessor starting both spans, as
  // 32001 does after 32000.
  const int64_t q = int64_t{p} - 1;
  return q % pfs_span_ == 0 && q % eam_span_ == 0;
}

// Steps one byte at a time, so a header is found at any offset, and the first match wins. The size
// check passes over signature text not followed by 76. Fewer than 18 bytes give -1.
int64_t FindSignatureIn(const uint8_t* bytes, int64_t count) {
  for (int64_t at = 0; at + kDBSignatureLength + 2 <= count; ++at) {
    if (std::memcmp(bytes + at, kDBSignature, kDBSignatureLength) == 0 &&
        Get<int16_t>(bytes + at + kDBSignatureLength) == kDBHeaderSize) {
      return at;
    }
  }
  return -1;
}

}  // namespace zor
