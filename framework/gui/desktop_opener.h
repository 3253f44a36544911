// Opening files and web pages through QDesktopServices in the program with
// windows, in place of starting xdg-open ourselves.
#pragma once

#include <string_view>

#include "framework/shell.h"

namespace zetfw {

// Installs the QDesktopServices opener for ShellOpen (shell.h) and returns
// the opener it replaces. A call with parameters still starts the named
// program itself.
ShellOpener InstallDesktopOpener();

// Opens the web page `address` with ShellOpen. When no browser could be
// started the error box says so, with the address, so that the user is not
// left with nothing happening and can open the page by hand. True when a
// browser was started.
bool OpenWebPage(std::u16string_view address);

}  // namespace zetfw
