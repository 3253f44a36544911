// The compound document (structured storage): the container in which
// spreadsheet programs keep a binary workbook, a file system in a file.
//
// A document is a header of 512 bytes followed by sectors of 512 bytes
// (version 3). The sector allocation table (FAT) chains the sectors of each
// stream: its entry for a sector is the stream's next sector, or an end
// mark; its own sectors are listed in the header (the first 109) and in
// master sectors (DIFAT) chained from the header for the rest. A directory
// of 128-byte entries names the streams; its root entry is the document.
//
// CompoundFile writes a document that holds one stream under the root, in
// sector order: the stream, the directory (one sector: the root, the
// stream, two unused entries), the FAT, the DIFAT. A stream shorter than
// the mini-stream cut-off (4096 bytes) would have to go into the mini
// stream, which this writer has no need for: the caller pads its stream to
// the cut-off with bytes its readers pass over.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zetreport {

inline constexpr std::size_t kCompoundSector = 512;
inline constexpr std::size_t kCompoundMiniStreamCutoff = 4096;
// Version 3 documents hold streams of at most 2 GB.
inline constexpr std::size_t kCompoundMaxStream = std::size_t{1} << 31;

// The document's bytes. std::invalid_argument for a stream shorter than
// kCompoundMiniStreamCutoff or a name of no or more than 31 characters,
// std::length_error for a stream longer than kCompoundMaxStream.
std::string CompoundFile(std::u16string_view stream_name, std::string_view stream);

}  // namespace zetreport
