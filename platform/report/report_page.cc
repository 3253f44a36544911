// Prepared pages and the page-range parser.
#include "platform/report/report_page.h"

#include <cassert>
#include <charconv>
#include <cstddef>
#include <utility>

namespace zetreport {

// Switches a page's orientation, grows the list of prepared pages and turns page-range text into
// page numbers. Each page sits behind its own pointer, so a reference from AddPage stays valid
// while later pages are appended, until that page is removed. ParsePageNumbers splits its text at
// commas, has Trim and ParseNumber check the pieces, and collects the pages through one local
// function.
void TrpxReportPage::SetOrientation(TPrinterOrientation o) {
  // Setting the same orientation twice must not swap the paper sides back.
  if (o == orientation_) return;
  orientation_ = o;
  std::swap(PaperWidth, PaperHeight);
}

TrpxReportPage& TrpxPreparedPages::Page(int index) const {
  assert(index >= 0 && index < Count());
  return *pages_[static_cast<std::size_t>(index)];
}

TrpxReportPage& TrpxPreparedPages::AddPage() {
  pages_.push_back(std::make_unique<TrpxReportPage>());
  return *pages_.back();
}

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A whole decimal number (no sign); false for anything else.
bool ParseNumber(std::string_view s, long long& out) {
  s = Trim(s);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // Requiring the whole text to be consumed rejects "5x"; a number too large for long long fails
  // through ec.
  return ec == std::errc() && p == s.data() + s.size() && out >= 0;
}

}  // namespace

std::vector<int> ParsePageNumbers(const std::string& text, int pageCount) {
  std::vector<int> pages;
  if (pageCount <= 0) return pages;
  // One extra slot lets the 1-based page numbers index directly.
  std::vector<bool> taken(static_cast<std::size_t>(pageCount) + 1, false);
  auto take = [&](long long from, long long to) {
    if (from < 1) from = 1;
    // Clipping comes before the loop, so with 10 pages "8-999999" visits only 8 to 10, while "12"
    // or "5-3" gives an empty loop.
    if (to > pageCount) to = pageCount;
    for (long long p = from; p <= to; ++p) {
      if (!taken[static_cast<std::size_t>(p)]) {
        taken[static_cast<std::size_t>(p)] = true;
        pages.push_back(static_cast<int>(p));
      }
    }
  };
  if (Trim(text).empty()) {
    take(1, pageCount);
    return pages;
  }
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = Trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const std::size_t dash = item.find('-');
    long long from = 0, to = 0;
    if (dash == std::string_view::npos) {
      if (ParseNumber(item, from)) take(from, from);
    } else if (ParseNumber(item.substr(0, dash), from)) {
      const std::string_view tail = Trim(item.substr(dash + 1));
      if (tail.empty()) {
        take(from, pageCount);
      } else if (ParseNumber(tail, to)) {
        take(from, to);
      }
    }
  }
  return pages;
}

}  // namespace zetreport
