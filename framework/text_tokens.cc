/*
 * Splits, searches and rewrites separator-delimited texts and name=value lists. GetTok works by
 * calling CutTok repeatedly on its own copy, and both turn to GetSep when the separator is empty.
 * The case-blind searches fold both sides with WideLowerCase and then compare plainly. Nothing is
 * remembered between calls; CutTok, ReplaceAllIn and ListValue change an argument of the caller.
 */
#include "framework/text_tokens.h"

#include "platform/text/case_map.h"

namespace zetfw {

namespace {

bool Contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}

}  // namespace

WideString GetSep(std::u16string_view text, std::u16string_view candidates) {
  if (!candidates.empty()) {
    for (char16_t c : candidates) {
      if (text.find(c) != std::u16string_view::npos) return WideString(1, c);
    }
    return WideString(1, candidates.front());
  }
  // There is no early exit below: a later hit overrides an earlier one, so "a,b;c" yields ";".
  std::u16string_view found = u"\t";
  for (std::u16string_view candidate : kSeparatorCandidates) {
    if (Contains(text, candidate)) found = candidate;
  }
  return WideString(found);
}

WideString CutTok(WideString& text, std::u16string_view separator) {
  if (text.empty()) return WideString();
  // Declared outside the branch because `separator` is only a view and needs the detected text to
  // stay alive until the end.
  WideString detected;
  if (separator.empty()) {
    detected = GetSep(text);
    separator = detected;
  }
  size_t at = text.find(separator);
  if (at == WideString::npos) {
    WideString token = std::move(text);
    text.clear();
    return token;
  }
  WideString token = text.substr(0, at);
  text.erase(0, at + separator.size());
  return token;
}

WideString GetTok(std::u16string_view text, std::u16string_view separator, int n) {
  if (n < 1) return WideString();
  WideString detected;
  // Detection must see the whole text, before any cut: "a;b,c" is a ";" list, but after one cut
  // the rest "b,c" would be taken for a "," list.
  if (separator.empty()) {
    detected = GetSep(text);
    separator = detected;
  }
  WideString rest(text);
  WideString token;
  for (int i = 0; i < n; ++i) {
    token = CutTok(rest, separator);
    // Once the text is used up, further cuts could only give empty tokens, so a large n ends here.
    if (rest.empty() && token.empty() && i < n - 1) return WideString();
  }
  return token;
}

bool InList(std::u16string_view item, std::u16string_view list, bool ignore_case,
            std::u16string_view separator) {
  // The added separators let only whole entries match: ",b," does not occur in ",ab,c,". An empty
  // item becomes two separators in a row, which matches an empty entry and also an empty list.
  WideString needle = WideString(separator) + WideString(item) + WideString(separator);
  WideString haystack = WideString(separator) + WideString(list) + WideString(separator);
  if (ignore_case) {
    needle = zet::WideLowerCase(needle);
    haystack = zet::WideLowerCase(haystack);
  }
  return Contains(haystack, needle);
}

int PosCI(std::u16string_view part, std::u16string_view text) {
  if (part.empty() || text.empty()) return 0;
  size_t at = zet::WideLowerCase(text).find(zet::WideLowerCase(part));
  return at == WideString::npos ? 0 : static_cast<int>(at) + 1;
}

int LastPos(std::u16string_view part, std::u16string_view text) {
  if (part.empty() || text.empty()) return 0;
  size_t at = zet::WideLowerCase(text).rfind(zet::WideLowerCase(part));
  return at == WideString::npos ? 0 : static_cast<int>(at) + 1;
}

bool IsDigits(std::u16string_view text) {
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

WideString DelAll(std::u16string_view text, std::u16string_view part) {
  return ReplaceAll(text, part, u"");
}

WideString ReplaceAll(std::u16string_view text, std::u16string_view old_part,
                      std::u16string_view new_part, bool ignore_case) {
  if (old_part.empty()) return WideString(text);
  // Case folding is 1:1, so positions in the folded text are positions in
  // the text as given.
  WideString folded_text, folded_old;
  std::u16string_view search = text, pattern = old_part;
  if (ignore_case) {
    folded_text = zet::WideLowerCase(text);
    folded_old = zet::WideLowerCase(old_part);
    search = folded_text;
    pattern = folded_old;
  }
  WideString result;
  size_t from = 0;
  for (;;) {
    size_t at = search.find(pattern, from);
    if (at == std::u16string_view::npos) break;
    // Copies from the text as given, not from the folded one, so the kept parts retain their case.
    result.append(text.substr(from, at - from));
    result.append(new_part);
    from = at + pattern.size();
  }
  result.append(text.substr(from));
  return result;
}

void ReplaceAllIn(WideString& text, std::u16string_view old_part, std::u16string_view new_part,
                  bool ignore_case) {
  // The result is complete before it is assigned, so both parts may be views into `text` itself.
  text = ReplaceAll(text, old_part, new_part, ignore_case);
}

WideString TrimSep(std::u16string_view text, std::u16string_view separator) {
  // An empty separator would match at every step without shortening the text, and the loop would
  // not end.
  if (separator.empty()) return WideString(text);
  while (text.substr(0, separator.size()) == separator) text.remove_prefix(separator.size());
  // The size test has to come first: otherwise the subtraction could wrap around and substr would
  // throw.
  while (text.size() >= separator.size() &&
         text.substr(text.size() - separator.size()) == separator) {
    text.remove_suffix(separator.size());
  }
  return WideString(text);
}

WideString PadText(std::u16string_view text, int width, char16_t fill) {
  WideString result(text);
  // A text longer than the width is returned whole, not cut.
  if (width > 0 && result.size() < static_cast<size_t>(width)) {
    result.append(static_cast<size_t>(width) - result.size(), fill);
  }
  return result;
}

// The name is the part before the first "=", so a value may hold "=" itself: "a=b=c" gives "b=c"
// for "a". Elements without "=" are passed over, and of duplicate names only the first is read,
// changed or removed. Setting an existing entry also rewrites its name as spelled in the call.
WideString ListValue(std::vector<WideString>& list, std::u16string_view name,
                     std::u16string_view value, int mode) {
  if (mode < 0) return WideString(value);
  const WideString key = zet::WideLowerCase(name);
  auto entry = list.end();
  for (auto it = list.begin(); it != list.end(); ++it) {
    size_t eq = it->find(u'=');
    if (eq != WideString::npos && zet::WideLowerCase(std::u16string_view(*it).substr(0, eq)) == key) {
      entry = it;
      break;
    }
  }
  if (mode == 0) {
    if (entry == list.end()) return WideString(value);
    WideString found = entry->substr(entry->find(u'=') + 1);
    return found.empty() ? WideString(value) : found;
  }
  if (value.empty()) {
    if (entry != list.end()) list.erase(entry);
  } else if (entry != list.end()) {
    *entry = WideString(name) + u"=" + WideString(value);
  } else {
    list.push_back(WideString(name) + u"=" + WideString(value));
  }
  return WideString(value);
}

WideString TrimText(std::u16string_view text) {
  while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
  return WideString(text);
}

}  // namespace zetfw
