// The Qt provider of the font dialog seam: QFontDialog (Qt's own widget
// dialog) for family, size, styles and effects; the colour, which
// QFontDialog does not offer, is kept as it was given. The program's
// start-up installs it with the others (app/desktop_services.h).
#pragma once

#include "platform/gui/font_dialog_seam.h"

namespace zetgui {

class QtFontDialogSeam : public FontDialogSeam {
 public:
  bool FontDialog(FontChoice& font) override;
};

}  // namespace zetgui
