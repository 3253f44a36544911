// What a picture is, read from its first bytes without decoding it.
//
// Picture views carry their graphic as file bytes (PNG, JPEG, BMP or an
// enhanced metafile). Preparing, the PDF writer and the exports need its
// kind and size before anyone decodes it; this reads them from the headers,
// checking every offset against the bytes, and refuses sizes beyond
// kMaxPictureSide. PNG transparency is read from the colour type and a tRNS
// chunk.
#pragma once

#include <string>

#include "platform/report/report_view.h"

namespace zetreport {

// Fills `picture` (kind, data, size, PNG transparency) from `bytes`. False,
// with `why` saying what is wrong ("is not a PNG, JPEG, BMP or metafile"),
// when the bytes are not a picture of a known kind or its header is damaged.
// Empty bytes give an empty picture and true.
bool DescribePicture(std::string bytes, TrpxPicture& picture, std::string& why);

}  // namespace zetreport
