/*
 * Routes the opening of files and web pages through Qt's desktop services; OpenWebPage goes
 * through ShellOpen and reports a failure itself.
 */
#include "framework/gui/desktop_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include "framework/messages.h"
#include "framework/shell.h"
#include "platform/gui/qt/qt_text.h"

namespace zetfw {

ShellOpener InstallDesktopOpener() {
  return SetShellOpener([](const WideString& target, const WideString& params) -> int {
    // openUrl takes no program arguments, so a call with parameters goes to the default opener.
    if (!params.empty()) return DefaultShellOpen(target, params);
    return QDesktopServices::openUrl(QUrl::fromUserInput(zetgui::ToQString(target))) ? 1 : 0;
  });
}

bool OpenWebPage(std::u16string_view address) {
  if (ShellOpen(address) > 0) return true;
  ErrBox(u"Es konnte kein Web-Browser gestartet werden, um diese Seite zu \u00F6ffnen:\n" + WideString(address));
  return false;
}

}  // namespace zetfw
