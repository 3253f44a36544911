// Search and filter building.
#include "framework/search_filter.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "framework/dataset_command.h"
#include "framework/date_text.h"
#include "framework/field_access.h"
#include "framework/field_list.h"
#include "framework/keyed_text.h"
#include "framework/text_convert.h"
#include "framework/text_tokens.h"
#include "platform/dataset/field.h"
#include "platform/dataset/field_input.h"
#include "platform/gui/message_seam.h"
#include "platform/text/case_map.h"
#include "platform/text/codepage.h"
#include "platform/text/number_text.h"

namespace zetfw {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A wide text field is read directly, which spares its characters the way through narrow text.
// With an OnGetText handler set, DisplayText is used instead, even for wide fields.
WideString DisplayTextOf(const zetdb::TField& f) {
  if (!f.OnGetText && zetdb::IsWideTextKind(f.DataType())) return f.AsWideString();
  return zet::AnsiToWide(f.DisplayText());
}

// A number the user typed, in the user's notation or with ".", written for
// a filter text with "." whatever the settings say. Integers keep every
// digit (a double would round them past 2^53).
std::optional<WideString> FilterNumber(std::u16string_view typed) {
  const zet::AnsiString text = zet::WideToAnsi(TrimText(typed));
  int64_t i = 0;
  // "$" and "x" are kept from the integer reader, which could take them as hexadecimal. A plain
  // "9007199254740993" stays exact; as a double it would end in 2.
  if (!text.empty() && text.find_first_of("$xX") == zet::AnsiString::npos && zet::TryStrToInt64(text, i)) {
    return zet::AnsiToWide(std::to_string(i));
  }
  double d = 0;
  zet::FormatSettings point = *zet::GetFormatSettings();
  point.DecimalSeparator = '.';
  // The user's own notation goes first, then the point: with a decimal comma set, "1,5" and "1.5"
  // both give 1.5. For text that both would read, the user's settings decide.
  if (!zet::TryStrToFloat(text, d) && !zet::TryStrToFloat(text, d, point)) return std::nullopt;
  char buffer[64];
  // to_chars ignores the locale and writes the shortest text that reads back as the same double,
  // so 0.1 stays "0.1"; 64 characters are ample for that.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
  return zet::AnsiToWide(std::string_view(buffer, static_cast<size_t>(r.ptr - buffer)));
}

WideString Quoted(std::u16string_view text) { return u"'" + ReplaceAll(text, u"'", u"''") + u"'"; }

// True when the whole text is one parenthesised group: its first "(" closes
// at its last character. Texts in quotes and names in brackets do not count.
bool FullyEnclosed(std::u16string_view text) {
  const WideString t = TrimText(text);
  if (t.size() < 2 || t.front() != u'(' || t.back() != u')') return false;
  int depth = 0;
  char16_t in = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const char16_t c = t[i];
    if (in != 0) {
      if (c == in) in = 0;  // a doubled quote reopens at once
      continue;
    }
    if (c == u'\'' || c == u'"') {
      in = c;
    } else if (c == u'[') {
      in = u']';
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      // In "(a) and (b)" the depth is back to 0 at the third of 11 characters, so the answer is
      // false and Group adds its own pair.
      if (--depth == 0) return i + 1 == t.size();
    }
  }
  return false;
}

WideString Group(std::u16string_view condition) {
  return FullyEnclosed(condition) ? TrimText(condition) : u"(" + TrimText(condition) + u")";
}

// Two conditions that both must hold, each kept whole.
WideString JoinAnd(std::u16string_view first, std::u16string_view second) {
  // The parentheses are needed because "and" binds tighter than "or": without them "a or b" joined
  // with "c" would mean "a or (b and c)".
  return Group(first) + u" and " + Group(second);
}

// Whether `filter` already demands `term`: it is the term itself, or a
// JoinAnd whose first condition is the term. A filter that merely begins
// with the term's text ("[Nr] = 1 or [Nr] = 2") does not: adding the term
// narrows it.
bool HoldsAsFirstCondition(std::u16string_view filter, std::u16string_view term) {
  const WideString f = TrimText(filter);
  const WideString grouped = Group(term);
  if (f == TrimText(term) || f == grouped) return true;
  const WideString joined = grouped + u" and ";
  // What follows the first "and" must be one group. In "(a) and (b) or (c)" the rest is "(b) or
  // (c)", so records that fail a can still pass and the term has to be added.
  return f.starts_with(joined) && FullyEnclosed(std::u16string_view(f).substr(joined.size()));
}

std::optional<WideString> AskFilterValue(std::u16string_view field) {
  zetgui::DlgBoxSpec spec;
  spec.caption = u"Datensatz filtern: (" + WideString(field) + u")";
  spec.message = u"Feld: " + WideString(field) + kLineBreak.data() + u"= , < , > , <= , >= , <>  (Vergleich und Wert)" +
                 kLineBreak.data() + kLineBreak.data() + u"leer  (Filter aufheben)" + kLineBreak.data() +
                 u"+     (Filter erweitern)";
  zetgui::DlgBoxItem edit;
  edit.kind = zetgui::DlgBoxItem::Kind::kEdit;
  edit.left = spec.margin;
  edit.width = spec.client_width - 2 * spec.margin;
  spec.items.push_back(edit);
  spec.ok = true;
  spec.cancel = true;
  const zetgui::DlgBoxResult answer = zetgui::Messages()->ShowDlgBox(spec);
  // Cancelling gives no value, while OK on an empty box gives an empty text, which FilterField
  // takes as switching the filter off.
  if (answer.result != zetgui::mrOk) return std::nullopt;
  return answer.texts.empty() ? WideString() : answer.texts[0];
}

}  // namespace

bool FindRec(TDataSet* dataset, std::u16string_view text, int direction, bool whole_value) {
  if (text.empty() || dataset == nullptr || !dataset->Active()) return false;
  WideString fields = u"*";
  WideString wanted(text);
  // Only the first "=" splits, so "Name=a=b" searches Name for "a=b".
  const size_t eq = wanted.find(u'=');
  if (eq != WideString::npos) {
    fields = wanted.substr(0, eq);
    wanted = wanted.substr(eq + 1);
  }
  wanted = zet::WideLowerCase(wanted);
  if (wanted.size() >= 2 && wanted.front() == u'"' && wanted.back() == u'"') wanted = wanted.substr(1, wanted.size() - 2);

  // Taken before the first move, so a failed search can return here.
  const zetdb::TBookmark mark = dataset->GetBookmark();
  ControlsDisabled quiet(dataset);
  std::vector<const zetdb::TField*> searched;
  for (const ExportColumn& c : ExportColumns(dataset, fields)) {
    if (const zetdb::TField* f = FindFld(dataset, c.field)) searched.push_back(f);
  }
  auto matches = [&]() {
    for (const zetdb::TField* f : searched) {
      try {
        const WideString exported = FldText(dataset, f);
        if (zet::WideLowerCase(exported) == wanted || zet::WideLowerCase(DisplayTextOf(*f)) == wanted) return true;
        // Only the export text is searched for a part; the display text must match as a whole.
        if (!whole_value && PosCI(wanted, exported) > 0) return true;
      } catch (const std::exception&) {
        // A field that cannot be read does not match.
      }
    }
    return false;
  };
  if (direction == 0) {
    dataset->First();
  } else if (direction > 0) {
    dataset->Next();
  } else {
    dataset->Prior();
  }
  bool found = false;
  // Bof ends only a backward search; a forward one may begin on the first record, where Bof can be
  // set.
  while (!found && !dataset->Eof() && !(direction < 0 && dataset->Bof())) {
    found = matches();
    if (found) break;
    if (direction < 0) {
      dataset->Prior();
    } else {
      dataset->Next();
    }
  }
  if (!found && !mark.empty() && dataset->BookmarkValid(mark)) dataset->GotoBookmark(mark);
  return found;
}

WideString SQLDate(bool with_time, std::u16string_view dialect, TDateTime value) {
  const WideString d = zet::WideLowerCase(dialect);
  WideString quote, format = u"yyyy-mm-dd";
  if (d.find(u"acc") != WideString::npos) {
    quote = u"#";
  } else if (d.find(u"sql") != WideString::npos) {
    quote = u"'";
  }
  // "mssql" also holds "sql", so its quotes are set above and only the format changes. The quoted
  // slashes stay slashes; a bare one would turn into the date separator "-".
  if (d.find(u"mssql") != WideString::npos) format = u"d\"/\"m\"/\"yyyy";
  if (with_time) format += u" hh:nn:ss";
  // Fixed separators: an SQL literal does not follow the user's settings.
  zet::FormatSettings fs = zet::CEnglishFormatSettings();
  fs.DateSeparator = '-';
  fs.TimeSeparator = ':';
  return ReplaceAll(quote + FormatDateTime(format, value, fs) + quote, u" 00:00:00", u"");
}

WideString SQLDateText(std::u16string_view text, bool with_time, std::u16string_view dialect) {
  const TDateTime value = StrDateTime(text);
  return value == 0 ? WideString() : SQLDate(with_time, dialect, value);
}

WideString FilterTerm(const TDataSet* dataset, std::u16string_view field, std::u16string_view op,
                      std::u16string_view value, std::u16string_view dialect) {
  if (field.empty() || op.empty() || value.empty()) return {};
  // Doubled before the framing quotes go on; done afterwards it would double those too.
  WideString v = ReplaceAll(value, u"'", u"''");
  WideString o(op);
  const WideString letter = TypeLetter(dataset, field, 0);
  const zet::AnsiString class_name = dataset != nullptr ? dataset->ClassName() : zet::AnsiString();
  // Tested before the type, so a null test is built unquoted for text fields too, with "is" where
  // a dialect is given or the class name starts with "TTdb".
  if (zet::WideLowerCase(v) == u"null") {
    if (!dialect.empty() || StartsWith(class_name, "TTdb")) {
      if (o == u"=") o = u"is";
      if (o == u"<>") o = u"is not";
    }
    return u"[" + WideString(field) + u"] " + o + u" " + v + u" ";
  }
  if (letter.empty()) return {};
  // Text keeps its "*" for the wildcard step below; for other types it is dropped.
  if (letter == u"s" || letter == u"m") {
    v = u"'" + v + u"'";
  } else {
    v = DelAll(v, u"*");
  }
  if (letter == u"n") {
    const std::optional<WideString> number = FilterNumber(v);
    if (!number) return {};
    v = *number;
  } else if (letter == u"b") {
    const bool truth = StrBool(v);
    if (class_name == "TClientDataSet") {
      v = truth ? u"-1" : u"0";
    } else {
      v = truth ? u"true" : u"false";
    }
  } else if (letter == u"d") {
    if (!dialect.empty()) {
      const zetdb::TField* f = FindFld(dataset, field);
      // The time is written unless the field is a pure date. An unreadable date comes back empty
      // and ends at the empty test below.
      const bool with_time = f != nullptr && f->DataType() != zetdb::ftDate;
      v = SQLDateText(v, with_time, dialect);
    } else {
      TDateTime t = 0;
      // Day numbers below 100 are refused, which keeps out a bare time: "12:00" alone would be
      // 0.5.
      if (!TryStrToDateTime(TrimText(v), &t, *zet::GetFormatSettings()) || t < 100) return {};
      WideString text = FormatDateTime(u"c", t, *zet::GetFormatSettings());
      const size_t midnight = text.find(u" 00:00:00");
      if (midnight != WideString::npos) text.erase(midnight, 9);
      v = u"'" + text + u"'";
    }
  }
  // "Mei*" under "=" becomes like 'Mei%'; other operators keep "*" and "?" as plain characters.
  if (o == u"=" && (letter == u"s" || letter == u"m")) {
    ReplaceAllIn(v, u"*", u"%");
    ReplaceAllIn(v, u"?", u"_");
    if (v.find_first_of(u"%_") != WideString::npos) o = u"like";
  }
  if (v.empty()) return {};
  return u"[" + WideString(field) + u"] " + o + u" " + v + u" ";
}

bool AddFilter(TDataSet* dataset, std::u16string_view term) {
  if (dataset == nullptr) return false;
  if (TrimText(term).empty()) return dataset->Filtered();
  try {
    // The text of a filter that is off is dropped, so the new term replaces it instead of joining
    // it.
    if (!dataset->Filtered()) dataset->SetFilter({});
    const WideString old = zet::AnsiToWide(dataset->Filter());
    if (!(dataset->Filtered() && HoldsAsFirstCondition(old, term))) {
      // The new term goes in front, where HoldsAsFirstCondition looks: adding the same term twice
      // in a row changes nothing.
      dataset->SetFilter(zet::WideToAnsi(TrimText(old).empty() ? WideString(term) : JoinAnd(term, old)));
    }
    dataset->SetFiltered(true);
  } catch (const std::exception&) {
  }
  return dataset->Filtered();
}

bool FilterField(TDataSet* dataset, std::u16string_view field, std::u16string_view value) {
  if (dataset == nullptr || !dataset->Active() || FindFld(dataset, field) == nullptr) return false;
  // `old` is what a "+" extends: empty when filtering is off, though the data set may still hold a
  // filter text.
  const zet::AnsiString old = dataset->Filtered() ? dataset->Filter() : zet::AnsiString();
  // What is put back when the new filter fails: the text and the switch as
  // they were.
  const zet::AnsiString saved_text = dataset->Filter();
  const bool saved_filtered = dataset->Filtered();
  auto restore = [&] {
    try {
      // Filtering goes off first, so the saved text is not applied before the switch is back as it
      // was.
      dataset->SetFiltered(false);
      dataset->SetFilter(saved_text);
      dataset->SetFiltered(saved_filtered);
    } catch (const std::exception&) {
    }
  };
  WideString v(value);
  if (v == u"?") {
    const std::optional<WideString> answer = AskFilterValue(field);
    if (!answer) return false;
    v = *answer;
  }
  v = TrimText(v);
  // Only a leading "+" extends the filter; a "+" inside ("C++") is data.
  const bool extend = !v.empty() && v[0] == u'+';
  if (extend) v = TrimText(v.substr(1));
  // Also reached by "+" alone. The filter text stays in the data set; only the switch changes.
  if (v.empty() || v == u"*") {
    dataset->SetFiltered(false);
    return true;
  }
  const WideString letter = TypeLetter(dataset, field, 0);
  WideString op = u"=";
  if (v[0] == u'<' || v[0] == u'>' || v[0] == u'=') {
    op = v.substr(0, 1);
    v.erase(0, 1);
    if (!v.empty() && (v[0] == u'=' || v[0] == u'>')) {
      op += v[0];
      v.erase(0, 1);
    }
    v = TrimText(v);
  }
  WideString text;
  try {
    if (zet::WideLowerCase(v) == u"null") {
      if (StartsWith(dataset->ClassName(), "TTdb")) {
        if (op == u"=") op = u"is";
        if (op == u"<>") op = u"is not";
      }
    } else {
      if (op == u"=" && letter == u"s") {
        // "Mei" becomes "Mei*", then "Mei%" with "like". "=Mei" goes the same way, since a typed
        // "=" equals the default operator.
        if (v.empty() || v.back() != u'*') v += u'*';
        ReplaceAllIn(v, u"*", u"%");
        ReplaceAllIn(v, u"?", u"_");
        if (v.find_first_of(u"%_") != WideString::npos) op = u"like";
      }
      if (letter == u"s" || letter == u"d") {
        v = Quoted(v);
      } else if (letter == u"n") {
        const std::optional<WideString> number = FilterNumber(v);
        // Thrown to reach the catch below, which puts the old filter back and returns false.
        if (!number) throw std::invalid_argument("not a number");
        v = *number;
      }
    }
    const WideString condition = u"[" + WideString(field) + u"] " + op + u" " + v;
    text = extend && !old.empty() ? JoinAnd(zet::AnsiToWide(old), condition) : condition;
    dataset->SetFilter(zet::WideToAnsi(text));
  } catch (const std::exception&) {
    restore();
    return false;
  }
  try {
    // Switching on may fail even though the text was accepted, so it is guarded and undone
    // separately.
    dataset->SetFiltered(true);
  } catch (const std::exception&) {
    restore();
    return false;
  }
  return true;
}

}  // namespace zetfw
