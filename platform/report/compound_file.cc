#include "platform/report/compound_file.h"

#include <cstdint>
#include <stdexcept>

#include "platform/report/little_endian.h"

namespace zetreport {
namespace {

constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kDifatSector = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kIdsPerSector = kCompoundSector / 4;
constexpr std::size_t kHeaderFatSectors = 109;
constexpr std::size_t kDirectoryEntry = 128;

enum : uint8_t { kUnusedEntry = 0, kStreamEntry = 2, kRootEntry = 5 };

// One directory entry: `name` (without its terminator), its kind, its
// child, its first sector and its size. Black in the directory's tree, no
// siblings, no class, no times.
void AppendEntry(std::string& out, std::u16string_view name, uint8_t kind, uint32_t child, uint32_t start,
                 uint64_t size) {
  const std::size_t at = out.size();
  out.append(kDirectoryEntry, '\0');
  for (std::size_t i = 0; i < name.size(); ++i) StoreLE(out, at + 2 * i, name[i], 2);
  StoreLE(out, at + 64, name.empty() ? 0 : 2 * (name.size() + 1), 2);
  out[at + 66] = static_cast<char>(kind);
  out[at + 67] = kind == kUnusedEntry ? 0 : 1;  // black
  StoreLE(out, at + 68, kNoStream, 4);          // left sibling
  StoreLE(out, at + 72, kNoStream, 4);          // right sibling
  StoreLE(out, at + 76, child, 4);
  if (kind == kUnusedEntry) return;
  StoreLE(out, at + 116, start, 4);
  StoreLE(out, at + 120, size, 8);
}

}  // namespace

std::string CompoundFile(std::u16string_view stream_name, std::string_view stream) {
  if (stream_name.empty() || stream_name.size() > 31) {
    throw std::invalid_argument("a compound document's stream name has 1 to 31 characters");
  }
  if (stream.size() < kCompoundMiniStreamCutoff) {
    throw std::invalid_argument("a stream below the mini-stream cut-off needs the mini stream");
  }
  if (stream.size() > kCompoundMaxStream) throw std::length_error("the stream is too long for a compound document");

  // Sectors: the stream's, one of the directory, then the FAT's and the
  // DIFAT's, whose counts depend on each other (every sector has its FAT
  // entry, the FAT's and DIFAT's own too).
  const std::size_t data = (stream.size() + kCompoundSector - 1) / kCompoundSector;
  const std::size_t directory = data;
  std::size_t fat = 1, difat = 0;
  for (;;) {
    difat = fat > kHeaderFatSectors ? (fat - kHeaderFatSectors + kIdsPerSector - 2) / (kIdsPerSector - 1) : 0;
    if (fat * kIdsPerSector >= data + 1 + fat + difat) break;
    ++fat;
  }
  const std::size_t first_fat = directory + 1;
  const std::size_t first_difat = first_fat + fat;
  const std::size_t sectors = first_difat + difat;

  std::string out;
  out.reserve(kCompoundSector * (sectors + 1));
  // Header.
  out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  out.append(16, '\0');              // class
  AppendLE16(out, 0x003E);           // minor version
  AppendLE16(out, 0x0003);           // major version: 512-byte sectors
  AppendLE16(out, 0xFFFE);           // byte order: little-endian
  AppendLE16(out, 9);                // sector size 2^9
  AppendLE16(out, 6);                // mini sector size 2^6
  out.append(6, '\0');
  AppendLE32(out, 0);                // directory sectors (always 0 in version 3)
  AppendLE32(out, static_cast<uint32_t>(fat));
  AppendLE32(out, static_cast<uint32_t>(directory));
  AppendLE32(out, 0);                // transaction signature
  AppendLE32(out, kCompoundMiniStreamCutoff);
  AppendLE32(out, kEndOfChain);      // no mini FAT
  AppendLE32(out, 0);
  AppendLE32(out, difat > 0 ? static_cast<uint32_t>(first_difat) : kEndOfChain);
  AppendLE32(out, static_cast<uint32_t>(difat));
  for (std::size_t i = 0; i < kHeaderFatSectors; ++i) {
    AppendLE32(out, i < fat ? static_cast<uint32_t>(first_fat + i) : kFreeSector);
  }

  // The stream, padded to its last sector.
  out.append(stream);
  out.append(data * kCompoundSector - stream.size(), '\0');

  // The directory.
  AppendEntry(out, u"Root Entry", kRootEntry, 1, kEndOfChain, 0);
  AppendEntry(out, stream_name, kStreamEntry, kNoStream, 0, stream.size());
  AppendEntry(out, u"", kUnusedEntry, kNoStream, 0, 0);
  AppendEntry(out, u"", kUnusedEntry, kNoStream, 0, 0);

  // The FAT: the stream's chain, the directory's one sector, the FAT's and
  // DIFAT's own sectors marked as theirs, the rest free.
  for (std::size_t s = 0; s < fat * kIdsPerSector; ++s) {
    uint32_t entry = kFreeSector;
    if (s + 1 < data) {
      entry = static_cast<uint32_t>(s + 1);
    } else if (s + 1 == data || s == directory) {
      entry = kEndOfChain;
    } else if (s >= first_fat && s < first_difat) {
      entry = kFatSector;
    } else if (s >= first_difat && s < sectors) {
      entry = kDifatSector;
    }
    AppendLE32(out, entry);
  }

  // The DIFAT: the FAT sectors past the header's 109, 127 a sector, each
  // sector ending in the next one's number.
  for (std::size_t d = 0; d < difat; ++d) {
    for (std::size_t i = 0; i < kIdsPerSector - 1; ++i) {
      const std::size_t listed = kHeaderFatSectors + d * (kIdsPerSector - 1) + i;
      AppendLE32(out, listed < fat ? static_cast<uint32_t>(first_fat + listed) : kFreeSector);
    }
    AppendLE32(out, d + 1 < difat ? static_cast<uint32_t>(first_difat + d + 1) : kEndOfChain);
  }
  return out;
}

}  // namespace zetreport
