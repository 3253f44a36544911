// The main window: building the two tabs and the menu, and the handlers.
#include "app/main_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <utility>

#include "app/data_module.h"
#include "app/error_words.h"
#include "app/preview_window.h"
#include "app/report_data.h"
#include "framework/dataset_command.h"
#include "framework/field_access.h"
#include "framework/folders.h"
#include "framework/gui/ctrl_ini.h"
#include "framework/gui/db_form.h"
#include "framework/gui/db_frame.h"
#include "framework/gui/db_navigator.h"
#include "framework/gui/desktop_opener.h"
#include "framework/gui/widget_utils.h"
#include "framework/messages.h"
#include "framework/record_copy.h"
#include "framework/settings.h"
#include "framework/shell.h"
#include "framework/text_file.h"
#include "framework/short_path.h"
#include "platform/dataset/date_time_text.h"
#include "platform/gui/error_route.h"
#include "platform/gui/file_dialog_seam.h"
#include "platform/gui/print_seam.h"
#include "platform/gui/qt/db_controls.h"
#include "platform/gui/qt/db_grid.h"
#include "platform/gui/qt/qt_message_seam.h"
#include "platform/gui/qt/qt_text.h"
#include "platform/text/calendar.h"
#include "platform/text/codepage.h"
#include "platform/text/format_settings.h"

namespace zetapp {

namespace {

using zetgui::ToQString;

// Why the receipt was not saved: this line, then the error.
constexpr std::u16string_view kNotSaved = u"Der Zettelon konnte nicht gespeichert werden:\n";
// A save of the receipt could neither be finished nor undone: this line,
// the error, then what that means.
constexpr std::u16string_view kSaveUncertain = u"Ob der Zettelon gespeichert wurde, ist nicht sicher:\n";
constexpr std::u16string_view kSaveUncertainWhy =
    u"\n\nEr kann im Dokument sein oder fehlen. Das Dokument muss repariert werden; die Reparatur sagt dann, ob er "
    u"erhalten ist. Erfassen Sie ihn erst neu, wenn sie sagt, dass er fehlt.";
// Why the document was not opened: this line, then the error.
constexpr std::u16string_view kNotOpened = u"Das Dokument konnte nicht ge\u00F6ffnet werden.\n";
// Why no new receipt was made ("Neu", "Duplikat"): this line, then the error.
constexpr std::u16string_view kNotMade = u"Es konnte kein neuer Zettelon angelegt werden:\n";
// Why the settings tab's edits were not saved: this line, then the error.
constexpr std::u16string_view kSettingsNotSaved = u"Die Einstellungen konnten nicht gespeichert werden:\n";
// The question after either of them, by the road that leaves the document,
// and what is lost on "Ja".
constexpr std::u16string_view kGiveUpAtClosing = u"\n\nTrotzdem beenden?";
constexpr std::u16string_view kGiveUpAtSwitching = u"\n\nTrotzdem ein anderes Dokument \u00F6ffnen?";
constexpr std::u16string_view kGiveUpAtCompacting = u"\n\nTrotzdem komprimieren?";
constexpr std::u16string_view kReceiptLost = u" Er geht dann verloren.";
constexpr std::u16string_view kReceiptMaybeKept = u" Ob er im Dokument ist, sagt die Reparatur des Dokuments.";
constexpr std::u16string_view kSettingsLost = u" Die \u00C4nderungen gehen dann verloren.";
// Why the document was not compacted.
constexpr std::u16string_view kCompactInUse =
    u"Das Dokument ist noch in einem anderen Programm ge\u00F6ffnet. Es kann erst komprimiert werden, wenn es dort "
    u"geschlossen ist.";
constexpr std::u16string_view kNotCompacted = u"Das Dokument konnte nicht komprimiert werden:\n";
constexpr std::u16string_view kCompactedFolderNotSynced =
    u"Das Dokument wurde komprimiert. Der Ordner, in dem es liegt, konnte danach aber nicht auf den "
    u"Datentr\u00E4ger geschrieben werden; bei einem Stromausfall kann das Dokument wieder so sein wie vor dem "
    u"Komprimieren.\n";
constexpr std::u16string_view kCompactUnchanged = u"Das Dokument ist unver\u00E4ndert.\n";
constexpr std::u16string_view kNoRoomToCompact =
    u"Auf dem Datentr\u00E4ger ist nicht genug Platz f\u00FCr die Kopie, die das Komprimieren neben dem Dokument "
    u"anlegt. Das Dokument ist unver\u00E4ndert.\n";

// The caption's bracket while no document is open.
constexpr std::u16string_view kNoDocumentCaption = u"kein Dokument ge\u00F6ffnet";

// The commands that need an open document (buttons and menu entries by
// name): unavailable while none is open.
constexpr const char* kDocumentCommands[] = {
    "btNeu",  "btDupli",    "btCancel", "btOk",    "btVorschau",     "btPrint",      "btPDF",
    "tbPrint", "tbVorschau", "tbPDF",    "btMwSt",  "SpeedButton10",  "SpeedButton12", "Button1",
    "Listeanzeigen1", "MwStTabelle1", "Datenbankkomprimieren1"};

constexpr std::u16string_view kDocumentFilter = u"Brisa Zettelon (*.vt2)|*.vt2";

bool FileExists(const WideString& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(zet::WideToUtf8(path), ec);
}

template <class Control>
Control* Named(Control* control, const char* name) {
  control->setObjectName(QString::fromLatin1(name));
  return control;
}

QToolButton* SmallButton(QWidget* parent, const char* name, const QString& hint, const QString& text) {
  auto* b = Named(new QToolButton(parent), name);
  b->setToolTip(hint);
  b->setText(text);
  return b;
}

// The application's filter, for a key a window takes before any control:
// `take` gets every key press and says whether the key is used up.
class KeyPreview : public QObject {
 public:
  KeyPreview(QObject* owner, std::function<bool(QObject*, QKeyEvent*)> take)
      : QObject(owner), take_(std::move(take)) {
    qApp->installEventFilter(this);
  }
  ~KeyPreview() override {
    if (QCoreApplication::instance() != nullptr) qApp->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    return event->type() == QEvent::KeyPress && take_(watched, static_cast<QKeyEvent*>(event));
  }

 private:
  std::function<bool(QObject*, QKeyEvent*)> take_;
};

}  // namespace

TZettelonMain::TZettelonMain(QWidget* parent) : QMainWindow(parent) {
  BuildWindow();
  FormCreate();
}

TZettelonMain::~TZettelonMain() {
  if (route_installed_) {
    zetgui::SetErrorRoute(std::move(previous_route_));
    zetgui::SetErrorWording(std::move(previous_wording_));
  }
  if (data_ != nullptr) {
    data_->MwStArtIndex = nullptr;
    data_->Rund05Checked = nullptr;
    data_->AfterOpen = nullptr;
  }
  if (report_ != nullptr) report_->FormatIndex = nullptr;
}

void TZettelonMain::Bind(Tdbm* data, TFPr* preview, Tfrep* report) {
  data_ = data;
  preview_ = preview;
  report_ = report;
  // Totals follow the settings tab as it shows them, pending changes
  // included; printing follows the page format.
  data_->MwStArtIndex = [this] { return eMwstArt->ItemIndex(); };
  data_->Rund05Checked = [this] { return eRund05->isChecked(); };
  data_->AfterOpen = [this] {
    if (shown_) ShowWhatCanChange();
  };
  if (report_ != nullptr) report_->FormatIndex = [this] { return FormatIndex(); };
  previous_route_ = zetgui::SetErrorRoute([this](const std::exception& e) { return OfferRepairOf(e); });
  // What is shown of the errors the route leaves: the program's sentence,
  // the error's own text as the detail.
  previous_wording_ = zetgui::SetErrorWording([this](const std::exception& e) {
    return ErrorWords(e, data_ != nullptr ? &data_->ZorDatabase1() : nullptr);
  });
  route_installed_ = true;
}

bool TZettelonMain::OfferRepairOf(const std::exception& error) {
  if (data_ == nullptr || !data_->ZorDatabase1().IsDamage(error)) return false;
  // The offer saves what is edited first; the damage that save meets is the
  // one the question names, so it is not said on its own before it.
  if (data_->SavingBeforeRepair()) return true;
  if (data_->RepairOffered()) {
    // Offered once per opening; met again, the damage is said in the
    // program's words, once for each error however many catchers it
    // passes on its way out.
    const std::exception_ptr current = std::current_exception();
    if (current && current == last_damage_said_) return true;
    last_damage_said_ = current;
    zetfw::ErrBox(data_->DamageNotice(error));
    return true;
  }
  // Every road meets the damage inside an operation of the document's
  // tables; the repair closes them, so it is offered once that operation
  // is over, and further errors until then are the same damage.
  if (repair_offer_pending_) return true;
  repair_offer_pending_ = true;
  std::exception_ptr damage = std::current_exception();
  if (!damage) damage = std::make_exception_ptr(std::runtime_error(error.what()));
  QTimer::singleShot(0, this, [this, damage] { OfferRepairWhenNoBoxIsOpen(damage); });
  return true;
}

void TZettelonMain::OfferRepairWhenNoBoxIsOpen(std::exception_ptr damage) {
  // One box at a time: a box still open (the failed save's, which says what
  // became of the receipt) is answered before the repair is asked for, not
  // covered by the question.
  if (QApplication::activeModalWidget() != nullptr) {
    QTimer::singleShot(100, this, [this, damage] { OfferRepairWhenNoBoxIsOpen(damage); });
    return;
  }
  repair_offer_pending_ = false;
  Guard([&] {
    data_->RepairAfterDamage(damage);
    ShowDocumentState();
  });
}

void TZettelonMain::Guard(const std::function<void()>& body) { zetgui::Guarded(body); }

// ---------------------------------------------------------------- building

void TZettelonMain::BuildWindow() {
  setObjectName(QStringLiteral("ZettelonMain"));
  setWindowTitle(ToQString(kProgramTitle));
  resize(900, 620);

  auto* tools = Named(new QToolBar(this), "ToolBar1");
  tools->setMovable(false);
  addToolBar(Qt::TopToolBarArea, tools);
  QAction* neu = tools->addAction(QStringLiteral("Neu"));
  neu->setObjectName(QStringLiteral("tbNeu"));
  neu->setToolTip(QStringLiteral("Neu erstellen"));
  connect(neu, &QAction::triggered, this, [this] { Guard([this] { mnDB(true); }); });
  QAction* open = tools->addAction(QStringLiteral("Öffnen"));
  open->setObjectName(QStringLiteral("tbOpen"));
  open->setToolTip(QStringLiteral("Öffnen"));
  connect(open, &QAction::triggered, this, [this] { Guard([this] { mnDB(false); }); });
  QAction* info = tools->addAction(QStringLiteral("Info"));
  info->setObjectName(QStringLiteral("tbInfo"));
  connect(info, &QAction::triggered, this, [this] { Guard([this] { if (ShowAbout) ShowAbout(); }); });
  QAction* quit = tools->addAction(QStringLiteral("Beenden"));
  quit->setObjectName(QStringLiteral("ToolButton5"));
  connect(quit, &QAction::triggered, this, &QWidget::close);
  // Print, preview and PDF are on the receipt tab; their tool bar buttons
  // are there but hidden.
  const struct {
    const char* name;
    const char* text;
    void (TZettelonMain::*handler)();
  } hidden[] = {{"tbPrint", "Drucken", &TZettelonMain::btPrintClick},
                {"tbVorschau", "Vorschau", &TZettelonMain::btVorschauClick},
                {"tbPDF", "PDF erstellen", &TZettelonMain::btPDFClick}};
  for (const auto& h : hidden) {
    QAction* a = tools->addAction(QString::fromUtf8(h.text));
    a->setObjectName(QString::fromLatin1(h.name));
    a->setVisible(false);
    connect(a, &QAction::triggered, this, [this, handler = h.handler] { Guard([this, handler] { (this->*handler)(); }); });
  }
  lVersion = Named(new QLabel(ToQString(kProgramTitle), tools), "lVersion");
  QFont title_font = lVersion->font();
  title_font.setBold(true);
  title_font.setPointSize(title_font.pointSize() + 4);
  lVersion->setFont(title_font);
  lVersion->setContentsMargins(16, 0, 8, 0);
  tools->addWidget(lVersion);

  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  TabZettelon = BuildReceiptTab();
  TabEinstellung = BuildSettingsTab();
  PageControl1->addTab(TabZettelon, QStringLiteral("Zettelon"));
  PageControl1->addTab(TabEinstellung, QStringLiteral("Einstellung"));
  setCentralWidget(PageControl1);
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
    Guard([this, index] {
      const int left = tab_;
      tab_ = index;
      if (left == 0) TabZettelonExit();
      if (left == 1) TabEinstellungExit();
      if (index == 1) TabEinstellungEnter();
    });
  });

  BuildMenu();

  StatusPanel = Named(new QLabel(this), "StatusPanel");
  statusBar()->addWidget(StatusPanel, 1);
  Timer1 = Named(new QTimer(this), "Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Guard([this] { Timer1Timer(); }); });

  // Key preview: the window sees every key of its controls first.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  // Esc clicks "Abbrechen" from every control of the window, also from one
  // made later (the receipt grid's cell editor, whose own filter would keep
  // the key): the application's filter sees it before any control does.
  new KeyPreview(this, [this](QObject* watched, QKeyEvent* key) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (key->key() != Qt::Key_Escape || widget == nullptr || (widget != this && !isAncestorOf(widget))) return false;
    // The cell editor closes first, without writing its text, before the
    // receipt's edit is given up: cancelled while the editor were still
    // open, a new receipt's row would go and the editor's text could be
    // written into the receipt shown in its place. Both happen before the
    // next key, which may already be waiting.
    QWidget* editor = DBFrame1->DBGrid->Editor();
    if (editor != nullptr && (widget == editor || editor->isAncestorOf(widget))) DBFrame1->DBGrid->CancelEditor();
    Guard([this] { btCancelClick(); });
    return true;
  });
}

void TZettelonMain::BuildMenu() {
  auto add = [this](QMenu* menu, const char* name, const QString& text, std::function<void()> body) {
    QAction* a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [this, body] { Guard(body); });
    return a;
  };
  QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
  add(file, "Neu1", QStringLiteral("&Neu..."), [this] { mnDB(true); });
  add(file, "Oeffnen1", QStringLiteral("&Öffnen..."), [this] { mnDB(false); });
  file->addSeparator();
  add(file, "Listeanzeigen1", QStringLiteral("Liste anzeigen"), [this] { Listeanzeigen1Click(); });
  file->addSeparator();
  add(file, "MwStTabelle1", QStringLiteral("MwSt Tabelle..."), [this] { btMwStClick(); });
  add(file, "Farbewhlen1", QStringLiteral("Farbe wählen..."), [this] { if (ChooseColour) ChooseColour(); });
  add(file, "Druckersetup", QStringLiteral("&Drucker einrichten..."), [this] { DruckersetupClick(); });
  file->addSeparator();
  add(file, "Datenbankkomprimieren1", QStringLiteral("Datenbank komprimieren"),
      [this] { Datenbankkomprimieren1Click(); });
  add(file, "FileExitItem", QStringLiteral("&Beenden"), [this] { close(); });
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Hilfe"));
  add(help, "Homepage1", QStringLiteral("Home&page"), [] { zetfw::OpenWebPage(kHomePage); });
  add(help, "Support1", QStringLiteral("&Support"), [] { zetfw::OpenWebPage(WideString(kHomePage) + u"support"); });
  add(help, "OnlineShop1", QStringLiteral("Online-&Shop"),
      [] { zetfw::OpenWebPage(WideString(kHomePage) + u"shop"); });
  // The version page with its query, as UpdateCheck opens it.
  add(help, "Updateberprfen1", QStringLiteral("Update überprüfen..."),
      [] { zetfw::OpenWebPage(WideString(zetfw::kVersionPage) + u"?" + zetfw::ProgQuery()); });
  help->addSeparator();
  add(help, "HelpAboutItem", QStringLiteral("&Info..."), [this] { if (ShowAbout) ShowAbout(); });
}

QWidget* TZettelonMain::BuildReceiptTab() {
  auto* tab = Named(new QWidget(this), "TabZettelon");
  auto* layout = new QVBoxLayout(tab);

  auto* outputs = new QHBoxLayout;
  auto big = [&](const char* name, const QString& text, void (TZettelonMain::*handler)()) {
    auto* b = Named(new QPushButton(text, tab), name);
    b->setMinimumHeight(34);
    connect(b, &QPushButton::clicked, this, [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
    outputs->addWidget(b);
  };
  big("btVorschau", QStringLiteral("&Vorschau"), &TZettelonMain::btVorschauClick);
  big("btPrint", QStringLiteral("&Drucken"), &TZettelonMain::btPrintClick);
  big("btPDF", QStringLiteral("&PDF erstellen"), &TZettelonMain::btPDFClick);
  outputs->addStretch(1);
  layout->addLayout(outputs);

  DBFrame1 = Named(new zetfw::TDBFrame(tab), "DBFrame1");
  layout->addWidget(DBFrame1, 1);
  // The entry panel below shows and edits the grid's current receipt: a new
  // receipt made in the grid (Insert, Down past the last) is the one the
  // panel then shows, so leaving the grid for the panel keeps it (with its
  // number) instead of giving it up and leaving the panel on another
  // receipt; "Abbrechen" gives it up.
  DBFrame1->DBGrid->SetOptions(DBFrame1->DBGrid->Options() & ~zetgui::dgCancelOnExit);

  auto* entry = Named(new QGroupBox(tab), "PanelEntry");
  auto* grid = new QGridLayout(entry);
  auto button = [this](QToolButton* b, void (TZettelonMain::*handler)()) {
    connect(b, &QToolButton::clicked, this, [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
    return b;
  };
  edNr = Named(new zetgui::TDBEdit(entry), "edNr");
  eDatum = Named(new zetgui::TDBEdit(entry), "eDatum");
  eMwst = Named(new zetgui::TDBLookupComboBox(entry), "eMwst");
  eBetrag = Named(new zetgui::TDBEdit(entry), "eBetrag");
  eName = Named(new zetgui::TDBComboBox(entry), "eName");
  eBezeichnung = Named(new zetgui::TDBComboBox(entry), "eBezeichnung");
  grid->addWidget(new QLabel(QStringLiteral("Nr."), entry), 0, 0);
  grid->addWidget(edNr, 0, 1);
  grid->addWidget(button(SmallButton(entry, "SpeedButton12", QStringLiteral("automatische Belegnummer"),
                                     QStringLiteral("#")),
                         &TZettelonMain::SpeedButton12Click),
                  0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Datum"), entry), 0, 3);
  grid->addWidget(eDatum, 0, 4);
  grid->addWidget(button(SmallButton(entry, "SpeedButton10", QStringLiteral("Datum auswählen"), QStringLiteral("…")),
                         &TZettelonMain::SpeedButton10Click),
                  0, 5);
  grid->addWidget(new QLabel(QStringLiteral("MwSt Satz"), entry), 1, 0);
  grid->addWidget(eMwst, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("%"), entry), 1, 2);
  grid->addWidget(button(SmallButton(entry, "btMwSt", QStringLiteral("MwSt Tabelle"), QStringLiteral("…")),
                         &TZettelonMain::btMwStClick),
                  1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Betrag"), entry), 1, 3 + 1);
  grid->addWidget(eBetrag, 1, 5);
  grid->addWidget(new QLabel(QStringLiteral("Betrag erhalten von:"), entry), 2, 0);
  grid->addWidget(eName, 2, 1, 1, 4);
  grid->addWidget(button(SmallButton(entry, "SpeedButton8", QStringLiteral("Vorgabetext"), QStringLiteral("…")),
                         &TZettelonMain::SpeedButton8Click),
                  2, 5);
  grid->addWidget(new QLabel(QStringLiteral("Betrag erhalten für:"), entry), 3, 0);
  grid->addWidget(eBezeichnung, 3, 1, 1, 4);
  grid->addWidget(button(SmallButton(entry, "SpeedButton9", QStringLiteral("Vorgabetext"), QStringLiteral("…")),
                         &TZettelonMain::SpeedButton9Click),
                  3, 5);
  eName->setMinimumWidth(320);
  eMwst->SetDropDownWidth(160);

  auto* actions = new QHBoxLayout;
  auto act = [&](const char* name, const QString& text, void (TZettelonMain::*handler)()) {
    auto* b = Named(new QPushButton(text, entry), name);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
    actions->addWidget(b);
  };
  act("btNeu", QStringLiteral("&Neu"), &TZettelonMain::btNeuClick);
  act("btDupli", QStringLiteral("Dupli&kat"), &TZettelonMain::btDupliClick);
  act("btCancel", QStringLiteral("Abbrechen"), &TZettelonMain::btCancelClick);
  act("btOk", QStringLiteral("Ok"), &TZettelonMain::btOkClick);
  grid->addLayout(actions, 4, 0, 1, 6);
  layout->addWidget(entry);
  return tab;
}

QWidget* TZettelonMain::BuildSettingsTab() {
  auto* tab = Named(new QWidget(this), "TabEinstellung");
  auto* grid = new QGridLayout(tab);
  auto* letterhead = Named(new QPushButton(QStringLiteral("Briefkopf..."), tab), "Button1");
  connect(letterhead, &QPushButton::clicked, this, [this] { Guard([this] { Button1Click(); }); });
  grid->addWidget(letterhead, 0, 0);
  int row = 1;
  auto edit = [&](const char* name, const QString& label) {
    auto* e = Named(new zetgui::TDBEdit(tab), name);
    grid->addWidget(new QLabel(label, tab), row, 0);
    grid->addWidget(e, row++, 1);
    return e;
  };
  eFName = edit("eFName", QStringLiteral("Name"));
  eOrt = edit("eOrt", QStringLiteral("Ort"));
  eZusatz = edit("eZusatz", QStringLiteral("Zusatztext"));
  eWaehrung = edit("eWaehrung", QStringLiteral("Währung"));
  eRund05 = Named(new zetgui::TDBCheckBox(tab), "eRund05");
  eRund05->setText(QStringLiteral("Rundung auf 0.05"));
  grid->addWidget(eRund05, row++, 1);
  eNr = edit("eNr", QStringLiteral("Nächste Beleg Nr."));
  eMwstArt = Named(new zetgui::TDBRadioGroup(tab), "eMwstArt");
  eMwstArt->setTitle(QStringLiteral("Beträge"));
  eMwstArt->SetItems({QStringLiteral("inklusive MwSt"), QStringLiteral("zuzüglich MwSt")});
  eMwstArt->SetValues({QStringLiteral("0"), QStringLiteral("1")});
  grid->addWidget(eMwstArt, row++, 1);
  eFormat = Named(new QGroupBox(QStringLiteral("Format Zettelon"), tab), "eFormat");
  auto* formats = new QVBoxLayout(eFormat);
  for (const char* text : {"A4 hoch", "A5 quer"}) formats->addWidget(new QRadioButton(QString::fromUtf8(text), eFormat));
  grid->addWidget(eFormat, row++, 1);
  grid->setRowStretch(row, 1);
  grid->setColumnMinimumWidth(1, 320);
  grid->setColumnStretch(2, 1);
  return tab;
}

int TZettelonMain::FormatIndex() const {
  const auto buttons = eFormat->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
  for (int i = 0; i < buttons.size(); ++i) {
    if (buttons[i]->isChecked()) return i;
  }
  return -1;
}

// ---------------------------------------------------------------- lifecycle

void TZettelonMain::FormCreate() {
  PageControl1->setCurrentIndex(0);
  zetfw::CtrlIni(eFormat, zetfw::kCtrlLoad, u"0");
  if (FormatIndex() < 0) {
    eFormat->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly).front()->setChecked(true);
  }
  format_loaded_ = FormatIndex();
  NameFile = zetfw::FullFile(u"Name.dat");
  TextFile = zetfw::FullFile(u"Text.dat");
  zetfw::DBMod().GridStripeColor = zetfw::DBMod().GridStripeDefault;
  auto items = [](const WideString& file) {
    QStringList list;
    if (FileExists(file)) {
      for (const WideString& line : zetfw::LoadTextLines(file)) list << ToQString(line);
    }
    return list;
  };
  eName->SetItems(items(NameFile));
  eBezeichnung->SetItems(items(TextFile));
}

void TZettelonMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  Guard([this] { FormShow(); });
}

void TZettelonMain::FormShow() {
  if (screen() != nullptr) move(screen()->availableGeometry().center() - rect().center());
  if (ApplyColour) ApplyColour();
  if (preview_ != nullptr) preview_->Title = u"Zettelon";
  if (data_ == nullptr) return;
  edNr->SetDataSource(&data_->dbZettelon);
  edNr->SetDataField("Nr");
  eDatum->SetDataSource(&data_->dbZettelon);
  eDatum->SetDataField("Datum");
  eMwst->SetDataSource(&data_->dbZettelon);
  eMwst->SetDataField("MwSt");
  eMwst->SetListSource(&data_->dbMwst);
  eMwst->SetKeyField("Satz");
  eMwst->SetListField("Satz;Bezeichnung");
  eBetrag->SetDataSource(&data_->dbZettelon);
  eBetrag->SetDataField("Betrag");
  eName->SetDataSource(&data_->dbZettelon);
  eName->SetDataField("Name");
  eBezeichnung->SetDataSource(&data_->dbZettelon);
  eBezeichnung->SetDataField("Bezeichnung");
  const std::pair<zetgui::DataBinding*, const char*> company[] = {
      {eFName, "Name"}, {eOrt, "Ort"}, {eZusatz, "Zusatz"}, {eWaehrung, "Waehrung"}, {eRund05, "Rund5"},
      {eMwstArt, "MwStArt"}};
  for (const auto& [control, field] : company) {
    control->SetDataSource(&data_->dbFirma);
    control->SetDataField(field);
  }
  eNr->SetDataSource(&data_->dbBeleg);
  eNr->SetDataField("Nr");
  DBFrame1->setFields(u"Nr:46,Datum,Name:175,Bezeichnung:238,MwSt:46,Betrag:73", 0);
  DBFrame1->exec(data_->aZettelon(), u"#");
  DBFrame1->DBNavi->ExportFelder = u"*,-Total";
  DBFrame1->DBNavi->setFunc(u"w+");
  // The navigator's "Neuer Datensatz" leaves the user where "Neu" does: in
  // the entry panel, whose Enter walks through the new receipt's fields.
  DBFrame1->DBNavi->afterFunc = [this](zetfw::TDBNavi*, std::u16string_view word) {
    if (word == u"insert" && data_->aZettelon()->State() == zetdb::dsInsert) edNr->setFocus(Qt::OtherFocusReason);
  };
  ShowDocumentState();
  Timer1->start();
  Timer1Timer();
}

void TZettelonMain::ShowWhatCanChange() {
  const bool writable = !data_->ReadOnly();
  if (!writable) {
    DBFrame1->ReadOnly(true);
  } else if (DBFrame1->IsReadOnly()) {
    DBFrame1->ReadOnly(false);
    DBFrame1->DBNavi->setFunc(u"w+");
  }
  for (const char* name : {"SpeedButton10", "SpeedButton12"}) {
    if (auto* b = findChild<QToolButton*>(QString::fromLatin1(name))) b->setEnabled(writable);
  }
  // Opening the tables enabled these; a document that can change keeps it.
  if (!writable) {
    for (QWidget* control : std::initializer_list<QWidget*>{eMwst, eRund05, eMwstArt}) control->setEnabled(false);
  }
  // The VAT table window may stay open while another document is opened.
  zetfw::TDBForm* table_window = zetfw::DBForm();
  if (table_window != nullptr && table_window->isVisible() && table_window->DBFrame->DBNavi->DataSet() == data_->aMwst() &&
      table_window->DBFrame->IsReadOnly() == writable) {
    table_window->DBFrame->ReadOnly(!writable);
    table_window->DBFrame->DBNavi->setFunc(u"Close");
  }
}

bool TZettelonMain::DocumentOpen() const {
  return data_ != nullptr && data_->ZorDatabase1().Connected() && data_->aZettelon()->Active();
}

bool TZettelonMain::NeedsDocument() {
  if (DocumentOpen()) return true;
  zetfw::ErrBox(kNoDocument);
  return false;
}

void TZettelonMain::ShowDocumentState() {
  if (data_ == nullptr) return;
  const bool open = DocumentOpen();
  setWindowTitle(ToQString(WideString(kProgramTitle) + u"   [" +
                           (open ? zetfw::ShortPath(data_->ZorDatabase1().DatabaseFileName(), 50)
                                 : WideString(kNoDocumentCaption)) +
                           u"]"));
  for (const char* name : kDocumentCommands) {
    for (QObject* command : findChildren<QObject*>(QString::fromLatin1(name))) {
      // The grid's navigator has buttons of the same names (btCancel,
      // btPrint); they follow the grid's data set themselves.
      auto* widget = qobject_cast<QWidget*>(command);
      auto* action = qobject_cast<QAction*>(command);
      QWidget* place = widget != nullptr ? widget : qobject_cast<QWidget*>(command->parent());
      if (place != nullptr && DBFrame1->isAncestorOf(place)) continue;
      if (action != nullptr) action->setEnabled(open);
      if (widget != nullptr) widget->setEnabled(open);
    }
  }
  if (open) ShowWhatCanChange();
}

bool TZettelonMain::OpenDocument() {
  TReceiptDatabase& db = data_->ZorDatabase1();
  bool opened = false;
  try {
    opened = data_->DBOpen();
  } catch (const std::exception& e) {
    // Whatever the failed open got as far as opening is no document to
    // work on.
    try {
      db.Close();
    } catch (const std::exception&) {
      // The open's own error is the one to report.
    }
    ShowDocumentState();
    zetfw::ErrBox(OpenErrorText(e));
    return false;
  }
  ShowDocumentState();
  return opened && DocumentOpen();
}

void TZettelonMain::closeEvent(QCloseEvent* event) {
  if (!closed_) {
    bool may_close = true;
    Guard([&] { may_close = MayLeaveTheDocument(kGiveUpAtClosing); });
    if (!may_close) {
      event->ignore();
      return;
    }
    closed_ = true;
    Guard([this] { FormClose(); });
  }
  QMainWindow::closeEvent(event);
  // The main window is the program: its closing ends the run, whatever
  // other window is still open.
  QCoreApplication::quit();
}

bool TZettelonMain::MayLeaveTheDocument(std::u16string_view give_up) {
  // Without an open document there is nothing to lose.
  if (data_ == nullptr) return true;
  // Nothing is given up before every question is answered "Ja": a "Nein"
  // keeps all that is pending.
  std::vector<zetdb::TDataSet*> given_up;
  if (data_->aZettelon()->Active() && !PostReceipt()) {
    const std::u16string_view fate = data_->ReceiptSaveUncertain() ? kReceiptMaybeKept : kReceiptLost;
    if (!zetfw::YesNo(NotSavedText() + WideString(give_up) + WideString(fate), zetgui::TMsgDlgBtn::mbNo)) {
      return false;
    }
    given_up.push_back(data_->aZettelon());
  }
  if (DocumentOpen()) {
    for (zetdb::TDataSet* settings : {data_->aFirma(), data_->aBeleg()}) {
      if (!settings->Active() || zetfw::DBCmd(settings, u"post", 0)) continue;
      const WideString question = WideString(kSettingsNotSaved) + zetfw::DBMod().DBLastError + WideString(give_up) +
                                  WideString(kSettingsLost);
      if (!zetfw::YesNo(question, zetgui::TMsgDlgBtn::mbNo)) return false;
      given_up.push_back(settings);
    }
  }
  for (zetdb::TDataSet* pending : given_up) zetfw::DBCmd(pending, u"cancel", 0);
  return true;
}

void TZettelonMain::PostSettings() {
  zetfw::DBCmd(data_->aFirma(), u"post", 1);
  zetfw::DBCmd(data_->aBeleg(), u"post", 1);
}

void TZettelonMain::FormClose() {
  Timer1->stop();
  if (data_ != nullptr) {
    zetfw::DBCmd(data_->aZettelon(), u"post", 0);
    // Pending edits of the settings tab are kept, as leaving the tab keeps
    // them.
    PostSettings();
  }
  if (FormatIndex() != format_loaded_) zetfw::CtrlIni(eFormat, zetfw::kCtrlSave);
  if (data_ != nullptr) data_->ZorDatabase1().Close();
}

bool TZettelonMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Shortcut && ClickAtOnce(watched, static_cast<QShortcutEvent*>(event))) return true;
  if (event->type() != QEvent::KeyPress || !isAncestorOf(qobject_cast<QWidget*>(watched))) {
    return QMainWindow::eventFilter(watched, event);
  }
  // Every control has this filter, so a key no control takes meets it again
  // at each parent; that is harmless, since what is done depends on the
  // focused control alone and a handled Enter stops the key. (Esc is the
  // application filter's, KeyPreview.)
  auto* key = static_cast<QKeyEvent*>(event);
  bool handled = false;
  Guard([&] {
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      QWidget* focus = QApplication::focusWidget();
      if (focus != nullptr && (focus == eBezeichnung || eBezeichnung->isAncestorOf(focus))) {
        btOkClick();
        handled = true;
      } else {
        char16_t k = 13;
        zetfw::EnterNext(this, k, (key->modifiers() & Qt::ShiftModifier) != 0);
        handled = k == 0;
      }
    }
  });
  return handled || QMainWindow::eventFilter(watched, event);
}

bool TZettelonMain::ClickAtOnce(QObject* watched, const QShortcutEvent* shortcut) {
  // A button's own key ("&Neu" by Alt+N) would press it and click it only
  // about 100 ms later, as a drawn click: keys typed meanwhile (a scanner,
  // a macro, a fast hand) would go to the controls of the receipt still
  // shown. Clicked here, its handler is done before the next key is read.
  // An ambiguous key (one letter for two buttons) keeps Qt's answer, which
  // moves the focus between them.
  auto* button = qobject_cast<QAbstractButton*>(watched);
  if (button == nullptr || shortcut->isAmbiguous() || !isAncestorOf(button)) return false;
  if (button->isEnabled()) button->click();
  return true;
}

// ---------------------------------------------------------------- handlers

WideString TZettelonMain::NotSavedText() const {
  // A refused precondition (no document open) records no error text.
  if (!data_->aZettelon()->Active()) return WideString(kNotSaved) + WideString(kNoDocument);
  if (data_->ReceiptSaveUncertain())
    return WideString(kSaveUncertain) + zetfw::DBMod().DBLastError + WideString(kSaveUncertainWhy);
  return WideString(kNotSaved) + zetfw::DBMod().DBLastError;
}

bool TZettelonMain::PostReceipt() { return zetfw::DBCmd(data_->aZettelon(), u"post", 0); }

bool TZettelonMain::SaveReceiptOrSayWhy() {
  if (PostReceipt()) return true;
  zetfw::ErrBox(NotSavedText());
  return false;
}

void TZettelonMain::Output(const WideString& command) {
  if (data_ == nullptr || report_ == nullptr) return;
  if (SaveReceiptOrSayWhy()) report_->Pr(command);
}

void TZettelonMain::btNeuClick() {
  // The quiet error mode would hide why nothing happens.
  if (!NeedsDocument()) return;
  if (data_->ReadOnly()) return zetfw::ErrBox(kReadOnlyRefusal);
  LeaveTheGrid();
  // A receipt that gets no number is not made; the user learns why (the
  // quiet error mode would show nothing at all).
  if (zetfw::DBCmd(data_->aZettelon(), u"add", 0)) return edNr->setFocus();
  if (!zetfw::DBMod().DBLastError.empty() && !zetfw::DBMod().DBLastErrorRouted)
    zetfw::ErrBox(WideString(kNotMade) + zetfw::DBMod().DBLastError);
  // The cursor stays where it was: what is typed next mends the receipt the
  // box spoke of (its amount, say), not the number field of a receipt that
  // was not made.
}

void TZettelonMain::LeaveTheGrid() {
  // A key ("Neu" by Alt+N) leaves the focus where it was, perhaps in a
  // cell editor of the receipt grid. The cell's text belongs to the
  // receipt it was typed on: moved to "Nr." only after the new receipt is
  // made, the editor would write it into the new receipt's row, or show
  // its refusal over it. Leaving the grid first settles the cell against
  // its own receipt, as a click on the button does.
  if (DBFrame1->isAncestorOf(QApplication::focusWidget())) edNr->setFocus(Qt::OtherFocusReason);
}

void TZettelonMain::btDupliClick() {
  if (!NeedsDocument()) return;
  if (data_->ReadOnly()) return zetfw::ErrBox(kReadOnlyRefusal);
  LeaveTheGrid();
  try {
    zetfw::DupRec(data_->aZettelon(), u"*,-Nr");
  } catch (const std::exception& e) {
    // Said as "Neu" says it, and the cursor stays as there; damage goes to
    // the program's route.
    if (!zetgui::RouteError(e)) zetfw::ErrBox(WideString(kNotMade) + zetgui::ErrorWords(e));
    return;
  }
  edNr->setFocus();
}

void TZettelonMain::btOkClick() { SaveReceiptOrSayWhy(); }

void TZettelonMain::btCancelClick() { zetfw::DBCmd(data_->aZettelon(), u"cancel", 0); }

void TZettelonMain::btPrintClick() { Output(u"p"); }
void TZettelonMain::btVorschauClick() { Output(u"v"); }
void TZettelonMain::btPDFClick() { Output(u"e"); }

void TZettelonMain::Listeanzeigen1Click() {
  if (!SaveReceiptOrSayWhy()) return;
  PageControl1->setCurrentIndex(0);
  if (preview_ != nullptr) preview_->exec(u"Journal", u"v");
}

void TZettelonMain::btMwStClick() {
  if (!NeedsDocument()) return;
  if (zetfw::TDBForm* form = zetfw::DBForm()) form->exec(u"Mwst Tabelle", data_->aMwst(), data_->ReadOnly(), u"*");
}

void TZettelonMain::SpeedButton8Click() {
  if (!EditPresetList) return;
  QStringList list;
  for (const WideString& line : EditPresetList(NameFile)) list << ToQString(line);
  eName->SetItems(list);
}

void TZettelonMain::SpeedButton9Click() {
  if (!EditPresetList) return;
  QStringList list;
  for (const WideString& line : EditPresetList(TextFile)) list << ToQString(line);
  eBezeichnung->SetItems(list);
}

void TZettelonMain::SpeedButton10Click() {
  if (!NeedsDocument()) return;
  if (PickDate) PickDate(eDatum);
}

void TZettelonMain::SpeedButton12Click() {
  if (edNr->isEnabled()) zetfw::SetFld(data_->aZettelon(), u"Nr", zetdb::Variant(data_->NextNumber()));
}

void TZettelonMain::Button1Click() {
  // Without a document the letterhead would have nowhere to go.
  if (!NeedsDocument()) return;
  if (EditLetterhead) EditLetterhead(data_->aFirma());
}

void TZettelonMain::DruckersetupClick() {
  std::u16string printer = zetgui::Printing()->SelectedPrinter();
  zetgui::Printing()->PrinterSetupDialog(printer);
}

void TZettelonMain::Datenbankkomprimieren1Click() {
  // Only an open document is compacted: a file that failed to open is left
  // as it is.
  if (!NeedsDocument()) return;
  // Compaction writes a new file in the document's place.
  if (data_->ReadOnly()) return zetfw::ErrBox(kReadOnlyRefusal);
  // It needs the document to itself: while another instance has it open it
  // is not even closed here.
  TReceiptDatabase& db = data_->ZorDatabase1();
  const WideString file = db.DatabaseFileName() + u"\n";
  if (db.OpenElsewhere()) return zetfw::ErrBox(file + WideString(kCompactInUse));
  // It closes the document: what is pending (the receipt, the settings) is
  // saved first, or given up only when the user says so.
  if (!MayLeaveTheDocument(kGiveUpAtCompacting)) return;
  db.Close();
  WideString error;
  WideString compacted_unsynced;
  std::exception_ptr damage;
  try {
    db.CompactDatabase();
  } catch (const std::exception& e) {
    // Another instance that opened the document meanwhile is said as above,
    // also when it has closed it again by now.
    if (db.IsCompactedUnsynced(e))
      compacted_unsynced = file + WideString(kCompactedFolderNotSynced) + u"\n" + Detail(zet::DecodeText(e.what()));
    else if (db.IsBusy(e) || db.InUse())
      error = file + WideString(kCompactInUse);
    else
      error = file + WideString(kNotCompacted) +
              WideString(db.IsNoRoom(e) ? kNoRoomToCompact : kCompactUnchanged) + u"\n" + Detail(zet::DecodeText(e.what()));
    if (db.IsDamage(e)) damage = std::current_exception();
  }
  // The document is opened again whatever the compaction did; a damaged
  // one, which cannot be compacted, is offered its repair.
  const bool opened = OpenDocument();
  if (damage) {
    data_->RepairAfterDamage(damage);
    ShowDocumentState();
    return;
  }
  if (!error.empty()) {
    zetfw::ErrBox(error);
    return;
  }
  if (!compacted_unsynced.empty()) {
    zetfw::ShowMsg(compacted_unsynced, u"w");
    return;
  }
  if (opened) zetfw::ShowMsg(u"Datenbank komprimiert", u"i");
}

WideString OpenErrorText(const std::exception& e) {
  // The data module's refusals say it in the program's words already; the
  // engine's and the system's errors are said after a lead of its own.
  const WideString words = ErrorWords(e, nullptr);
  return ErrorSentence(e, nullptr).empty() ? words : WideString(kNotOpened) + words;
}

WideString CreateQuestion(const WideString& file_name) {
  return file_name + u"\nDiese Datei ist nicht vorhanden.\nSoll sie erstellt werden?";
}

WideString CannotCreateText(const WideString& file_name, const WideString& reason) {
  return u"Das Dokument kann nicht erstellt werden:\n" + file_name + u"\n" + reason + u".\nDas ge\u00F6ffnete Dokument "
         u"bleibt ge\u00F6ffnet.";
}

void TZettelonMain::mnDB(bool create) {
  zetgui::FileDialogResult chosen;
  if (create) {
    // A name typed for a file that is not there yet is created only after
    // the user said so; "Nein" goes back to the dialog with that name, an
    // existing file is simply opened.
    WideString proposed = data_->ZorDatabase1().DatabaseFileName();
    for (;;) {
      zetgui::SaveDialogRequest request;
      request.filter = WideString(kDocumentFilter);
      request.file_name = proposed;
      request.overwrite_prompt = false;
      chosen = zetgui::FileDialogs()->SaveDialog(request);
      if (!chosen.accepted || chosen.file_name.empty()) return;
      if (std::filesystem::path(zet::WideToUtf8(chosen.file_name)).extension().empty()) {
        chosen.file_name += u".vt2";
      }
      if (zetfw::FileExists(chosen.file_name) || zetfw::YesNo(CreateQuestion(chosen.file_name))) break;
      proposed = chosen.file_name;
    }
  } else {
    zetgui::OpenDialogRequest request;
    request.filter = WideString(kDocumentFilter);
    request.file_name = data_->ZorDatabase1().DatabaseFileName();
    chosen = zetgui::FileDialogs()->OpenDialog(request);
  }
  if (!chosen.accepted || chosen.file_name.empty()) return;
  // A file of another kind is not even handed to the engine (which would
  // open it for writing): the document stays as it is.
  if (data_->ZorDatabase1().IsNoDocument(chosen.file_name)) return zetfw::ErrBox(NotADocumentText(chosen.file_name));
  // So is a new document whose file cannot be made.
  const bool fresh = create && !zetfw::FileExists(chosen.file_name);
  if (fresh) {
    if (const WideString refusal = data_->ZorDatabase1().CreationRefusal(chosen.file_name); !refusal.empty()) {
      return zetfw::ErrBox(CannotCreateText(chosen.file_name, refusal));
    }
  }
  // The document is left: what is pending is saved first, or given up only
  // when the user says so.
  if (!MayLeaveTheDocument(kGiveUpAtSwitching)) return;
  const WideString previous = data_->ZorDatabase1().DatabaseFileName();
  const bool was_open = DocumentOpen();
  data_->ZorDatabase1().SetDatabaseFileName(chosen.file_name);
  if (!OpenDocument()) {
    // A new document that could not be made after all (its failure was
    // shown): the one that was open is opened again.
    if (fresh && was_open) {
      data_->ZorDatabase1().SetDatabaseFileName(previous);
      OpenDocument();
    }
    return;
  }
  zetfw::IniWrite({}, u"DBFile", chosen.file_name);
}

void TZettelonMain::Timer1Timer() {
  StatusPanel->setText(ToQString(zet::AnsiToWide(zetdb::DateTimeToStr(zet::Now(), *zet::GetFormatSettings()))));
}

void TZettelonMain::TabEinstellungEnter() {
  zetfw::DBCmd(data_->aFirma(), u"refresh", 0);
  zetfw::DBCmd(data_->aBeleg(), u"refresh", 0);
}

void TZettelonMain::TabEinstellungExit() { PostSettings(); }

void TZettelonMain::TabZettelonExit() { zetfw::DBCmd(data_->aZettelon(), u"post", 0); }

}  // namespace zetapp
