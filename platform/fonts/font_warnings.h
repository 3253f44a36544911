// Where font warnings go.
//
// Damaged but usable fonts (a table checksum that does not match, say) are
// reported, not refused. The layer never opens a window for that: every
// warning goes to one process-wide handler, which the program points at its
// message log or dialog seam and tests point at a recorder. Without a
// handler, warnings are written to standard error.
//
// Thread-safe: the handler may be replaced and called from any thread; a
// handler runs on the thread that warns, outside the layer's locks, and must
// not throw.
#pragma once

#include <functional>
#include <string>

namespace zetfonts {

using FontWarningHandler = std::function<void(const std::string& caption, const std::string& text)>;

// Installs `handler` (an empty one restores the standard-error default) and
// returns the previous one.
FontWarningHandler SetFontWarningHandler(FontWarningHandler handler);

// Hands one warning to the current handler.
void FontWarning(const std::string& caption, const std::string& text);

}  // namespace zetfonts
