// Receipts whose save could neither be finished nor undone, until the
// repair says what became of them.
#include "app/uncertain_saves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "framework/field_access.h"
#include "framework/settings.h"
#include "platform/text/codepage.h"
#include "platform/text/crc32.h"

namespace zetapp {

namespace {

// The settings file's key: "<nr>:<fingerprint>:<name>;…|<document>".
constexpr std::u16string_view kKey = u"UnsicherGespeichert";

// What was entered into the receipt the data set shows, as one number: two
// receipts of the same number with the same fingerprint hold the same
// values.
uint32_t FingerprintOf(const TDataSet* receipts) {
  std::string text;
  const auto add = [&](const std::string& part) {
    text += part;
    text += '\x1f';
  };
  // Amounts and rates to a ten-thousandth, as a CURRENCY column keeps
  // them; the date by its day.
  const auto fixed = [&](std::u16string_view field) {
    return std::to_string(std::llround(zetfw::FldFloat(receipts, field) * 10000));
  };
  add(std::to_string(zetfw::FldInt(receipts, u"Nr")));
  add(std::to_string(std::llround(std::floor(zetfw::FldFloat(receipts, u"Datum")))));
  add(zet::WideToUtf8(zetfw::FldStr(receipts, u"Name")));
  add(zet::WideToUtf8(zetfw::FldStr(receipts, u"Bezeichnung")));
  add(fixed(u"Betrag"));
  add(fixed(u"Mwst"));
  return zet::Crc32(text);
}

// The name as the settings value can hold it: without its separators and
// line breaks, and short.
WideString StorableName(WideString name) {
  for (char16_t& c : name)
    if (c < u' ' || c == u';' || c == u'|' || c == u':') c = u' ';
  constexpr size_t kLongest = 40;
  if (name.size() > kLongest) name.resize(kLongest);
  return name;
}

WideString Number(int64_t n) { return zet::AnsiToWide(std::to_string(n)); }

// "Der Zettelon Nr. 201 (Kunde)".
WideString Named(int32_t nr, const WideString& name) {
  WideString text = u"Der Zettelon Nr. " + Number(nr);
  if (!name.empty()) text += u" (" + name + u")";
  return text;
}

}  // namespace

void TUncertainSaves::Load(const WideString& document) {
  if (loaded_ && document_ == document) return;
  loaded_ = true;
  document_ = document;
  entries_.clear();
  WideString stored;
  try {
    stored = zetfw::IniRead({}, kKey);
  } catch (const std::exception&) {
    return;  // nothing can be read: nothing remembered
  }
  const size_t bar = stored.find(u'|');
  if (bar == WideString::npos || stored.substr(bar + 1) != document) return;
  for (size_t at = 0; at < bar;) {
    const size_t end = std::min(stored.find(u';', at), bar);
    const WideString entry = stored.substr(at, end - at);
    at = end + 1;
    const size_t colon = entry.find(u':');
    const size_t second = colon == WideString::npos ? WideString::npos : entry.find(u':', colon + 1);
    if (second == WideString::npos) continue;
    try {
      TEntry read;
      read.Nr = static_cast<int32_t>(std::stol(zet::WideToUtf8(entry.substr(0, colon))));
      read.Fingerprint =
          static_cast<uint32_t>(std::stoul(zet::WideToUtf8(entry.substr(colon + 1, second - colon - 1)), nullptr, 16));
      read.Name = entry.substr(second + 1);
      entries_.push_back(read);
    } catch (const std::exception&) {
      // An entry that cannot be read names nothing.
    }
  }
}

void TUncertainSaves::Store() {
  WideString value;
  for (const TEntry& entry : entries_) {
    char fingerprint[9];
    std::snprintf(fingerprint, sizeof fingerprint, "%08x", static_cast<unsigned>(entry.Fingerprint));
    if (!value.empty()) value += u";";
    value += Number(entry.Nr) + u":" + zet::AnsiToWide(fingerprint) + u":" + entry.Name;
  }
  if (!entries_.empty()) value += u"|" + document_;
  try {
    zetfw::IniWrite({}, kKey, value);
  } catch (const std::exception&) {
    // The list stays with this run of the program.
  }
}

void TUncertainSaves::Remember(const WideString& document, const TDataSet* receipts) {
  Load(document);
  TEntry entry;
  entry.Nr = zetfw::FldInt(receipts, u"Nr");
  entry.Fingerprint = FingerprintOf(receipts);
  entry.Name = StorableName(zetfw::FldStr(receipts, u"Name"));
  // A receipt tried again is remembered as last tried.
  std::erase_if(entries_, [&](const TEntry& e) { return e.Nr == entry.Nr; });
  entries_.push_back(entry);
  Store();
}

bool TUncertainSaves::Holds(const WideString& document, int32_t nr) {
  Load(document);
  return std::any_of(entries_.begin(), entries_.end(), [&](const TEntry& e) { return e.Nr == nr; });
}

WideString TUncertainSaves::Describe(const WideString& document, TDataSet* receipts, bool last_save_unfinished) {
  Load(document);
  WideString lines;
  if (entries_.empty()) {
    if (!last_save_unfinished) return lines;
    // Nothing this program remembers: where the document ends is what the
    // user can go by.
    std::optional<int32_t> highest;
    WideString name;
    for (receipts->First(); !receipts->Eof(); receipts->Next()) {
      const int32_t nr = zetfw::FldInt(receipts, u"Nr");
      if (highest && nr <= *highest) continue;
      highest = nr;
      name = zetfw::FldStr(receipts, u"Name");
    }
    if (highest) {
      lines += u"Das letzte Speichern in diesem Dokument wurde nicht abgeschlossen. " + Named(*highest, name) +
               u" hat die h\u00F6chste Nummer im Dokument.\n";
    }
    return lines;
  }
  for (const TEntry& entry : entries_) {
    std::optional<uint32_t> found;  // the fingerprint of the receipt of that number
    for (receipts->First(); !receipts->Eof() && !found; receipts->Next())
      if (zetfw::FldInt(receipts, u"Nr") == entry.Nr) found = FingerprintOf(receipts);
    const WideString named = Named(entry.Nr, entry.Name);
    if (!found) {
      lines += named + u", dessen Speichern nicht best\u00E4tigt werden konnte, ist nicht im Dokument: er muss neu "
                       u"erfasst werden.\n";
    } else if (*found == entry.Fingerprint) {
      lines += named + u", dessen Speichern nicht best\u00E4tigt werden konnte, ist im Dokument: er muss nicht neu "
                       u"erfasst werden.\n";
    } else {
      lines += named + u", dessen Speichern nicht best\u00E4tigt werden konnte, ist im Dokument, aber nicht so, wie "
                       u"er zuletzt gespeichert werden sollte: die letzte \u00C4nderung muss neu erfasst werden.\n";
    }
  }
  return lines;
}

void TUncertainSaves::Forget(const WideString& document) {
  Load(document);
  if (entries_.empty()) return;
  entries_.clear();
  Store();
}

}  // namespace zetapp
