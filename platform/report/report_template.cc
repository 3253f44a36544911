// The template model's small helpers: copying a view's prototype and
// cutting memo text into literals and expressions.
#include "platform/report/report_template.h"

namespace zetreport {

// Copies a template view's prototype into a new view, looks up a page's band by kind and cuts memo
// text into literal and expression segments. Instantiate picks the class to copy from kind alone,
// and its static_casts check nothing, so kind must match the prototype's real class.
std::unique_ptr<TrpxView> TrpxTemplateView::Instantiate() const {
  switch (kind) {
    case TrpxViewKind::kMemo:
      return std::make_unique<TrpxMemoView>(static_cast<const TrpxMemoView&>(*prototype));
    case TrpxViewKind::kRich:
      return std::make_unique<TrpxRichView>(static_cast<const TrpxRichView&>(*prototype));
    case TrpxViewKind::kPicture:
      return std::make_unique<TrpxPictureView>(static_cast<const TrpxPictureView&>(*prototype));
    case TrpxViewKind::kLine:
      return std::make_unique<TrpxLineView>(static_cast<const TrpxLineView&>(*prototype));
    case TrpxViewKind::kShape:
      return std::make_unique<TrpxShapeView>(static_cast<const TrpxShapeView&>(*prototype));
    case TrpxViewKind::kCheckBox:
      return std::make_unique<TrpxCheckBoxView>(static_cast<const TrpxCheckBoxView&>(*prototype));
  }
  return nullptr;
}

const TrpxTemplateBand* TrpxTemplatePage::Find(TrpxBandKind kind) const {
  for (const auto& b : bands) {
    // With several bands of one kind, the first in the list wins.
    if (b->kind == kind) return b.get();
  }
  return nullptr;
}

// "Page [Page#]!" gives three segments: the literal "Page ", the parsed expression and the literal
// "!".
std::vector<TrpxMemoSegment> ParseMemoText(std::u16string_view text, bool expressions) {
  std::vector<TrpxMemoSegment> out;
  if (!expressions) {
    if (!text.empty()) out.push_back({std::u16string(text), nullptr});
    return out;
  }
  std::u16string literal;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != u'[') {
      literal += text[i++];
      continue;
    }
    // The expression runs to the matching "]"; brackets inside quotes
    // ('...' texts and "..." field names) do not count.
    std::size_t j = i + 1;
    int depth = 1;
    char16_t quote = 0;
    for (; j < text.size(); ++j) {
      const char16_t c = text[j];
      if (quote != 0) {
        // A doubled quote closes the text and reopens it at once, so it needs no case of its own.
        if (c == quote) quote = 0;
      } else if (c == u'\'' || c == u'"') {
        quote = c;
      } else if (c == u'[') {
        ++depth;
      } else if (c == u']' && --depth == 0) {
        break;
      }
    }
    if (j >= text.size()) {
      throw ETrpxExpressionError(static_cast<int>(i) + 1, "\"[\" without its \"]\"");
    }
    if (!literal.empty()) out.push_back({std::move(literal), nullptr});
    // A moved-from string has an unspecified value, so it is cleared before collecting the next
    // literal.
    literal.clear();
    try {
      out.push_back({{}, std::make_unique<TrpxExpression>(text.substr(i + 1, j - i - 1))});
    } catch (const ETrpxExpressionError& err) {
      // Shifts the column from the expression to the whole memo text: in "ab[+]" i is 2, so column
      // 1 becomes 4.
      throw ETrpxExpressionError(static_cast<int>(i) + 1 + err.Column(), err.what());
    }
    i = j + 1;
  }
  if (!literal.empty()) out.push_back({std::move(literal), nullptr});
  return out;
}

}  // namespace zetreport
