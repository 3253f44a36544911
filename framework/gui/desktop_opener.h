// Opening files and web pages through QDesktopServices in the program with
// windows, in place of starting xdg-open ourselves.
#pragma once

#include "framework/shell.h"

namespace zetfw {

// Installs the QDesktopServices opener for ShellOpen (shell.h) and returns
// the opener it replaces. A call with parameters still starts the named
// program itself.
ShellOpener InstallDesktopOpener();

}  // namespace zetfw
