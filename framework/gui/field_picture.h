// Pictures kept in BLOB fields.
#pragma once

#include <string_view>

#include "framework/gui/picture.h"
#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

namespace zetfw {

// Loads the picture in a BLOB field (every BLOB kind but the memos); `type`
// gets the content's file-type word ("bmp", "jpg", "png" ..., empty when it
// has none). An empty (NULL) field loads as an empty picture (true); false,
// with the picture empty, for a field that is no BLOB or holds something
// that is no picture.
bool LoadFieldPicture(const zetdb::TDataSet* dataset, std::u16string_view field, Picture& picture,
                      zet::WideString& type);

// Stores the picture in the BLOB field in its own format (DBCmd "editadd"
// first), or clears the field for an empty picture (DBCmd "edit"). False
// for a field that is no BLOB or when the data set refuses to edit.
bool SaveFieldPicture(const Picture& picture, zetdb::TDataSet* dataset, std::u16string_view field);

}  // namespace zetfw
