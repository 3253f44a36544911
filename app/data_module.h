// Tdbm: the receipt program's data module. It owns the database of the
// receipt document, its four tables and their data sources, numbers new
// receipts and computes net amount, VAT and gross amount.
//
// The document's tables:
//   Beleg     the receipt counter: one row, Nr = the number the next new
//             receipt gets (created by the first numbering)
//   Firma     the issuing company, one row (settings tab)
//   Mwst      the VAT rates, keyed by Satz
//   Zettelon  the receipts, opened on index Zettelon (Datum, Nr), so the
//             last record is the latest receipt
//
// Numbering (NextNr) holds the counter row's lock from reading it to
// writing the next number back: the row is re-read, put into edit state
// (the engine locks it and reads it again), read, incremented and posted.
// Two program instances on one document therefore never draw the same
// number; an edit refused because the other instance holds or has just
// changed the row is tried again from a fresh read (a bounded number of
// times), so neither instance fails on a passing conflict; a number is consumed when the new record is made, so a cancelled
// receipt leaves a gap. A receipt saved with a number at or above the
// counter (imported, pasted, set on many receipts, typed into the grid)
// moves the counter past it before it is saved, under the same lock, so
// that number is never handed out again.
//
// Opening (DBOpen) checks the document on the way: a document whose last
// save did not finish (another instance was killed, the power went) or
// whose tables fail to open or to give their last receipt with damage is
// offered the engine's repair, in the program's words. The repair runs only
// while no other instance has the document open (the user is told to close
// it there first); it keeps the unrepaired file beside the document whenever
// it could not take everything over, and says what it lost and where that
// file lies. A table the repair could not save at all (its definition
// lost) is made anew, with the records (the company's letterhead among
// them) the kept original's pages still hold for it; a lost counter row
// continues above the highest receipt number any receipt had, where the
// document or the kept original (its receipt pages, its index of the
// receipts, its counter page) tells it for certain, so the document opens
// and never hands out a number twice; where it cannot be told, the user is
// told to set the next one on the settings tab, and no receipt is numbered
// until then, at this start or any later one (the document keeps that
// state in a table of its own, BelegNrUnbekannt, until the counter is set).
// Only what cannot be read is lost: a restore that cannot write what it
// read (a full disk) fails the repair, and the document stays as it was.
// All this is done in the repaired copy before it takes the damaged
// document's place, while the repair still holds the document: nobody,
// another instance or the next start after a kill, ever opens the repaired
// document without it. So is the repair's report, which stays in the
// document (table Reparaturbericht) until it has been shown: a start after
// a kill shows it. A repair that fails or is stopped says so, that the
// document is unchanged, and what to do.
// Damage met later, while working (RepairAfterDamage), is offered the same
// repair once per opening, and said in the program's words (DamageNotice)
// whenever it is met again; a damaged document whose repair is declined at
// opening stays closed with the same words. Another program that holds the document for
// itself (repairing or compacting it) and a device that refuses the
// opening's writes are said as such, with the choice to try again (so too
// when the document is opened again after a repair that failed); a
// compaction's copy that a killed compaction left beside the document is
// removed once it is open again.
//
// A write-protected document opens read-only: the user is told at opening
// (and, when its last save did not finish, that it may be incomplete until
// it is opened writable and repaired), and every attempt to change a record of its tables is refused with
// kReadOnlyRefusal, whatever the engine would answer.
//
// Totals (CalcTotal) work on the current receipt with the company's VAT
// mode and rounding switch, in the working values Netto, Mwst, Brutto and
// Satz: amounts that include VAT split the amount into net and VAT (VAT
// rounded to cents); amounts that exclude it add the VAT (rounded to cents,
// or to 0.05 with the rounding switch). A rate near zero, or one whose
// inclusive divisor (rate + 100) is zero, gives VAT 0, so a receipt never
// shows the VAT of another. Rounding is RoundStep's: extended precision,
// halves to even.
//
// The VAT mode and rounding switch are read through two hooks that the
// main window points at its settings controls (so a pending change on the
// settings tab counts); without them the company record's fields are read.
//
// One global instance (dbm()), used on the GUI thread only.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string_view>

#include "app/receipt_database.h"
#include "app/uncertain_saves.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"

namespace zetapp {

// The script that makes a new document's four tables.
extern const std::string_view kSchemaScript;

// The document's default file name in the document folder.
inline constexpr std::u16string_view kDefaultDocument = u"zettelon.vt2";

// The refusal of every change to a write-protected document.
inline constexpr std::u16string_view kReadOnlyRefusal =
    u"Das Dokument ist schreibgeschützt und kann nicht geändert werden.";

class Tdbm {
 public:
  explicit Tdbm(std::unique_ptr<TReceiptDatabase> database);
  ~Tdbm();
  Tdbm(const Tdbm&) = delete;
  Tdbm& operator=(const Tdbm&) = delete;

  // The start: the document named by the settings key "DBFile" (default
  // "zettelon.vt2" in the document folder), created when missing, opened.
  // Errors of opening propagate.
  void DataModuleCreate();
  // Closes the database, creates the document when its file does not
  // exist, opens Firma, Zettelon (on its last receipt), Beleg and Mwst,
  // offering a repair when the document needs one (see above), and tells
  // when it is write-protected. True when the database is connected.
  // Errors propagate; damage the user would not or could not have
  // repaired as a database error in the program's words, naming the file.
  // A file of another kind is refused (NotADocumentText) before the engine
  // sees it, so it is not touched.
  bool DBOpen();
  // Creates the document file and its four tables; true.
  bool DBCrea();
  // Computes the working values from the current receipt; the gross amount.
  double CalcTotal();
  // The number for a new receipt from the document's counter (NextNr).
  int NextNumber();
  // The open document is write-protected: its records cannot be changed.
  bool ReadOnly() const { return read_only_; }
  // Damage met while working with the open document (`damage`, raised by
  // one of its tables): says so and offers the repair unless this opening
  // offered it already,
  // when nobody else has the document open and it can be written (else
  // says why not). What is being edited is saved first where it can be.
  // Yes repairs as at opening and opens the document again (AfterOpen);
  // no, and every later damage of this opening, leave the document as it
  // is. A repair that fails is said, not raised, and the document is
  // opened as it is again.
  void RepairAfterDamage(std::exception_ptr damage);
  // The repair was offered in this opening already (whatever the answer,
  // or it could not run): damage met now is only said (DamageNotice).
  bool RepairOffered() const { return repair_offered_; }
  // RepairAfterDamage is saving what is edited before it asks: damage met
  // there is the damage it is about to offer to repair, not damage to say.
  bool SavingBeforeRepair() const { return saving_before_repair_; }
  // What the user reads of damage of the open document met after the
  // repair was offered in this opening: the file, that it is damaged (the
  // engine's words) and that the repair comes again with the next opening.
  WideString DamageNotice(const std::exception& damage) const;
  // The receipt being entered or changed had a save that could neither be
  // finished nor undone: whether it is in the document, only the repair
  // tells (whose report then names it), so a failure to save it is no
  // proof that it is not there.
  bool ReceiptSaveUncertain();

  // The events of the receipt table.
  void aZettelonNewRecord(TDataSet* dataset);
  void aZettelonBeforePost(TDataSet* dataset);

  TReceiptDatabase& ZorDatabase1() { return *database_; }
  TDataSet* aFirma() const { return firma_.get(); }
  TDataSet* aMwst() const { return mwst_.get(); }
  TDataSet* aZettelon() const { return zettelon_.get(); }
  TDataSet* aBeleg() const { return beleg_.get(); }

  zetdb::TDataSource dbZettelon;
  zetdb::TDataSource dbFirma;
  zetdb::TDataSource dbMwst;
  zetdb::TDataSource dbBeleg;

  // The working values of the last CalcTotal.
  double Netto = 0;
  double Brutto = 0;
  double Mwst = 0;
  double Satz = 0;

  // The VAT mode's item index (0 "inklusive MwSt", 1 "zuzüglich MwSt", -1
  // none) and the rounding switch, as the settings tab shows them.
  std::function<int()> MwStArtIndex;
  std::function<bool()> Rund05Checked;
  // Heard after every DBOpen that opened the document, once ReadOnly()
  // tells what it allows (the main window shows what can be changed).
  std::function<void()> AfterOpen;

 private:
  int VatModeIndex() const;
  bool RoundTo05() const;
  // After an opening that another program refused for now (it repairs or
  // compacts the document) or that could not write the document: asks
  // whether to try again. True for yes; no raises with the program's words;
  // false for any other refusal (the caller raises it as it is).
  bool RetryOpening(const std::exception& refusal);
  // What the user reads of the damage an opening or a save met (of a
  // stored `damage` too), the engine's text as the detail, ending in a line
  // break: a page that cannot be read, or a save before that did not finish.
  WideString DamageText(const std::exception& damage) const;
  WideString DamageText(const std::exception_ptr& damage) const;
  // Opens the four tables and moves the receipts to the last one; damage
  // propagates (unless it is to be met later, when the document is opened
  // as it is), another failure of that move is only recorded.
  void OpenTables(bool damage_shown_later = false);
  // OpenTables, asking whether to try again after a refusal that trying
  // again may end (RetryOpening); damage and any other refusal propagate.
  void OpenTablesRetrying(bool damage_shown_later = false);
  // The repair offered when opening found the document damaged (`damage`,
  // said and raised when the user does not or cannot repair) or not closed
  // correctly (null: then the document opens as it is instead).
  void OfferRepair(std::exception_ptr damage);
  // Runs the repair of the closed document, with the restore of what it
  // lost in the repaired copy before it takes the document's place (one
  // step: see above), and tells what it did, then opens the document
  // again. A repair that fails is said; at opening (not `while_working`)
  // the damage it leaves is raised with it.
  void RepairAndReport(std::exception_ptr damage, bool while_working);
  // Shows the report a repair left in the open document (the text
  // `otherwise` when it left none), followed by `late` (what the repair met
  // after the report was made), and removes it once shown.
  void ShowRepairReport(const WideString& late = {}, const WideString& otherwise = {});
  // The repair refused because another instance has the document open.
  void RepairRefusedInUse(std::exception_ptr damage, bool while_working);
  // Refuses a change of a record of a write-protected document.
  void CheckWritable() const;
  // What a repair's report says of the receipts whose saves were not
  // confirmed, kept or not (`last_save_unfinished`: the repair mended a
  // save that did not finish), read from the repaired copy `repaired`
  // before it takes the document's place. Lines ending in a line break.
  WideString UncertainSaveNotes(TReceiptDatabase& repaired, bool last_save_unfinished);

  std::unique_ptr<TReceiptDatabase> database_;
  std::unique_ptr<TDataSet> firma_;
  std::unique_ptr<TDataSet> mwst_;
  std::unique_ptr<TDataSet> zettelon_;
  std::unique_ptr<TDataSet> beleg_;
  bool read_only_ = false;
  // The repair was offered in this opening (or could not run in it).
  bool repair_offered_ = false;
  bool saving_before_repair_ = false;
  // A repair lost the counter and no number could be read (now or at an
  // earlier start): numbering waits until the user sets the next number.
  bool counter_unknown_ = false;
  TUncertainSaves uncertain_saves_;
};

// The refusal of a file that is no document (TReceiptDatabase::IsNoDocument):
// "Die Datei „…“ ist kein Zettelon-Dokument."
WideString NotADocumentText(const WideString& file);

// The program's data module (null before it is made).
Tdbm* dbm();
void SetDbm(Tdbm* module);

// The number for a new receipt, taken from the counter row of `beleg`
// (0, NULL or no row count as 1) under the row's lock; the counter then
// holds the number + 1. A conflict with another instance numbering at the
// same moment is tried again (retry::kNumbering). With the document of
// `beleg`, a row another instance is writing is not even read until it is
// done, and the row's lock is tried once instead of waited for (the next
// attempt comes after a short random pause). Errors propagate, the counter
// row left unchanged and not in edit state.
int NextNr(TDataSet* beleg, TReceiptDatabase* document = nullptr);
// The same on the program's data module.
int NextNr();
// Moves the counter of `beleg` past `number` when it stands at or below it
// (0, NULL or no row count as 1), under the row's lock and tried again as
// NextNr is; a counter already past it is left alone. Errors propagate, the
// counter row left unchanged and not in edit state.
void CounterPast(TDataSet* beleg, int64_t number, TReceiptDatabase* document = nullptr);

}  // namespace zetapp
