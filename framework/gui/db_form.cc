/*
 * Shows a data set in a grid window, modeless for editing or modal for picking a record. The
 * showing methods run Prepare, which binds the data set and columns, then Showing, which applies
 * filter, stored layout and search and settles the window's size, and only then show the dialog or
 * run its event loop. A close passes through done, which lets CanClose post the pending edit and
 * stays open if that fails. Filter, SearchStr and LoadPosVers last for one showing, as done
 * empties them. The flags closing_ and posting_ keep a nested close or a loss of activation from
 * starting a second post.
 */
#include "framework/gui/db_form.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "framework/dataset_command.h"
#include "framework/field_access.h"
#include "framework/gui/db_frame.h"
#include "framework/gui/db_navigator.h"
#include "framework/gui/widget_utils.h"
#include "framework/search_filter.h"
#include "framework/text_tokens.h"
#include "platform/gui/qt/db_controls.h"
#include "platform/gui/qt/db_grid.h"
#include "platform/gui/qt/qt_message_seam.h"
#include "platform/gui/qt/qt_text.h"
#include "platform/text/codepage.h"

namespace zetfw {

using zetgui::FromQString;
using zetgui::ToQString;

namespace {

// One slot shared by DBForm and SetDBForm. It holds a plain pointer and does not own the form;
// setting it to null brings back the form DBForm makes itself.
TDBForm*& InstalledForm() {
  static TDBForm* form = nullptr;
  return form;
}

}  // namespace

TDBForm* DBForm() {
  if (InstalledForm() != nullptr) return InstalledForm();
  // Built only when no form is installed at the time of the call. As it is a widget, the first
  // call has to come after the QApplication exists.
  static TDBForm* own = new TDBForm();
  return own;
}

void SetDBForm(TDBForm* form) { InstalledForm() = form; }

TDBForm::TDBForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DBForm"));
  resize(659, 379);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  pTitle = new QWidget(this);
  pTitle->setObjectName(QStringLiteral("pTitle"));
  auto* title_layout = new QVBoxLayout(pTitle);
  title_layout->setContentsMargins(20, 4, 4, 4);
  lTitle = new QLabel(pTitle);
  lTitle->setObjectName(QStringLiteral("lTitle"));
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(19);
  font.setBold(true);
  lTitle->setFont(font);
  lTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  title_layout->addWidget(lTitle);
  layout->addWidget(pTitle);

  pWahl = new QToolBar(this);
  pWahl->setObjectName(QStringLiteral("pWahl"));
  pWahl->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QAction* search = pWahl->addAction(QStringLiteral("&Suchen"));
  search->setObjectName(QStringLiteral("btWahlSuchen"));
  QAction* filter = pWahl->addAction(QStringLiteral("&Filtern"));
  filter->setObjectName(QStringLiteral("btWahlFiltern"));
  pWahl->addSeparator();
  QAction* cancel = pWahl->addAction(QStringLiteral("Abbrechen"));
  cancel->setObjectName(QStringLiteral("btWahlAbbrechen"));
  QAction* ok = pWahl->addAction(QStringLiteral("&OK - \u00FCbernehmen"));
  ok->setObjectName(QStringLiteral("btWahlOk"));
  pWahl->hide();
  layout->addWidget(pWahl);

  DBFrame = new TDBFrame(this);
  layout->addWidget(DBFrame, 1);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  layout->addWidget(StatusBar1);

  // The selection bar triggers the navigator's own actions, so a search or filter behaves the same
  // from either place.
  connect(search, &QAction::triggered, this, [this] { DBFrame->DBNavi->Item(u"btSearch")->trigger(); });
  connect(filter, &QAction::triggered, this, [this] { DBFrame->DBNavi->Item(u"btFilter")->trigger(); });
  connect(cancel, &QAction::triggered, this, [this] {
    // The edit is given up before done runs, since CanClose would otherwise post it.
    zetgui::Guarded([this] {
      DBCmd(DataSet(), u"cancel", 0);
      if (isModal()) done(QDialog::Rejected);
    });
  });
  connect(ok, &QAction::triggered, this, [this] { zetgui::Guarded([this] { done(QDialog::Accepted); }); });
  connect(DBFrame->DBNavi->Item(u"btClose"), &QAction::triggered, this, [this] { close(); });
}

TDBForm::~TDBForm() = default;

TDataSet* TDBForm::DataSet() const { return DBFrame->DBNavi->DataSet(); }

void TDBForm::Prepare(std::u16string_view title, TDataSet* dataset, bool read_only, std::u16string_view fields,
                      bool picker) {
  setWindowTitle(ToQString(title));
  DBFrame->exec(dataset, fields);
  // The same window serves one table after another, so the field lists left by the previous one
  // are replaced here.
  DBFrame->DBNavi->ExportFelder = WideString(fields);
  DBFrame->DBNavi->ImportFelder.clear();
  DBFrame->ReadOnly(read_only);
  pWahl->setVisible(picker);
}

void TDBForm::Showing(bool picker) {
  TDataSet* ds = DataSet();
  TDBNavi* navi = DBFrame->DBNavi;
  if (!Filter.empty()) {
    navi->Filter = Filter;
    AddFilter(ds, Filter);
  }
  // Prepare must have set the columns by now, because setPos keeps only names the grid already
  // has. A title "Orders" with version "2" is stored under "DBFrame_Orders2"; done rebuilds that
  // name from the window title, so the title must not change while the window is open.
  if (!LoadPosVers.empty()) DBFrame->LoadPos(FromQString(windowTitle()) + LoadPosVers);
  if (!SearchStr.empty()) FindRec(ds, SearchStr, 0, true);
  if (!picker) navi->setFunc(u"Close");
  lTitle->setText(windowTitle());
  // Wide enough for every button the navigator now shows (its captions are
  // wider here than the window's designed size allows), within the screen:
  // none may hide in the tool bar's overflow, least of all "Schliessen".
  int wide = sizeHint().width();
  if (screen() != nullptr) wide = std::min(wide, screen()->availableGeometry().width());
  // Only ever widens. With a hint of 900 on a screen 800 wide, a window of 659 grows to 800, and a
  // wider one stays as it is.
  if (width() < wide) resize(wide, height());
  if (QWidget* owner = QApplication::activeWindow(); owner != nullptr && owner != this) {
    // Centred after the resize, so the final width counts. Without another active window the
    // position is left alone.
    move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
  }
  // The hook runs last, with filter, layout and search already in place, but before the caller
  // shows the window or enters the event loop.
  if (act) act(this, u"show");
}

int TDBForm::RunModal() {
  setModal(true);
  raise();
  DBFrame->DBGrid->setFocus();
  // Qualified because the four-argument exec of this class hides the one in QDialog. The modal
  // flag is taken back afterwards so that the form can next be shown modeless.
  const int result = QDialog::exec();
  setModal(false);
  return result;
}

void TDBForm::exec(std::u16string_view title, TDataSet* dataset, bool read_only, std::u16string_view fields) {
  Prepare(title, dataset, read_only, fields, false);
  Showing(false);
  setModal(false);
  show();
  raise();
  activateWindow();
  DBFrame->DBGrid->setFocus();
}

void TDBForm::execModal(std::u16string_view title, TDataSet* dataset, bool read_only, std::u16string_view fields) {
  if (isVisible()) close();
  Prepare(title, dataset, read_only, fields, false);
  Showing(false);
  RunModal();
}

bool TDBForm::select(std::u16string_view title, TDataSet* dataset, std::u16string_view fields) {
  if (isVisible()) close();
  Prepare(WideString(title) + u" select", dataset, true, fields, true);
  Showing(true);
  const bool ok = RunModal() == QDialog::Accepted;
  DBFrame->ReadOnly(false);
  return ok;
}

bool TDBForm::wahl(std::u16string_view title, TDataSet* dataset, std::u16string_view key, bool read_only,
                   std::u16string_view fields) {
  if (isVisible()) close();
  Prepare(title, dataset, read_only, fields, true);
  WideString search(key);
  // With NR as the first field, the key "17" becomes "NR=17", while a key that has a "=" is used
  // as it stands. An empty key leaves SearchStr empty, and Showing then does not search.
  if (!search.empty() && search.find(u'=') == WideString::npos) {
    // A bare value searches the list's first field.
    const WideString first = TrimText(GetTok(fields, GetSep(fields), 1));
    search = first + u"=" + search;
  }
  SearchStr = search;
  Showing(true);
  // OK alone is not enough: the data set must still be open and stand on a record, which an empty
  // list cannot offer.
  const bool ok = RunModal() == QDialog::Accepted && dataset != nullptr && dataset->Active() && dataset->RecNo() > 0;
  pWahl->hide();
  return ok;
}

bool TDBForm::DBedit(std::u16string_view title, TDataSet* dataset, bool read_only, zetgui::TDBEdit* edit,
                     std::u16string_view field, std::u16string_view fields) {
  if (edit == nullptr) return false;
  if (isVisible()) close();
  // Without a field name the edit's own data field is used, both for the search and for the value
  // copied back.
  const WideString name = field.empty() ? zet::AnsiToWide(edit->DataField()) : WideString(field);
  Prepare(title, dataset, read_only, fields, true);
  SearchStr = name + u"=" + FromQString(edit->text());
  Showing(true);
  const bool ok = RunModal() == QDialog::Accepted && dataset != nullptr && dataset->Active() && dataset->RecNo() > 0;
  pWahl->hide();
  if (!ok) return false;
  if (edit->isEnabled()) edit->setFocus();
  // A typed blank puts the edit's data set into edit state, as the user
  // would; then the picked value replaces the text, pending for its post.
  SendText(edit, u" ");
  edit->setText(ToQString(FldStr(dataset, name)));
  // QLineEdit::setText clears the modified flag, so it is set again by hand; the data link is then
  // told of the change as well.
  edit->setModified(true);
  edit->Link().Modified();
  return true;
}

bool TDBForm::CanClose() {
  TDataSet* ds = DataSet();
  // Nothing to post keeps no window open.
  if (ds == nullptr || !ds->Active()) return true;
  if (ds->State() == zetdb::dsInsert) {
    // A new record nobody wrote into (Down past the last row appends one)
    // is dropped, as the grid drops it when the user leaves it; the
    // controls' pending text counts as written. Text a field refuses keeps
    // the record: the post below shows why.
    bool written = true;
    try {
      // Moves text still waiting in the controls into the record, so that Modified below also
      // answers for what was typed last.
      ds->UpdateRecord();
    } catch (const std::exception&) {
      written = false;
    }
    if (written && ds->State() == zetdb::dsInsert && !ds->Modified()) {
      ds->Cancel();
      return true;
    }
  }
  // A refused post shows a message, which takes the activation from this window; the flag stops
  // changeEvent from posting again meanwhile.
  posting_ = true;
  const bool posted = DBCmd(ds, u"post", 1);
  posting_ = false;
  return posted;
}

void TDBForm::done(int result) {
  if (closing_) return;
  closing_ = true;
  const bool may = CanClose();
  closing_ = false;
  if (!may) return;
  if (!LoadPosVers.empty()) {
    // Saved before the base class closes the dialog, while title and columns are still those of
    // this showing.
    DBFrame->SavePos(FromQString(windowTitle()) + LoadPosVers);
    LoadPosVers.clear();
  }
  Filter.clear();
  DBFrame->DBNavi->Filter.clear();
  SearchStr.clear();
  QDialog::done(result);
}

void TDBForm::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || isActiveWindow() || !isVisible() || posting_ || closing_) return;
  // Leaving the window posts; a failure is only recorded.
  posting_ = true;
  DBCmd(DataSet(), u"post", 0);
  posting_ = false;
}

}  // namespace zetfw
