/*
 * Writes and reads records of values split by a separator, with double quotes around values that
 * need them. The reader keeps its position between calls, and each successful Next yields one
 * record, which may span several lines when a quoted value contains line ends. ReadDelimitedLine
 * runs such a reader for the first record only.
 */
#include "framework/delimited_text.h"

#include "framework/text_tokens.h"

namespace zetfw {
namespace {

bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

}  // namespace

WideString QuoteDelimitedValue(std::u16string_view value, std::u16string_view separator, bool always) {
  const bool needed = always || value.find(separator) != std::u16string_view::npos ||
                      value.find_first_of(u"\"\r\n\u00A6") != std::u16string_view::npos;
  if (!needed) return WideString(value);
  // Embedded quotes are doubled, so a"b is written as "a""b".
  return u"\"" + ReplaceAll(value, u"\"", u"\"\"") + u"\"";
}

WideString DelimitedLine(const std::vector<WideString>& values, std::u16string_view separator) {
  WideString line;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += separator;
    line += QuoteDelimitedValue(values[i], separator);
  }
  return line;
}

DelimitedReader::DelimitedReader(std::u16string_view text, std::u16string_view separator)
    : text_(text), sep_(separator) {}

bool DelimitedReader::Next(std::vector<DelimitedValue>& record) {
  record.clear();
  const std::u16string_view t = text_;
  while (pos_ < t.size() && IsLineEnd(t[pos_])) ++pos_;  // empty lines
  // An empty separator would match at every position without moving pos_, so the loop below would
  // never end.
  if (pos_ >= t.size() || sep_.empty()) return false;
  for (;;) {
    DelimitedValue value;
    if (t[pos_] == u'"') {
      // Find the closing quote first: without one the quote is literal.
      size_t j = pos_ + 1;
      WideString inner;
      bool closed = false;
      while (j < t.size()) {
        if (t[j] == u'"') {
          if (j + 1 < t.size() && t[j + 1] == u'"') {
            inner += u'"';
            j += 2;
            continue;
          }
          closed = true;
          ++j;
          break;
        }
        inner += t[j++];
      }
      // Without a closing quote pos_ still stands on the opening one, and the loop below takes it
      // as plain text. After a closed value, characters up to the separator are still appended:
      // "ab"c reads as abc.
      if (closed) {
        value.text = std::move(inner);
        value.quoted = true;
        pos_ = j;
      }
    }
    while (pos_ < t.size() && !IsLineEnd(t[pos_]) && t.substr(pos_, sep_.size()) != sep_) {
      value.text += t[pos_++];
    }
    record.push_back(std::move(value));
    if (pos_ < t.size() && t.substr(pos_, sep_.size()) == sep_) {
      pos_ += sep_.size();
      continue;  // another value follows, if only an empty one
    }
    if (pos_ < t.size()) {  // the line end
      // CR LF counts as one line end.
      if (t[pos_] == u'\r' && pos_ + 1 < t.size() && t[pos_ + 1] == u'\n') ++pos_;
      ++pos_;
    }
    return true;
  }
}

std::vector<WideString> ReadDelimitedLine(std::u16string_view line, std::u16string_view separator) {
  std::vector<WideString> out;
  std::vector<DelimitedValue> record;
  DelimitedReader reader(line, separator);
  if (reader.Next(record)) {
    for (DelimitedValue& v : record) out.push_back(std::move(v.text));
  }
  return out;
}

}  // namespace zetfw
