// The stream handling shared by the file export filters, and the text of
// views as the text-based exports read it.
#include "platform/report/stream_export_filter.h"

#include "platform/report/rich_view.h"

namespace zetreport {

// Carries an export run from Start to Finish or Abort over one output stream, which is either the
// caller's own or one obtained from the transport. That difference is remembered in
// from_transport_, and Release alone acts on it, saving and freeing only the transport's stream.
// The two functions at the end turn views into text, one with positions and one without.
TrpxStreamExportFilter::TrpxStreamExportFilter() = default;

// Releases without ResetDocument, since a virtual call here would no longer reach the derived
// filter.
TrpxStreamExportFilter::~TrpxStreamExportFilter() { Release(false); }

bool TrpxStreamExportFilter::Start() {
  if (FileName().empty() && Stream() == nullptr) return false;
  // Drops a run left unfinished, unsaved, before out_ is overwritten. A stream that was set takes
  // precedence over the file name.
  Abort();
  if (Stream() != nullptr) {
    out_ = Stream();
    from_transport_ = false;
  } else {
    out_ = IOTransport().GetStream(FileName());
    from_transport_ = true;
  }
  BeginDocument();
  return true;
}

void TrpxStreamExportFilter::Finish() {
  // Called only for its check: it throws before anything is written when no run is open. If
  // EndDocument throws, out_ stays set until Abort, the next Start or the destructor releases it
  // unsaved.
  Out();
  EndDocument();
  ResetDocument();
  Release(true);
}

void TrpxStreamExportFilter::Abort() noexcept {
  ResetDocument();
  Release(false);
}

TrpxStream& TrpxStreamExportFilter::Out() {
  if (out_ == nullptr) throw std::logic_error("export: protocol call outside Start..Finish");
  return *out_;
}

void TrpxStreamExportFilter::Release(bool save) {
  TrpxStream* stream = out_;
  const bool from_transport = from_transport_;
  // Cleared before saving, so a second call finds nothing to release even when the save throws.
  out_ = nullptr;
  from_transport_ = false;
  if (stream == nullptr || !from_transport) return;
  if (save) {
    try {
      IOTransport().DoFilterSave(stream);
    } catch (...) {
      // The stream is freed on a failed save too, and the caller still gets the error.
      IOTransport().FreeStream(stream);
      throw;
    }
  }
  IOTransport().FreeStream(stream);
}

bool TrpxStreamExportFilter::Exported(const TrpxComponent& obj) const {
  const auto* view = dynamic_cast<const TrpxView*>(&obj);
  if (view == nullptr) return false;
  return view->Visibility.Contains(vsExport) || (ExportNotPrintable() && !view->Printable());
}

TrpxViewText ViewText(const TrpxView& view) {
  TrpxViewText out;
  if (const auto* memo = dynamic_cast<const TrpxCustomMemoView*>(&view)) {
    const TrpxTextLayout layout = LayoutMemo(*memo);
    const long double avail = memo->Width - memo->ShadowSize() - 2 * memo->GapX;
    for (std::size_t i = 0; i < layout.Lines.size(); ++i) {
      const TrpxTextLine& line = layout.Lines[i];
      long double x = memo->ZorLeft + memo->GapX;
      if (memo->HAlign == haRight) x += avail - line.Width;
      if (memo->HAlign == haCenter) x += (avail - line.Width) / 2;
      out.lines.push_back(line.Text);
      out.x.push_back(x);
      out.y.push_back(memo->ZorTop + MemoBaseline(*memo, layout, i));
    }
  } else if (const auto* rich = dynamic_cast<const TrpxRichView*>(&view)) {
    for (const zetrichtext::RichLine& line : LayoutRichView(*rich)->lines) {
      zet::WideString text;
      for (const zetrichtext::RichFragment& f : line.fragments) text += f.text;
      // Empty rich-text lines are left out, while memo lines are kept even when empty; lines, x
      // and y stay parallel either way.
      if (text.empty()) continue;
      out.lines.push_back(text);
      out.x.push_back(rich->ZorLeft + (line.fragments.empty() ? 0 : line.fragments.front().x));
      out.y.push_back(rich->ZorTop + line.baseline);
    }
  }
  return out;
}

zet::WideString ViewPlainText(const TrpxView& view) {
  zet::WideString text;
  std::vector<zet::WideString> lines;
  if (const auto* memo = dynamic_cast<const TrpxCustomMemoView*>(&view)) {
    // Takes the memo's stored lines, not the laid-out ones that ViewText returns. A view of
    // another kind gives an empty text.
    lines = memo->Memo;
  } else if (const auto* rich = dynamic_cast<const TrpxRichView*>(&view)) {
    lines = RichPlainText(rich->RichText);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += u'\n';
    text += lines[i];
  }
  return text;
}

}  // namespace zetreport
