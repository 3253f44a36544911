// The clipboard seam: the text on the system clipboard (see seam.h for the
// family). Without windows the clipboard is a text kept in the process, so
// copy and paste still meet.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/gui/seam.h"

namespace zetgui {

class ClipboardSeam {
 public:
  virtual ~ClipboardSeam() = default;
  virtual std::u16string GetText() = 0;
  virtual void SetText(std::u16string_view text) = 0;

  static std::shared_ptr<ClipboardSeam> MakeHeadless();
};

inline std::shared_ptr<ClipboardSeam> Clipboard() { return Installed<ClipboardSeam>::Get(); }

}  // namespace zetgui
