// Grapheme boundaries from ICU's character break iterator.
#include "platform/fonts/grapheme.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace zetfonts {

namespace {

bool IsLeadSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsTrailSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// A break iterator of this thread's own (they keep the text they walk, so
// threads cannot share one); null when ICU could not make one.
icu::BreakIterator* ThreadIterator() {
  thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  return iterator.get();
}

// The iterator set to walk `text`, which must outlive its use; null when
// ICU cannot walk it.
class Walk {
 public:
  explicit Walk(std::u16string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return;
    icu::BreakIterator* iterator = ThreadIterator();
    if (iterator == nullptr) return;
    UErrorCode status = U_ZERO_ERROR;
    utext_openUChars(&text_, text.data(), static_cast<std::int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return;
    open_ = true;
    iterator->setText(&text_, status);
    if (U_SUCCESS(status)) iterator_ = iterator;
  }
  ~Walk() {
    if (open_) utext_close(&text_);
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  icu::BreakIterator* iterator() const { return iterator_; }

 private:
  UText text_ = UTEXT_INITIALIZER;
  bool open_ = false;
  icu::BreakIterator* iterator_ = nullptr;
};

// Without ICU: every character (a surrogate pair whole) its own grapheme.
std::size_t NextCharacter(std::u16string_view text, std::size_t i) {
  return i + (IsLeadSurrogate(text[i]) && i + 1 < text.size() && IsTrailSurrogate(text[i + 1]) ? 2 : 1);
}

}  // namespace

std::vector<bool> GraphemeBoundaries(std::u16string_view text) {
  std::vector<bool> out(text.size() + 1, false);
  out.front() = out.back() = true;
  const Walk walk(text);
  if (walk.iterator() == nullptr) {
    for (std::size_t i = 0; i < text.size(); i = NextCharacter(text, i)) out[i] = true;
    return out;
  }
  icu::BreakIterator& iterator = *walk.iterator();
  for (std::int32_t at = iterator.first(); at != icu::BreakIterator::DONE; at = iterator.next()) {
    if (at >= 0 && static_cast<std::size_t>(at) <= text.size()) out[static_cast<std::size_t>(at)] = true;
  }
  return out;
}

std::size_t GraphemeEnd(std::u16string_view text, std::size_t i) {
  if (i >= text.size()) return text.size();
  const Walk walk(text);
  if (walk.iterator() == nullptr) return NextCharacter(text, i);
  const std::int32_t end = walk.iterator()->following(static_cast<std::int32_t>(i));
  if (end == icu::BreakIterator::DONE || end <= static_cast<std::int32_t>(i)) return NextCharacter(text, i);
  return std::min(static_cast<std::size_t>(end), text.size());
}

}  // namespace zetfonts
