// The output transport: where an export filter's file goes.
//
// A filter that writes to a named file asks the transport for a stream
// (GetStream), writes the whole document, and hands the stream back twice:
// DoFilterSave when the document is complete, FreeStream in every case. The
// transport owns the streams it gives out. A filter that writes many files
// and makes them files only at its end (one picture per page) tells the
// transport when a stream is written (Written), so that the transport holds
// no more than it needs for each file until then.
//
// The file transport never exposes a half-written document under the target
// name: it writes into a temporary file in the target's folder and renames
// it over the target only in DoFilterSave, after the data is on disk. A
// stream released without DoFilterSave (the export failed) takes its
// temporary file with it, so a failed export leaves the folder as it was.
// A written stream (Written) closes its file and starts putting it on disk
// meanwhile: thousands of page pictures hold no file descriptor each, and
// the first DoFilterSave puts all files written so far on disk at once (a
// sync of their file system) instead of waiting for the disk once per file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/report_stream.h"

namespace zetreport {

class TrpxIOTransport {
 public:
  TrpxIOTransport() = default;
  TrpxIOTransport(const TrpxIOTransport&) = delete;
  TrpxIOTransport& operator=(const TrpxIOTransport&) = delete;
  virtual ~TrpxIOTransport() = default;

  // A stream that writes the file `FileName` (UTF-8 path). Valid until
  // FreeStream. Throws EFCreateError when the file cannot be made.
  virtual TrpxStream* GetStream(const std::string& FileName) = 0;
  // Nothing more is written to `stream`; it is made the file (DoFilterSave)
  // or dropped (FreeStream) later. Throws EStreamError when what was written
  // cannot be kept.
  virtual void Written(TrpxStream* stream) {}
  // The document in `stream` is complete: make it the file. Throws
  // EStreamError when that fails; the target is then left as it was.
  virtual void DoFilterSave(TrpxStream* stream) = 0;
  // Releases `stream`; whatever was not saved with DoFilterSave is
  // discarded. Unknown or null streams are ignored. Never throws.
  virtual void FreeStream(TrpxStream* stream) noexcept = 0;
};

class TrpxIOTransportFile final : public TrpxIOTransport {
 public:
  TrpxIOTransportFile();
  ~TrpxIOTransportFile() override;  // discards every stream still held

  TrpxStream* GetStream(const std::string& FileName) override;
  void Written(TrpxStream* stream) override;
  void DoFilterSave(TrpxStream* stream) override;
  void FreeStream(TrpxStream* stream) noexcept override;

 private:
  class PendingFile;
  PendingFile& Find(TrpxStream* stream);
  std::vector<std::unique_ptr<PendingFile>> streams_;
  // Folders of files saved since the last FreeStream, not synced yet.
  std::vector<std::filesystem::path> unsynced_folders_;
  // Files closed by Written so far, and how many of them are on disk.
  std::uint64_t closed_files_ = 0;
  std::uint64_t synced_through_ = 0;
};

}  // namespace zetreport
