// The program's words for errors: a sentence per kind of error, the
// error's text as the detail.
#include "app/error_words.h"

#include <memory>
#include <new>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/receipt_database.h"
#include "engine/components/zor_engine_error.h"
#include "engine/core/base/zor_except.h"
#include "framework/text_file.h"
#include "platform/dataset/date_time_text.h"
#include "platform/dataset/db_error.h"
#include "platform/os/os_error.h"
#include "platform/text/calendar.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"

namespace zetapp {

namespace {

constexpr std::u16string_view kDetail = u"Einzelheiten: ";

// What to do when nothing better can be said: try again, then ask.
constexpr std::u16string_view kAskSupport =
    u" Versuchen Sie es erneut; tritt der Fehler wieder auf, wenden Sie sich mit dieser Meldung an den Support "
    u"(Hilfe \u2192 Support).";

// The engine's errors that mean something for the document.
constexpr std::u16string_view kUncertainSave =
    u"Der Datenträger hat das Ende des Speicherns abgelehnt, so dass es weder abgeschlossen noch rückgängig "
    u"gemacht werden konnte.";
constexpr std::u16string_view kNeedsRepairFirst =
    u"Ein früheres Speichern in diesem Dokument wurde nicht abgeschlossen (etwa weil das Programm beendet wurde "
    u"oder der Datenträger voll war). Bis das Dokument repariert ist, nimmt es keine Änderung an; ansehen und "
    u"drucken lässt es sich weiter. Öffnen Sie es erneut (Datei \u2192 Öffnen...), dann wird die Reparatur "
    u"angeboten; ist es noch in einem anderen Programm geöffnet, schließen Sie es dort zuerst.";
constexpr std::u16string_view kDamaged =
    u"Das Dokument ist beschädigt: Ein Teil davon kann nicht gelesen werden. Öffnen Sie es erneut (Datei \u2192 "
    u"Öffnen...), dann wird die Reparatur angeboten.";
constexpr std::u16string_view kNoRoom =
    u"Auf dem Datenträger ist nicht genug Platz. Schaffen Sie Platz, etwa indem Sie nicht mehr benötigte Dateien "
    u"löschen, und versuchen Sie es dann erneut.";
constexpr std::u16string_view kCannotWrite =
    u"Das Dokument kann nicht auf den Datenträger geschrieben werden. Prüfen Sie den Datenträger und versuchen "
    u"Sie es erneut.";
constexpr std::u16string_view kBusy =
    u"Das Dokument wird gerade in einem anderen Programm repariert oder komprimiert. Versuchen Sie es erneut, "
    u"wenn das fertig ist.";
// A record write the engine refused.
constexpr std::u16string_view kLocked =
    u"Dieser Eintrag wird gerade in einem anderen Programm bearbeitet. Er kann erst geändert werden, wenn er "
    u"dort gespeichert oder verworfen ist; versuchen Sie es dann erneut.";
constexpr std::u16string_view kChangedElsewhere =
    u"Dieser Eintrag wurde inzwischen in einem anderen Programm geändert. Verwerfen Sie Ihre Änderung "
    u"(Abbrechen), dann wird er neu gelesen, und ändern Sie ihn erneut.";
constexpr std::u16string_view kDeletedElsewhere = u"Dieser Eintrag wurde inzwischen in einem anderen Programm gelöscht.";
constexpr std::u16string_view kRefused = u"Die Datenbank des Dokuments hat die Änderung abgelehnt.";
constexpr std::u16string_view kEngine = u"Die Datenbank des Dokuments hat einen Fehler gemeldet.";
// Other libraries' errors.
constexpr std::u16string_view kFile = u"Eine Datei konnte nicht geöffnet, gelesen oder geschrieben werden.";
constexpr std::u16string_view kNoMemory =
    u"Der Arbeitsspeicher reicht dafür nicht aus. Schließen Sie andere Programme und versuchen Sie es erneut.";
constexpr std::u16string_view kFailed = u"Der Vorgang konnte nicht ausgeführt werden.";
constexpr std::u16string_view kNotRepaired = u"Das Dokument konnte nicht repariert werden; es ist unverändert.";

// A text of another library's (a format of the data set's message list, a
// line of the engine's repair log) and the program's sentence for it: %1,
// %2, ... are the format's arguments in order, %N and %D an example of a
// number and of a date in the user's settings; empty: the general sentence.
struct Known {
  std::string_view format;
  std::u16string_view said;
};

constexpr Known kDataSetTexts[] = {
    {zetdb::msg::kFieldRequired, u"Im Feld \u201E%1\u201C fehlt ein Wert. Tragen Sie ihn ein, bevor Sie speichern."},
    {zetdb::msg::kInvalidIntegerValue,
     u"\u201E%1\u201C ist keine ganze Zahl, und das Feld \u201E%2\u201C nimmt nur ganze Zahlen an. Geben Sie eine "
     u"ganze Zahl ohne Komma und Punkt ein."},
    {zetdb::msg::kInvalidFloatValue,
     u"\u201E%1\u201C ist keine Zahl, die das Feld \u201E%2\u201C annimmt. Geben Sie eine Zahl ein, etwa %N."},
    {zetdb::msg::kInvalidBoolValue,
     u"\u201E%1\u201C ist kein Wert, den das Feld \u201E%2\u201C annimmt; es nimmt nur Ja oder Nein an."},
    {zetdb::msg::kFieldRangeError,
     u"%1 ist kein Wert, den das Feld \u201E%2\u201C annimmt: Es nimmt Werte von %3 bis %4 an."},
    {zetdb::msg::kInvalidInteger, u"\u201E%1\u201C ist keine ganze Zahl. Geben Sie eine ganze Zahl ohne Komma und Punkt ein."},
    {zetdb::msg::kInvalidFloat, u"\u201E%1\u201C ist keine Zahl. Geben Sie eine Zahl ein, etwa %N."},
    {zetdb::msg::kInvalidDate, u"\u201E%1\u201C ist kein Datum. Geben Sie ein Datum ein, etwa %D."},
    {zetdb::msg::kInvalidTime, u"\u201E%1\u201C ist keine Uhrzeit."},
    {zetdb::msg::kInvalidDateTime, u"\u201E%1\u201C ist kein Datum mit Uhrzeit."},
    {zetdb::msg::kFieldReadOnly, u"Das Feld \u201E%1\u201C kann nicht geändert werden."},
    {zetdb::msg::kDataSetReadOnly, u"Diese Tabelle kann nicht geändert werden."},
    {zetdb::msg::kRecordNotFound, u"Der gesuchte Eintrag wurde nicht gefunden."},
    {zetdb::msg::kFieldNotFound, {}},
    {zetdb::msg::kNotEditing, {}},
    {zetdb::msg::kDataSetClosed, {}},
    {zetdb::msg::kDataSetOpen, {}},
    {zetdb::msg::kDataSetEmpty, {}},
    {zetdb::msg::kFieldAccessError, {}},
    {zetdb::msg::kInvalidFieldSize, {}},
    {zetdb::msg::kFieldTypeMismatch, {}},
    {zetdb::msg::kFieldSizeMismatch, {}},
    {zetdb::msg::kDuplicateFieldName, {}},
    {zetdb::msg::kFieldIndexError, {}},
    {zetdb::msg::kDataSetMissing, {}},
    {zetdb::msg::kFieldNotInDataSet, {}},
    {zetdb::msg::kCircularDataLink, {}},
    {zetdb::msg::kParameterNotFound, {}},
    {zetdb::msg::kIndexNotFound, {}},
    {zetdb::msg::kNoIndexForFields, {}},
    {zetdb::msg::kDuplicateIndexName, {}},
    {zetdb::msg::kLookupInfoError, {}},
    {zetdb::msg::kDuplicateName, {}},
    {zetdb::msg::kInvalidName, {}},
    {zetdb::msg::kInvalidVarCast, {}},
    {zetdb::msg::kDateEncodeError, {}},
    {zetdb::msg::kTimeEncodeError, {}},
    {zetdb::msg::kReadError, {}},
    {zetdb::msg::kWriteError, {}},
    {zetdb::msg::kInvalidStreamPosition, {}},
    {zetdb::msg::kProviderSQLNotSupported, {}},
    {zetdb::msg::kProviderExecuteNotSupported, {}},
    {zetdb::msg::kBlobNotEditable, {}},
};

// The lines of the engine's repair log and the program's sentence for
// each.
constexpr Known kRepairLogLines[] = {
    {"Repairing table \"%s\": records #%d to #%d on data page %d could not be read.",
     u"Tabelle \u201E%1\u201C: Die Einträge %2 bis %3 auf der Datenseite %4 konnten nicht gelesen werden; sie fehlen "
     u"im reparierten Dokument."},
    {"Repairing table \"%s\": %d of the records #%d to #%d on data page %d could not be read.",
     u"Tabelle \u201E%1\u201C: %2 der Einträge %3 bis %4 auf der Datenseite %5 konnten nicht gelesen werden; sie "
     u"fehlen im reparierten Dokument."},
    {"Repairing table \"%s\": %d of its %d records could not be read.",
     u"Tabelle \u201E%1\u201C: %2 ihrer %3 Einträge konnten nicht gelesen werden; sie fehlen im reparierten "
     u"Dokument."},
    {"Repairing table \"%s\": data page %d repeats data page %d and was left out.",
     u"Tabelle \u201E%1\u201C: Die Datenseite %2 wiederholt die Datenseite %3 und wurde weggelassen."},
    {"The database's catalog cannot be read: '%s'. No table could be copied.",
     u"Das Verzeichnis der Tabellen im Dokument kann nicht gelesen werden; keine Tabelle konnte so übernommen "
     u"werden."},
    {"Problem occured while copying table '%s': '%s'", u"Die Tabelle \u201E%1\u201C konnte nicht übernommen werden."},
    {"Record #%d corrupted and skipped.", u"Eintrag %1 war beschädigt und wurde ausgelassen."},
    {"Error copying table \"%s\". Record #%d, field '%s' was copied with Null value due to error: %s",
     u"Tabelle \u201E%1\u201C: Eintrag %2 wurde ohne den Wert des Feldes \u201E%3\u201C übernommen, der nicht "
     u"gelesen werden konnte."},
    {"Error copying table \"%s\". Record #%d was not imported due to error: %s",
     u"Tabelle \u201E%1\u201C: Eintrag %2 konnte nicht übernommen werden."},
    {"Create database error: '%s'", u"Das reparierte Dokument konnte nicht angelegt werden."},
};

// The pattern of a format: its text to the letter, %s any text, %d a whole
// number, %g a number; with `named`, the "Name: " a component's error may
// start with.
std::regex PatternOf(std::string_view format, bool named) {
  std::string pattern = named ? "(?:[A-Za-z_][A-Za-z0-9_]*: )?" : "";
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '%' && i + 1 < format.size()) {
      const char kind = format[++i];
      if (kind == 's') {
        pattern += "([\\s\\S]*?)";
      } else if (kind == 'd') {
        pattern += "(-?[0-9]+)";
      } else if (kind == 'g') {
        pattern += "([-+0-9.eEinfINFa]+)";
      } else {
        pattern += std::string("\\") + kind;
      }
      continue;
    }
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return std::regex(pattern);
}

// The arguments `text` (UTF-8) holds where `pattern` has its placeholders;
// nothing when the text is not of that pattern.
std::optional<std::vector<WideString>> ArgumentsOf(const std::regex& pattern, const std::string& text) {
  std::smatch found;
  if (!std::regex_match(text, found, pattern)) return std::nullopt;
  std::vector<WideString> arguments;
  for (size_t i = 1; i < found.size(); ++i) arguments.push_back(zet::Utf8ToWide(found[i].str()));
  return arguments;
}

// `said` with its %1, %2, ... replaced by `arguments`, and its examples.
WideString Fill(std::u16string_view said, const std::vector<WideString>& arguments) {
  WideString out;
  for (size_t i = 0; i < said.size(); ++i) {
    if (said[i] == u'%' && i + 1 < said.size()) {
      const char16_t what = said[i + 1];
      if (what >= u'1' && what <= u'9') {
        const size_t n = static_cast<size_t>(what - u'1');
        if (n < arguments.size()) out += arguments[n];
        ++i;
        continue;
      }
      if (what == u'N') {
        out += u"12" + zet::AnsiToWide(std::string(1, zet::GetFormatSettings()->DecimalSeparator)) + u"50";
        ++i;
        continue;
      }
      if (what == u'D') {
        out += zet::AnsiToWide(zetdb::DateToStr(zet::Now(), *zet::GetFormatSettings()));
        ++i;
        continue;
      }
    }
    out += said[i];
  }
  return out;
}

// The program's sentence for a text of one of `known`, with `general` for
// those without a sentence of their own; nothing when the text is none of
// them.
std::optional<WideString> SentenceOf(const WideString& text, std::span<const Known> known,
                                     const std::vector<std::regex>& patterns, std::u16string_view general) {
  const std::string utf8 = zet::WideToUtf8(text);
  for (size_t i = 0; i < known.size(); ++i) {
    if (const auto arguments = ArgumentsOf(patterns[i], utf8)) {
      return known[i].said.empty() ? WideString(general) : Fill(known[i].said, *arguments);
    }
  }
  return std::nullopt;
}

// The patterns of `known`.
std::vector<std::regex> PatternsOf(std::span<const Known> known, bool named) {
  std::vector<std::regex> made;
  for (const Known& k : known) made.push_back(PatternOf(k.format, named));
  return made;
}

// Each table's patterns, made once.
const std::vector<std::regex>& DataSetPatterns() {
  static const std::vector<std::regex> patterns = PatternsOf(kDataSetTexts, true);
  return patterns;
}
const std::vector<std::regex>& RepairLogPatterns() {
  static const std::vector<std::regex> patterns = PatternsOf(kRepairLogLines, false);
  return patterns;
}

// The sentence for an engine error; the document's answers first.
WideString EngineSentence(const std::exception& error, const TReceiptDatabase* document) {
  if (document != nullptr) {
    if (document->IsUncertainSave(error)) return WideString(kUncertainSave);
    if (document->IsUnfinishedSave(error)) return WideString(kNeedsRepairFirst);
    if (document->IsDamage(error)) return WideString(kDamaged);
    if (document->IsNoRoom(error)) return WideString(kNoRoom);
    if (document->IsWriteFailure(error)) return WideString(kCannotWrite);
    if (document->IsBusy(error)) return WideString(kBusy);
  }
  if (const auto* refusal = dynamic_cast<const zor::EZOREngineError*>(&error)) {
    using zor::TZORCursorError;
    switch (refusal->ErrorCode()) {
      case zor::NativeCode(TZORCursorError::RecordLocked):
      case zor::NativeCode(TZORCursorError::TableLocked):
        return WideString(kLocked);
      case zor::NativeCode(TZORCursorError::UpdateRecordModified):
      case zor::NativeCode(TZORCursorError::DeleteRecordModified):
        return WideString(kChangedElsewhere);
      case zor::NativeCode(TZORCursorError::UpdateRecordDeleted):
      case zor::NativeCode(TZORCursorError::DeleteRecordDeleted):
        return WideString(kDeletedElsewhere);
      default:
        return WideString(kRefused) + WideString(kAskSupport);
    }
  }
  return WideString(kEngine) + WideString(kAskSupport);
}

// The error's own text, without the line breaks it may end in.
WideString OwnText(const std::exception& error) {
  WideString text = zet::DecodeText(error.what());
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) text.pop_back();
  return text;
}

// The program's sentence for `error`, whose text is `text`; empty where
// the text is the program's own.
WideString Sentence(const std::exception& error, const WideString& text, const TReceiptDatabase* document) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return WideString(kNoMemory);
  // The repair's log, raised as it is.
  if (dynamic_cast<const ERepairNotDone*>(&error) != nullptr) return WideString(kNotRepaired);
  if (dynamic_cast<const zor::EZORException*>(&error) != nullptr ||
      dynamic_cast<const zor::EZOREngineError*>(&error) != nullptr) {
    return EngineSentence(error, document);
  }
  if (dynamic_cast<const zetdb::Exception*>(&error) != nullptr) {
    // The data set's texts are the formats of its message list; any other
    // is the program's own, German already.
    return SentenceOf(text, kDataSetTexts, DataSetPatterns(), WideString(kFailed) + WideString(kAskSupport))
        .value_or(WideString());
  }
  if (dynamic_cast<const zet::OsError*>(&error) != nullptr) return WideString(kFile) + WideString(kAskSupport);
  return WideString(kFailed) + WideString(kAskSupport);
}

}  // namespace

WideString Detail(const WideString& text) { return WideString(kDetail) + text; }

WideString ErrorSentence(const std::exception& error, const TReceiptDatabase* document) {
  return Sentence(error, OwnText(error), document);
}

WideString ErrorWords(const std::exception& error, const TReceiptDatabase* document) {
  const WideString text = OwnText(error);
  const WideString said = Sentence(error, text, document);
  if (said.empty()) return text;
  return said + u"\n\n" + Detail(text);
}

WideString RepairLogWords(std::string_view log) {
  // No report shows more than its first lines; the rest pass as they are.
  constexpr size_t kWordedLines = 100;
  constexpr std::u16string_view kGeneral = u"Die Reparatur konnte nicht alles übernehmen.";
  WideString out;
  size_t lines = 0;
  for (WideString line : zetfw::SplitLines(zet::DecodeText(log))) {
    while (!line.empty() && line.back() == u' ') line.pop_back();
    if (line.empty()) continue;
    if (++lines > kWordedLines) {
      out += line + u"\n";
      continue;
    }
    const std::optional<WideString> said = SentenceOf(line, kRepairLogLines, RepairLogPatterns(), kGeneral);
    out += said.value_or(WideString(kGeneral)) + u" (" + line + u")\n";
  }
  return out;
}

}  // namespace zetapp
