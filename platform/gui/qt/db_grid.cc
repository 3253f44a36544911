/*
 * Shows a window of a data set's records in a table and turns keys, clicks, wheel and scroll bar
 * into moves, inserts, deletes and edits of the data set. The data set owns the position: the view
 * only asks for a move, and the model's signals then bring current cell and scroll bar back into
 * line through SyncCurrent. Flags such as syncing_, moving_from_view_ and applying_widths_ keep
 * these echoes from being taken for user actions. Cell text goes to its field when the editor
 * closes or when the data set collects pending values, and refused text is put back into a
 * reopened editor.
 */
#include "platform/gui/qt/db_grid.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

#include "platform/dataset/dataset.h"
#include "platform/gui/error_route.h"
#include "platform/gui/message_seam.h"
#include "platform/gui/qt/code_page_guard.h"
#include "platform/gui/qt/field_data_link.h"
#include "platform/gui/qt/qt_text.h"
#include "platform/text/codepage.h"

namespace zetgui {

namespace {

// Swallows whatever the message box throws: Run calls this from its catch handlers and CellRefused
// from a timer, where a second exception would escape into Qt's event loop.
void ShowError(const QString& text) {
  try {
    Messages()->MessageDlg(MessageDlgRequest{FromQString(text), TMsgDlgType::mtError, TMsgDlgButtons{TMsgDlgBtn::mbOK}});
  } catch (...) {
  }
}

// dgRowSelect and dgTitleClick are not among the defaults, so cells can be edited one by one, and
// a click on a title emits nothing until SetOptions adds the flag.
constexpr TDBGridOptions kDefaultOptions = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines |
                                           dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit;

}  // namespace

// Remembers the open cell editor, so its text can be written when the data
// set collects pending values.
class TDBGridDelegate : public QStyledItemDelegate {
 public:
  explicit TDBGridDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The editor and its cell are noted on the grid because WritePendingEditor has to find them
    // later, when a post comes from outside the view.
    grid_->editor_ = editor;
    grid_->editor_index_ = index;
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      const int column = index.column();
      // The guard gets the column and not the field pointer, so the field is looked up at each
      // call and no pointer to a replaced field is kept.
      GuardCodePage(line, [grid = grid_, column] { return grid->model_->FieldAt(column); });
      const zetdb::TField* f = grid_->model_->FieldAt(column);
      // Only text fields with a positive size limit the typing: a string field of size 30 takes 30
      // characters, while one of size 0 stays unlimited.
      if (f != nullptr && (f->DataType() == zetdb::ftString || f->DataType() == zetdb::ftWideString) && f->Size() > 0) {
        line->setMaxLength(f->Size());
      }
    }
    return editor;
  }
  // A cell editor whose text nobody changed, or whose change was already
  // written when the record was posted, writes nothing when it closes:
  // writing would put the posted record into edit state again.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* line = qobject_cast<QLineEdit*>(editor); line != nullptr && !line->isModified()) return;
    QStyledItemDelegate::setModelData(editor, model, index);
  }
  // The box that shows the refusal of the editor's text, met by a post,
  // takes the keyboard from the editor. The editor stays open with its text,
  // still pending, instead of writing it and closing: writing it then would
  // only raise the same refusal a second time, over the first. Any other
  // window coming up finds the text written, as always.
  bool eventFilter(QObject* object, QEvent* event) override {
    // The base filter would commit and close the editor on this focus loss. Returning false skips
    // that but still lets the line edit handle the event itself. The text is compared too, so as
    // soon as the user has typed something else the editor is written and closed in the usual way.
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason) {
      auto* line = qobject_cast<QLineEdit*>(object);
      if (line != nullptr && line == grid_->refused_editor_ && line->isModified() && line->text() == grid_->refused_text_) {
        return false;
      }
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    // Compared first because another editor may already be open when the old one is destroyed;
    // clearing without the test would lose track of the new one.
    if (grid_->editor_ == editor) grid_->editor_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
  }

 private:
  TDBGrid* grid_;
};

// ---- the view -------------------------------------------------------------------

TDBGridView::TDBGridView(TDBGrid* grid) : QTableView(grid), grid_(grid), click_edit_(new QTimer(this)) {
  click_edit_->setSingleShot(true);
  // Opens the editor only if the clicked cell is still the current one when the double-click
  // interval is over. AllEditTriggers passes the trigger test in edit() and, not being
  // SelectedClicked, does not start the timer again.
  connect(click_edit_, &QTimer::timeout, this, [this] {
    if (click_index_.isValid() && click_index_ == currentIndex()) edit(click_index_, AllEditTriggers, nullptr);
  });
}

// The grid has first choice of the keys; what HandleKey does not want, such as Left, Right or a
// typed character, gets the table view's own handling.
void TDBGridView::keyPressEvent(QKeyEvent* event) {
  if (!grid_->closing_ && grid_->HandleKey(event)) {
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

// Collects wheel movement until it makes a full step of 120, so fine-grained wheels and touch pads
// work too. Three events of 50 give 150: one step, with 30 kept for the next event. The sign is
// turned because a positive delta means scrolling up, towards earlier records.
void TDBGridView::wheelEvent(QWheelEvent* event) {
  wheel_rest_ += event->angleDelta().y();
  const int steps = wheel_rest_ / 120;
  wheel_rest_ -= steps * 120;
  if (steps != 0 && !grid_->closing_) grid_->MoveBy(-steps);
  event->accept();
}

// The number of rows that fit decides how many records the model holds in its window, so each
// resize has to pass it on.
void TDBGridView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  if (!grid_->closing_) grid_->UpdateWindowRows();
}

// Cancels a new record that the grid itself started and nobody filled in, once the focus really
// leaves the grid. A switch to another window, a popup such as the context menu, or the focus
// going to a child such as the cell editor does not count as leaving. An insert begun by other
// code is left alone, since own_insert_ is false for it.
void TDBGridView::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  if (grid_->closing_) return;
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
  QWidget* now = QApplication::focusWidget();
  if (now != nullptr && grid_->isAncestorOf(now)) return;
  if ((grid_->options_ & dgCancelOnExit) == 0 || !grid_->own_insert_) return;
  zetdb::TDataSet* ds = grid_->DataSet();
  if (ds != nullptr && ds->State() == zetdb::dsInsert && !ds->Modified()) grid_->Run([ds] { ds->Cancel(); });
}

void TDBGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // A delayed edit still waiting from a click must not open after the user has moved to another
  // cell.
  click_edit_->stop();
  QTableView::currentChanged(current, previous);
  // SyncCurrent sets the current cell itself under syncing_. Without this test its change would
  // come back here as a click and move the data set a second time.
  if (grid_->closing_ || grid_->syncing_ || !current.isValid()) return;
  grid_->selected_column_ = current.column();
  if (current.row() != grid_->model_->ActiveRow()) grid_->RowClicked(current.row());
}

// The delegate commits the text before it asks for the close, so CellRefused has already set
// refused_in_editor_ when a refused text arrives here.
void TDBGridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // A refused text keeps its cell: the editor opens there again with it,
  // so Enter or Tab does not move on (past the last cell of the window the
  // view would even wrap round to another record).
  if (grid_->refused_in_editor_) {
    grid_->refused_in_editor_ = false;
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem)
      hint = QAbstractItemDelegate::NoHint;
  }
  QTableView::closeEditor(editor, hint);
}

// Every way of opening an editor passes here: it puts the data set into edit state first and lets
// the table view create the editor only when that worked. An error on the way is shown by Run, and
// the cell stays closed.
bool TDBGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // A call from code comes with AllEditTriggers and counts as wanted even where the user's
  // triggers are switched off; the model's ItemIsEditable flag still has to allow it.
  const bool wanted = (editTriggers() & trigger) != 0 || trigger == AllEditTriggers;
  if (grid_->closing_) return false;
  // The table view would wait for a click on the current cell in a timer
  // of its own, which refuses every other edit meanwhile; this one lets a
  // key or a double click take over.
  click_edit_->stop();
  if (trigger == SelectedClicked) {
    // Returns true although no editor is open yet: the click is taken, and the timer opens the
    // cell later unless another edit or a change of cell stops it.
    if (!wanted || !index.isValid() || state() == EditingState) return false;
    click_index_ = index;
    click_edit_->start(QApplication::doubleClickInterval());
    return true;
  }
  if (index.isValid() && wanted && state() != EditingState && (model()->flags(index) & Qt::ItemIsEditable) != 0) {
    // Only the current record is edited, and only once the data set edits.
    if (index.row() != grid_->model_->ActiveRow()) return false;
    bool editing = false;
    if (!grid_->Run([&] { editing = grid_->model_->EditRecord(); }) || !editing) return false;
  }
  return QTableView::edit(index, trigger, event);
}

// ---- the grid -------------------------------------------------------------------

TDBGrid::TDBGrid(QWidget* parent)
    : QWidget(parent),
      model_(new TDataSetTableModel(this)),
      view_(new TDBGridView(this)),
      vbar_(new QScrollBar(Qt::Vertical, this)),
      options_(kDefaultOptions) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view_, 1);
  layout->addWidget(vbar_);
  // Focus given to the grid as a whole goes to the table, which is where the keys are handled.
  setFocusProxy(view_);

  view_->setModel(model_);
  view_->setItemDelegate(new TDBGridDelegate(this));
  // The view holds only the records of the window, so its own bar could not show the position in
  // the whole data set; vbar_ does that instead.
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  view_->setWordWrap(false);
  QHeaderView* rows = view_->verticalHeader();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(view_->fontMetrics().height() + 6);
  rows->setMinimumWidth(18);
  rows->setDefaultAlignment(Qt::AlignCenter);
  QHeaderView* titles = view_->horizontalHeader();
  titles->setSectionsMovable(true);
  titles->setSectionsClickable(true);
  titles->setHighlightSections(false);
  titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // While the slider is dragged only its position changes; the data set moves once, on release,
  // and not for every record passed on the way.
  vbar_->setTracking(false);

  connect(model_, &TDataSetTableModel::windowChanged, this, [this] {
    ++window_changes_;
    // During a move that began with a click the view is still busy with its own current cell, so
    // only the scroll bar follows here; RowClicked sets the cell right afterwards.
    if (moving_from_view_) {
      SyncScrollBar();
    } else {
      SyncCurrent();
    }
  });
  connect(model_, &TDataSetTableModel::columnsChanged, this, [this] {
    ++window_changes_;
    ApplyWidths();
    SyncCurrent();
  });
  connect(model_, &TDataSetTableModel::editingChanged, this, [this] {
    const zetdb::TDataSet* ds = DataSet();
    // Once the insert has been posted or cancelled the mark is dropped, so a later insert by other
    // code is not mistaken for the grid's own.
    if (ds == nullptr || ds->State() != zetdb::dsInsert) own_insert_ = false;
    view_->viewport()->update();
  });
  connect(model_, &TDataSetTableModel::focusField, this, [this](int column) {
    SetSelectedIndex(column);
    view_->setFocus();
  });
  connect(model_, &TDataSetTableModel::cellRefused, this, &TDBGrid::CellRefused);
  // The model calls this when the data set collects pending values, so a post also includes text
  // in a cell editor that is still open.
  model_->SetPendingWriter([this] { WritePendingEditor(); });

  connect(vbar_, &QAbstractSlider::actionTriggered, this, &TDBGrid::ScrollAction);
  connect(vbar_, &QAbstractSlider::sliderReleased, this, [this] {
    // On release the slider position already holds the dragged place. With record numbers the bar
    // counts from 0, so position 24 means record 25. With three positions only the ends mean
    // something, and the middle one just puts the slider back.
    const int pos = vbar_->sliderPosition();
    if (three_positions_) {
      if (pos <= 0) GoFirst();
      else if (pos >= 2) GoLast();
      else SyncScrollBar();
    } else {
      GoRecNo(pos + 1);
    }
  });
  connect(titles, &QHeaderView::sectionClicked, this, [this](int column) {
    // A click reported after a title was dragged belongs to the drag and is dropped once, so
    // moving a column does not also emit titleClick.
    if (title_dragged_) {
      title_dragged_ = false;
      return;
    }
    if ((options_ & dgTitleClick) != 0) emit titleClick(column);
  });
  connect(titles, &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
    // Putting the section back below raises sectionMoved again; syncing_ stops that from being
    // treated as another drag.
    if (syncing_) return;
    title_dragged_ = true;
    // The header's own order is put back; the model's columns move instead,
    // so column positions and field positions stay one list.
    QTimer::singleShot(0, this, [this, from, to] {
      // For a column dragged from 0 to 2 the header moves section 2 back to 0, and then the model
      // moves its column from 0 to 2. It waits for the event loop so the header has finished with
      // the drag.
      syncing_ = true;
      view_->horizontalHeader()->moveSection(to, from);
      syncing_ = false;
      model_->MoveColumn(from, to);
    });
  });
  connect(titles, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
    // Only widths dragged by the user are stored. Storing those set by the program would turn a
    // default width into a fixed one.
    if (!applying_widths_) model_->SetColumnWidth(column, width);
  });
  connect(view_, &QAbstractItemView::doubleClicked, this, [this] { emit dblClick(); });
  connect(view_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { emit contextMenu(view_->viewport()->mapToGlobal(pos)); });
  ApplyOptions();
}

TDBGrid::~TDBGrid() {
  // The view goes while the grid is still whole (its last focus and resize
  // events come back here), and the data set is unlinked before the model.
  closing_ = true;
  disconnect(model_, nullptr, this, nullptr);
  delete view_;
  view_ = nullptr;
  // The writer refers to this grid and is taken away before the data source is unlinked, so that
  // step cannot call back into it. The catch below is needed because a destructor must not let an
  // exception out.
  model_->SetPendingWriter(nullptr);
  try {
    model_->SetDataSource(nullptr);
  } catch (...) {
  }
}

void TDBGrid::SetDataSource(zetdb::TDataSource* source) {
  Run([&] { model_->SetDataSource(source); });
  // Runs after the link even when linking failed, so the window matches the present height of the
  // view.
  UpdateWindowRows();
}

void TDBGrid::SetOptions(TDBGridOptions options) {
  options_ = options;
  ApplyOptions();
}

void TDBGrid::SetReadOnly(bool v) {
  read_only_ = v;
  ApplyOptions();
}

// Brings view and model into line with options_ and read_only_; both setters end here. Selecting
// whole rows excludes editing, so dgRowSelect wins over dgEditing, and the model is told the same
// answer as the edit triggers.
void TDBGrid::ApplyOptions() {
  view_->horizontalHeader()->setVisible((options_ & dgTitles) != 0);
  view_->verticalHeader()->setVisible((options_ & dgIndicator) != 0);
  view_->setShowGrid((options_ & (dgColLines | dgRowLines)) != 0);
  const bool rows = (options_ & dgRowSelect) != 0;
  view_->setSelectionBehavior(rows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  view_->setTabKeyNavigation((options_ & dgTabs) != 0);
  view_->horizontalHeader()->setSectionResizeMode((options_ & dgColumnResize) != 0 ? QHeaderView::Interactive
                                                                                   : QHeaderView::Fixed);
  const bool editing = (options_ & dgEditing) != 0 && !read_only_ && !rows;
  view_->setEditTriggers(editing ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked)
                                 : QAbstractItemView::NoEditTriggers);
  model_->SetEditingAllowed(editing);
  SyncCurrent();
}

// Takes the wider of data and title. With digits 7 pixels wide, a field of display width 10 needs
// 10 * 7 + 10 = 80; a title of 90 pixels needs 104, so the column gets 104. The display width
// counts as 200 at most, which keeps long text fields from filling the grid.
int TDBGrid::DefaultColumnWidth(const zetdb::TField* field) const {
  const QFontMetrics fm = view_->fontMetrics();
  if (field == nullptr) return 64;
  const int data = std::min(field->DisplayWidth(), 200) * fm.horizontalAdvance(QChar(u'0')) + 10;
  const int title = view_->horizontalHeader()->fontMetrics().horizontalAdvance(
                        ToQString(zet::AnsiToWide(field->DisplayName()))) + 14;
  return std::max(data, title);
}

int TDBGrid::ColumnWidth(int column) const { return view_->horizontalHeader()->sectionSize(column); }

// The model keeps the width as given, while a width of 0 or less shows the column at its default.
// Columns out of range are ignored.
void TDBGrid::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= ColumnCount()) return;
  model_->SetColumnWidth(column, width);
  applying_widths_ = true;
  view_->horizontalHeader()->resizeSection(column, width > 0 ? width : DefaultColumnWidth(model_->FieldAt(column)));
  applying_widths_ = false;
}

void TDBGrid::ApplyWidths() {
  applying_widths_ = true;
  const auto& columns = model_->Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    const int w = columns[i].width > 0 ? columns[i].width : DefaultColumnWidth(columns[i].field);
    view_->horizontalHeader()->resizeSection(static_cast<int>(i), w);
  }
  applying_widths_ = false;
}

// Without a current cell the remembered column answers, limited to the columns there are: a
// remembered 5 in a grid of three columns gives 2, and a grid without columns gives 0.
int TDBGrid::SelectedIndex() const {
  const QModelIndex current = view_->currentIndex();
  return current.isValid() ? current.column() : std::min(selected_column_, std::max(ColumnCount() - 1, 0));
}

void TDBGrid::SetSelectedIndex(int column) {
  if (column < 0 || column >= ColumnCount()) return;
  selected_column_ = column;
  SyncCurrent();
}

zetdb::TField* TDBGrid::SelectedField() const { return model_->FieldAt(SelectedIndex()); }

int TDBGrid::VisibleRowCount() const { return model_->WindowRows(); }

// Every data set call started by the user goes through here, so a refused post or move ends in a
// message instead of an exception in Qt. False means the body threw. The view may by then stand on
// a row the data set never reached, so the current cell is set back to the active record.
bool TDBGrid::Run(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    if (!RouteError(e)) ShowError(ErrorMessage(e));
  } catch (...) {
    ShowError(QStringLiteral("Unbekannter Fehler"));
  }
  SyncCurrent();
  return false;
}

// True says that no error occurred, not that the whole distance was covered; the data set may stop
// earlier at either end.
bool TDBGrid::MoveBy(int distance) {
  zetdb::TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active() || distance == 0) return false;
  return Run([&] { ds->MoveBy(distance); });
}

bool TDBGrid::GoFirst() {
  zetdb::TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active()) return false;
  return Run([&] { ds->First(); });
}

bool TDBGrid::GoLast() {
  zetdb::TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active()) return false;
  return Run([&] { ds->Last(); });
}

bool TDBGrid::GoRecNo(int recno) {
  zetdb::TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active()) return false;
  return Run([&] {
    ds->SetRecNo(recno);
    // A data set that cannot go to a number directly is walked there.
    const int here = ds->RecNo();
    // If the data set is at record 3 after a request for 10, it is moved on by 7. A number of 0 or
    // less gives no starting point, so nothing is walked.
    if (here > 0 && here != recno) ds->MoveBy(recno - here);
  });
}

// Turns the clicked window row into a relative move: with row 2 active, a click on row 5 moves by
// 3. Without an active row there is nothing to move from.
void TDBGrid::RowClicked(int row) {
  const int active = model_->ActiveRow();
  if (active < 0) return;
  moving_from_view_ = true;
  MoveBy(row - active);
  moving_from_view_ = false;
  // The view is set right once the click is done with.
  QTimer::singleShot(0, this, [this] { SyncCurrent(); });
}

// Returns true when the key is used up, even if the action failed or was declined, and false to
// leave it to the table view.
bool TDBGrid::HandleKey(QKeyEvent* event) {
  zetdb::TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active()) return false;
  // Other modifiers are masked out, above all the keypad one, so that arrow keys marked as keypad
  // keys still count as plain.
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  const bool ctrl = mods == Qt::ControlModifier;
  const bool plain = mods == Qt::NoModifier;
  const bool may_insert = (options_ & dgEditing) != 0 && !read_only_ && ds->CanModify();
  switch (event->key()) {
    case Qt::Key_Up:
      if (!plain) return false;
      MoveBy(-1);
      return true;
    case Qt::Key_Down:
      if (!plain) return false;
      Run([&] {
        // An untouched new record at the end is not followed by another.
        if (ds->State() == zetdb::dsInsert && !ds->Modified()) return;
        ds->MoveBy(1);
        // Eof after the step means there was no next record, so Down on the last one appends.
        // own_insert_ is set only after Append has returned: an exception leaves it false, and
        // state changes on the way cannot reset it.
        if (ds->Eof() && may_insert) {
          ds->Append();
          own_insert_ = true;
        }
      });
      return true;
    case Qt::Key_PageUp:
      MoveBy(-VisibleRowCount());
      return true;
    case Qt::Key_PageDown:
      MoveBy(VisibleRowCount());
      return true;
    case Qt::Key_Home:
      if (!ctrl) return false;
      GoFirst();
      return true;
    case Qt::Key_End:
      if (!ctrl) return false;
      GoLast();
      return true;
    case Qt::Key_Insert:
      if (!plain || !may_insert) return false;
      Run([&] {
        ds->Insert();
        own_insert_ = true;
      });
      return true;
    case Qt::Key_Delete:
      // Unlike inserting, deleting does not depend on dgEditing, only on the grid and the data set
      // being writable and a record being there.
      if (!ctrl || read_only_ || !ds->CanModify() || ds->IsEmpty()) return false;
      if ((options_ & dgConfirmDelete) != 0) {
        const TModalResult answer = Messages()->MessageDlg(
            MessageDlgRequest{u"Datensatz l\u00F6schen?", TMsgDlgType::mtConfirmation,
                              TMsgDlgButtons{TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, TMsgDlgBtn::mbCancel});
        if (answer != mrOk) return true;
      }
      Run([&] { ds->Delete(); });
      return true;
    case Qt::Key_Escape:
      // Outside an edit or insert there is nothing to give up, so Escape goes on to the table
      // view.
      if (!zetdb::IsEditMode(ds->State())) return false;
      Run([&] { ds->Cancel(); });
      return true;
    default:
      return false;
  }
}

// Called before the bar takes over its new value. The closing SyncScrollBar therefore places it by
// where the data set really ended up, also when the move was refused. SliderMove falls to the
// default, since a drag is dealt with on release.
void TDBGrid::ScrollAction(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: MoveBy(1); break;
    case QAbstractSlider::SliderSingleStepSub: MoveBy(-1); break;
    case QAbstractSlider::SliderPageStepAdd: MoveBy(VisibleRowCount()); break;
    case QAbstractSlider::SliderPageStepSub: MoveBy(-VisibleRowCount()); break;
    case QAbstractSlider::SliderToMinimum: GoFirst(); break;
    case QAbstractSlider::SliderToMaximum: GoLast(); break;
    default: return;
  }
  SyncScrollBar();
}

// Puts the view's current cell on the data set's active record, in the remembered column limited
// to the existing ones. Without a record or a column the selection is cleared. syncing_ is held
// meanwhile so that currentChanged does not answer with a move.
void TDBGrid::SyncCurrent() {
  syncing_ = true;
  const int row = model_->ActiveRow();
  const int columns = ColumnCount();
  if (row >= 0 && columns > 0) {
    const int column = std::clamp(selected_column_, 0, columns - 1);
    const QModelIndex index = model_->index(row, column);
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if ((options_ & dgRowSelect) != 0) flags |= QItemSelectionModel::Rows;
    if (view_->currentIndex() != index) {
      view_->selectionModel()->setCurrentIndex(index, flags);
    } else {
      // The same cell, perhaps under another selection mode.
      view_->selectionModel()->select(index, flags);
    }
  } else if (view_->selectionModel() != nullptr) {
    view_->selectionModel()->clear();
  }
  syncing_ = false;
  SyncScrollBar();
}

// Uses real record numbers where the data set supplies them: record 10 of 50 gives range 0 to 49
// and value 9. Otherwise the bar has three positions: 0 at the beginning, 2 at the end and 1
// anywhere between. Signals are blocked so that placing the bar is not reported as a change.
void TDBGrid::SyncScrollBar() {
  QSignalBlocker block(vbar_);
  zetdb::TDataSet* ds = DataSet();
  if (ds == nullptr || !model_->Active()) {
    vbar_->setRange(0, 0);
    return;
  }
  try {
    const int count = ds->RecordCount();
    const int recno = ds->RecNo();
    if (count > 0 && recno > 0) {
      three_positions_ = false;
      vbar_->setRange(0, count - 1);
      vbar_->setPageStep(std::max(1, VisibleRowCount()));
      vbar_->setValue(recno - 1);
    } else if (ds->State() == zetdb::dsInsert && !three_positions_) {
      // A new record has no number yet: the bar stays where it was.
    } else {
      three_positions_ = true;
      vbar_->setRange(0, 2);
      vbar_->setPageStep(1);
      vbar_->setValue(ds->Bof() ? 0 : (ds->Eof() ? 2 : 1));
    }
  } catch (...) {
    // Called from signal handlers, where an exception must not get out; a count that cannot be
    // read leaves a bar that cannot be moved.
    vbar_->setRange(0, 0);
  }
}

// Only whole rows count: a viewport of 205 pixels with rows of 20 gives 10. There is at least one,
// so a view not yet laid out still has a window for the active record.
void TDBGrid::UpdateWindowRows() {
  const int row_height = std::max(1, view_->verticalHeader()->defaultSectionSize());
  const int rows = std::max(1, view_->viewport()->height() / row_height);
  if (rows == model_->WindowRows()) return;
  Run([&] { model_->SetWindowRows(rows); });
}

void TDBGrid::CellRefused(int /*row*/, int column, const QString& text, const QString& message) {
  // Shown once the editor has closed; then the editor opens again on the
  // same cell with what the user typed, if the record is still the current
  // one: meanwhile another may have been made or scrolled to, and it must
  // not get the text. A record is known by its bookmark; a new record has
  // none, and is the same while the window has not changed.
  zetdb::TDataSet* ds = DataSet();
  const bool new_record = ds != nullptr && ds->State() == zetdb::dsInsert;
  zetdb::TBookmark record;
  try {
    // If the bookmark cannot be read it stays empty; StillCurrent then says no, and the typed text
    // is given up rather than put into a record that may be another one.
    if (ds != nullptr && !new_record) record = ds->GetBookmark();
  } catch (...) {
  }
  const uint64_t changes = window_changes_;
  refused_in_editor_ = true;
  QTimer::singleShot(0, this, [this, column, text, message, new_record, record, changes] {
    refused_in_editor_ = false;
    // The message comes before the check, because the data set can move or close while the box is
    // open.
    ShowError(message);
    // The record's row may have moved in the window meanwhile.
    const int now = model_->ActiveRow();
    if (now < 0 || !StillCurrent(new_record, record, changes)) return;
    const QModelIndex index = model_->index(now, column);
    view_->setCurrentIndex(index);
    // The cast is needed because the view's own three-argument edit() hides the one-argument form
    // of the base class.
    static_cast<QAbstractItemView*>(view_)->edit(index);
    if (auto* line = qobject_cast<QLineEdit*>(editor_.data())) {
      line->setText(text);
      // Still the user's pending value: a post must meet it again.
      line->setModified(true);
    }
  });
}

// Tells whether the active record is still the one whose text was refused. For an existing record,
// an insert begun since then rules it out before the bookmarks are compared, and an error in
// comparing counts as no.
bool TDBGrid::StillCurrent(bool new_record, const zetdb::TBookmark& record, uint64_t changes) {
  zetdb::TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active()) return false;
  if (new_record) return ds->State() == zetdb::dsInsert && changes == window_changes_;
  try {
    return ds->State() != zetdb::dsInsert && !record.empty() && ds->CompareBookmarks(record, ds->GetBookmark()) == 0;
  } catch (...) {
    return false;
  }
}

void TDBGrid::CancelEditor() {
  if (QWidget* editor = editor_.data()) {
    // Closes through the delegate's signal without a commit before it, so the typed text is
    // dropped and not written to the field.
    emit view_->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
  }
}

void TDBGrid::WritePendingEditor() {
  auto* line = qobject_cast<QLineEdit*>(editor_.data());
  // The text belongs to the record the editor was opened on; if another row is active now, writing
  // it would change the wrong record.
  if (line == nullptr || editor_index_.row() != model_->ActiveRow()) return;
  zetdb::TField* f = model_->FieldAt(editor_index_.column());
  if (f == nullptr || !line->isModified()) return;
  try {
    SetFieldText(f, line->text());
  } catch (...) {
    // Remembered for the delegate's eventFilter, which keeps this editor open when the error box
    // takes the focus. The exception goes on to the caller, so the post learns of the refusal.
    refused_editor_ = line;
    refused_text_ = line->text();
    throw;
  }
  refused_editor_ = nullptr;
  // Marks the text as written, so setModelData skips it when the editor closes after the post.
  line->setModified(false);
}

}  // namespace zetgui
