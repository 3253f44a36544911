// The font dialog seam: choosing a character format (see seam.h for the
// family).
//
// The dialog starts with the format it is given and, when the user presses
// OK, gives the chosen one back in its place. The format is what a
// letterhead's character format can hold: family, size in points, bold,
// italic, underline, strike-out and colour.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/seam.h"

namespace zetgui {

struct FontChoice {
  std::u16string family;
  double size = 10;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
  std::uint32_t color = 0;  // 0xRRGGBB
  friend bool operator==(const FontChoice&, const FontChoice&) = default;
};

class FontDialogSeam {
 public:
  virtual ~FontDialogSeam() = default;
  // True when the user chose; `font` then holds the choice.
  virtual bool FontDialog(FontChoice& font) = 0;

  static std::shared_ptr<FontDialogSeam> MakeHeadless();
};

inline std::shared_ptr<FontDialogSeam> FontDialogs() { return Installed<FontDialogSeam>::Get(); }

}  // namespace zetgui
