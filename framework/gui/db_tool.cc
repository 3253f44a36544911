// The tool window: the dialog, its page switching, and the query, choice
// and document pages. The editor pages and the file transfers are in
// db_tool_editors.cc.
#include "framework/gui/db_tool.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "framework/dataset_command.h"
#include "framework/export_delimited.h"
#include "framework/export_html.h"
#include "framework/field_access.h"
#include "framework/field_list.h"
#include "framework/folders.h"
#include "framework/gui/print_lines.h"
#include "framework/gui/widget_utils.h"
#include "framework/keyed_text.h"
#include "framework/mass_change.h"
#include "framework/messages.h"
#include "framework/record_listing.h"
#include "framework/search_filter.h"
#include "framework/text_convert.h"
#include "framework/text_file.h"
#include "framework/text_tokens.h"
#include "platform/gui/clipboard_seam.h"
#include "platform/gui/file_dialog_seam.h"
#include "platform/gui/qt/db_grid.h"
#include "platform/gui/qt/qt_message_seam.h"
#include "platform/gui/qt/qt_text.h"
#include "platform/text/codepage.h"

namespace zetfw {

using zetgui::FromQString;
using zetgui::ToQString;

namespace {

// The size of the window for each page, as the page's position label sets
// it; the document, SQL, memo and picture pages may be resized.
struct PageSize {
  int width;
  int height;
  // When false, ShowPages pins the window to exactly this size; when true, width and height are
  // only the starting size and the window gets a size grip.
  bool sizeable;
};

// Keyed by the object names that Build gives the pages. ShowPages looks a page up with at(), which
// throws std::out_of_range for a missing key, so a new page needs an entry here as well as in
// Build's table.
const std::map<QString, PageSize>& PageSizes() {
  static const std::map<QString, PageSize> sizes = {
      {QStringLiteral("tabSearch"), {512, 188, false}},   {QStringLiteral("tabFieldFilter"), {512, 188, false}},
      {QStringLiteral("tabFilter"), {508, 304, false}},   {QStringLiteral("tabSort"), {292, 216, false}},
      {QStringLiteral("tabSetValue"), {364, 192, false}}, {QStringLiteral("tabChgValue"), {507, 239, false}},
      {QStringLiteral("tabDok"), {628, 356, true}},       {QStringLiteral("tabSQL"), {646, 346, true}},
      {QStringLiteral("tabSelFields"), {548, 384, false}}, {QStringLiteral("tabSelField"), {316, 376, false}},
      {QStringLiteral("tabField"), {268, 168, false}},    {QStringLiteral("tabMemo"), {635, 332, true}},
      {QStringLiteral("tabImage"), {628, 404, true}},     {QStringLiteral("tabBlob"), {563, 156, false}},
  };
  return sizes;
}

// The index 0 that the filter pages fall back to means "=", so "=" has to stay first. The texts
// are also used as they stand when the filter conditions are put together.
const QStringList kOperators = {QStringLiteral("="), QStringLiteral("<"),  QStringLiteral(">"),
                                QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>")};

// Makes an editable box for typed values. NoInsert keeps Enter from adding the text to the list by
// itself, so the list grows through the MruCombo calls of the button handlers.
QComboBox* ValueBox(QWidget* parent, const char* name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMinimumWidth(140);
  return box;
}

// Makes a pick-only box unless editable is set. The three-line filter sets it for its field boxes,
// and FillFieldBox treats such boxes differently: it keeps their typed text over a refill.
QComboBox* ChoiceBox(QWidget* parent, const char* name, bool editable = false) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setEditable(editable);
  box->setMinimumWidth(120);
  return box;
}

WideString Text(const QComboBox* box) { return FromQString(box->currentText()); }

// Folds only A to Z by adding 32 ('A' 65 becomes 'a' 97); umlauts and other letters stay as they
// are. That is enough for the plain ASCII kind words Dok compares.
WideString Lower(std::u16string_view text) {
  WideString out(text);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return out;
}

// A typed value for SetValues, framed by double quotes, which SetFld's
// typed reading takes off again: so a value that is itself framed by
// quotes keeps them.
WideString TypedWhole(const WideString& value) { return u"\"" + value + u"\""; }

// The value boxes keep every value typed during the run.
constexpr int kNoMaximum = 0;

// Runs a button's work so that an exception is shown to the user instead of escaping into Qt's
// event loop. Control comes back after an error too, so a handler that must know whether its work
// succeeded keeps a flag of its own.
void Run(const std::function<void()>& body) { zetgui::Guarded(body); }

// Returns a reference to the pointer, so that SetDbTool can assign through the same function
// dbTool reads from. Null means that no tool has been installed.
TdbTool*& InstalledTool() {
  static TdbTool* tool = nullptr;
  return tool;
}

}  // namespace

// An installed tool wins over the built-in one at each call. The built-in one is made on the first
// call that finds none installed, so a program that installs its own beforehand never builds it.
TdbTool* dbTool() {
  if (InstalledTool() != nullptr) return InstalledTool();
  // Made once and kept for the run, as the program keeps its tool window.
  static TdbTool* own = new TdbTool();
  return own;
}

// Stores the bare pointer and takes no ownership: the tool replaced is not deleted, and the caller
// has to keep the new one alive while it is installed. Null brings dbTool back to its own window.
void SetDbTool(TdbTool* tool) { InstalledTool() = tool; }

// The data sources are made before Build runs, because the pages' handlers reach the data set
// through them.
TdbTool::TdbTool(QWidget* parent)
    : QDialog(parent),
      dbx_(std::make_unique<zetdb::TDataSource>()),
      sql_source_(std::make_unique<zetdb::TDataSource>()) {
  setObjectName(QStringLiteral("dbTool"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setModal(true);
  Build();
}

// The child widgets are deleted by the base class destructor, which runs after this class's own
// members are gone. Widgets still bound would therefore outlive the data sources, so the unbinding
// has to happen in this body.
TdbTool::~TdbTool() {
  // The editors let go of their fields before the data sources go.
  sql_source_->SetDataSet(nullptr);
  dbx_->SetDataSet(nullptr);
}

// Makes a named button on the page. Qt turns auto-default on for push buttons in a dialog; with it
// off, a button does not catch Enter merely by having the focus, and Enter is left to the button a
// page marks with setDefault.
QPushButton* TdbTool::Button(QWidget* page, const char* name, const QString& text) {
  auto* button = new QPushButton(text, page);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

// Builds every page once, in tab order, from a table of builder methods. Later calls only switch
// the visibility of the finished pages, so what a page holds survives from one use to the next
// unless its opening method resets it.
void TdbTool::Build() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);
  struct Entry {
    QWidget* (TdbTool::*build)();
    const char* name;
    const char16_t* caption;
  };
  const Entry entries[] = {
      {&TdbTool::BuildSearch, "tabSearch", u"Suchen"},
      {&TdbTool::BuildFieldFilter, "tabFieldFilter", u"Feld filtern"},
      {&TdbTool::BuildFilter, "tabFilter", u"Filtern"},
      {&TdbTool::BuildSort, "tabSort", u"Sortieren"},
      {&TdbTool::BuildSetValue, "tabSetValue", u"Werte setzen"},
      {&TdbTool::BuildChgValue, "tabChgValue", u"Werte ersetzen"},
      {&TdbTool::BuildDok, "tabDok", u"Dokument"},
      {&TdbTool::BuildSQL, "tabSQL", u"SQL"},
      {&TdbTool::BuildSelFields, "tabSelFields", u"Felder"},
      {&TdbTool::BuildSelField, "tabSelField", u"Felder"},
      {&TdbTool::BuildField, "tabField", u"Feld"},
      {&TdbTool::BuildMemo, "tabMemo", u"Memo"},
      {&TdbTool::BuildImage, "tabImage", u"Image"},
      {&TdbTool::BuildBlob, "tabBlob", u"Blob"},
  };
  for (const Entry& e : entries) {
    // The builders return pages without a parent; addTab below hands each to the tab widget, which
    // then owns it. The object name set in between is what ShowPages and PageSizes search for.
    QWidget* page = (this->*e.build)();
    page->setObjectName(QString::fromLatin1(e.name));
    tabs_->addTab(page, ToQString(e.caption));
  }
}

// Shows the named pages, gives the window the size of the front one and blocks until the dialog
// closes. The front page is the first name in the list, whatever its place in the tab order.
// Callers fill their boxes before the call and read Resu after it, rather than the dialog code
// returned here.
int TdbTool::ShowPages(std::initializer_list<const char*> pages) {
  int front = -1;
  // Pages of the previous use would otherwise stay visible beside the new ones.
  for (int i = 0; i < tabs_->count(); ++i) tabs_->setTabVisible(i, false);
  for (const char* name : pages) {
    for (int i = 0; i < tabs_->count(); ++i) {
      if (tabs_->widget(i)->objectName() == QLatin1String(name)) {
        tabs_->setTabVisible(i, true);
        if (front < 0) front = i;
      }
    }
  }
  if (front < 0) return QDialog::Rejected;
  tabs_->setCurrentIndex(front);
  const PageSize size = PageSizes().at(tabs_->widget(front)->objectName());
  setSizeGripEnabled(size.sizeable);
  // An earlier page may have left a fixed size behind, and resize is held within those limits.
  // After the field page (268 x 168, fixed) the document page could not open at 628 x 356 unless
  // both limits were lifted first.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  resize(size.width, size.height);
  if (!size.sizeable) setFixedSize(size.width, size.height);
  setWindowTitle(ToQString(ApplicationTitle()));
  // Without an active window of the program, or when that window is this one, the dialog keeps its
  // position.
  if (QWidget* owner = QApplication::activeWindow(); owner != nullptr && owner != this) {
    // Puts the dialog's centre on the owner's centre: a page of 512 x 188 starts 256 to the left
    // of it and 94 above it.
    move(owner->frameGeometry().center() - QPoint(size.width / 2, size.height / 2));
  }
  // Reset right before the dialog runs, so that closing it by cancel or by the window frame reads
  // as false. Only a handler that did its work sets it, which is why callers must not set it
  // before ShowPages.
  Resu = false;
  Ok = false;
  // The page's first control takes the focus, as a Tab into the page would.
  QWidget* page = tabs_->widget(front);
  page->setFocus();
  // The focus chain runs through the whole window, so the widget after an empty page could lie on
  // another page. The ancestor test rules that out, and the focus then stays on the page itself.
  if (QWidget* first = page->nextInFocusChain(); first != nullptr && page->isAncestorOf(first)) first->setFocus();
  return exec();
}

// The data set stays bound after the dialog closes, until another call binds a different one or
// the destructor lets go. A caller that destroys its data set earlier has to keep this in mind.
void TdbTool::Use(TDataSet* dataset) { dbx_->SetDataSet(dataset); }

// Turns a field list into plain field names in the list's order, keeping those that exist in the
// bound data set and whose type letter is in types; "*" takes every type. Use has to come first,
// since the data set is read from dbx_.
std::vector<WideString> TdbTool::FieldsOfType(std::u16string_view fields, std::u16string_view types) const {
  std::vector<WideString> out;
  TDataSet* ds = dbx_->DataSet();
  for (const WideString& entry : FldList(ds, fields)) {
    const size_t arrow = entry.find(u"->");
    // An entry may be a mapping, of which only the source side counts here: "Name->Kunde" gives
    // "Name".
    const WideString name = TrimText(arrow == WideString::npos ? entry : entry.substr(0, arrow));
    // Unknown names are dropped silently, so the boxes offer nothing that the data set could not
    // resolve.
    if (FindFld(ds, name) == nullptr) continue;
    if (types != u"*" && !InList(TypeLetter(ds, name, 0), types, true, u",")) continue;
    out.push_back(name);
  }
  return out;
}

// Refills a box and selects the preset, without regard to case. When the preset is empty or not
// among the fields, nothing is selected, and callers that need a selection set one afterwards.
void TdbTool::FillFieldBox(QComboBox* box, const std::vector<WideString>& fields, std::u16string_view preset) {
  // Read before clear(), which empties the edit line together with the list.
  const QString typed = box->isEditable() ? box->currentText() : QString();
  box->clear();
  for (const WideString& f : fields) box->addItem(ToQString(f));
  int at = -1;
  if (!preset.empty()) at = box->findText(ToQString(preset), Qt::MatchFixedString);
  // Called for -1 too: Qt selects the first item by itself when an empty box is filled, and this
  // takes that choice back.
  box->setCurrentIndex(at);
  // A typed field name survives the refill.
  if (at < 0 && box->isEditable()) box->setEditText(typed);
}

// ---- search -----------------------------------------------------------------

QWidget* TdbTool::BuildSearch() {
  // The three search buttons leave the dialog open, so the user can step from hit to hit; the page
  // closes through cancel or the window frame. None of them sets Resu.
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  search_value_ = ValueBox(page, "eSuchWert");
  search_field_ = ChoiceBox(page, "cbSuchFeld");
  search_exact_ = new QCheckBox(QStringLiteral("genaue Suche"), page);
  search_exact_->setObjectName(QStringLiteral("cbGenau"));
  grid->addWidget(new QLabel(QStringLiteral("Suchen nach:"), page), 0, 0);
  grid->addWidget(search_value_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Feld:"), page), 1, 0);
  grid->addWidget(search_field_, 1, 1);
  grid->addWidget(search_exact_, 2, 1);
  auto* buttons = new QVBoxLayout;
  QPushButton* first = Button(page, "btSuchen", QStringLiteral("Suchen"));
  QPushButton* prior = Button(page, "btVorher", QStringLiteral("Vorher suchen"));
  QPushButton* next = Button(page, "btNaechster", QStringLiteral("N\u00E4chster suchen"));
  QPushButton* cancel = Button(page, "btSuchAbbrechen", QStringLiteral("Abbrechen"));
  first->setDefault(true);
  for (QPushButton* b : {first, prior, next, cancel}) buttons->addWidget(b);
  grid->addLayout(buttons, 0, 2, 4, 1);
  // The number is the direction handed on to FindRec: 0 for the search button, -1 for the one
  // before, 1 for the next one.
  connect(first, &QPushButton::clicked, this, [this] { Run([this] { SearchStep(0); }); });
  connect(prior, &QPushButton::clicked, this, [this] { Run([this] { SearchStep(-1); }); });
  connect(next, &QPushButton::clicked, this, [this] { Run([this] { SearchStep(1); }); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  return page;
}

// Searches with the values now in the boxes. An empty value does nothing, and an error from
// FindRec ends the step before the value is remembered.
void TdbTool::SearchStep(int direction) {
  const WideString value = Text(search_value_);
  if (value.empty()) return;
  const WideString field = Text(search_field_);
  WideString searched;
  if (field.empty() || field == u"*") {
    // "*" stands for all the fields collected when the page was opened. With Name and Ort
    // collected and "Berlin" typed, FindRec is given "Name,Ort=Berlin".
    for (const WideString& f : search_fields_) searched += (searched.empty() ? u"" : u",") + f;
  } else {
    searched = field;
  }
  // Stays empty when the data set has no searchable field; then there is neither a search nor a
  // "not found" message.
  if (!searched.empty()) {
    const bool found = FindRec(dbx_->DataSet(), searched + u"=" + value, direction, search_exact_->isChecked());
    if (!found) ShowMsg(GetTxt(u"e_not_found", u"Nicht gefunden") + u" \"" + value + u"\"", u"e");
  }
  // The value goes into the history whether or not it was found.
  MruCombo(search_value_, {}, 0, kNoMaximum);
}

// search_fields_ holds the real names only, while the box gets "*" in front of them; SearchStep
// turns "*" back into that list. Both have to come from the same fields, so they are filled
// together here.
void TdbTool::Search(TDataSet* dataset, std::u16string_view fields, std::u16string_view field) {
  Use(dataset);
  search_fields_ = FieldsOfType(fields, u"s,n,b,d,m");
  std::vector<WideString> offered{u"*"};
  offered.insert(offered.end(), search_fields_.begin(), search_fields_.end());
  FillFieldBox(search_field_, offered, field.empty() ? std::u16string_view(u"*") : field);
  // A field that is not offered, say one of another type, leaves the box without a selection; the
  // search then falls back to "*" at index 0.
  if (search_field_->currentIndex() < 0) search_field_->setCurrentIndex(0);
  ShowPages({"tabSearch"});
}

// ---- one-field filter --------------------------------------------------------

QWidget* TdbTool::BuildFieldFilter() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  ff_field_ = ChoiceBox(page, "cbFilterFeld");
  ff_op_ = ChoiceBox(page, "cbFilterOp");
  ff_op_->addItems(kOperators);
  ff_op_->setMinimumWidth(50);
  ff_value_ = ValueBox(page, "eFilterWert");
  grid->addWidget(new QLabel(QStringLiteral("Feld"), page), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Wert"), page), 0, 2);
  grid->addWidget(ff_field_, 1, 0);
  grid->addWidget(ff_op_, 1, 1);
  grid->addWidget(ff_value_, 1, 2);
  auto* buttons = new QVBoxLayout;
  QPushButton* set = Button(page, "btFilterSetzen", QStringLiteral("Filter setzen"));
  QPushButton* extend = Button(page, "btFilterErweitern", QStringLiteral("Filter erweitern"));
  QPushButton* remove = Button(page, "btFilterAufheben", QStringLiteral("Filter aufheben"));
  QPushButton* cancel = Button(page, "btFilterAbbrechen", QStringLiteral("Abbrechen"));
  set->setDefault(true);
  for (QPushButton* b : {set, extend, remove, cancel}) buttons->addWidget(b);
  grid->addLayout(buttons, 0, 3, 4, 1);
  // The set and extend buttons differ only in the prefix. Extending with the operator ">=" and the
  // value "10" passes "+>=10" to FilterField, setting passes ">=10". The buttons hold copies of
  // this lambda, since it would be gone once the builder returns.
  auto apply = [this](const WideString& prefix) {
    Run([&] {
      // Taken before MruCombo, which works on the same box.
      const WideString value = Text(ff_value_);
      MruCombo(ff_value_, {}, 0, kNoMaximum);
      Resu = FilterField(dbx_->DataSet(), Text(ff_field_), prefix + Text(ff_op_) + value);
    });
    // Stands outside the guarded body, so the dialog closes after an error as well; Resu is then
    // still false from ShowPages.
    accept();
  };
  connect(set, &QPushButton::clicked, this, [apply] { apply(u""); });
  connect(extend, &QPushButton::clicked, this, [apply] { apply(u"+"); });
  connect(remove, &QPushButton::clicked, this, [this] {
    Run([this] {
      TDataSet* ds = dbx_->DataSet();
      // Removing the filter clears its text as well as its switch, so switching filtering on again
      // later does not bring the old condition back.
      ds->SetFilter({});
      ds->SetFiltered(false);
      Resu = true;
    });
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  return page;
}

// Offers fewer types than Search does: fields with the letter m can be searched but not filtered
// here.
bool TdbTool::FieldFilter(TDataSet* dataset, std::u16string_view fields, std::u16string_view field) {
  Use(dataset);
  FillFieldBox(ff_field_, FieldsOfType(fields, u"s,n,b,d"), field);
  // Only a box without a selection is set, so the operator of the last use stays chosen.
  if (ff_op_->currentIndex() < 0) ff_op_->setCurrentIndex(0);
  Fields = WideString(field);
  ShowPages({"tabFieldFilter"});
  return Resu;
}

// Opens the search and the one-field filter as two tabs with the search in front. The result
// speaks for the filter tab alone, as searching leaves Resu false.
bool TdbTool::SearchFilter(TDataSet* dataset, std::u16string_view fields, std::u16string_view field) {
  Use(dataset);
  search_fields_ = FieldsOfType(fields, u"s,n,b,d,m");
  std::vector<WideString> offered{u"*"};
  offered.insert(offered.end(), search_fields_.begin(), search_fields_.end());
  FillFieldBox(search_field_, offered, field.empty() ? std::u16string_view(u"*") : field);
  if (search_field_->currentIndex() < 0) search_field_->setCurrentIndex(0);
  FillFieldBox(ff_field_, FieldsOfType(fields, u"s,n,b,d"), field);
  if (ff_op_->currentIndex() < 0) ff_op_->setCurrentIndex(0);
  Fields = WideString(field);
  ShowPages({"tabSearch", "tabFieldFilter"});
  return Resu;
}

// ---- three-line filter -------------------------------------------------------

QWidget* TdbTool::BuildFilter() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->addWidget(new QLabel(QStringLiteral("Feld"), page), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Wert"), page), 0, 3);
  for (int i = 0; i < 3; ++i) {
    // Numbers the widget names from 1, while the arrays count from 0: row 0 holds cbFeld1, cbOp1
    // and eWert1.
    const QByteArray n = QByteArray::number(i + 1);
    // The first row has nothing to be joined to, so f_join_[0] is never made. Loops over the join
    // boxes therefore start at 1.
    if (i > 0) {
      f_join_[i] = ChoiceBox(page, ("cbJoin" + n).constData());
      f_join_[i]->addItems({QStringLiteral("or"), QStringLiteral("and")});
      f_join_[i]->setMinimumWidth(50);
      grid->addWidget(f_join_[i], i + 1, 0);
      connect(f_join_[i], &QComboBox::currentTextChanged, this, [this] { RebuildFilterPreview(); });
    }
    // Editable, so a term may start with something that is not in the field list; FilterTerm
    // decides what becomes of it.
    f_field_[i] = ChoiceBox(page, ("cbFeld" + n).constData(), true);
    f_op_[i] = ChoiceBox(page, ("cbOp" + n).constData());
    f_op_[i]->addItems(kOperators);
    f_op_[i]->setMinimumWidth(50);
    f_value_[i] = ValueBox(page, ("eWert" + n).constData());
    grid->addWidget(f_field_[i], i + 1, 1);
    grid->addWidget(f_op_[i], i + 1, 2);
    grid->addWidget(f_value_[i], i + 1, 3);
    for (QComboBox* box : {f_field_[i], f_op_[i], f_value_[i]}) {
      connect(box, &QComboBox::currentTextChanged, this, [this] { RebuildFilterPreview(); });
    }
  }
  // More than a display: Filter reads the text back from here and hands it to the data set, so
  // this widget is the one place where the finished condition is kept.
  f_preview_ = new QPlainTextEdit(page);
  f_preview_->setObjectName(QStringLiteral("mFilter"));
  f_preview_->setReadOnly(true);
  grid->addWidget(f_preview_, 4, 0, 1, 4);
  auto* buttons = new QVBoxLayout;
  QPushButton* set = Button(page, "btFSetzen", QStringLiteral("Filter setzen"));
  QPushButton* remove = Button(page, "btFAufheben", QStringLiteral("Filter aufheben"));
  QPushButton* cancel = Button(page, "btFAbbrechen", QStringLiteral("Abbrechen"));
  set->setDefault(true);
  for (QPushButton* b : {set, remove, cancel}) buttons->addWidget(b);
  buttons->addStretch();
  grid->addLayout(buttons, 0, 4, 5, 1);
  connect(set, &QPushButton::clicked, this, [this] {
    Run([this] {
      // The three values go to the top of the first box's list (third,
      // second, first), which the other two boxes then share.
      QComboBox* first = f_value_[0];
      // Copied first, because the first box is used below to build the shared list and its edit
      // text changes several times on the way.
      const QString typed[3] = {f_value_[0]->currentText(), f_value_[1]->currentText(), f_value_[2]->currentText()};
      for (int i = 2; i >= 0; --i) {
        if (typed[i].isEmpty()) continue;
        first->setEditText(typed[i]);
        MruCombo(first, {}, 0, kNoMaximum);
      }
      for (int i = 1; i < 3; ++i) {
        QComboBox* box = f_value_[i];
        // Clearing and refilling would fire currentTextChanged and rebuild the preview from
        // half-filled boxes. The preview must not change here, since Filter reads it after the
        // dialog closes.
        box->blockSignals(true);
        box->clear();
        for (int k = 0; k < first->count(); ++k) box->addItem(first->itemText(k));
        box->setEditText(typed[i]);
        box->blockSignals(false);
      }
      // If the first value was empty, the box still holds the text of a later row. With "", "b"
      // and "c" typed it would be left at "b"; putting "" back also brings the preview into step
      // through the change signal.
      first->setEditText(typed[0]);
      Resu = true;
    });
    accept();
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    // Leaves an empty text with Resu true, which Filter takes as the order to clear the filter and
    // switch it off. The rows keep their contents.
    f_preview_->clear();
    Resu = true;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  return page;
}

// Joins the terms of the three rows into the condition shown in the preview. It runs at every
// change of a box, so it has to cope with rows that are only half filled.
void TdbTool::RebuildFilterPreview() {
  // This check and the one in the loop cover a signal that arrives while BuildFilter is still
  // making its widgets.
  if (f_preview_ == nullptr) return;
  TDataSet* ds = dbx_->DataSet();
  WideString text;
  for (int i = 0; i < 3; ++i) {
    if (f_field_[i] == nullptr) return;
    WideString term;
    try {
      term = FilterTerm(ds, Text(f_field_[i]), Text(f_op_[i]), Text(f_value_[i]), SQLDialect);
    } catch (const std::exception&) {
      // A value still being typed may be no valid term yet; the row is left out until it is,
      // without a message at each key.
      term.clear();
    }
    if (term.empty()) continue;
    if (text.empty()) {
      text = term;
    } else {
      // A row brings its own join word, and an empty row takes its word with it. With the second
      // row empty, "or" there and "and" in the third, the text is the first term, " and ", a line
      // break and the third term. The first term needs no join word, so f_join_[0] is never read.
      text += u" " + Text(f_join_[i]) + u" \r\n" + term;
    }
  }
  f_preview_->setPlainText(ToQString(text));
}

// Lets the user build a condition and, with apply, sets it on the data set. Without apply the data
// set is left alone, and the caller learns only through the result that the dialog was confirmed.
bool TdbTool::Filter(TDataSet* dataset, std::u16string_view fields, std::u16string_view dialect, bool apply) {
  Use(dataset);
  // Has to be set before the boxes are filled: refilling them fires the preview, which passes the
  // dialect to FilterTerm.
  SQLDialect = WideString(dialect);
  const std::vector<WideString> offered = FieldsOfType(fields, u"s,n,b,d");
  // No preset is given, so the field names left from the last use stay in the boxes, together with
  // their operators and values.
  for (QComboBox* box : f_field_) FillFieldBox(box, offered, {});
  for (int i = 1; i < 3; ++i) {
    if (f_join_[i]->currentIndex() < 0) f_join_[i]->setCurrentIndex(0);
  }
  FilterOld = dataset != nullptr ? zet::AnsiToWide(dataset->Filter()) : WideString();
  // The refill may leave all texts as they were and so send no signal, yet the dialect or the data
  // set can be new.
  RebuildFilterPreview();
  ShowPages({"tabFilter"});
  if (apply && Resu && dataset != nullptr) {
    // Both halves of the old state are saved before anything is touched, for the way back if the
    // data set refuses the new text.
    const zet::AnsiString old_text = dataset->Filter();
    const bool old_filtered = dataset->Filtered();
    const WideString preview = TrimText(FromQString(f_preview_->toPlainText()));
    try {
      // Filtering is off while the text changes, so the new condition takes effect once, when it
      // is switched on. An empty condition leaves filtering off.
      dataset->SetFiltered(false);
      dataset->SetFilter(zet::WideToAnsi(preview));
      dataset->SetFiltered(!preview.empty());
    } catch (const std::exception& e) {
      // The data set refused the filter: what was before comes back, text
      // and switch alike.
      try {
        dataset->SetFiltered(false);
        dataset->SetFilter(old_text);
        dataset->SetFiltered(old_filtered);
      } catch (const std::exception&) {
      }
      ErrBox(ErrorText(e));
    }
  }
  return Resu;
}

// ---- sort ---------------------------------------------------------------------

QWidget* TdbTool::BuildSort() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  for (int i = 0; i < 3; ++i) {
    sort_[i] = ChoiceBox(page, ("cbSort" + QByteArray::number(i + 1)).constData());
    grid->addWidget(new QLabel(QStringLiteral("%1. Feld").arg(i + 1), page), i, 0);
    grid->addWidget(sort_[i], i, 1);
  }
  QPushButton* sort = Button(page, "btSortieren", QStringLiteral("Sortieren"));
  QPushButton* cancel = Button(page, "btSortAbbrechen", QStringLiteral("Abbrechen"));
  sort->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(sort);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 3, 0, 1, 2);
  connect(sort, &QPushButton::clicked, this, [this] {
    // Boxes left empty leave stray commas, which are removed next: "Name", "" and "Ort" give
    // "Name,,Ort" and then "Name,Ort"; "", "Ort" and "" give ",Ort," and then "Ort". Three empty
    // boxes end in an empty SortStr with Resu true.
    WideString text = Text(sort_[0]) + u"," + Text(sort_[1]) + u"," + Text(sort_[2]);
    while (text.find(u",,") != WideString::npos) ReplaceAllIn(text, u",,", u",");
    while (!text.empty() && text.front() == u',') text.erase(0, 1);
    while (!text.empty() && text.back() == u',') text.pop_back();
    TDataSet* ds = dbx_->DataSet();
    // A client data set separates the fields of its index list with semicolons.
    if (ds != nullptr && ds->ClassName() == "TClientDataSet") ReplaceAllIn(text, u",", u";");
    SortStr = text;
    Resu = true;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  return page;
}

// Only collects the wish: the chosen fields end up in SortStr, and sorting by them is left to the
// caller.
bool TdbTool::Sort(TDataSet* dataset, std::u16string_view fields, int sort_fields) {
  Use(dataset);
  // The empty first entry lets the user leave a box unused. The boxes are pick-only, so there
  // would be no other way to take a choice back.
  std::vector<WideString> offered{u""};
  const std::vector<WideString> typed = FieldsOfType(fields, u"s,n,b,d");
  offered.insert(offered.end(), typed.begin(), typed.end());
  for (int i = 0; i < 3; ++i) {
    FillFieldBox(sort_[i], offered, {});
    sort_[i]->setCurrentIndex(0);
    // At least one and at most three boxes show: 0 gives one, 5 gives three. Hidden boxes stand on
    // the empty entry and so add nothing to SortStr.
    sort_[i]->setVisible(i < std::clamp(sort_fields, 1, 3));
  }
  ShowPages({"tabSort"});
  return Resu;
}

// ---- set and replace values --------------------------------------------------

QWidget* TdbTool::BuildSetValue() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  set_field_ = ChoiceBox(page, "cbSetFeld");
  set_value_ = ValueBox(page, "eSetWert");
  grid->addWidget(new QLabel(QStringLiteral("Feld:"), page), 0, 0);
  grid->addWidget(set_field_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("neuer Wert:"), page), 1, 0);
  grid->addWidget(set_value_, 1, 1);
  QPushButton* ok = Button(page, "btSetOk", QStringLiteral("OK"));
  QPushButton* cancel = Button(page, "btSetAbbrechen", QStringLiteral("Abbrechen"));
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 2, 0, 1, 2);
  connect(ok, &QPushButton::clicked, this, [this] {
    const WideString field = Text(set_field_);
    // Without a field, and also when the question is answered with no, the dialog stays open and
    // nothing is changed.
    if (field.empty()) return;
    if (!YesNo(GetTxt(u"TdbTool.q_set_val_rec", u"Werte f\u00FCr alle gefilterte Datens\u00E4tze setzen?"), TMsgDlgBtn::mbNo)) {
      return;
    }
    // A value the field refuses is said and stays in the box to be mended.
    bool done = false;
    Run([&] {
      // The quotes added by TypedWhole make sure the text arrives as typed: abc is passed as
      // "abc", and SetFld's reading takes that one pair off again.
      SetValues(dbx_->DataSet(), {{field, TypedWhole(Text(set_value_))}}, 0, true);
      Resu = true;
      MruCombo(set_value_, {}, 0, kNoMaximum);
      // Reached only if nothing above raised. Run returns normally in both cases, so this flag
      // alone decides whether the dialog may close.
      done = true;
    });
    if (done) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  return page;
}

bool TdbTool::setValue(TDataSet* dataset, std::u16string_view fields) {
  Use(dataset);
  FillFieldBox(set_field_, FieldsOfType(fields, u"s,n,b,d"), {});
  // The value starts empty each time, so a value from an earlier use is not set on other records
  // by a quick OK. Its history stays in the list.
  set_value_->setEditText(QString());
  ShowPages({"tabSetValue"});
  return Resu;
}

QWidget* TdbTool::BuildChgValue() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  chg_field_ = ChoiceBox(page, "cbChgFeld");
  chg_old_ = ValueBox(page, "eAltWert");
  chg_new_ = ValueBox(page, "eNeuWert");
  chg_whole_ = new QRadioButton(QStringLiteral("ganzer Text (volltext)"), page);
  chg_whole_->setObjectName(QStringLiteral("rbVolltext"));
  chg_part_ = new QRadioButton(QStringLiteral("ein Teil (substring)"), page);
  chg_part_->setObjectName(QStringLiteral("rbTeil"));
  // The starting choice only: chgValue does not reset it, so the user's last choice holds for
  // later uses. The two buttons exclude each other because they share the page as parent.
  chg_part_->setChecked(true);
  grid->addWidget(new QLabel(QStringLiteral("Feld:"), page), 0, 0);
  grid->addWidget(chg_field_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("alter Wert:"), page), 1, 0);
  grid->addWidget(chg_old_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("neuer Wert:"), page), 2, 0);
  grid->addWidget(chg_new_, 2, 1);
  grid->addWidget(chg_whole_, 0, 2);
  grid->addWidget(chg_part_, 1, 2);
  QPushButton* ok = Button(page, "btChgOk", QStringLiteral("OK"));
  QPushButton* cancel = Button(page, "btChgAbbrechen", QStringLiteral("Abbrechen"));
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 3, 0, 1, 3);
  connect(ok, &QPushButton::clicked, this, [this] {
    const WideString field = Text(chg_field_);
    if (field.empty()) return;
    if (!YesNo(GetTxt(u"TdbTool.q_set_val_rec", u"Werte f\u00FCr alle gefilterte Datens\u00E4tze setzen?"), TMsgDlgBtn::mbNo)) {
      return;
    }
    bool done = false;
    Run([&] {
      // The checked state of the "ein Teil" button is what tells ReplaceText to replace within a
      // text; with the other button chosen it passes false.
      ReplaceText(dbx_->DataSet(), field, Text(chg_old_), 0, chg_part_->isChecked(), Text(chg_new_));
      Resu = true;
      MruCombo(chg_old_, {}, 0, kNoMaximum);
      MruCombo(chg_new_, {}, 0, kNoMaximum);
      done = true;
    });
    // As on the page for setting values, an error keeps the dialog open with both values still in
    // their boxes.
    if (done) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  return page;
}

// Unlike setValue, this leaves the old and the new value in their boxes, ready for the same
// replacement in another field or table.
bool TdbTool::chgValue(TDataSet* dataset, std::u16string_view fields) {
  Use(dataset);
  FillFieldBox(chg_field_, FieldsOfType(fields, u"s,n,b,d"), {});
  ShowPages({"tabChgValue"});
  return Resu;
}

// ---- document page ------------------------------------------------------------

QWidget* TdbTool::BuildDok() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  dok_title_ = new QLineEdit(page);
  dok_title_->setObjectName(QStringLiteral("eTitel"));
  top->addWidget(new QLabel(QStringLiteral("Titel"), page));
  top->addWidget(dok_title_, 1);
  layout->addLayout(top);
  dok_list_ = new QPlainTextEdit(page);
  dok_list_->setObjectName(QStringLiteral("lDok"));
  // Read-only, since printing, copying and saving work from dok_lines_ and would not see an edit
  // made here. Without wrapping and with a fixed-width font, the columns of a listing stay lined
  // up.
  dok_list_->setReadOnly(true);
  dok_list_->setLineWrapMode(QPlainTextEdit::NoWrap);
  dok_list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(dok_list_, 1);
  auto* buttons = new QHBoxLayout;
  QPushButton* print = Button(page, "btDokDruck", QStringLiteral("Drucken"));
  QPushButton* copy = Button(page, "btDokCopy", QStringLiteral("Copy"));
  QPushButton* save = Button(page, "btDokSpeichern", QStringLiteral("Speichern.."));
  QPushButton* cancel = Button(page, "btDokAbbrechen", QStringLiteral("Abbrechen"));
  for (QPushButton* b : {print, copy, save, cancel}) buttons->addWidget(b);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(print, &QPushButton::clicked, this, [this] {
    Run([this] {
      // Names the number of lines before anything is printed, for example "120 Zeilen drucken?".
      const WideString question = IntStr(static_cast<int64_t>(dok_lines_.size())) + u" " +
                                  GetTxt(u"TdbTool.q_print_lines", u"Zeilen drucken?");
      if (!ShowMsg(question, u"?")) return;
      PrintLines(dok_lines_, FromQString(dok_title_->text()), u"c", 0, 8);
    });
  });
  connect(copy, &QPushButton::clicked, this, [this] {
    Run([this] {
      WideString text;
      // Every line gets a line break, the last one included, unlike the text that SetDokLines
      // builds for the display.
      for (const WideString& line : dok_lines_) text += line + WideString(kLineBreak);
      zetgui::Clipboard()->SetText(text);
      ShowMsg(GetTxt(u"i_copy", u"Kopiert"), u"i");
    });
  });
  connect(save, &QPushButton::clicked, this, [this] {
    Run([this] {
      zetgui::SaveDialogRequest request;
      request.title = u"Speichern";
      request.filter = u"Textdatei (*.txt)|*.txt|alle Dateien (*.*)|*.*";
      const zetgui::SaveDialogResult chosen = zetgui::FileDialogs()->SaveDialog(request);
      if (!chosen.accepted) return;
      // The extension follows the chosen filter, with txt as the fallback, so a name typed without
      // one still gets it.
      const WideString file = zetgui::WithDefaultExtension(chosen.file_name, request.filter, chosen.filter_index, u"txt");
      SaveTextLines(file, dok_lines_);
      // Comes after the writing, so an error raised by it is shown in place of this message.
      ShowMsg(u"\"" + file + u"\" " + GetTxt(u"i_save", u"gesichert"), u"i");
    });
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  return page;
}

// Keeps the lines for the buttons and shows the same lines joined by line feeds, with none after
// the last: "a" and "b" are shown as "a\nb". Both must change together, so new content has to come
// through here.
void TdbTool::SetDokLines(std::vector<WideString> lines) {
  dok_lines_ = std::move(lines);
  QString text;
  for (size_t i = 0; i < dok_lines_.size(); ++i) {
    if (i > 0) text += QChar(u'\n');
    text += ToQString(dok_lines_[i]);
  }
  dok_list_->setPlainText(text);
}

// Builds the lines for the wanted kind and shows them. The kind is compared without regard to
// case, and an unknown one shows an empty page. No button on the page sets Resu, so the result
// stays false.
bool TdbTool::Dok(TDataSet* dataset, std::u16string_view kind, std::u16string_view fields) {
  Use(dataset);
  Fields = WideString(fields);
  std::vector<WideString> lines;
  const WideString k = Lower(kind);
  if (k == u"l") {
    RecordListing(dataset, lines, fields, 90, 0);
  } else if (k == u"recdok") {
    FieldListing(dataset, lines, u"doc");
  } else if (k == u"rep") {
    // The three listings follow one another in the same vector, so the order of these calls is the
    // order on the page.
    FieldListing(dataset, lines, u"doc");
    FieldListing(dataset, lines, u"");
    FieldListing(dataset, lines, u"crea");
  } else if (k == u"csv") {
    ExportDelimited(dataset, lines, fields, true, 0, u";");
  } else if (k == u"htmltab") {
    // ExportHTMLTable supplies the table, and these two lines around it make the text a page that
    // can be saved by itself.
    lines.push_back(u"<html><body>");
    ExportHTMLTable(dataset, lines, fields, {}, {}, 0);
    lines.push_back(u"</body></html>");
  } else if (k == u"err") {
    // Shows the collected ErrList; the data set plays no part in this kind.
    lines = ErrList;
  }
  SetDokLines(std::move(lines));
  ShowPages({"tabDok"});
  return Resu;
}

// Shows ready lines and leaves the data source bound to whatever it had before.
bool TdbTool::Dok(const std::vector<WideString>& lines) {
  SetDokLines(lines);
  ShowPages({"tabDok"});
  return Resu;
}

bool TdbTool::Dok(std::u16string_view text) { return Dok(SplitLines(text)); }

// ---- field mapping -------------------------------------------------------------

QWidget* TdbTool::BuildSelFields() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  auto list = [page](const char* name) {
    auto* l = new QListWidget(page);
    l->setObjectName(QString::fromLatin1(name));
    // The lists sort themselves as items come and go, so a row number says nothing about the order
    // of the source columns. That order is kept in map_columns_ alone.
    l->setSortingEnabled(true);
    return l;
  };
  map_source_ = list("lQuelle");
  map_target_ = list("lZiel");
  map_pairs_ = list("lPaare");
  grid->addWidget(new QLabel(QStringLiteral("Quelle"), page), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Ziel"), page), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Zuordnung"), page), 0, 2);
  grid->addWidget(map_source_, 1, 0);
  grid->addWidget(map_target_, 1, 1);
  grid->addWidget(map_pairs_, 1, 2);
  auto* buttons = new QHBoxLayout;
  QPushButton* pair = Button(page, "btPaar", QStringLiteral("--><--"));
  QPushButton* split = Button(page, "btTrennen", QStringLiteral("<-- | -->"));
  QPushButton* automatic = Button(page, "btAuto", QStringLiteral("> auto <"));
  QPushButton* ok = Button(page, "btSelFieldsOk", QStringLiteral("OK"));
  QPushButton* cancel = Button(page, "btSelFieldsAbbrechen", QStringLiteral("Abbrechen"));
  for (QPushButton* b : {pair, split, automatic, ok, cancel}) buttons->addWidget(b);
  grid->addLayout(buttons, 2, 0, 1, 3);
  connect(pair, &QPushButton::clicked, this, [this] { PairSelected(); });
  connect(split, &QPushButton::clicked, this, [this] { SplitSelected(); });
  connect(automatic, &QPushButton::clicked, this, [this] { AutoPair(); });
  connect(ok, &QPushButton::clicked, this, [this] {
    // One entry per source column, in the source's order: its pair, or
    // nothing for a column left unmapped.
    WideString result;
    // The receiver matches entries to columns by position, so an unmapped column still gets its
    // separator. With the columns A, B and C, the separator "," and the pairs "A->X" and "C->Y",
    // Fields becomes "A->X,,C->Y".
    for (size_t i = 0; i < map_columns_.size(); ++i) {
      if (i > 0) result += map_sep_;
      for (int k = 0; k < map_pairs_->count(); ++k) {
        const WideString p = FromQString(map_pairs_->item(k)->text());
        if (p.substr(0, p.find(u"->")) == map_columns_[i]) {
          result += p;
          break;
        }
      }
    }
    Fields = result;
    Resu = true;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  return page;
}

// Moves the selected source and target into one pair, so a name is in either its own list or a
// pair, and no field can be mapped twice. Without a selection on both sides nothing happens.
void TdbTool::PairSelected() {
  QListWidgetItem* s = map_source_->currentItem();
  QListWidgetItem* t = map_target_->currentItem();
  if (s == nullptr || t == nullptr) return;
  map_pairs_->addItem(s->text() + QStringLiteral("->") + t->text());
  // takeItem hands the item over to the caller, so it has to be deleted here. The pair was added
  // first because it needs both texts.
  delete map_source_->takeItem(map_source_->row(s));
  delete map_target_->takeItem(map_target_->row(t));
}

// The reverse of PairSelected: both names go back to their lists.
void TdbTool::SplitSelected() {
  QListWidgetItem* p = map_pairs_->currentItem();
  if (p == nullptr) return;
  const QString text = p->text();
  const qsizetype arrow = text.indexOf(QStringLiteral("->"));
  map_source_->addItem(text.left(arrow));
  // The 2 is the length of the arrow: in "A->X" it stands at 1, so the source is "A" and the
  // target starts at 3 with "X".
  map_target_->addItem(text.mid(arrow + 2));
  delete map_pairs_->takeItem(map_pairs_->row(p));
}

// Throws away all pairs, those made by hand too, and pairs the names that match without regard to
// case. Names that find no partner stay in their lists for the user.
void TdbTool::AutoPair() {
  while (map_pairs_->count() > 0) {
    // SplitSelected works on the current row, so one has to be selected before each call. Each
    // call removes one pair, which ends the loop.
    map_pairs_->setCurrentRow(0);
    SplitSelected();
  }
  // Runs from the end because PairSelected takes row i out; the rows still to come lie before it
  // and keep their numbers.
  for (int i = map_source_->count() - 1; i >= 0; --i) {
    const QString name = map_source_->item(i)->text();
    for (int k = 0; k < map_target_->count(); ++k) {
      if (map_target_->item(k)->text().compare(name, Qt::CaseInsensitive) == 0) {
        map_source_->setCurrentRow(i);
        map_target_->setCurrentRow(k);
        PairSelected();
        // The source item is gone after the pairing, so the inner search must not go on with it.
        break;
      }
    }
  }
}

// Maps the columns of a header line to the fields of the target. Fields then holds the mapping,
// written with the header's own separator; the names on the target side come from target_fields
// or, if that is empty, from the whole data set.
bool TdbTool::selFields(std::u16string_view header, TDataSet* target, std::u16string_view target_fields) {
  Use(target);
  map_sep_ = GetSep(header);
  map_columns_.clear();
  WideString rest(header);
  while (!rest.empty()) map_columns_.push_back(TrimText(CutTok(rest, map_sep_)));
  std::vector<WideString> targets;
  if (!target_fields.empty()) {
    // A copy, since CutTok cuts the tokens off the text it is given.
    WideString list(target_fields);
    const WideString sep = GetSep(list);
    while (!list.empty()) {
      const WideString t = TrimText(CutTok(list, sep));
      if (!t.empty()) targets.push_back(t);
    }
  } else {
    targets = AllFieldNames(target);
  }
  map_source_->clear();
  map_target_->clear();
  map_pairs_->clear();
  for (const WideString& c : map_columns_) {
    // A column without a name cannot be mapped and is not shown, but it keeps its place in
    // map_columns_, so the columns after it stay at their positions in the result.
    if (!c.empty()) map_source_->addItem(ToQString(c));
  }
  for (const WideString& t : targets) map_target_->addItem(ToQString(t));
  // The user starts from the pairs found by name and only has to correct the rest.
  AutoPair();
  // Empty after a cancel, so no mapping from an earlier call can be mistaken for this one.
  Fields.clear();
  ShowPages({"tabSelFields"});
  return Resu;
}

// Maps data set to data set by treating the source's field names as a comma-separated header line.
bool TdbTool::selFields(TDataSet* source, TDataSet* target, std::u16string_view target_fields) {
  WideString header;
  for (const WideString& name : AllFieldNames(source)) header += (header.empty() ? u"" : u",") + name;
  return selFields(header, target, target_fields);
}

// ---- field choice and single field ----------------------------------------------

QWidget* TdbTool::BuildSelField() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  choice_ = new QListWidget(page);
  choice_->setObjectName(QStringLiteral("lFelder"));
  grid->addWidget(choice_, 0, 0, 5, 1);
  QPushButton* all = Button(page, "btAlle", QStringLiteral("alle"));
  QPushButton* none = Button(page, "btKeine", QStringLiteral("keine"));
  QPushButton* up = Button(page, "btAuf", QStringLiteral("\u25B2"));
  QPushButton* down = Button(page, "btAb", QStringLiteral("\u25BC"));
  QPushButton* ok = Button(page, "btSelFieldOk", QStringLiteral("OK"));
  QPushButton* cancel = Button(page, "btSelFieldAbbrechen", QStringLiteral("Abbrechen"));
  grid->addWidget(all, 0, 1);
  grid->addWidget(none, 1, 1);
  grid->addWidget(up, 2, 1);
  grid->addWidget(down, 3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 5, 0, 1, 2);
  auto check_all = [this](Qt::CheckState state) {
    for (int i = 0; i < choice_->count(); ++i) choice_->item(i)->setCheckState(state);
  };
  connect(all, &QPushButton::clicked, this, [check_all] { check_all(Qt::Checked); });
  connect(none, &QPushButton::clicked, this, [check_all] { check_all(Qt::Unchecked); });
  // Moves the current row up or down by taking it out and putting it back, which keeps its check
  // mark. At either end, or without a current row, nothing happens.
  auto move = [this](int by) {
    const int row = choice_->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= choice_->count()) return;
    QListWidgetItem* item = choice_->takeItem(row);
    choice_->insertItem(to, item);
    // The selection follows the moved entry, so repeated clicks carry the same one further.
    choice_->setCurrentRow(to);
  };
  connect(up, &QPushButton::clicked, this, [move] { move(-1); });
  connect(down, &QPushButton::clicked, this, [move] { move(1); });
  connect(ok, &QPushButton::clicked, this, [this] {
    Resu = true;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  return page;
}

// Lets the user tick and order the names of a list. After OK, fields holds the ticked names in
// their new order, which may be none at all; after a cancel it is left as it was.
bool TdbTool::selField(std::u16string_view list, WideString& fields) {
  choice_->clear();
  // The copy is cut up by CutTok, and it also lets a caller pass the same string as list and as
  // fields, because list is not read again after fields is cleared.
  WideString rest(list);
  while (!rest.empty()) {
    const WideString name = TrimText(CutTok(rest, u","));
    if (name.empty()) continue;
    // Passing the list widget as parent adds the item to it at once, so there is no addItem call.
    auto* item = new QListWidgetItem(ToQString(name), choice_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  ShowPages({"tabSelField"});
  if (!Resu) return false;
  fields.clear();
  for (int i = 0; i < choice_->count(); ++i) {
    if (choice_->item(i)->checkState() != Qt::Checked) continue;
    if (!fields.empty()) fields += u",";
    fields += FromQString(choice_->item(i)->text());
  }
  return true;
}

bool TdbTool::selField(TDataSet* dataset, WideString& fields) {
  Use(dataset);
  WideString list;
  for (const WideString& name : AllFieldNames(dataset)) list += (list.empty() ? u"" : u",") + name;
  return selField(list, fields);
}

QWidget* TdbTool::BuildField() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  field_box_ = ChoiceBox(page, "cbFeld");
  grid->addWidget(new QLabel(QStringLiteral("Feld:"), page), 0, 0);
  grid->addWidget(field_box_, 0, 1);
  QPushButton* ok = Button(page, "btFeldOk", QStringLiteral("OK"));
  QPushButton* cancel = Button(page, "btFeldAbbrechen", QStringLiteral("Abbrechen"));
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 1, 0, 1, 2);
  connect(ok, &QPushButton::clicked, this, [this] {
    Field = Text(field_box_);
    // OK without a chosen field closes the dialog as well, but counts as no choice.
    Resu = !Field.empty();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  return page;
}

bool TdbTool::getField(TDataSet* dataset) {
  Use(dataset);
  // No preset, so the box opens without a selection and the user has to pick a field on purpose.
  FillFieldBox(field_box_, AllFieldNames(dataset), {});
  // Cleared before the dialog, so a cancel leaves Field empty and not at the choice of an earlier
  // call.
  Field.clear();
  ShowPages({"tabField"});
  return Resu;
}

}  // namespace zetfw
