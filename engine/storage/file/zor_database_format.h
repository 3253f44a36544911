// The byte layout of a disk database file: the prologue records, the page
// header, the page types and the places of the free-space pages.
//
// A database is one file: a prologue (file header, crypto header, locked
// bytes, object-id counter) followed by equal-sized pages. The prologue
// areas are placed by the sizes they store, never by constants, so a reader
// derives every offset from the file (see TZORDiskPageManager). All integers
// are little-endian and every record is packed; the structs below are plain
// in-memory copies, read from and written to bytes through explicit
// accessors (Decode/Encode), never cast onto a buffer.
//
// Free-space pages: a PFS page maps D*8 pages one bit each and sits at the
// first page of its span; an EAM page maps D*4 extents two bits each and sits
// at the first page of its span, or one page later when that page is already
// a PFS page. D is the data part of a page, E the pages per extent.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/base/zor_error_codes.h"

namespace zor {

// --- Prologue ---------------------------------------------------------------

inline constexpr char kDBSignature[] = "ZER0UZODUDEDEZEV";  // 16 characters
inline constexpr int kDBSignatureLength = 16;
inline constexpr int16_t kDBHeaderSize = 76;
inline constexpr int16_t kCryptoHeaderSize = 280;
inline constexpr int16_t kLockedByteSize = 20;
inline constexpr double kDBVersion = 7.91;
// Files older than this always need repair.
inline constexpr double kMinSoundVersion = 2.99;

inline constexpr uint8_t kWriteChangesWriting = 1;
inline constexpr uint8_t kWriteChangesDone = 2;

struct TZORDBHeader {
  std::array<char, 16> Signature{};
  int16_t HeaderSize = 0;
  double Version = 0;
  uint16_t PageSize = 0;
  uint16_t PageCountInExtent = 0;
  int32_t TotalPageCount = 0;
  int32_t LastUsedPageNo = 0;
  int32_t State = 0;
  uint8_t WriteChangesState = 0;
  uint8_t Encrypted = 0;  // 0xFF when the file has a password
  // At 44, in what was reserved (zero in older files): how many connections
  // hold pages allocated in the free-space maps that they have neither
  // committed nor cancelled. A connection counts itself in with its first
  // such allocation and out when it has none left; one that dies leaves its
  // count behind, and the next connection to a file nobody else has open
  // gives the pages no commit ever wrote back to the maps.
  int32_t UnsettledAllocations = 0;
  std::array<uint8_t, 28> Reserved{};

  static constexpr int kSize = 76;
  void Decode(const uint8_t* bytes);  // kSize bytes
  void Encode(uint8_t* bytes) const;  // kSize bytes
  std::string SignatureText() const { return std::string(Signature.data(), Signature.size()); }
};

struct TZORCryptoHeader {
  int16_t CryptoHeaderSize = 0;
  uint8_t CryptoAlgorithm = 0;
  uint8_t CryptoMode = 0;
  std::array<uint8_t, 256> ControlBlock{};
  uint32_t ControlBlockCRC = 0;
  std::array<uint8_t, 16> Reserverd{};

  static constexpr int kSize = 280;
  static constexpr int kControlBlockSize = 256;
  void Decode(const uint8_t* bytes);
  void Encode(uint8_t* bytes) const;
};

// Only LockedByteSize has a value; the single bytes are lock positions.
struct TZORLockedBytes {
  int16_t LockedByteSize = 0;
  std::array<uint8_t, 18> Bytes{};  // FSMByte, TablesByte, DBHeaderByte, Reserved

  static constexpr int kSize = 20;
  static constexpr int kFSMByte = 2;
  static constexpr int kTablesByte = 3;
  static constexpr int kDBHeaderByte = 4;
  void Decode(const uint8_t* bytes);
  void Encode(uint8_t* bytes) const;
};

// --- Page header ------------------------------------------------------------
//
// The first 40 bytes of every disk page, read and written in place in a page
// buffer by these accessors.

inline constexpr uint16_t kDiskPageHeaderSize = 40;
inline constexpr char kPageSignature[] = "ZORP";

namespace page_header {
inline constexpr int kSignature = 0;
inline constexpr int kState = 4;
inline constexpr int kPageType = 8;
inline constexpr int kNextPageNo = 10;
inline constexpr int kCRC32 = 14;
inline constexpr int kCRCType = 18;
inline constexpr int kHashType = 19;
inline constexpr int kCipherype = 20;
inline constexpr int kMACType = 21;
inline constexpr int kObjectID = 22;
inline constexpr int kRecordPageNo = 26;
inline constexpr int kRecordItemNo = 30;
}  // namespace page_header

// A freed page carries this State; written States never reach 0x7FFFFFFD.
inline constexpr int32_t kFreedPageState = 0x7FFFFFFF;
inline constexpr int32_t kStateWrapLimit = 0x7FFFFFFD;

// Little-endian fields at any alignment (the file layout is little-endian,
// and so is every processor the engine is built for: see the .cc).
namespace layout_detail {
template <class T>
inline T Get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
inline void Put(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}
}  // namespace layout_detail
inline int64_t ReadInt64(const uint8_t* p) { return layout_detail::Get<int64_t>(p); }
inline int32_t ReadInt32(const uint8_t* p) { return layout_detail::Get<int32_t>(p); }
inline uint32_t ReadUInt32(const uint8_t* p) { return layout_detail::Get<uint32_t>(p); }
inline int16_t ReadInt16(const uint8_t* p) { return layout_detail::Get<int16_t>(p); }
inline uint16_t ReadUInt16(const uint8_t* p) { return layout_detail::Get<uint16_t>(p); }
inline void WriteInt64(uint8_t* p, int64_t v) { layout_detail::Put(p, v); }
inline void WriteInt32(uint8_t* p, int32_t v) { layout_detail::Put(p, v); }
inline void WriteUInt32(uint8_t* p, uint32_t v) { layout_detail::Put(p, v); }
inline void WriteInt16(uint8_t* p, int16_t v) { layout_detail::Put(p, v); }
inline void WriteUInt16(uint8_t* p, uint16_t v) { layout_detail::Put(p, v); }

// Sets a page header to the values of a fresh page: "ZORP", State 0, type 0,
// no next page, no CRC or cipher, no owner, no record. Bytes 32-39 untouched.
void InitDiskPageHeader(uint8_t* page);

// --- Page types -------------------------------------------------------------

enum TZORPageType : uint16_t {
  ptUnknown = 0,
  ptEmpty = 1,
  ptEAM = 2,
  ptPFS = 3,
  ptFileSystemDirectory = 4,
  ptActiveSessionList = 5,
  ptTableList = 6,
  ptTableLocks = 7,
  ptTableMetaData = 8,
  ptTableMostUpdated = 9,
  ptTableRecord = 10,
  ptTableBlob = 11,
  ptTableIndex = 12,
};
// GetPage accepts any stored type when asked for this one.
inline constexpr uint16_t kAnyPageType = 255;

// The display name of a page type; raises 30382 above 12.
std::string GetPageTypeName(uint16_t page_type);
// Raises `native_error_code` "Wrong page type..." unless found == expected.
void CheckPageType(uint16_t found, uint16_t expected, const ZORError& native_error_code);

// --- Free-space page positions ----------------------------------------------

// The spans of the free-space maps for one page geometry. Computed in 64
// bits; a geometry whose spans do not fit 32-bit page numbers is invalid.
class TZORFreeSpaceGeometry {
 public:
  // page_data_size >= 1, pages_per_extent >= 1 (see IsValid).
  TZORFreeSpaceGeometry(int32_t page_data_size, int32_t pages_per_extent);

  // True when both are positive and the EAM span fits an int32.
  static bool IsValid(int64_t page_data_size, int64_t pages_per_extent);

  int32_t PFSPagesAddressed() const { return pfs_span_; }     // D * 8
  int32_t EAMExtentsAddressed() const { return eam_extents_; }  // D * 4
  int32_t EAMPagesAddressed() const { return eam_span_; }     // D * 4 * E
  int32_t PageCountInExtent() const { return extent_; }

  int32_t PFSPageOfGroup(int32_t group) const;
  int32_t EAMPageOfGroup(int32_t group) const;
  int32_t PFSPageFor(int32_t page_no) const { return PFSPageOfGroup(page_no / pfs_span_); }
  int32_t EAMPageFor(int32_t page_no) const { return EAMPageOfGroup(page_no / eam_span_); }
  bool IsSystemPage(int32_t page_no) const;
  // Byte index in the PFS data part and bit of a page.
  int32_t PFSByte(int32_t page_no) const { return (page_no % pfs_span_) / 8; }
  int32_t PFSBit(int32_t page_no) const { return (page_no % pfs_span_) % 8; }
  // Byte index in the EAM data part and the shift of an extent's two bits.
  int32_t EAMByte(int32_t extent) const { return (extent % eam_extents_) / 4; }
  int32_t EAMShift(int32_t extent) const { return 2 * ((extent % eam_extents_) % 4); }

 private:
  int32_t pfs_span_;
  int32_t eam_extents_;
  int32_t eam_span_;
  int32_t extent_;
};

// The header search: the offset of a file header (signature followed by
// HeaderSize 76) in `bytes`, testing only offsets whose 18 bytes lie inside;
// -1 when none.
int64_t FindSignatureIn(const uint8_t* bytes, int64_t count);

}  // namespace zor
