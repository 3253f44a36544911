// Opening files and web pages through QDesktopServices in the program with
// windows, in place of starting xdg-open ourselves.
#pragma once

namespace zetfw {

// Installs the QDesktopServices opener for ShellOpen (shell.h). A call with
// parameters still starts the named program itself.
void InstallDesktopOpener();

}  // namespace zetfw
