// INTERIM plain-text reading of RTF (see the header).
#include "platform/report/rtf_plain_text.h"

#include <string>

#include "platform/text/codepage.h"

namespace zetreport {

namespace {

constexpr int kMaxDepth = 64;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<zet::WideString> RtfPlainText(std::string_view rtf) {
  // Starts with one empty line so that lines.back() is valid from the first character; empty input
  // therefore gives one empty line, not an empty vector.
  std::vector<zet::WideString> lines(1);
  // Per group: whether its text is skipped, and how many characters follow
  // a \u as its fallback (\ucN).
  struct Group {
    bool skip = false;
    int uc = 1;
  };
  std::vector<Group> stack{Group{}};
  int fallback = 0;  // fallback characters still to skip after a \u
  bool at_group_start = false;
  std::size_t i = 0;
  auto emit = [&](char16_t c) {
    if (fallback > 0) {
      --fallback;
      return;
    }
    if (!stack.back().skip) lines.back() += c;
  };
  while (i < rtf.size()) {
    const char c = rtf[i];
    if (c == '{') {
      if (static_cast<int>(stack.size()) < kMaxDepth) stack.push_back(stack.back());
      at_group_start = true;
      ++i;
      continue;
    }
    if (c == '}') {
      if (stack.size() > 1) stack.pop_back();
      // A fallback does not reach past the end of its group, so text after the brace is kept even
      // when fewer characters than announced were found.
      fallback = 0;
      ++i;
      continue;
    }
    const bool group_start = at_group_start;
    at_group_start = false;
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      emit(zet::Cp1252ToWideChar(static_cast<unsigned char>(c)));
      ++i;
      continue;
    }
    // A control symbol or control word.
    ++i;
    if (i >= rtf.size()) break;
    const char s = rtf[i];
    if (!IsLetter(s)) {
      ++i;
      if (s == '\'') {
        // \'e4 gives 14 * 16 + 4 = 228. Without two hex digits only the \' is consumed, and what
        // follows is read as ordinary text.
        if (i + 1 < rtf.size() && HexDigit(rtf[i]) >= 0 && HexDigit(rtf[i + 1]) >= 0) {
          emit(zet::Cp1252ToWideChar(static_cast<unsigned char>(HexDigit(rtf[i]) * 16 + HexDigit(rtf[i + 1]))));
          i += 2;
        }
      } else if (s == '*') {
        if (group_start) stack.back().skip = true;
      } else if (s == '~') {
        emit(u'\u00A0');
      } else if (s == '\\' || s == '{' || s == '}') {
        emit(static_cast<char16_t>(s));
      } else if (s == '\r' || s == '\n') {
        if (!stack.back().skip) lines.emplace_back();
      }
      continue;
    }
    std::string word;
    while (i < rtf.size() && IsLetter(rtf[i]) && word.size() < 32) word += rtf[i++];
    bool negative = false;
    long long param = 0;
    bool has_param = false;
    if (i < rtf.size() && rtf[i] == '-') {
      negative = true;
      ++i;
    }
    while (i < rtf.size() && rtf[i] >= '0' && rtf[i] <= '9') {
      // Stops adding digits once the value has seven, so a long digit run cannot overflow; the
      // remaining digits are still consumed.
      if (param < 1000000) param = param * 10 + (rtf[i] - '0');
      has_param = true;
      ++i;
    }
    if (negative) param = -param;
    if (i < rtf.size() && rtf[i] == ' ') ++i;  // the delimiter belongs to the word

    if (word == "par" || word == "line" || word == "sect" || word == "page") {
      if (!stack.back().skip) lines.emplace_back();
    } else if (word == "tab") {
      emit(u'\t');
    } else if (word == "u" && has_param) {
      // RTF writes the parameter as a signed 16-bit number, so units above 32767 arrive negative:
      // -4064 becomes 61472, which is 0xF060.
      const long long v = param < 0 ? param + 65536 : param;
      emit(static_cast<char16_t>(v & 0xFFFF));
      // Set after emit, or the character itself would be taken for its own fallback.
      fallback = stack.back().uc;
    } else if (word == "uc" && has_param) {
      stack.back().uc = param < 0 ? 0 : static_cast<int>(param > 8 ? 8 : param);
    } else if (group_start && (word == "fonttbl" || word == "colortbl" || word == "stylesheet" ||
                               word == "info" || word == "pict" || word == "header" ||
                               word == "footer" || word == "listtable" ||
                               word == "listoverridetable" || word == "object")) {
      stack.back().skip = true;
    }
  }
  // A trailing empty paragraph (the \par that ends the last line) is not a line.
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace zetreport
