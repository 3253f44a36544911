// The data module: the schema, opening and creating the document, receipt
// numbering and the totals of a receipt.
#include "app/data_module.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/error_words.h"
#include "engine/components/zor_engine_error.h"
#include "engine/core/base/zor_retry_policy.h"
#include "framework/dataset_command.h"
#include "framework/field_access.h"
#include "framework/folders.h"
#include "framework/messages.h"
#include "framework/money.h"
#include "framework/settings.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field_date_time.h"
#include "platform/dataset/field_numeric.h"
#include "platform/dataset/field_string.h"
#include "platform/os/random.h"
#include "platform/text/calendar.h"
#include "platform/text/codepage.h"

namespace zetapp {

const std::string_view kSchemaScript =
    "CREATE TABLE Beleg (\n"
    "  Nr INTEGER DEFAULT 0\n"
    ");\n"
    "CREATE TABLE Firma (\n"
    "  Name VARCHAR(30),\n"
    "  Ort VARCHAR(30),\n"
    "  Zusatz VARCHAR(30),\n"
    "  Pw INTEGER DEFAULT 0,\n"
    "  Waehrung VARCHAR(3),\n"
    "  Beleg INTEGER,\n"
    "  Rund5 LOGICAL DEFAULT false,\n"
    "  MwStArt INTEGER,\n"
    "  Fusszeile VARCHAR(255),\n"
    "  Briefkopf BLOB\n"
    ");\n"
    "CREATE TABLE Mwst (\n"
    "  Satz FLOAT NOT NULL,\n"
    "  Bezeichnung VARCHAR(30),\n"
    "  PRIMARY KEY Mwst (Satz)\n"
    ");\n"
    "CREATE TABLE Zettelon (\n"
    "  Nr INTEGER NOT NULL,\n"
    "  Datum DATE NOT NULL,\n"
    "  Name VARCHAR(255),\n"
    "  Bezeichnung VARCHAR(255),\n"
    "  Betrag CURRENCY NOT NULL,\n"
    "  Mwst FLOAT,\n"
    "  BetrMwst CURRENCY,\n"
    "  Total CURRENCY,\n"
    "  INDEX Zettelon (Datum, Nr)\n"
    ");\n";

namespace {

Tdbm* g_dbm = nullptr;

constexpr std::u16string_view kReadOnlyNotice =
    u"Dieses Dokument ist schreibgeschützt. Es kann angesehen und gedruckt, aber nicht geändert werden.";
constexpr std::u16string_view kUnfinishedReadOnlyNotice =
    u"Das letzte Speichern in diesem Dokument wurde nicht abgeschlossen. Es kann unvollständig sein, "
    u"bis es mit Schreibrecht geöffnet und repariert wird.";
constexpr std::u16string_view kDamagedReadOnly =
    u"Es ist schreibgeschützt und kann erst repariert werden, wenn es mit Schreibrecht geöffnet wird.";
// Why a document could not be opened, when trying again helps.
constexpr std::u16string_view kBusy =
    u"Das Dokument wird gerade in einem anderen Programm repariert oder komprimiert und kann erst danach "
    u"geöffnet werden.";
constexpr std::u16string_view kCannotWrite =
    u"Das Dokument kann nicht beschrieben werden: Der Datenträger lehnt das Schreiben ab.\n";
constexpr std::u16string_view kNotOpened = u"Das Dokument wurde nicht geöffnet.";
// A VAT row saved without its rate.
constexpr std::u16string_view kRateMissing =
    u"Bitte einen MwSt Satz eingeben: eine Zeile ohne Satz kann nicht gespeichert werden.";
constexpr std::u16string_view kCounterUnknown =
    u"Die nächste Beleg Nr. ging verloren und ist auch im aufbewahrten Original nicht mehr zu lesen. Sie muss im "
    u"Register \u201EEinstellung\u201C unter \u201ENächste Beleg Nr.\u201C von Hand gesetzt werden, bevor ein neuer "
    u"Zettelon eine Nummer bekommt.";
// The table whose presence in a document says that its next receipt
// number is unknown (a repair lost the counter and nothing could be read
// of it), so that no start numbers a receipt before the user has set it.
// Made by the repair's restore, dropped once the counter is set again. Its
// one row (where it has one) holds the number proposed to the user: one
// above the highest number a receipt was still found with. Its column is
// not the counter's, so that a repair that finds tables by their columns
// never takes the one for the other. (A mark an earlier version made has a
// column "Nr" and no row.)
constexpr std::string_view kCounterUnknownTable = "BelegNrUnbekannt";
constexpr std::string_view kCounterUnknownScript =
    "CREATE TABLE BelegNrUnbekannt (\n"
    "  Vorschlag INTEGER\n"
    ");\n";
constexpr std::string_view kCounterProposal = "Vorschlag";
// The table in which a repair leaves its report in the repaired document:
// made by the restore, it takes the damaged document's place with the
// repair, and it is dropped once the report has been shown, so a program
// stopped before it showed the report shows it at the next start.
constexpr std::string_view kRepairReportTable = "Reparaturbericht";
constexpr std::string_view kRepairReportScript =
    "CREATE TABLE Reparaturbericht (\n"
    "  Bericht WIDEMEMO\n"
    ");\n";
constexpr std::u16string_view kRepaired = u"Das Dokument wurde repariert.";
constexpr std::u16string_view kUnsavedIsLost =
    u"Was gerade bearbeitet wird, kann nicht gespeichert werden und geht bei der Reparatur verloren.\n";
constexpr std::u16string_view kRepairInUse =
    u"Dieses Dokument muss repariert werden, ist aber noch in einem anderen Programm geöffnet. "
    u"Erst wenn es dort geschlossen ist, kann es repariert werden.";

constexpr std::u16string_view kNotRepaired =
    u"Es wurde nicht repariert. Die Reparatur wird wieder angeboten, wenn das Dokument erneut geöffnet wird.";
constexpr std::u16string_view kUncertainIsShown =
    u"Ob der Zettelon, der gerade gespeichert werden sollte, im Dokument ist, sagt die Reparatur, wenn sie fertig "
    u"ist.\n";
constexpr std::u16string_view kRepairedFolderNotSynced =
    u"Der Ordner, in dem das Dokument liegt, konnte nach der Reparatur nicht auf den Datenträger geschrieben "
    u"werden; bei einem Stromausfall kann das Dokument wieder so sein wie vor der Reparatur.\n";

// The repair's log (a line per page or table it could not take over) as
// the report shows it: a message box grows with its text, and one taller
// than the screen hides its button and the place of the kept original, so
// only the first lines are shown and the rest counted. Each line ends in a
// line break.
WideString ShortRepairLog(const WideString& log) {
  constexpr size_t kShownLines = 12;
  WideString shown;
  size_t lines = 0;
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find(u'\n', at);
    if (end == WideString::npos) end = log.size();
    WideString line = log.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == u'\r' || line.back() == u' ')) line.pop_back();
    if (line.empty()) continue;
    if (++lines <= kShownLines) shown += line + u"\n";
  }
  if (lines > kShownLines)
    shown += u"\u2026 und " + zet::AnsiToWide(std::to_string(lines - kShownLines)) + u" weitere Meldungen.\n";
  return shown;
}

// Whether the exception `raised` holds passes `test` (none that is no
// std::exception does).
bool RaisedOne(const std::exception_ptr& raised, const std::function<bool(const std::exception&)>& test) {
  try {
    std::rethrow_exception(raised);
  } catch (const std::exception& e) {
    return test(e);
  } catch (...) {
    return false;
  }
}

// The columns a CREATE TABLE statement of the schema script names, in
// order (its key and index lines are none).
std::vector<std::string_view> ColumnsOf(std::string_view statement) {
  std::vector<std::string_view> columns;
  const size_t open = statement.find("(\n");
  if (open == std::string_view::npos) return columns;
  for (size_t at = open + 2; at < statement.size();) {
    const size_t end = std::min(statement.find('\n', at), statement.size());
    std::string_view line = statement.substr(at, end - at);
    at = end + 1;
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    if (line.empty() || line.front() == ')' || line.starts_with("PRIMARY KEY ") || line.starts_with("INDEX ")) continue;
    columns.push_back(line.substr(0, line.find(' ')));
  }
  return columns;
}

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

// A persistent field of the receipt table.
template <class Field>
Field* AddField(TDataSet* dataset, const char* name, bool required, int size = 0, const char* format = nullptr) {
  auto* f = new Field(dataset);  // owned by the data set
  f->SetFieldName(name);
  if (size > 0) f->SetSize(size);
  f->SetRequired(required);
  if constexpr (std::is_base_of_v<zetdb::TNumericField, Field>) {
    if (format != nullptr) f->SetDisplayFormat(format);
  }
  f->SetDataSet(dataset);
  return f;
}

// The document's table `table` opens and has exactly the columns of the
// schema script's CREATE TABLE `statement` (names in any case).
bool HasColumnsOf(TReceiptDatabase& document, std::string_view table, std::string_view statement) {
  const std::vector<std::string_view> wanted = ColumnsOf(statement);
  std::vector<zet::AnsiString> found;
  try {
    std::unique_ptr<TDataSet> opened = document.NewTable(table, {});
    opened->Open();
    found = opened->GetFieldNames();
  } catch (const std::exception&) {
    return false;  // a definition that cannot even be opened is no use either
  }
  return found.size() == wanted.size() &&
         std::all_of(wanted.begin(), wanted.end(), [&](std::string_view column) {
           return std::any_of(found.begin(), found.end(), [&](const zet::AnsiString& f) { return SameName(f, column); });
         });
}

// What the user reads when a repair ended without repairing (`e`): that
// the document is as it was, why, and what to do. `stays_closed`: the
// damaged document stays closed (else it is opened as it is); `no_room`:
// the disk was full; `name_taken`: the name the unrepaired document was
// to be kept under, which another file took meanwhile (empty: none).
WideString RepairFailedText(const std::exception& e, bool no_room, const WideString& name_taken, bool stays_closed) {
  WideString text;
  const auto* not_done = dynamic_cast<const ERepairNotDone*>(&e);
  if (not_done != nullptr && not_done->Stopped()) {
    text = u"Die Reparatur wurde abgebrochen. Das Dokument wurde nicht repariert und ist unverändert.\n";
  } else if (!name_taken.empty()) {
    text = u"Das Dokument konnte nicht repariert werden: Während der Reparatur hat ein anderes Programm die Datei "
           u"\u201E" + name_taken + u"\u201C angelegt, unter der das Dokument, wie es vor der Reparatur war, "
           u"aufbewahrt werden sollte. Das Dokument ist unverändert, und die Reparatur hat neben ihm nichts "
           u"angelegt.\n";
  } else if (no_room) {
    text = u"Das Dokument konnte nicht repariert werden: Auf dem Datenträger ist nicht genug Platz. Das Dokument "
           u"ist unverändert, und neben ihm wurde nichts angelegt. Schaffen Sie Platz, etwa indem Sie nicht mehr "
           u"benötigte Dateien löschen oder auf einen anderen Datenträger verschieben.\n";
  } else {
    text = u"Das Dokument konnte nicht repariert werden. Es ist unverändert, und neben ihm wurde nichts "
           u"angelegt.\n\n" + Detail(zet::DecodeText(e.what())) + u"\n\n";
  }
  return text + (stays_closed ? u"Es bleibt geschlossen. Wenn Sie es erneut öffnen, wird die Reparatur wieder "
                                u"angeboten."
                              : u"Es wird geöffnet, wie es ist. Beim nächsten Öffnen wird die Reparatur wieder "
                                u"angeboten.");
}

WideString Number(int64_t n) { return zet::AnsiToWide(std::to_string(n)); }

// What the user reads of a counter that is unknown, with the number
// proposed for it (none when no receipt was found).
WideString CounterUnknownText(std::optional<int64_t> proposal) {
  WideString text(kCounterUnknown);
  if (proposal) {
    text += u" Die höchste Beleg Nr., die noch zu finden ist, ist " + Number(*proposal - 1) +
            u"; vorgeschlagen wird darum " + Number(*proposal) +
            u". Hatten gelöschte oder verlorene Zettelons höhere Nummern, muss die nächste höher sein als diese.";
  }
  return text;
}

// The number proposed in `document`'s mark of an unknown counter; none
// when it holds none (or cannot be read: the proposal is only a help).
std::optional<int64_t> ProposedNumber(TReceiptDatabase& document) {
  try {
    const std::unique_ptr<TDataSet> mark = document.NewTable(kCounterUnknownTable, "");
    mark->Open();
    const zetdb::TField* proposal = mark->FindField(std::string(kCounterProposal));
    if (proposal == nullptr || mark->IsEmpty() || proposal->IsNull()) return std::nullopt;
    return proposal->AsInteger();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The report of a repair whose log is `log`, whose restore did `restored`
// (lines) and which kept the unrepaired document as `kept_original`, with
// `notes` (lines) on the receipts whose saves were not confirmed.
WideString RepairReportText(const std::string& log, const WideString& restored, const WideString& kept_original,
                            WideString notes) {
  if (!notes.empty() && notes.back() == u'\n') notes.pop_back();
  if (log.empty() && restored.empty()) return WideString(kRepaired) + (notes.empty() ? u"" : u"\n" + notes);
  WideString report = u"Das Dokument wurde repariert, aber nicht alles konnte übernommen werden:\n";
  report += ShortRepairLog(RepairLogWords(log)) + restored;
  if (!kept_original.empty())
    report += u"\nDas ursprüngliche Dokument ist unverändert aufbewahrt unter:\n" + kept_original;
  if (!notes.empty()) report += (report.back() == u'\n' ? u"\n" : u"\n\n") + notes;
  return report;
}

// What the user reads of a record the restore took, or could not take,
// from the kept original: its table, page and place there.
WideString RecordInKept(std::string_view table, const TReceiptDatabase::TTakenRecords::TLeftOut& left) {
  return u"Eintrag " + Number(left.Item + 1) + u" auf Seite " + Number(left.Page) + u" der Tabelle \u201E" +
         zet::AnsiToWide(std::string(table)) + u"\u201C";
}

// The completion of a repair, on its repaired copy `repaired` before it
// takes the document's place: the tables the repair could not save, or
// saved with another table's columns, are made anew and given the records
// the unrepaired document (`kept_original`, empty when none is kept; named
// for the user `kept_as`) still holds for them, the company's with its letterhead among them; a lost
// counter row continues above the highest number any receipt had, where
// that is known for certain (the copy's receipts, the unrepaired
// document's receipts and its index of them); where it is not, the copy is
// marked so that numbering is refused until the user sets the counter.
// Only what cannot be read is lost: a record that could be read but not
// written (a full disk) fails the restore, and with it the repair. The
// report (with the repair's `log`, and the `notes` on the restored copy's
// receipts) is left in the copy, so that it is shown even when the program
// is stopped before it shows it. What was done, as lines for the user.
WideString RestoreSchema(TReceiptDatabase& repaired, const WideString& kept_original, const WideString& kept_as,
                         const std::string& log, const std::function<WideString(TReceiptDatabase& repaired)>& notes) {
  WideString done;
  // What could not be read, named after the summary.
  WideString lost;
  std::set<int32_t> unreadable;
  // Takes what the kept original holds of `table` (made anew): what was
  // taken and what could not be.
  const auto take = [&](std::string_view table) {
    TReceiptDatabase::TTakenRecords taken = repaired.TakeRecordsFrom(kept_original, table);
    unreadable.insert(taken.UnreadablePages.begin(), taken.UnreadablePages.end());
    const WideString of_table = u" des aufbewahrten Originals (Tabelle \u201E" +
                                zet::AnsiToWide(std::string(table)) + u"\u201C)";
    for (const TReceiptDatabase::TTakenRecords::TRepeatedPage& repeat : taken.RepeatedPages) {
      if (repeat.LeftOut) {
        lost += u"Die Seite " + Number(repeat.Page) + of_table + u" ist eine Kopie von Seite " +
                Number(repeat.Repeats) + u" und wurde ausgelassen.\n";
      } else {
        lost += u"Die Seiten " + Number(repeat.Repeats) + u" und " + Number(repeat.Page) + of_table +
                u" sind gleich; ob eine eine Kopie der anderen ist, ist nicht zu erkennen, darum wurden beide "
                u"übernommen.\n";
      }
    }
    for (const TReceiptDatabase::TTakenRecords::TLeftOut& left : taken.LeftOut) {
      if (left.Repeated) {
        lost += RecordInKept(table, left) + u" wiederholt einen schon übernommenen Eintrag und wurde ausgelassen.\n";
      } else if (left.Column.empty()) {
        lost += RecordInKept(table, left) + u" konnte nicht gelesen werden (" + Detail(zet::DecodeText(left.Why)) +
                u")\n";
      } else {
        lost += u"Der Wert \u201E" + zet::AnsiToWide(left.Column) + u"\u201C von " + RecordInKept(table, left) +
                u" konnte nicht gelesen werden; der Eintrag wurde ohne ihn übernommen (" +
                Detail(zet::DecodeText(left.Why)) + u")\n";
      }
    }
    return taken;
  };
  // The schema script, one CREATE TABLE statement per table.
  constexpr std::string_view kCreate = "CREATE TABLE ";
  for (size_t at = kSchemaScript.find(kCreate); at != std::string_view::npos;) {
    const size_t end = kSchemaScript.find(";\n", at);
    const std::string_view statement = kSchemaScript.substr(at, end + 2 - at);
    const std::string_view rest = statement.substr(kCreate.size());
    const std::string_view table = rest.substr(0, rest.find(' '));
    const bool exists = repaired.TableExists(table);
    // A table whose definition the repair took from a page of another
    // table's (copied over its own) holds that table's columns: the program
    // cannot use it, and what it holds was read with the wrong columns. It
    // goes, and is made anew as a lost one is.
    const bool foreign = exists && !HasColumnsOf(repaired, table, statement);
    if (foreign) repaired.ExecSQL("DROP TABLE " + std::string(table) + ";\n");
    if (!exists || foreign) {
      repaired.ExecSQL(statement);
      // What the repair lost with the table's definition, its records
      // still hold in the kept original's pages: the program knows the
      // definition and takes them from there.
      const WideString name = u"Die Tabelle \u201E" + zet::AnsiToWide(std::string(table)) + u"\u201C";
      const TReceiptDatabase::TTakenRecords taken =
          kept_original.empty() ? TReceiptDatabase::TTakenRecords{} : take(table);
      if (taken.Found == TReceiptDatabase::TTakenRecords::TFound::kNotToldApart) {
        done += name + u" ging verloren und wurde leer neu angelegt: Im aufbewahrten Original sind ihre Seiten nicht "
                       u"von denen einer anderen Tabelle zu unterscheiden, darum wurde nichts übernommen.";
        if (taken.NotToldApart > 0) {
          done += u" Dort stehen noch " + Number(taken.NotToldApart) +
                  (taken.NotToldApart == 1 ? u" Eintrag" : u" Einträge") +
                  u" auf lesbaren Seiten, die ihr gehören können.";
        }
        done += u"\n";
      } else if (taken.Taken > 0) {
        done += name + u" ging verloren und wurde neu angelegt; " + Number(taken.Taken) +
                (taken.Taken == 1 ? u" Eintrag wurde" : u" Einträge wurden") +
                u" aus dem aufbewahrten Original übernommen.\n";
      } else {
        done += name + u" ging verloren und wurde leer neu angelegt.\n";
      }
    }
    at = kSchemaScript.find(kCreate, end);
  }
  // A report an earlier repair left in the document (see below) is taken
  // back from the kept original, like the other tables' records, where
  // this repair lost it with its table.
  if (!repaired.TableExists(kRepairReportTable)) {
    repaired.ExecSQL(kRepairReportScript);
    if (!kept_original.empty()) take(kRepairReportTable);
  }
  // A counter that an earlier repair lost for good stays unknown when the
  // repair lost its mark.
  if (!kept_original.empty() && !repaired.TableExists(kCounterUnknownTable)) {
    repaired.ExecSQL(kCounterUnknownScript);
    if (take(kCounterUnknownTable).Found != TReceiptDatabase::TTakenRecords::TFound::kTable)
      repaired.ExecSQL("DROP TABLE " + std::string(kCounterUnknownTable) + ";\n");
  }
  // A counter row that went lost is known again only from what knows the
  // numbers given: the counter row itself, read in the unrepaired document.
  // The receipts cannot tell it: a receipt deleted before the loss (the
  // last ones), or one whose page another page was copied over, leaves no
  // trace in them. Otherwise the document is marked so that the user sets
  // it, and is proposed one above the highest number a receipt still has
  // (in the copy, in the unrepaired document's pages and in its index of
  // the receipts).
  const std::unique_ptr<TDataSet> beleg = repaired.NewTable("Beleg", "");
  beleg->Open();
  if (beleg->IsEmpty()) {
    std::optional<int64_t> next;
    {
      const std::unique_ptr<TDataSet> zettelon = repaired.NewTable("Zettelon", "");
      zettelon->Open();
      for (zettelon->First(); !zettelon->Eof(); zettelon->Next())
        next = std::max<int64_t>(next.value_or(1), int64_t{zetfw::FldInt(zettelon.get(), u"Nr")} + 1);
    }
    // Nothing lost, nothing kept: the document had no counter row (no
    // number was ever drawn) and the copy holds every receipt.
    bool certain = kept_original.empty();
    if (!kept_original.empty()) {
      const TReceiptDatabase::THighestKept receipts = repaired.HighestValueIn(kept_original, "Zettelon", "Nr");
      if (receipts.Value) next = std::max(next.value_or(1), *receipts.Value + 1);
      const TReceiptDatabase::THighestKept counter = repaired.HighestValueIn(kept_original, "Beleg", "Nr");
      if (counter.Value) next = std::max(next.value_or(1), *counter.Value);
      certain = counter.Value.has_value();
    }
    // Past what the counter can hold, no number is left to give or propose.
    if (next && *next > INT32_MAX) {
      certain = false;
      next.reset();
    }
    if (certain && !repaired.TableExists(kCounterUnknownTable)) {
      beleg->Append();
      beleg->FieldByName("Nr")->SetAsInteger(static_cast<int32_t>(next.value_or(1)));
      beleg->Post();
      done += u"Die nächste Beleg Nr. ging verloren; sie ist jetzt " + Number(next.value_or(1)) + u".\n";
    } else {
      // Kept in the document: every start refuses to number until it is
      // set. A mark an earlier repair left keeps its proposal where that
      // is higher.
      if (!repaired.TableExists(kCounterUnknownTable)) repaired.ExecSQL(kCounterUnknownScript);
      const std::optional<int64_t> earlier = ProposedNumber(repaired);
      if (earlier && (!next || *earlier > *next)) next = earlier;
      const std::unique_ptr<TDataSet> mark = repaired.NewTable(kCounterUnknownTable, "");
      mark->Open();
      if (next && mark->FindField(std::string(kCounterProposal)) != nullptr) {
        while (!mark->IsEmpty()) {
          mark->First();
          mark->Delete();
        }
        mark->Append();
        mark->FieldByName(std::string(kCounterProposal))->SetAsInteger(static_cast<int32_t>(*next));
        mark->Post();
      }
      mark->Close();
      done += CounterUnknownText(next) + u"\n";
    }
  }
  beleg->Close();
  if (!unreadable.empty()) {
    // A run of pages is named as one range, first to last: a cut file may
    // lack thousands of pages.
    WideString pages;
    for (auto at = unreadable.begin(); at != unreadable.end();) {
      auto last = at;
      while (std::next(last) != unreadable.end() && *std::next(last) == *last + 1) ++last;
      pages += (pages.empty() ? u"" : u", ") + Number(*at);
      if (last != at) pages += (std::next(at) == last ? u", " : u"\u2013") + Number(*last);
      at = std::next(last);
    }
    lost += (unreadable.size() == 1 ? u"Die Seite " : u"Die Seiten ") + pages +
            u" des aufbewahrten Originals " + (unreadable.size() == 1 ? u"ist" : u"sind") +
            u" nicht lesbar; was dort stand, ist verloren.\n";
  }
  done += ShortRepairLog(lost);
  // The report goes with the repaired copy into the document's place. A
  // report an earlier repair left there (not shown yet, or shown where it
  // could not be dropped) stays before it: both are shown.
  const std::unique_ptr<TDataSet> report = repaired.NewTable(kRepairReportTable, "");
  report->Open();
  report->Append();
  report->FieldByName("Bericht")->SetAsWideString(RepairReportText(log, done, kept_as, notes(repaired)));
  report->Post();
  report->Close();
  return done;
}

}  // namespace

WideString NotADocumentText(const WideString& file) {
  return u"Die Datei \u201E" + file + u"\u201C ist kein Zettelon-Dokument.";
}

Tdbm* dbm() { return g_dbm; }
void SetDbm(Tdbm* module) { g_dbm = module; }

Tdbm::Tdbm(std::unique_ptr<TReceiptDatabase> database) : database_(std::move(database)) {
  firma_ = database_->NewTable("Firma", "");
  mwst_ = database_->NewTable("Mwst", "Mwst");
  zettelon_ = database_->NewTable("Zettelon", "Zettelon");
  beleg_ = database_->NewTable("Beleg", "");
  firma_->SetName("aFirma");
  mwst_->SetName("aMwst");
  zettelon_->SetName("aZettelon");
  beleg_->SetName("aBeleg");
  for (TDataSet* ds : {firma_.get(), mwst_.get(), zettelon_.get()}) ds->SetFilterOptions(zetdb::foCaseInsensitive);
  // The program's own refusal of changes to a write-protected document,
  // whatever the engine would answer to them.
  for (TDataSet* ds : {firma_.get(), mwst_.get(), zettelon_.get(), beleg_.get()}) {
    ds->BeforeInsert = [this](TDataSet*) { CheckWritable(); };
    ds->BeforeEdit = [this](TDataSet*) { CheckWritable(); };
    ds->BeforeDelete = [this](TDataSet*) { CheckWritable(); };
  }

  // A VAT row without its rate is refused in the program's words (the data
  // set's own refusal would name the field in English), with the rate's
  // column shown for typing it.
  mwst_->BeforePost = [](TDataSet* ds) {
    zetdb::TField* rate = ds->FindField("Satz");
    if (rate == nullptr || !rate->IsNull()) return;
    rate->FocusControl();
    throw zetdb::EDatabaseError(zet::WideToAnsi(WideString(kRateMissing)));
  };

  TDataSet* z = zettelon_.get();
  AddField<zetdb::TIntegerField>(z, "Nr", true);
  AddField<zetdb::TDateField>(z, "Datum", true);
  AddField<zetdb::TStringField>(z, "Name", false, 255);
  AddField<zetdb::TStringField>(z, "Bezeichnung", false, 255);
  AddField<zetdb::TCurrencyField>(z, "Betrag", true, 0, "#0.00");
  AddField<zetdb::TFloatField>(z, "MwSt", false, 0, "#0.##");
  AddField<zetdb::TCurrencyField>(z, "Total", false, 0, "#0.00");
  z->OnNewRecord = [this](TDataSet* ds) { aZettelonNewRecord(ds); };
  z->BeforePost = [this](TDataSet* ds) { aZettelonBeforePost(ds); };
  // A save whose end the device refused may be in the document or not: the
  // repair says which, once it has run.
  z->OnPostError = [this](TDataSet* ds, const std::exception& e, zetdb::TDataAction&) {
    if (database_->IsUncertainSave(e)) uncertain_saves_.Remember(database_->DatabaseFileName(), ds);
  };

  dbZettelon.SetDataSet(zettelon_.get());
  dbFirma.SetDataSet(firma_.get());
  dbMwst.SetDataSet(mwst_.get());
  dbBeleg.SetDataSet(beleg_.get());
}

Tdbm::~Tdbm() {
  if (g_dbm == this) g_dbm = nullptr;
  try {
    database_->Close();
  } catch (const std::exception&) {
    // Closing at the end of the run: nothing left to tell anybody.
  }
}

void Tdbm::DataModuleCreate() {
  if (database_->Connected()) {
    database_->Close();
    zetfw::ErrBox(u"db is open");
  }
  database_->SetDatabaseFileName(zetfw::IniRead({}, u"DBFile", zetfw::FullFile(kDefaultDocument)));
  DBOpen();
}

bool Tdbm::DBOpen() {
  database_->Close();
  read_only_ = false;
  repair_offered_ = false;
  counter_unknown_ = false;
  if (database_->IsNoDocument(database_->DatabaseFileName()))
    zetdb::DatabaseError(zet::WideToAnsi(NotADocumentText(database_->DatabaseFileName())));
  if (!database_->Exists()) DBCrea();
  std::exception_ptr damage;
  try {
    OpenTablesRetrying();
  } catch (const std::exception& e) {
    if (!database_->IsDamage(e)) throw;
    damage = std::current_exception();
  }
  const bool unfinished = !damage && database_->RepairNeeded();
  if (damage || unfinished) OfferRepair(damage);
  // A counter lost at an earlier start stays unknown until it is set.
  if (!counter_unknown_ && database_->Connected()) counter_unknown_ = database_->TableExists(kCounterUnknownTable);
  read_only_ = database_->ReadOnly();
  if (!read_only_ && database_->Connected()) database_->RemoveStaleWorkFiles();
  if (AfterOpen) AfterOpen();
  // The report of a repair whose program was stopped before it showed it.
  if (database_->Connected()) ShowRepairReport();
  if (read_only_) {
    // A write-protected document cannot be repaired: it is shown as the
    // unfinished save left it, and the user learns that it may lack what
    // that save was writing.
    WideString notice = database_->DatabaseFileName() + u"\n" + WideString(kReadOnlyNotice);
    if (unfinished) notice += u"\n" + WideString(kUnfinishedReadOnlyNotice);
    zetfw::ShowMsg(notice, unfinished ? u"w" : u"i");
  }
  return database_->Connected();
}

bool Tdbm::RetryOpening(const std::exception& refusal) {
  WideString why;
  if (database_->IsBusy(refusal)) {
    why = WideString(kBusy);
  } else if (database_->IsWriteFailure(refusal)) {
    why = WideString(kCannotWrite) + u"\n" + Detail(zet::DecodeText(refusal.what())) + u"\n";
  } else {
    return false;
  }
  database_->Close();
  const WideString file = database_->DatabaseFileName() + u"\n";
  if (zetfw::DlgMsg(file + why + u"\nErneut versuchen?", zetgui::TMsgDlgType::mtWarning,
                    zetgui::TMsgDlgButtons{zetgui::TMsgDlgBtn::mbRetry, zetgui::TMsgDlgBtn::mbCancel}) ==
      zetgui::mrRetry) {
    return true;
  }
  zetdb::DatabaseError(zet::WideToAnsi(file + why + u"\n" + WideString(kNotOpened)));
}

void Tdbm::OpenTablesRetrying(bool damage_shown_later) {
  for (;;) {
    try {
      OpenTables(damage_shown_later);
      return;
    } catch (const std::exception& e) {
      if (database_->IsDamage(e) || !RetryOpening(e)) throw;
    }
  }
}

void Tdbm::OpenTables(bool damage_shown_later) {
  firma_->Open();
  zettelon_->Open();
  beleg_->Open();
  // The first read of the receipts, the last one: damage shows here too.
  try {
    zettelon_->Last();
  } catch (const std::exception& e) {
    if (database_->IsDamage(e) && !damage_shown_later) throw;
    // Anything else is only recorded, as the "last" command of quiet
    // error mode records it.
    zetfw::DBCmd(zettelon_.get(), u"last", 0);
  }
  mwst_->Open();
}

void Tdbm::OfferRepair(std::exception_ptr damage) {
  repair_offered_ = true;
  const WideString file = database_->DatabaseFileName() + u"\n";
  const bool read_only = database_->Connected() && database_->ReadOnly();
  database_->Close();
  // Without a repair the document opens as it is, unless it is damaged:
  // then it stays closed, and the user reads why in the program's words.
  const auto without_repair = [&] {
    if (damage) zetdb::DatabaseError(zet::WideToAnsi(file + DamageText(damage) + WideString(kNotOpened)));
    OpenTablesRetrying();
  };
  // A write-protected document cannot be repaired; it is shown as it is,
  // and one too damaged for that says why no repair was offered.
  if (read_only) {
    if (damage) zetdb::DatabaseError(zet::WideToAnsi(file + DamageText(damage) + WideString(kDamagedReadOnly)));
    without_repair();
    return;
  }
  if (database_->InUse()) {
    if (damage) zetdb::DatabaseError(zet::WideToAnsi(file + WideString(kRepairInUse)));
    zetfw::ShowMsg(file + WideString(kRepairInUse), u"w");
    without_repair();
    return;
  }
  WideString question = file;
  if (damage) {
    question += DamageText(damage);
  } else {
    question += u"Dieses Dokument wurde beim letzten Mal nicht richtig geschlossen. Bis es repariert ist, kann "
                u"es angesehen und gedruckt, aber nicht geändert werden.\n";
  }
  if (!zetfw::YesNo(question + u"Soll es jetzt repariert werden?")) {
    without_repair();
    return;
  }
  RepairAndReport(damage, false);
}

WideString Tdbm::DamageText(const std::exception& damage) const {
  // A save refused because one before did not finish reads nothing wrong:
  // the document only needs its repair.
  const std::u16string_view what =
      database_->IsUnfinishedSave(damage)
          ? u"Ein früheres Speichern in diesem Dokument wurde nicht abgeschlossen. Bis es repariert ist, nimmt es "
            u"keine Änderung an; ansehen und drucken lässt es sich weiter.\n"
          : u"Dieses Dokument ist beschädigt: Ein Teil davon kann nicht gelesen werden.\n";
  return WideString(what) + u"\n" + Detail(zet::DecodeText(damage.what())) + u"\n\n";
}

WideString Tdbm::DamageText(const std::exception_ptr& damage) const {
  // Damage that is no std::exception passes on as it is.
  try {
    std::rethrow_exception(damage);
  } catch (const std::exception& e) {
    return DamageText(e);
  }
}

WideString Tdbm::DamageNotice(const std::exception& damage) const {
  return database_->DatabaseFileName() + u"\n" + DamageText(damage) + WideString(kNotRepaired);
}

void Tdbm::RepairAfterDamage(std::exception_ptr damage) {
  if (repair_offered_ || !database_->Connected()) return;
  // Offered once per opening, whatever the answer: damage met again
  // afterwards is shown as it is.
  repair_offered_ = true;
  const WideString file = database_->DatabaseFileName() + u"\n";
  // What cannot be repaired now is said once, with why.
  if (read_only_) {
    zetfw::ShowMsg(file + DamageText(damage) + WideString(kDamagedReadOnly), u"w");
    return;
  }
  if (database_->OpenElsewhere()) {
    zetfw::ShowMsg(file + DamageText(damage) + WideString(kRepairInUse), u"w");
    return;
  }
  // What is being edited is saved first where it can be; what cannot be
  // is named, since the repair closes the document.
  bool unsaved = false;
  bool uncertain = false;  // unsaved, but perhaps in the document all the same
  {
    struct Saving {
      bool& flag;
      explicit Saving(bool& f) : flag(f) { flag = true; }
      ~Saving() { flag = false; }
    } saving(saving_before_repair_);
    for (TDataSet* table : {zettelon_.get(), firma_.get(), beleg_.get(), mwst_.get()}) {
      if (!table->Active() || !zetdb::IsEditMode(table->State())) continue;
      zetfw::DBCmd(table, u"post", 0);
      if (!zetdb::IsEditMode(table->State())) continue;
      if (table == zettelon_.get() && ReceiptSaveUncertain())
        uncertain = true;
      else
        unsaved = true;
    }
  }
  WideString question = file + DamageText(damage);
  if (uncertain) question += WideString(kUncertainIsShown);
  if (unsaved) question += WideString(kUnsavedIsLost);
  if (!zetfw::YesNo(question + u"Soll es jetzt repariert werden?")) return;
  database_->Close();
  RepairAndReport(damage, true);
  if (AfterOpen) AfterOpen();
}

void Tdbm::RepairAndReport(std::exception_ptr damage, bool while_working) {
  const WideString file = database_->DatabaseFileName() + u"\n";
  TReceiptDatabase::TRepairResult result;
  // The log as the restore saw it; what the repair added after it (once
  // its copy was in place) is not in the report it left.
  size_t reported = 0;
  // Whatever damage the opening met first: a save left unfinished (one
  // whose receipt the settings could not note, among them) is named by
  // where the document ends.
  const bool last_save_unfinished =
      !damage || RaisedOne(damage, [&](const std::exception& e) { return database_->IsUnfinishedSave(e); }) ||
      database_->LastSaveUnfinished();
  WideString notes;  // on the receipts whose saves were not confirmed
  WideString kept_as;  // the name the restore gave the kept original
  try {
    result = database_->Repair([&](TReceiptDatabase& repaired, const WideString& kept, const WideString& name,
                                   const std::string& log) {
      reported = log.size();
      kept_as = name;
      return RestoreSchema(repaired, kept, name, log, [&](TReceiptDatabase& copy) {
        notes = UncertainSaveNotes(copy, last_save_unfinished);
        return notes;
      });
    });
  } catch (const std::exception& e) {
    // Another instance opened the document between the question and the
    // repair; it may have repaired it itself meanwhile. The document is
    // opened as it now is, and only what is still wrong is said, as when
    // the repair is not offered for a document open elsewhere.
    if (database_->IsBusy(e)) {
      RepairRefusedInUse(damage, while_working);
      return;
    }
    // The document is as it was: damaged (it stays closed), or opened as it is.
    const bool stays_closed = damage && !while_working;
    const WideString failed =
        file + RepairFailedText(e, database_->IsNoRoom(e), database_->IsKeptNameTaken(e) ? kept_as : u"",
                                stays_closed);
    if (stays_closed) zetdb::DatabaseError(zet::WideToAnsi(failed));
    zetfw::ShowMsg(failed, u"e");
    // What kept the repair from writing (a full disk) may keep this opening
    // from writing too: it is said and may be tried again, as at any opening.
    OpenTablesRetrying(while_working);
    return;
  }
  OpenTablesRetrying();
  // The repair may have found the counter lost beyond recovery.
  counter_unknown_ = database_->TableExists(kCounterUnknownTable);
  // The receipts noted as not confirmed are named in the report now in
  // the document.
  uncertain_saves_.Forget(database_->DatabaseFileName());
  const std::string late = result.Log.substr(std::min(reported, result.Log.size()));
  WideString late_text = ShortRepairLog(RepairLogWords(late));
  if (!result.FolderNotSynced.empty())
    late_text += WideString(kRepairedFolderNotSynced) + u"\n" + Detail(result.FolderNotSynced) + u"\n";
  if (!late_text.empty() && late_text.back() == u'\n') late_text.pop_back();
  ShowRepairReport(late_text, RepairReportText(result.Log, result.Completed, result.KeptOriginal, notes));
}

void Tdbm::ShowRepairReport(const WideString& late, const WideString& otherwise) {
  const WideString file = database_->DatabaseFileName() + u"\n";
  WideString report;
  bool left = false;
  try {
    left = database_->TableExists(kRepairReportTable);
    if (left) {
      const std::unique_ptr<TDataSet> table = database_->NewTable(kRepairReportTable, "");
      table->Open();
      for (table->First(); !table->Eof(); table->Next()) {
        report += (report.empty() ? u"" : u"\n\n") + zetfw::FldStr(table.get(), u"Bericht");
      }
    }
  } catch (const std::exception&) {
    // A report that cannot be read now stays for the next opening.
    left = false;
    report.clear();
  }
  if (report.empty()) report = otherwise;
  if (report.empty() && late.empty()) return;
  // A report left by a repair names the receipts noted as not confirmed
  // (a program stopped right after the repair had no time to forget them).
  if (left) uncertain_saves_.Forget(database_->DatabaseFileName());
  zetfw::ShowMsg(file + report + (late.empty() ? u"" : u"\n" + late),
                 report == kRepaired && late.empty() ? u"i" : u"w");
  // Shown: it goes. Where it cannot go (a write-protected document, another
  // instance reading it), it is shown again at the next opening.
  if (!left || read_only_) return;
  try {
    database_->ExecSQL("DROP TABLE " + std::string(kRepairReportTable) + ";\n");
  } catch (const std::exception&) {
    // Shown again at the next opening, rather than never.
  }
}

WideString Tdbm::UncertainSaveNotes(TReceiptDatabase& repaired, bool last_save_unfinished) {
  try {
    const std::unique_ptr<TDataSet> receipts = repaired.NewTable("Zettelon", "");
    receipts->Open();
    return uncertain_saves_.Describe(database_->DatabaseFileName(), receipts.get(), last_save_unfinished);
  } catch (const std::exception&) {
    // Receipts that cannot be read now are named at the next repair.
    return {};
  }
}

bool Tdbm::ReceiptSaveUncertain() {
  return zettelon_->Active() && zetdb::IsEditMode(zettelon_->State()) &&
         uncertain_saves_.Holds(database_->DatabaseFileName(), zetfw::FldInt(zettelon_.get(), u"Nr"));
}

void Tdbm::RepairRefusedInUse(std::exception_ptr damage, bool while_working) {
  const WideString file = database_->DatabaseFileName() + u"\n";
  if (while_working) {
    zetfw::ShowMsg(file + DamageText(damage) + WideString(kRepairInUse), u"w");
    OpenTablesRetrying(true);
    return;
  }
  try {
    OpenTablesRetrying();
  } catch (const std::exception& again) {
    if (!database_->IsDamage(again)) throw;
    database_->Close();
    zetdb::DatabaseError(zet::WideToAnsi(file + DamageText(again) + WideString(kRepairInUse)));
  }
  // Opened: repaired by the other instance, or (a save left unfinished)
  // shown as it is, which is said.
  if (!damage && database_->RepairNeeded()) zetfw::ShowMsg(file + WideString(kRepairInUse), u"w");
}

void Tdbm::CheckWritable() const {
  if (read_only_) zetdb::DatabaseError(zet::WideToAnsi(WideString(kReadOnlyRefusal)));
}

bool Tdbm::DBCrea() {
  database_->CreateDatabase();
  try {
    database_->Open();
    database_->ExecSQL(kSchemaScript);
    // The script's outcome: every table opens, the receipts on their index.
    for (TDataSet* table : {firma_.get(), mwst_.get(), zettelon_.get(), beleg_.get()}) table->Open();
    // The counter row exists from the start: two instances numbering their
    // first receipts at once would otherwise each insert a row of their own
    // and draw the same numbers.
    beleg_->Append();
    beleg_->FieldByName("Nr")->SetAsInteger(1);
    beleg_->Post();
  } catch (...) {
    // A half-made document would count as existing at every later start
    // and fail to open each time: it goes, and the creation's error is
    // reported. Should another instance have opened it meanwhile, it stays
    // and that instance meets the same missing table.
    try {
      database_->Close();
      database_->DeleteDatabase();
    } catch (const std::exception&) {
      // The creation's own error is the one to report.
    }
    throw;
  }
  return true;
}

namespace {

// Another instance may post the counter between our refresh and our edit
// (the edit finds the row changed: -4), hold its lock (-12, -13), or be
// about to write it (its lock is held: whatever is read now is stale).
// These are passing conflicts: numbering tries again from a fresh read
// after a short random pause, so that instances waiting together do not
// come back together (retry::kNumbering).
bool IsPassingConflict(const std::exception& e) {
  const auto* engine = dynamic_cast<const zor::EZOREngineError*>(&e);
  if (engine == nullptr) return false;
  const int32_t code = engine->ErrorCode();
  return code == zor::NativeCode(zor::TZORCursorError::UpdateRecordModified) ||
         code == zor::NativeCode(zor::TZORCursorError::RecordLocked) ||
         code == zor::NativeCode(zor::TZORCursorError::TableLocked);
}

// What one step of the counter makes of the number it holds (0 and NULL
// count as 1): the number it is to hold, or nullopt to leave it.
using CounterStep = std::function<std::optional<int64_t>(int)>;

// One attempt at a step under the row's lock: the number the counter held;
// nullopt when another connection holds the row's lock now (it is about to
// write a new number: reading now would be stale).
std::optional<int> TryCounterStep(TDataSet* beleg, TReceiptDatabase* document, const CounterStep& step) {
  // The row stays where it is, so the record the data set shows names it
  // even before it is read again.
  if (document != nullptr && document->RowLockedElsewhere(beleg)) return std::nullopt;
  beleg->Refresh();
  try {
    // Edit locks the row and reads it again: what is read below cannot
    // change before the post releases it. On an empty table Edit inserts
    // the row.
    if (document != nullptr)
      document->EditAtOnce(beleg);
    else
      beleg->Edit();
    int n = zetfw::FldInt(beleg, u"Nr");
    if (n == 0) n = 1;
    if (const std::optional<int64_t> next = step(n)) {
      // The field refuses a number past its range instead of wrapping.
      beleg->FieldByName("Nr")->SetAsLargeInt(*next);
      beleg->Post();
    } else {
      beleg->Cancel();
    }
    return n;
  } catch (...) {
    if (zetdb::IsEditMode(beleg->State())) {
      try {
        beleg->Cancel();
      } catch (const std::exception&) {
        // The numbering's own error is the one to report.
      }
    }
    throw;
  }
}

// The pause before the next attempt, in microseconds: random between half
// a bound and the bound, which shrinks as the wait grows, from the policy's
// delay to a tenth of it after about two seconds. The row goes to whichever
// instance tries first after it is free, so an instance that has waited
// long tries more often than one that just came: the longest waits stay
// close to the typical one instead of trailing off at random. The floor
// keeps many waiting instances from taking the processor from the one
// that holds the row.
int64_t NumberingPauseUs(int64_t waited_ms, const zor::TZORRetryPolicy& policy) {
  constexpr int64_t kAgingMs = 200;
  const int64_t delay_us = static_cast<int64_t>(policy.DelayMs) * 1000;
  const int64_t bound = std::max<int64_t>(delay_us * kAgingMs / (kAgingMs + waited_ms), delay_us / 10);
  return bound / 2 + static_cast<int64_t>(zet::ProcessRandom().Below(static_cast<uint64_t>(bound / 2) + 1));
}

// A step of the counter, tried again after passing conflicts (see
// above): the number the counter held.
int StepCounter(TDataSet* beleg, TReceiptDatabase* document, const CounterStep& step) {
  constexpr zor::TZORRetryPolicy policy = zor::retry::kNumbering;
  const auto begin = std::chrono::steady_clock::now();
  const int64_t limit_ms = static_cast<int64_t>(policy.TryCount) * policy.DelayMs;
  for (;;) {
    const int64_t waited_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
    // The last attempt edits whatever the probe says, so the engine's own
    // wait for the row and its refusal end the numbering.
    const bool last = waited_ms >= limit_ms;
    try {
      if (const std::optional<int> n = TryCounterStep(beleg, last ? nullptr : document, step)) return *n;
    } catch (const std::exception& e) {
      if (last || !IsPassingConflict(e)) throw;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(NumberingPauseUs(waited_ms, policy)));
  }
}

}  // namespace

int NextNr(TDataSet* beleg, TReceiptDatabase* document) {
  return StepCounter(beleg, document, [](int n) { return std::optional<int64_t>(static_cast<int64_t>(n) + 1); });
}

void CounterPast(TDataSet* beleg, int64_t number, TReceiptDatabase* document) {
  if (number < 1) return;
  // The counter only grows (unless the user sets it): one that stands past
  // the number now stays past it, and the row's lock is not needed.
  beleg->Refresh();
  if (!beleg->IsEmpty() && zetfw::FldInt(beleg, u"Nr") > number) return;
  StepCounter(beleg, document,
              [number](int n) { return n > number ? std::nullopt : std::optional<int64_t>(number + 1); });
}

int NextNr() { return dbm()->NextNumber(); }

int Tdbm::NextNumber() {
  CheckWritable();
  if (counter_unknown_) {
    // Until the user set the next number, any number might be one the
    // lost receipts had.
    beleg_->Refresh();
    if (beleg_->IsEmpty() || zetfw::FldInt(beleg_.get(), u"Nr") == 0)
      zetdb::DatabaseError(zet::WideToAnsi(CounterUnknownText(ProposedNumber(*database_))));
    counter_unknown_ = false;
    try {
      if (database_->TableExists(kCounterUnknownTable))
        database_->ExecSQL("DROP TABLE " + std::string(kCounterUnknownTable) + ";\n");
    } catch (const std::exception&) {
      // Left for the next number: the counter is set, so it no longer
      // refuses anything.
    }
  }
  return NextNr(beleg_.get(), database_.get());
}

void Tdbm::aZettelonNewRecord(TDataSet* dataset) {
  dataset->FieldByName("Nr")->SetAsInteger(NextNumber());
  dataset->FieldByName("Datum")->SetAsDateTime(zet::Today());
}

void Tdbm::aZettelonBeforePost(TDataSet* dataset) {
  CalcTotal();
  dataset->FieldByName("Total")->SetAsFloat(Brutto);
  // A number given by any road but the counter (an import, a paste, values
  // set on many receipts, the grid) is never handed out again. While the
  // counter is unknown, only the user sets it.
  const zetdb::TField* nr = dataset->FieldByName("Nr");
  if (!counter_unknown_ && !nr->IsNull()) CounterPast(beleg_.get(), nr->AsLargeInt(), database_.get());
}

int Tdbm::VatModeIndex() const {
  if (MwStArtIndex) return MwStArtIndex();
  const zetdb::TField* f = firma_->Active() ? firma_->FindField("MwStArt") : nullptr;
  if (f == nullptr || f->IsNull()) return -1;
  const zet::AnsiString v = f->AsString();
  return v == "0" ? 0 : v == "1" ? 1 : -1;
}

bool Tdbm::RoundTo05() const {
  if (Rund05Checked) return Rund05Checked();
  const zetdb::TField* f = firma_->Active() ? firma_->FindField("Rund5") : nullptr;
  return f != nullptr && !f->IsNull() && f->AsBoolean();
}

double Tdbm::CalcTotal() {
  Netto = zetfw::FldFloat(zettelon_.get(), u"Betrag");
  Satz = zetfw::FldFloat(zettelon_.get(), u"Mwst");
  if (zetfw::NearZero(Satz)) {
    Mwst = 0;
    Brutto = Netto;
    return Brutto;
  }
  // The product or quotient goes to RoundStep in extended precision: a
  // share that is a half cent only before it is narrowed to a double
  // rounds as the amount says, ties to even.
  const long double netto = Netto;
  const long double satz = Satz;
  if (VatModeIndex() >= 1) {
    Mwst = zetfw::RoundStep(netto * satz / 100, RoundTo05() ? 0.05 : 0.01);
    Brutto = Netto + Mwst;
  } else {
    // A rate of -100 % has no inclusive share; it gives no VAT rather than
    // a division by zero or the VAT of the previous receipt.
    Mwst = satz + 100 != 0 ? zetfw::RoundStep(netto * satz / (satz + 100), 0.01) : 0;
    Brutto = Netto;
    Netto = Netto - Mwst;
  }
  return Brutto;
}

}  // namespace zetapp
