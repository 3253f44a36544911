// Memory streams; the file streams live with the output transport.
#include "platform/report/report_stream.h"

#include <utility>

namespace zetreport {

void TrpxMemoryStream::Write(const void* data, std::size_t size) {
  if (size == 0) return;
  bytes_.append(static_cast<const char*>(data), size);
}

std::string TrpxMemoryStream::TakeBytes() {
  std::string out = std::move(bytes_);
  bytes_.clear();
  return out;
}

}  // namespace zetreport
