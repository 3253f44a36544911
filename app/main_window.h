// TZettelonMain: Zettelon's main window. The receipt tab holds the grid of
// receipts and the entry panel of the current receipt with the buttons that
// create, duplicate, save, cancel, print, preview and export it; the
// settings tab holds the company record, the receipt counter, the VAT mode,
// the rounding switch and the page format. The menu opens or creates a
// document, shows the journal, edits the VAT table, sets up the printer and
// compacts the document.
//
// The window is made before the data module (its constructor needs only the
// settings file and the document folder) and bound to the data module, the
// preview window and the report data when it is first shown; every handler
// is short and leaves the work to them and to the framework.
//
// Receipt posts use the framework's quiet error mode: a refused post leaves
// the record in edit state. "Ok" (and Enter in the description) then shows
// why, and closing the window, opening another document or compacting this
// one asks before it gives the receipt up (Enter answers "Nein": the
// receipt stays). Printing, previewing and exporting run only when the
// receipt's post succeeded; otherwise the error is shown and nothing is
// printed, so paper and PDF never show values that are not in the document.
// The settings tab's edits are posted (errors shown) when the tab is left,
// before another document is opened or this one compacted, and when the
// window closes.
//
// A file of another kind chosen in the document dialog is refused before
// anything else happens (NotADocumentText). A document that cannot be
// opened (at start-up, from the document dialog or after compaction) leaves
// none open: the caption says so, and the commands that need one are
// unavailable (called anyway, they refuse with kNoDocument) until "Neu..."
// or "Öffnen..." opens one.
//
// The letterhead editor and the small dialogs (preset lists, date picker,
// window colour, about box) are reached through the hooks below.
//
// GUI thread only; no exception leaves a handler.
#pragma once

#include <QMainWindow>

#include <exception>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/gui/error_route.h"
#include "platform/text/basic_types.h"

class QAction;
class QButtonGroup;
class QGroupBox;
class QShortcutEvent;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;

namespace zetdb {
class TDataSet;
}
namespace zetfw {
class TDBFrame;
}
namespace zetgui {
class TDBCheckBox;
class TDBComboBox;
class TDBEdit;
class TDBLookupComboBox;
class TDBRadioGroup;
}  // namespace zetgui

namespace zetapp {

using zet::WideString;

class Tdbm;
class TFPr;
class Tfrep;

inline constexpr std::u16string_view kProgramTitle = u"Brisa Zettelon";

// The question the document dialog asks in "new" mode before it creates a
// document file that does not exist yet.
WideString CreateQuestion(const WideString& file_name);

// The refusal of a new document whose file cannot be made (`reason`: the
// system's words), the name on a line of its own.
WideString CannotCreateText(const WideString& file_name, const WideString& reason);

// The refusal of a command that needs an open document while none is.
inline constexpr std::u16string_view kNoDocument = u"Es ist kein Dokument ge\u00F6ffnet.";

// What the user reads when a document could not be opened with the error
// `e` (a file of another kind is refused by the data module in its own
// words, NotADocumentText, before the engine would name it by its first
// bytes).
WideString OpenErrorText(const std::exception& e);

class TZettelonMain : public QMainWindow {
 public:
  explicit TZettelonMain(QWidget* parent = nullptr);
  ~TZettelonMain() override;

  // The collaborators, set before the window is first shown; they outlive it.
  void Bind(Tdbm* data, TFPr* preview, Tfrep* report);

  // --- hooks of the letterhead editor and the small dialogs ---
  // Edits the letterhead field "Briefkopf" of the company table.
  std::function<void(zetdb::TDataSet* firma)> EditLetterhead;
  // Edits a preset list file; returns its lines.
  std::function<std::vector<WideString>(const WideString& file)> EditPresetList;
  // Picks a date into the edit.
  std::function<void(zetgui::TDBEdit* edit)> PickDate;
  // Colours the windows with the saved colour at the first showing.
  std::function<void()> ApplyColour;
  std::function<void()> ChooseColour;
  std::function<void()> ShowAbout;

  // --- handlers (public for the program's entry and for tests) ---
  void btNeuClick();
  void btDupliClick();
  // Moves the focus from the receipt grid to "Nr." before a command makes
  // a receipt, so the grid's open cell is settled first.
  void LeaveTheGrid();
  void btOkClick();
  void btCancelClick();
  void btPrintClick();
  void btVorschauClick();
  void btPDFClick();
  void Listeanzeigen1Click();
  void btMwStClick();
  void SpeedButton8Click();
  void SpeedButton9Click();
  void SpeedButton10Click();
  void SpeedButton12Click();
  void Button1Click();
  void DruckersetupClick();
  void Datenbankkomprimieren1Click();
  // New (`create`) or another document through the document dialog.
  void mnDB(bool create);
  void Timer1Timer();
  void TabEinstellungEnter();
  void TabEinstellungExit();
  void TabZettelonExit();

  // --- controls ---
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabZettelon = nullptr;
  QWidget* TabEinstellung = nullptr;
  zetfw::TDBFrame* DBFrame1 = nullptr;
  zetgui::TDBEdit* edNr = nullptr;
  zetgui::TDBEdit* eDatum = nullptr;
  zetgui::TDBLookupComboBox* eMwst = nullptr;
  zetgui::TDBEdit* eBetrag = nullptr;
  zetgui::TDBComboBox* eName = nullptr;
  zetgui::TDBComboBox* eBezeichnung = nullptr;
  zetgui::TDBEdit* eFName = nullptr;
  zetgui::TDBEdit* eOrt = nullptr;
  zetgui::TDBEdit* eZusatz = nullptr;
  zetgui::TDBEdit* eWaehrung = nullptr;
  zetgui::TDBCheckBox* eRund05 = nullptr;
  zetgui::TDBEdit* eNr = nullptr;
  zetgui::TDBRadioGroup* eMwstArt = nullptr;
  QGroupBox* eFormat = nullptr;
  QLabel* lVersion = nullptr;
  QLabel* StatusPanel = nullptr;
  QTimer* Timer1 = nullptr;

  // The page format's item index (0 "A4 hoch", 1 "A5 quer").
  int FormatIndex() const;

  // The full paths of the two preset list files.
  WideString NameFile;
  WideString TextFile;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A button of the window whose own key `shortcut` is: clicked at once.
  bool ClickAtOnce(QObject* watched, const QShortcutEvent* shortcut);
  void BuildWindow();
  void BuildMenu();
  QWidget* BuildReceiptTab();
  QWidget* BuildSettingsTab();
  void FormCreate();
  void FormShow();
  // Saves the pending receipt and the settings tab's pending edits before
  // the document is left (the window closes, another document is opened,
  // this one compacted); what cannot be saved is named with `give_up`, the
  // question whether to give it up ("Nein" the default), and given up only
  // when every such question is answered "Ja". False: stay.
  bool MayLeaveTheDocument(std::u16string_view give_up);
  // Posts the settings tab's pending edits (errors shown).
  void PostSettings();
  // True while a document is open: its tables can be read and changed.
  bool DocumentOpen() const;
  // DocumentOpen, else the refusal kNoDocument is shown.
  bool NeedsDocument();
  // Opens the document named in the database component; a failure is
  // shown (OpenErrorText) and leaves none open. The caption and the
  // commands follow. True when it opened.
  bool OpenDocument();
  // The caption names the open document, or says that none is; the
  // commands that need one follow.
  void ShowDocumentState();
  void FormClose();
  // Saves the receipt and, when it is saved, runs the print entry with
  // `command`.
  void Output(const WideString& command);
  // True when the receipt is saved (or nothing was pending).
  bool PostReceipt();
  // PostReceipt; when the receipt cannot be saved the error box says why
  // (the receipt stays as typed, and a user told nothing would take it for
  // saved).
  bool SaveReceiptOrSayWhy();
  // Why the last PostReceipt failed, for the user.
  WideString NotSavedText() const;
  // Makes what cannot change a write-protected document unavailable: the
  // grid, its navigator's writing entries and the controls that only set a
  // value; the data-aware edits are read-only by themselves.
  void ShowWhatCanChange();
  // Runs a handler with every error shown, never thrown.
  void Guard(const std::function<void()>& body);
  // The program's error route (error_route.h): damage of the open document
  // met on any road (the grid, the navigator, the journal, printing,
  // compaction) is taken over, and its repair is offered by the data module
  // as soon as the operation that met it is over; once it was offered in
  // this opening, the damage is said in the program's words instead.
  bool OfferRepairOf(const std::exception& error);
  // The offer of the repair after `damage`, once no box is open.
  void OfferRepairWhenNoBoxIsOpen(std::exception_ptr damage);

  Tdbm* data_ = nullptr;
  TFPr* preview_ = nullptr;
  Tfrep* report_ = nullptr;
  bool shown_ = false;
  bool closed_ = false;
  int tab_ = 0;
  int format_loaded_ = 0;
  bool repair_offer_pending_ = false;
  // The damage the route said last (OfferRepairOf), so that one error is
  // said once.
  std::exception_ptr last_damage_said_;
  zetgui::ErrorRoute previous_route_;
  zetgui::ErrorWording previous_wording_;
  bool route_installed_ = false;
};

}  // namespace zetapp
