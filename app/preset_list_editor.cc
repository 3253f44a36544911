/*
 * Lets the user edit a list of text lines by hand: a list box whose rows can be dragged, a frame
 * with buttons and entry fields around it, and a modal dialog that holds the frame. The list
 * widget itself is the store; lines are copied in by SetLines and read back by Lines. The frame's
 * edits raise the shared flag geaendert, and the dialog clears it after filling the list, then
 * reads it once the modal loop has ended. Button handlers and the Enter key run through
 * zetgui::Guarded. Depending on the exec overload, the result goes to a file, into the caller's
 * vector, or both to a file and back as the return value.
 */
#include "app/preset_list_editor.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "framework/dataset_command.h"
#include "framework/folders.h"
#include "framework/gui/widget_utils.h"
#include "framework/keyed_text.h"
#include "framework/messages.h"
#include "framework/text_file.h"
#include "framework/text_tokens.h"
#include "platform/gui/file_dialog_seam.h"
#include "platform/gui/qt/qt_message_seam.h"
#include "platform/gui/qt/qt_text.h"

namespace zetapp {

using zetgui::FromQString;
using zetgui::ToQString;

// --- the list --------------------------------------------------------------------

TTextListBox::TTextListBox(QWidget* parent) : QListWidget(parent) {
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  // The button handlers act on one current row, so the list must not offer a multiple selection.
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void TTextListBox::dragEnterEvent(QDragEnterEvent* event) {
  // Only a drag that began in this very list is taken; rows of another list or text from another
  // program are ignored here, while moving and again at the drop.
  if (event->source() == this) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TTextListBox::dragMoveEvent(QDragMoveEvent* event) {
  if (event->source() == this) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TTextListBox::dropEvent(QDropEvent* event) {
  if (event->source() != this) {
    event->ignore();
    return;
  }
  zetfw::ListDragDrop(this, event->source(), event->position().toPoint());
  // The list moved the item itself: the view must not move it again.
  event->setDropAction(Qt::CopyAction);
  // Plain accept() keeps the copy action set above; acceptProposedAction() would put the proposed
  // move back, and the view would then remove the dragged row after the drop.
  event->accept();
  if (OnMoved) OnMoved();
}

// --- the frame ---------------------------------------------------------------------

TfTextList::TfTextList(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  tool_bar_ = new QToolBar(this);
  tool_bar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bt_new_ = AddButton(QStringLiteral("New"), QStringLiteral("Neu"), &TfTextList::btNewClick);
  bt_open_ = AddButton(QStringLiteral("Öffnen"), {}, &TfTextList::btOpenClick);
  bt_save_ = AddButton(QStringLiteral("Speichern"), {}, &TfTextList::btSaveClick);
  file_separator_ = tool_bar_->addSeparator();
  AddButton(QStringLiteral("Einfügen"), {}, &TfTextList::btInsertClick);
  AddButton(QStringLiteral("Ändern"), {}, &TfTextList::btChgClick);
  AddButton(QStringLiteral("Entfernen"), {}, &TfTextList::btDeleteClick);
  AddButton(QStringLiteral("Sortieren"), {}, &TfTextList::btSortClick);
  AddButton(QStringLiteral("Auf"), {}, &TfTextList::btUpClick);
  AddButton(QStringLiteral("Ab"), {}, &TfTextList::btDownClick);
  bt_close_ = AddButton(QStringLiteral("Schliessen"), {}, nullptr);
  bt_close_->setVisible(false);
  layout->addWidget(tool_bar_);

  panel_ = new QWidget(this);
  panel_->setFixedHeight(42);
  l_text_ = new QLabel(QStringLiteral("Eintrag"), panel_);
  l_value_ = new QLabel(QStringLiteral("Wert"), panel_);
  e_text_ = new QLineEdit(panel_);
  e_text_->setObjectName(QStringLiteral("eText"));
  e_value_ = new QLineEdit(panel_);
  e_value_->setObjectName(QStringLiteral("eValue"));
  // The visibility of this field is the switch between plain lines and entry/value pairs:
  // EntryText, ListeClick and LayoutFields all ask for it. It starts hidden, so lines are plain.
  e_value_->setVisible(false);
  l_value_->setVisible(false);
  layout->addWidget(panel_);
  connect(e_text_, &QLineEdit::returnPressed, this, [this] { zetgui::Guarded([this] { btInsertClick(); }); });
  connect(e_value_, &QLineEdit::returnPressed, this, [this] { zetgui::Guarded([this] { btInsertClick(); }); });

  liste_ = new TTextListBox(this);
  liste_->setObjectName(QStringLiteral("Liste"));
  // A drag changes the order without passing any button handler, so the change has to be recorded
  // here.
  liste_->OnMoved = [this] { geaendert = true; };
  // itemClicked comes from the mouse only. Selecting a row from code, as btInsertClick does,
  // leaves the typed text in the fields.
  connect(liste_, &QListWidget::itemClicked, this, [this] { ListeClick(); });
  layout->addWidget(liste_, 1);
  LayoutFields();
}

QAction* TfTextList::AddButton(const QString& caption, const QString& hint, void (TfTextList::*slot)()) {
  QAction* a = tool_bar_->addAction(caption);
  a->setObjectName(caption);
  if (!hint.isEmpty()) a->setToolTip(hint);
  // The slot is captured by value because the connection outlives this call. A null slot leaves
  // the action unconnected; its owner connects it, as TTextList does with the close button.
  if (slot != nullptr) connect(a, &QAction::triggered, this, [this, slot] { zetgui::Guarded([&] { (this->*slot)(); }); });
  return a;
}

QAction* TfTextList::Button(const QString& caption) const {
  for (QAction* a : tool_bar_->actions()) {
    if (a->text() == caption) return a;
  }
  return nullptr;
}

void TfTextList::SetShowDialog(bool show) {
  // The separator is an action too and goes with the file buttons, else it would stand alone at
  // the start of the bar.
  for (QAction* a : {bt_new_, bt_open_, bt_save_, file_separator_}) a->setVisible(show);
}

std::vector<WideString> TfTextList::Lines() const {
  std::vector<WideString> lines;
  for (int i = 0; i < liste_->count(); ++i) lines.push_back(FromQString(liste_->item(i)->text()));
  return lines;
}

void TfTextList::SetLines(const std::vector<WideString>& lines) {
  liste_->clear();
  for (const WideString& line : lines) liste_->addItem(ToQString(line));
}

// Joins the lines with CR LF, then strips line ends and spaces from the end, so empty last entries
// vanish: "a", "b " and "" give "a", CR LF, "b". Blank lines before the last text stay.
WideString TfTextList::Text() const {
  WideString text;
  for (const WideString& line : Lines()) text += line + u"\r\n";
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) text.pop_back();
  return text;
}

void TfTextList::SetText(std::u16string_view text) { SetLines(zetfw::SplitLines(text)); }

WideString TfTextList::EntryText() const {
  WideString entry = FromQString(e_text_->text());
  // isVisibleTo answers for the field itself even while the window is not yet shown, where
  // isVisible would be false. An empty value adds no separator.
  if (e_value_->isVisibleTo(this) && !e_value_->text().isEmpty()) entry += delem + FromQString(e_value_->text());
  return entry;
}

void TfTextList::btInsertClick() {
  if (e_text_->text().isEmpty()) return;
  const QString entry = ToQString(EntryText());
  // The search is exact and case-sensitive. An entry already present is not added again and does
  // not count as a change; its row is merely selected.
  QList<QListWidgetItem*> found = liste_->findItems(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (found.isEmpty()) {
    const int selected = liste_->currentRow();
    // A current row can exist without being selected, so both are checked. The new entry goes
    // below the selected row, or to the end without a selection.
    if (selected < 0 || liste_->selectedItems().isEmpty()) {
      liste_->addItem(entry);
    } else {
      liste_->insertItem(selected + 1, entry);
    }
    geaendert = true;
    found = liste_->findItems(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
  }
  if (!found.isEmpty()) liste_->setCurrentItem(found.front());
}

void TfTextList::btChgClick() {
  if (e_text_->text().isEmpty() || liste_->currentRow() < 0 || liste_->selectedItems().isEmpty()) return;
  liste_->currentItem()->setText(ToQString(EntryText()));
  geaendert = true;
}

void TfTextList::btDeleteClick() {
  if (liste_->currentRow() < 0 || liste_->selectedItems().isEmpty()) return;
  if (!zetfw::YesNo(zetfw::GetTxt(u"q_del", u"L\u00F6schen?"), zetgui::TMsgDlgBtn::mbNo)) return;
  // takeItem hands the item over to the caller, so it must be deleted here.
  delete liste_->takeItem(liste_->currentRow());
  geaendert = true;
}

void TfTextList::btSortClick() {
  // Items compare by character code, not by dictionary: "Zug" comes before "apfel", and "Ä" after
  // "Z".
  liste_->sortItems();
  geaendert = true;
}

void TfTextList::btNewClick() {
  if (!zetfw::YesNo(zetfw::GetTxt(u"q_del_all", u"Alles l\u00F6schen?"), zetgui::TMsgDlgBtn::mbNo)) return;
  liste_->clear();
  geaendert = true;
}

void TfTextList::btUpClick() {
  const int i = liste_->currentRow();
  if (i > 0) {
    QListWidgetItem* item = liste_->takeItem(i);
    // With a, b, c and row 2 current, taking c leaves a, b, and inserting at 1 gives a, c, b.
    // Selecting the row again lets repeated clicks carry the same entry upwards.
    liste_->insertItem(i - 1, item);
    liste_->setCurrentRow(i - 1);
  }
  geaendert = true;
}

void TfTextList::btDownClick() {
  const int i = liste_->currentRow();
  if (i >= 0 && i + 1 < liste_->count()) {
    QListWidgetItem* item = liste_->takeItem(i);
    // The index counts in the shortened list: with a, b, c and row 0 current, b, c remain, and
    // inserting a at 1 gives b, a, c.
    liste_->insertItem(i + 1, item);
    liste_->setCurrentRow(i + 1);
  }
  geaendert = true;
}

void TfTextList::ListeClick() {
  QListWidgetItem* item = liste_->currentItem();
  if (item == nullptr) return;
  const WideString text = FromQString(item->text());
  if (e_value_->isVisibleTo(this)) {
    const WideString sep = delem.empty() ? WideString(u"=") : delem;
    e_text_->setText(ToQString(zetfw::GetTok(text, sep, 1)));
    // The value is everything after the first separator, so with "=" the line "a=b=c" yields
    // "b=c". A line without a separator empties the value field.
    const std::size_t at = text.find(sep);
    e_value_->setText(at == WideString::npos ? QString() : ToQString(text.substr(at + sep.size())));
  } else {
    e_text_->setText(ToQString(text));
  }
}

void TfTextList::btOpenClick() {
  zetgui::OpenDialogRequest request;
  request.title = u"Datei \u00F6ffnen";
  request.filter = u"Text (*.txt)|*.txt|Alle Dateien (*.*)|*.*";
  const zetgui::FileDialogResult answer = zetgui::FileDialogs()->OpenDialog(request);
  if (!answer.accepted) return;
  try {
    // The file is read completely before SetLines clears the list, which is why a failed read
    // costs no entries.
    SetLines(zetfw::LoadTextLines(answer.file_name));
  } catch (const std::exception&) {
    // A list that cannot be read leaves the list as it was.
  }
}

void TfTextList::btSaveClick() {
  zetgui::SaveDialogRequest request;
  request.title = u"Datei Speichern";
  request.filter = u"Text (*.txt)|*.txt|Alle Dateien (*.*)|*.*";
  const zetgui::SaveDialogResult answer = zetgui::FileDialogs()->SaveDialog(request);
  if (!answer.accepted) return;
  const WideString name = zetgui::WithDefaultExtension(answer.file_name, request.filter, answer.filter_index, u"txt");
  try {
    zetfw::SaveTextLines(name, Lines());
  } catch (const std::exception&) {
    zetfw::ErrBox(zetfw::GetTxt(u"e_save_file", u"Datei kann nicht gesichert werden!"));
    return;
  }
  // Reached only after a successful write; a failed one returns above and leaves both flags as
  // they were.
  geaendert = false;
  gesichert = true;
}

void TfTextList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutFields();
}

// Places the fields by hand, since the panel has no layout of its own, and so must run again on
// each resize. It also makes "=" the separator when none is set.
void TfTextList::LayoutFields() {
  if (delem.empty()) delem = u"=";
  const int w = panel_->width();
  l_text_->setGeometry(2, 0, 120, 16);
  if (e_value_->isVisibleTo(this)) {
    // Entry and value share the width.
    const int half = w / 2 - 2;
    e_text_->setGeometry(2, 18, half, 22);
    e_value_->setGeometry(2 + half + 2, 18, half - 2, 22);
    l_value_->setGeometry(e_value_->x() + 4, 0, 120, 16);
  } else {
    e_text_->setGeometry(2, 18, std::max(0, w - 4), 22);
  }
}

// --- the window ----------------------------------------------------------------------

TTextList::TTextList(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Text"));
  resize(520, 400);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  frame_ = new TfTextList(this);
  frame_->setObjectName(QStringLiteral("fTL"));
  frame_->btClose()->setVisible(true);
  connect(frame_->btClose(), &QAction::triggered, this, &QDialog::close);
  layout->addWidget(frame_, 1);
  status_ = new QStatusBar(this);
  status_->setSizeGripEnabled(false);
  layout->addWidget(status_);
}

void TTextList::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog shown again starts without the entry typed last time.
  frame_->eText()->clear();
}

std::vector<WideString> TTextList::exec(std::u16string_view file) {
  setWindowTitle(ToQString(zetfw::ExtractFileName(file)));
  const WideString full = zetfw::FullFile(file);
  // The file is fixed by the caller, so the buttons for new, open and save are hidden.
  frame_->SetShowDialog(false);
  frame_->SetLines({});
  // A missing file simply starts an empty list. A read error leaves the function before the dialog
  // opens, so nothing is written over the file.
  if (!file.empty() && zetfw::FileExists(full)) frame_->SetLines(zetfw::LoadTextLines(full));
  frame_->geaendert = false;
  // Qualified because the exec overloads of this class hide the base one. The dialog's result is
  // ignored: however it is closed, the edits count.
  QDialog::exec();
  const std::vector<WideString> lines = frame_->Lines();
  if (!file.empty()) {
    try {
      zetfw::SaveTextLines(full, lines);
    } catch (const std::exception& e) {
      // The lines still reach the caller for this run. A list the user did
      // not change is on disk as it was: nothing to tell.
      if (frame_->geaendert) zetfw::ErrBox(u"Die Liste konnte nicht gespeichert werden:\n" + zetfw::ErrorText(e));
    }
  }
  return lines;
}

// The caller's list is replaced only when something was changed; on false it is untouched.
bool TTextList::exec(std::vector<WideString>& list) {
  frame_->SetLines(list);
  frame_->geaendert = false;
  QDialog::exec();
  if (!frame_->geaendert) return false;
  list = frame_->Lines();
  return true;
}

std::vector<WideString> TTextList::exec(const std::vector<WideString>& list, std::u16string_view file) {
  frame_->SetLines(list);
  frame_->geaendert = false;
  QDialog::exec();
  const std::vector<WideString> lines = frame_->Lines();
  // Writes even an unchanged list, since it came from the caller and not from the file. A failed
  // write is not caught here and reaches the caller instead of the lines.
  if (!file.empty()) zetfw::SaveTextLines(zetfw::FullFile(file), lines);
  return lines;
}

}  // namespace zetapp
