// Rich-text views (the letterhead): their RTF read and laid out by the
// rich-text layer (platform/richtext) at the view's width.
//
// Preparing grows a stretched rich view to its layout's height, the Qt
// painter draws the layout's lines, the PDF writer converts the view's
// metafile (TrpxRichView::GetVectorGraphic, the same layout drawn by the
// rich-text layer's metafile writer), and the text exports take its plain
// text. RTF that cannot be read (nested too deeply, say) counts as empty:
// a damaged letterhead never stops a report.
//
// The letterhead is the same on every page, so the last layout is kept
// and reused while the RTF and the width stay the same. Thread-safe.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/report/report_view.h"
#include "platform/richtext/rich_layout.h"

namespace zetreport {

// The view's RTF laid out at its width (less its drop shadow).
std::shared_ptr<const zetrichtext::RichLayout> LayoutRichView(const TrpxRichView& view);

// The text of RTF, one entry per line (paragraphs and line breaks).
std::vector<zet::WideString> RichPlainText(std::string_view rtf);

}  // namespace zetreport
