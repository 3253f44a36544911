// A view drawn as a picture, for the exports whose formats cannot hold it
// as it stands on the page.
//
// The RTF and HTML exports write the letterhead (a rich-text view, which
// the PDF writer converts as a metafile) as a PNG picture: a word processor
// or a browser would lay its text out anew in other fonts, and neither
// takes the metafile with its logo. The picture shows the view as the
// preview and the printer draw it, at the resolution the export asks for.
//
// Drawing is the report's Qt part's business (platform/report/qt), which
// this layer does not include, so it declares the renderer and the
// program's start-up installs the Qt one (InstallViewPictureRenderer in
// report_painter.h), as it installs the dialog seams. Until one is
// installed, and whenever drawing fails, there is no picture and the
// exports write the view's text instead.
#pragma once

#include <functional>
#include <string>

#include "platform/report/report_view.h"

namespace zetreport {

// PNG bytes of `view` drawn at `dpi` dots per inch: its own box of
// Width x Height report pixels (96 per inch) scaled, transparent where the
// view draws nothing. Empty when it cannot be drawn.
using TrpxViewPictureRenderer = std::function<std::string(const TrpxView& view, double dpi)>;

// Installs `renderer` (empty: none) and returns the one it replaces.
// Thread-safe.
TrpxViewPictureRenderer SetViewPictureRenderer(TrpxViewPictureRenderer renderer);

// The installed renderer's picture of `view`; empty without a renderer, or
// when it fails (an exception of the renderer is swallowed: the caller
// writes the text instead).
std::string ViewPicturePng(const TrpxView& view, double dpi);

}  // namespace zetreport
