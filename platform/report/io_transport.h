// The output transport: where an export filter's file goes.
//
// A filter that writes to a named file asks the transport for a stream
// (GetStream), writes the whole document, and hands the stream back twice:
// DoFilterSave when the document is complete, FreeStream in every case. The
// transport owns the streams it gives out.
//
// The file transport never exposes a half-written document under the target
// name: it writes into a temporary file in the target's folder and renames
// it over the target only in DoFilterSave, after the data is on disk. A
// stream released without DoFilterSave (the export failed) takes its
// temporary file with it, so a failed export leaves the folder as it was.
#pragma once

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
  void DoFilterSave(TrpxStream* stream) override;
  void FreeStream(TrpxStream* stream) noexcept override;

 private:
  class PendingFile;
  std::vector<std::unique_ptr<PendingFile>> streams_;
};

}  // namespace zetreport
