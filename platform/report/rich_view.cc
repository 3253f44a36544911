// Rich-text views over the rich-text layer, with a one-entry layout cache.
#include "platform/report/rich_view.h"

#include <mutex>
#include <string>

#include "platform/richtext/emf_writer.h"
#include "platform/richtext/richtext_error.h"
#include "platform/richtext/rtf_reader.h"

namespace zetreport {

namespace {

zetrichtext::RichDocument ReadOrEmpty(std::string_view rtf) {
  try {
    return zetrichtext::ReadRtf(rtf);
  } catch (const zetrichtext::ERichTextError&) {
    // Only the rich-text layer's own error turns into an empty document; other exceptions, such as
    // running out of memory, still reach the caller.
    return {};
  }
}

double LayoutWidth(const TrpxRichView& view) {
  const long double w = view.Width - view.ShadowSize();
  // A shadow wider than the view would give a negative width, so the layout width stops at 0.
  return w > 0 ? static_cast<double>(w) : 0.0;
}

}  // namespace

std::shared_ptr<const zetrichtext::RichLayout> LayoutRichView(const TrpxRichView& view) {
  static std::mutex mutex;
  static std::string last_rtf;
  static double last_width = -1;
  static std::shared_ptr<const zetrichtext::RichLayout> last;
  const double width = LayoutWidth(view);
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The shared pointer keeps a returned layout alive for its caller even after another view has
    // replaced the cache entry.
    if (last && last_width == width && last_rtf == view.RichText) return last;
  }
  // The layout is made outside the lock so that slow work does not block other threads. Two
  // threads that miss together both compute it, and the later one's entry stays.
  auto layout = std::make_shared<const zetrichtext::RichLayout>(
      zetrichtext::LayoutRichText(ReadOrEmpty(view.RichText), width));
  std::lock_guard<std::mutex> lock(mutex);
  last_rtf = view.RichText;
  last_width = width;
  last = layout;
  return layout;
}

std::vector<zet::WideString> RichPlainText(std::string_view rtf) {
  std::vector<zet::WideString> lines;
  for (const zetrichtext::RichParagraph& para : ReadOrEmpty(rtf).paragraphs) {
    // A bullet is printed before the text, so the text shows it too.
    zet::WideString line = para.bullet ? zet::WideString{zetrichtext::kBullet, u'\t'} : zet::WideString();
    for (const zetrichtext::RichInline& item : para.items) {
      for (char16_t c : item.text) {
        if (c == zetrichtext::kLineBreak) {
          lines.push_back(line);
          line.clear();
        } else {
          line += c;
        }
      }
    }
    // Empty paragraphs are kept here, so blank lines between texts survive; the loop below drops
    // only those at the end.
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string TrpxRichView::GetVectorGraphic() const {
  if (RichText.empty()) return {};
  return zetrichtext::DrawLayoutAsEmf(*LayoutRichView(*this));
}

}  // namespace zetreport
