#include "framework/gui/desktop_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include "framework/shell.h"
#include "platform/gui/qt/qt_text.h"

namespace zetfw {

ShellOpener InstallDesktopOpener() {
  return SetShellOpener([](const WideString& target, const WideString& params) -> int {
    if (!params.empty()) return DefaultShellOpen(target, params);
    return QDesktopServices::openUrl(QUrl::fromUserInput(zetgui::ToQString(target))) ? 1 : 0;
  });
}

}  // namespace zetfw
