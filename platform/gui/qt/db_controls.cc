// The data-aware controls. Every path from a Qt event into the data set is
// wrapped (Attempt), so a refused edit or value is shown and never reaches
// the event loop.
#include "platform/gui/qt/db_controls.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/dataset/dataset.h"
#include "platform/dataset/field_blob.h"
#include "platform/gui/message_seam.h"
#include "platform/gui/qt/code_page_guard.h"
#include "platform/gui/qt/qt_text.h"
#include "platform/text/codepage.h"

namespace zetgui {

namespace {

// Fetching the message service can fail just as the dialog can, so both stand inside the try.
// Attempt calls this from its catch blocks and is noexcept, so an exception escaping here would
// end the program.
void ShowError(const QString& text) {
  try {
    Messages()->MessageDlg(MessageDlgRequest{FromQString(text), TMsgDlgType::mtError, TMsgDlgButtons{TMsgDlgBtn::mbOK}});
  } catch (...) {
    // Nothing may leave an event handler.
  }
}

// Runs `body`; an exception is shown and answers false.
template <class F>
bool Attempt(F&& body) noexcept {
  // True means that the body ran to its end, not that it achieved anything. EditField can also
  // refuse by answering false without raising, so callers that depend on the edit state carry its
  // answer out in a local variable.
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    ShowError(ErrorMessage(e));
  } catch (...) {
    ShowError(QStringLiteral("Unbekannter Fehler"));
  }
  return false;
}

// Reading for the screen never fails loudly: a field that cannot give its
// text shows nothing.
QString SafeText(const zetdb::TField* field, bool display) {
  try {
    // Callers hand over the link's field unchecked, so a null field reaches this call too.
    return FieldText(field, display);
  } catch (...) {
    return {};
  }
}

// Keys after which the text may differ.
bool ChangesText(QKeyEvent* event) {
  // The shortcuts are asked first, because the modifier test below would dismiss Ctrl+V or Ctrl+X
  // as a mere command.
  if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
      event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
      event->matches(QKeySequence::Delete) || event->matches(QKeySequence::DeleteEndOfWord) ||
      event->matches(QKeySequence::DeleteStartOfWord) || event->matches(QKeySequence::DeleteEndOfLine)) {
    return true;
  }
  // Backspace and Delete carry a control character or no text at all, so the test for printable
  // text would miss them.
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) return true;
  if ((event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0) return false;
  const QString text = event->text();
  // Return does not count here, since its text is a control character; the memo, where it breaks
  // the line, asks for that key itself.
  return !text.isEmpty() && (text.at(0).isPrint() || text.at(0) == QChar(u'\t'));
}

// Leaving a control for another window (a message box, a menu) is no exit:
// only moving the focus within the window writes the pending value.
bool IsExit(QFocusEvent* event) {
  return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

// For these types Size() is used as the limit of typed characters; TDBEdit gives other types its
// general maximum instead.
bool IsStringKind(const zetdb::TField* f) {
  const zetdb::TFieldType t = f->DataType();
  return t == zetdb::ftString || t == zetdb::ftFixedChar || t == zetdb::ftWideString ||
         t == zetdb::ftFixedWideChar;
}

Qt::Alignment AlignmentOf(const zetdb::TField* f) {
  switch (f->Alignment()) {
    case zetdb::taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case zetdb::taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace

// ---- TDBEdit ------------------------------------------------------------------

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent) {
  // The box stays read-only until the data set is in edit state. keyPressEvent asks for that state
  // before it passes the key on, so the key that starts the edit is also typed.
  setReadOnly(true);
  link_.OnDataChange = [this] { DataChange(); };
  link_.OnEditingChange = [this] { setReadOnly(!link_.Editing()); };
  link_.OnUpdateData = [this] { SetFieldText(link_.Field(), text()); };
  // An inactive link disables the control, but a control with no data source at all stays enabled.
  // The other controls follow the same rule.
  link_.OnActiveChange = [this] { setEnabled(link_.Active() || link_.DataSource() == nullptr); };
  link_.OnFocusControl = [this] { setFocus(); };
  // textEdited comes from the user's typing and not from setText, so showing a record in
  // DataChange does not mark it as modified.
  connect(this, &QLineEdit::textEdited, this, [this] { link_.Modified(); });
  // The guard gets a function instead of a field pointer, so it asks for the link's current field
  // and keeps none that may have been replaced.
  GuardCodePage(this, [this] { return link_.Field(); });
}

void TDBEdit::DataChange() {
  const zetdb::TField* f = link_.Field();
  if (f != nullptr) {
    // Setting the length sets the text anew, which drops the selection the
    // user is about to type over (this runs when typing starts the edit).
    const int length = IsStringKind(f) && f->Size() > 0 ? f->Size() : 32767;
    // A string field of size 10 gives a limit of 10, a string field of size 0 or a number gives
    // 32767. Without a field the last limit and alignment stay.
    if (maxLength() != length) setMaxLength(length);
    setAlignment(AlignmentOf(f));
  }
  // Setting an equal text would move the cursor away from where the user
  // is typing (entering edit state re-reads the record).
  const QString shown = SafeText(f, !(focused_ && link_.CanModify()));
  if (shown != text()) setText(shown);
  // This runs even when the text was equal and setText, which would have cleared the flag itself,
  // was skipped.
  setModified(false);
}

// A refused value stays in the box, selected and with the focus back on it, so that it can be
// typed over. The answer tells focusOutEvent whether the box was really left.
bool TDBEdit::UpdateRecord() {
  const bool ok = Attempt([this] { link_.UpdateRecord(); });
  if (!ok) {
    selectAll();
    setFocus();
  }
  return ok;
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
  // Escape is used up only while a change is pending; otherwise it goes on to QLineEdit like any
  // other key.
  if (event->key() == Qt::Key_Escape && link_.IsModified()) {
    link_.Reset();
    selectAll();
    event->accept();
    return;
  }
  // A refused edit (another program holds the record) is said once, and the
  // key types nothing into a record that cannot change.
  if (ChangesText(event) && !link_.Editing() && !Attempt([this] { link_.EditField(); })) {
    event->accept();
    return;
  }
  // A key also arrives here when EditField answered false without raising; the line edit is still
  // read-only then and takes no text from it.
  QLineEdit::keyPressEvent(event);
}

void TDBEdit::focusInEvent(QFocusEvent* event) {
  // This must be set before DataChange, which reads it to choose the editing text over the display
  // text. A field that cannot be modified keeps its display text.
  focused_ = true;
  // A pending change is left alone, since reloading would overwrite what was typed before the
  // focus went to another window and came back.
  if (link_.CanModify() && !link_.IsModified()) DataChange();
  QLineEdit::focusInEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
  // UpdateRecord may open an error message and call setFocus, and both can bring a further focus
  // event while this one is being handled. leaving_ keeps that from writing the value a second
  // time.
  if (IsExit(event) && !leaving_) {
    leaving_ = true;
    const bool ok = UpdateRecord();
    leaving_ = false;
    // After a refusal focused_ stays true, because the focus has been called back and the box must
    // go on showing the editing text.
    if (!ok) {
      QLineEdit::focusOutEvent(event);
      return;
    }
    // Cleared before DataChange, so that the box changes back from the editing text to the display
    // text.
    focused_ = false;
    if (!link_.IsModified()) DataChange();
  }
  QLineEdit::focusOutEvent(event);
}

// ---- TDBMemo ------------------------------------------------------------------

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  link_.OnDataChange = [this] { DataChange(); };
  link_.OnEditingChange = [this] { setReadOnly(!link_.Editing()); };
  link_.OnUpdateData = [this] { SetFieldText(link_.Field(), toPlainText()); };
  link_.OnActiveChange = [this] { setEnabled(link_.Active() || link_.DataSource() == nullptr); };
  link_.OnFocusControl = [this] { setFocus(); };
  // textChanged also fires for setPlainText, unlike the line edit's textEdited. loading_ marks the
  // program's own changes so that showing a record does not count as typing.
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!loading_) link_.Modified();
  });
}

void TDBMemo::DataChange() {
  const QString shown = SafeText(link_.Field(), false);
  // Setting an equal text would still throw away the cursor position and the undo history.
  if (shown == toPlainText()) return;
  loading_ = true;
  setPlainText(shown);
  loading_ = false;
}

bool TDBMemo::UpdateRecord() {
  const bool ok = Attempt([this] { link_.UpdateRecord(); });
  // The text is not selected as in TDBEdit, so the next key does not replace a whole memo.
  if (!ok) setFocus();
  return ok;
}

void TDBMemo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && link_.IsModified()) {
    link_.Reset();
    event->accept();
    return;
  }
  // Return and Enter insert a line break here, which ChangesText does not report.
  if (ChangesText(event) || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Asked before EditField, so a character the field cannot store does not put the record into
    // edit state.
    if (RefuseUnstorable(link_.Field(), event->text())) {
      event->accept();
      return;
    }
    if (!link_.Editing() && !Attempt([this] { link_.EditField(); })) {
      event->accept();
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

// A pasted or dropped text is not part of any key event's text, so the check in keyPressEvent
// cannot see it; it is checked as a whole here and refused as a whole.
void TDBMemo::insertFromMimeData(const QMimeData* source) {
  // Paste and drop.
  if (source->hasText() && RefuseUnstorable(link_.Field(), source->text())) return;
  QPlainTextEdit::insertFromMimeData(source);
}

// Composed input arrives without a usable key press. The commit string is what will enter the
// text; the preedit part is still provisional and is not checked.
void TDBMemo::inputMethodEvent(QInputMethodEvent* event) {
  if (RefuseUnstorable(link_.Field(), event->commitString())) {
    event->accept();
    return;
  }
  QPlainTextEdit::inputMethodEvent(event);
}

// The memo shows the editing text whether focused or not, so it has nothing to switch here, and
// UpdateRecord has already called the focus back after a refusal.
void TDBMemo::focusOutEvent(QFocusEvent* event) {
  if (IsExit(event) && !leaving_) {
    leaving_ = true;
    UpdateRecord();
    leaving_ = false;
  }
  QPlainTextEdit::focusOutEvent(event);
}

// ---- TDBComboBox --------------------------------------------------------------

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // Otherwise Enter would add the typed text to the list of items.
  setInsertPolicy(QComboBox::NoInsert);
  lineEdit()->setReadOnly(true);
  lineEdit()->installEventFilter(this);
  // The line edit hands its focus to the combo: keys and the focus's
  // leaving arrive at the combo, which passes them to the line edit past
  // its filters. Installed before the code-page guard, which is asked first.
  installEventFilter(this);
  link_.OnDataChange = [this] { DataChange(); };
  link_.OnEditingChange = [this] { lineEdit()->setReadOnly(!link_.Editing()); };
  link_.OnUpdateData = [this] { SetFieldText(link_.Field(), currentText()); };
  link_.OnActiveChange = [this] { setEnabled(link_.Active() || link_.DataSource() == nullptr); };
  link_.OnFocusControl = [this] { setFocus(); };
  connect(lineEdit(), &QLineEdit::textEdited, this, [this] { link_.Modified(); });
  GuardCodePage(lineEdit(), [this] { return link_.Field(); });
  // activated reports a choice by the user, by which time the combo already shows the chosen text.
  // Each refusal below therefore calls DataChange to put the field's text back.
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (loading_) return;
    // Taken before EditField, because entering edit state re-reads the record and DataChange may
    // put the old text back into the box.
    const QString chosen = itemText(index);
    // The items come from a text file and may hold what the field cannot.
    if (RefuseUnstorable(link_.Field(), chosen)) {
      DataChange();
      return;
    }
    // The local stays false both when EditField raises and when it answers false, so one test
    // covers both refusals.
    bool editing = link_.Editing();
    if (!editing) Attempt([&] { editing = link_.EditField(); });
    if (!editing) {
      DataChange();
      return;
    }
    loading_ = true;
    // Sets the choice again in case the start of the edit replaced it with the field's text.
    // Modified follows, so that the text counts as pending.
    setEditText(chosen);
    loading_ = false;
    link_.Modified();
  });
}

void TDBComboBox::DataChange() {
  const QString shown = SafeText(link_.Field(), false);
  if (shown == currentText()) return;
  loading_ = true;
  setEditText(shown);
  loading_ = false;
}

void TDBComboBox::SetItems(const QStringList& items) {
  loading_ = true;
  clear();
  addItems(items);
  // Filling an empty list makes QComboBox select its first item, a choice nobody made, so the
  // selection is dropped before the text is set.
  setCurrentIndex(-1);
  loading_ = false;
  const QString shown = SafeText(link_.Field(), false);
  loading_ = true;
  setEditText(link_.IsModified() ? lineEdit()->text() : shown);
  loading_ = false;
}

bool TDBComboBox::UpdateRecord() {
  const bool ok = Attempt([this] { link_.UpdateRecord(); });
  if (!ok) setFocus();
  return ok;
}

// Answering true swallows the event, which happens for a used Escape and a refused key. A
// focus-out is always passed on after the value was written, since the combo needs it for its own
// state.
bool TDBComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() || watched == this) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape && link_.IsModified()) {
        link_.Reset();
        return true;
      }
      // Refused, the key goes no further: the combo would hand it on to its
      // line edit, where it would be refused and said a second time.
      if (ChangesText(key) && !link_.Editing() && !Attempt([this] { link_.EditField(); })) return true;
    } else if (event->type() == QEvent::FocusOut && IsExit(static_cast<QFocusEvent*>(event)) && !leaving_) {
      leaving_ = true;
      UpdateRecord();
      leaving_ = false;
    }
  }
  return QComboBox::eventFilter(watched, event);
}

// ---- TDBCheckBox --------------------------------------------------------------

namespace {

// Splitting an empty text still gives one empty word, so taking front() of the result is valid for
// any setting.
QStringList Words(const QString& list) { return list.split(QChar(u';')); }

}  // namespace

TDBCheckBox::TDBCheckBox(QWidget* parent) : QCheckBox(parent) {
  link_.OnDataChange = [this] { DataChange(); };
  link_.OnUpdateData = [this] {
    zetdb::TField* f = link_.Field();
    if (f->DataType() == zetdb::ftBoolean) {
      f->SetAsBoolean(isChecked());
    } else {
      // Reading accepts every word of the list, writing uses the first. With value_checked_
      // "Ja;J;1" a field holding "1" shows as checked, and checking the box writes "Ja".
      SetFieldText(f, Words(isChecked() ? value_checked_ : value_unchecked_).front());
    }
  };
  link_.OnActiveChange = [this] { setEnabled(link_.Active() || link_.DataSource() == nullptr); };
  link_.OnFocusControl = [this] { setFocus(); };
}

// Null, an unreadable field and a text found in neither list all show as unchecked. The comparison
// ignores case, and value_unchecked_ is not consulted.
void TDBCheckBox::DataChange() {
  bool checked = false;
  try {
    const zetdb::TField* f = link_.Field();
    if (f != nullptr && !f->IsNull()) {
      if (f->DataType() == zetdb::ftBoolean) {
        checked = f->AsBoolean();
      } else {
        const QString text = FieldText(f, false);
        for (const QString& w : Words(value_checked_)) {
          if (text.compare(w, Qt::CaseInsensitive) == 0) checked = true;
        }
      }
    }
  } catch (...) {
  }
  // setChecked does not go through nextCheckState, so showing a record neither starts an edit nor
  // marks a change.
  setChecked(checked);
}

// Qt calls this for a click or the space key before the state changes. Returning without the base
// call leaves the box as it was, so a refusal needs no reset.
void TDBCheckBox::nextCheckState() {
  bool editing = link_.Editing();
  if (!editing) Attempt([&] { editing = link_.EditField(); });
  if (!editing) return;
  // Toggles after the edit has started, since a DataChange during that start sets the box from the
  // field.
  QCheckBox::nextCheckState();
  link_.Modified();
}

void TDBCheckBox::focusOutEvent(QFocusEvent* event) {
  if (IsExit(event)) Attempt([this] { link_.UpdateRecord(); });
  QCheckBox::focusOutEvent(event);
}

// ---- TDBRadioGroup ------------------------------------------------------------

TDBRadioGroup::TDBRadioGroup(QWidget* parent) : QGroupBox(parent), group_(new QButtonGroup(this)) {
  // A layout built with a widget as parent installs itself there; SetItems reaches it through
  // layout().
  new QVBoxLayout(this);
  link_.OnDataChange = [this] { DataChange(); };
  link_.OnUpdateData = [this] {
    // No choice is written as null, not as an empty text.
    if (index_ < 0) {
      link_.Field()->Clear();
    } else {
      SetFieldText(link_.Field(), ValueOf(index_));
    }
  };
  link_.OnActiveChange = [this] { setEnabled(link_.Active() || link_.DataSource() == nullptr); };
  // idClicked comes from the user's clicks and not from setChecked, so DataChange does not lead
  // back into Clicked.
  connect(group_, &QButtonGroup::idClicked, this, [this](int id) { Clicked(id); });
}

void TDBRadioGroup::SetItems(const QStringList& items) {
  // buttons() returns a list of its own, so the group can be emptied while looping; deleting a
  // button also takes it out of the layout.
  for (QAbstractButton* b : group_->buttons()) {
    group_->removeButton(b);
    delete b;
  }
  items_ = items;
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items.at(i), this);
    button->setObjectName(QStringLiteral("rb%1").arg(i));
    layout()->addWidget(button);
    // The button's id is its item index. Clicked, ValueOf and index_ all rely on that.
    group_->addButton(button, i);
  }
  DataChange();
}

// Both setters end in DataChange, so items and values may be set in either order.
void TDBRadioGroup::SetValues(const QStringList& values) {
  values_ = values;
  DataChange();
}

// Items without a value of their own stand for themselves: with items "Bar", "Karte" and the
// single value "B", index 0 gives "B", index 1 "Karte" and index 2 an empty text. A negative index
// is not checked, so callers must rule it out.
QString TDBRadioGroup::ValueOf(int index) const {
  if (index < values_.size()) return values_.at(index);
  return index < items_.size() ? items_.at(index) : QString();
}

int TDBRadioGroup::ItemIndex() const { return index_; }

void TDBRadioGroup::DataChange() {
  int found = -1;
  try {
    const zetdb::TField* f = link_.Field();
    if (f != nullptr && !f->IsNull()) {
      const QString text = FieldText(f, false);
      for (int i = 0; i < items_.size(); ++i) {
        // The match is exact, case included, and the first of equal values wins. With no match no
        // button is checked.
        if (ValueOf(i) == text) {
          found = i;
          break;
        }
      }
    }
  } catch (...) {
  }
  index_ = found;
  // An exclusive group does not let its checked button be unchecked, which is needed to show a
  // record without a matching item.
  group_->setExclusive(false);
  for (QAbstractButton* b : group_->buttons()) b->setChecked(group_->id(b) == found);
  group_->setExclusive(true);
}

void TDBRadioGroup::Clicked(int index) {
  bool editing = link_.Editing();
  if (!editing) Attempt([&] { editing = link_.EditField(); });
  if (!editing) {
    // Qt has already checked the clicked button, so a refusal must set the buttons back from the
    // field.
    DataChange();
    return;
  }
  index_ = index;
  link_.Modified();
}

void TDBRadioGroup::focusOutEvent(QFocusEvent* event) {
  if (IsExit(event)) Attempt([this] { link_.UpdateRecord(); });
  QGroupBox::focusOutEvent(event);
}

// ---- TDBLookupComboBox --------------------------------------------------------

// Follows the list data set: any change there makes the list stale. A list
// that opens after the bound record was shown (a document opens its
// receipts before its VAT table) is read at once, so the box shows the
// record's choice without waiting for the record to change.
class TDBLookupComboBox::ListLink : public zetdb::TDataLink {
 public:
  explicit ListLink(TDBLookupComboBox* owner) : owner_(owner) {}
  // Set while RebuildList walks the list data set, whose notifications would otherwise mark the
  // list stale through the reading itself.
  bool reading = false;

 protected:
  void ActiveChanged() override {
    Stale();
    if (!reading && Active() && owner_->link_.Active()) owner_->DataChange();
  }
  void DataSetChanged() override { Stale(); }
  void LayoutChanged() override { Stale(); }
  void RecordChanged(zetdb::TField*) override { Stale(); }
  // A move of the list's current record changes none of its rows, so the list stays valid.
  void DataSetScrolled(int) override {}

 private:
  // This only marks the list. It is read again at the next DataChange or when the popup opens, so
  // a hundred changes in between cost one walk.
  void Stale() {
    if (reading) return;
    owner_->list_dirty_ = true;
  }
  TDBLookupComboBox* owner_;
};

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent)
    : QComboBox(parent), list_link_(std::make_unique<ListLink>(this)), model_(new QStandardItemModel(this)) {
  auto* view = new QTableView(this);
  view->horizontalHeader()->hide();
  view->verticalHeader()->hide();
  view->setShowGrid(false);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  view->horizontalHeader()->setStretchLastSection(true);
  setModel(model_);
  setView(view);
  // No OnUpdateData is set, because WriteKey puts a choice into the field at once and nothing is
  // left pending when the focus leaves.
  link_.OnDataChange = [this] { DataChange(); };
  link_.OnActiveChange = [this] { setEnabled(link_.Active() || link_.DataSource() == nullptr); };
  link_.OnFocusControl = [this] { setFocus(); };
  connect(this, &QComboBox::activated, this, [this](int row) { Choose(row); });
}

// Defined here, where ListLink is a complete type, as the unique_ptr needs to delete it.
TDBLookupComboBox::~TDBLookupComboBox() = default;

void TDBLookupComboBox::SetListSource(zetdb::TDataSource* source) {
  list_link_->SetDataSource(source);
  list_dirty_ = true;
  DataChange();
}

void TDBLookupComboBox::SetKeyField(std::string_view name) {
  key_field_ = zet::AnsiString(name);
  list_dirty_ = true;
  DataChange();
}

void TDBLookupComboBox::SetListField(std::string_view names) {
  list_field_ = zet::AnsiString(names);
  list_dirty_ = true;
  DataChange();
}

void TDBLookupComboBox::SetDropDownWidth(int width) { view()->setMinimumWidth(width); }

// A missing field and one that cannot be read both count as null, so DataChange then shows no
// choice.
zetdb::Variant TDBLookupComboBox::KeyValue() const {
  const zetdb::TField* f = link_.Field();
  if (f == nullptr) return zetdb::Variant::Null();
  try {
    return f->AsVariant();
  } catch (...) {
    return zetdb::Variant::Null();
  }
}

void TDBLookupComboBox::RebuildList() {
  zetdb::TDataSet* ds = list_link_->DataSet();
  if (ds == nullptr || !ds->Active()) {
    model_->clear();
    keys_.clear();
    list_dirty_ = false;
    return;
  }
  // A list being edited is read once the edit is over; moving through it
  // now would post the edit.
  if (zetdb::IsEditMode(ds->State())) return;
  // Stays set until after the try block, so it also covers the notifications sent when enable's
  // destructor moves back and enables the controls.
  list_link_->reading = true;
  QList<QList<QStandardItem*>> rows;
  std::vector<zetdb::Variant> keys;
  try {
    // Without list fields the key itself is shown. Several fields become columns side by side in
    // the popup.
    const std::vector<zetdb::TField*> shown = ds->GetFieldList(list_field_.empty() ? key_field_ : list_field_);
    const zetdb::TField* key = ds->FieldByName(key_field_);
    ds->DisableControls();
    struct Enable {
      zetdb::TDataSet* ds;
      zetdb::TBookmark mark;
      // Runs on a normal end and on an exception alike. The record is restored before the controls
      // are enabled, so other views do not see where the walk stopped; each step has its own try,
      // so a failed bookmark does not keep the controls disabled.
      ~Enable() {
        try {
          if (!mark.empty()) ds->GotoBookmark(mark);
        } catch (...) {
        }
        try {
          ds->EnableControls();
        } catch (...) {
        }
      }
    } enable{ds, ds->IsEmpty() ? zetdb::TBookmark() : ds->GetBookmark()};
    for (ds->First(); !ds->Eof(); ds->Next()) {
      QList<QStandardItem*> row;
      for (const zetdb::TField* f : shown) {
        auto* item = new QStandardItem(SafeText(f, true));
        item->setEditable(false);
        row << item;
      }
      rows << row;
      // keys[i] belongs to rows[i]. Choose and DataChange use the row number as an index into the
      // keys, so both lists must grow together.
      keys.push_back(key->AsVariant());
    }
  } catch (...) {
    // A failed walk gives an empty list, not a partial one. The rows have not been handed to the
    // model yet, so their items must be deleted here.
    for (auto& row : rows) qDeleteAll(row);
    rows.clear();
    keys.clear();
  }
  list_link_->reading = false;
  // Changing the model moves the combo's current index; Choose ignores whatever arrives while
  // loading_ is set.
  loading_ = true;
  model_->clear();
  for (auto& row : rows) model_->appendRow(row);
  keys_ = std::move(keys);
  loading_ = false;
  list_dirty_ = false;
}

void TDBLookupComboBox::DataChange() {
  // Must come before the search, which looks through keys_. Rebuilding also loses the current row,
  // and the search below finds it again.
  if (list_dirty_) RebuildList();
  int found = -1;
  const zetdb::Variant value = KeyValue();
  // A null value selects nothing, even if the list has a record with a null key.
  if (!value.IsClear()) {
    for (size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == value) {
        found = static_cast<int>(i);
        break;
      }
    }
  }
  loading_ = true;
  // With keys 10, 20, 30 and the value 30 this selects row 2. A value missing from the list gives
  // -1, an empty box, while the field keeps its value.
  setCurrentIndex(found);
  loading_ = false;
}

void TDBLookupComboBox::Choose(int row) {
  if (loading_ || row < 0 || row >= static_cast<int>(keys_.size())) return;
  // A copy: putting the record into edit may rebuild the list.
  const zetdb::Variant key = keys_[static_cast<size_t>(row)];
  WriteKey(key);
}

void TDBLookupComboBox::WriteKey(const zetdb::Variant& key) {
  bool written = false;
  Attempt([&] {
    if (link_.EditField()) {
      link_.Field()->SetValue(key);
      written = true;
    }
  });
  // By now the combo already shows the picked row. If the edit was refused or SetValue raised, the
  // box goes back to the field's key.
  if (!written) DataChange();
}

void TDBLookupComboBox::keyPressEvent(QKeyEvent* event) {
  // Delete on its own takes the choice away; with any modifier it goes to QComboBox like the other
  // keys.
  if (event->key() != Qt::Key_Delete || event->modifiers() != Qt::NoModifier) {
    QComboBox::keyPressEvent(event);
    return;
  }
  event->accept();
  // Takes the same way as a pick, so a refused edit is shown and the old choice returns.
  WriteKey(zetdb::Variant());
}

void TDBLookupComboBox::showPopup() {
  // Goes through DataChange and not RebuildList alone, so that the current row is selected again
  // in the new list.
  if (list_dirty_) DataChange();
  QComboBox::showPopup();
}

// ---- TDBImage -----------------------------------------------------------------

TDBImage::TDBImage(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  link_.OnDataChange = [this] { DataChange(); };
  link_.OnActiveChange = [this] { setEnabled(link_.Active() || link_.DataSource() == nullptr); };
}

void TDBImage::SetStretch(bool stretch) {
  stretch_ = stretch;
  // The decoded image is kept in image_, so switching the stretch needs no new read of the field.
  ShowImage();
}

void TDBImage::DataChange() {
  image_ = QImage();
  // Tells a field without a picture (false) from one whose bytes Qt could not decode (true). Both
  // show an empty label.
  undecodable_ = false;
  try {
    const zetdb::TField* f = link_.Field();
    if (f != nullptr && f->IsBlob() && !IsMemoKind(f)) {
      // The cast relies on the IsBlob test just before it; memo kinds are blobs too but hold text,
      // so they are left out.
      const std::string bytes = static_cast<const zetdb::TBlobField*>(f)->BlobBytes();
      if (!bytes.empty()) {
        // No format is named, so Qt detects it from the bytes.
        image_.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
        undecodable_ = image_.isNull();
      }
    }
  } catch (...) {
    image_ = QImage();
  }
  ShowImage();
}

void TDBImage::ShowImage() {
  if (image_.isNull()) {
    clear();
    return;
  }
  // Each scaling starts from the full image_, so repeated resizing does not add up losses.
  QPixmap pixmap = QPixmap::fromImage(image_);
  if (stretch_ && width() > 0 && height() > 0) {
    // Keeps the proportions: a picture of 400 by 200 in a label of 100 by 100 becomes 100 by 50.
    pixmap = pixmap.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  setPixmap(pixmap);
}

void TDBImage::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  if (stretch_) ShowImage();
}

// The bytes are stored without a decoding test. False means that there is no field, that it is no
// picture blob, or that the edit or the write was refused; a message appears only if something
// raised.
bool TDBImage::LoadPicture(const std::string& bytes) {
  bool done = false;
  Attempt([&] {
    zetdb::TField* f = link_.Field();
    if (f == nullptr || !f->IsBlob() || IsMemoKind(f) || !link_.EditField()) return;
    static_cast<zetdb::TBlobField*>(f)->SetBlobBytes(bytes);
    done = true;
  });
  return done;
}

// Empty bytes are what DataChange takes for no picture, so clearing can share the checks and the
// edit start of loading.
bool TDBImage::ClearPicture() { return LoadPicture(std::string()); }

}  // namespace zetgui
