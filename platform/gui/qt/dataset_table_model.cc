/*
 * Presents the records a data link buffers as a Qt table model, so a row is a place in the link's
 * window and not a record number. When data, layout or state change, Link first drops the cached
 * record numbers, texts and active row, then has the model emit the matching Qt signals. data()
 * points the link at a row for the length of one read and remembers the display text. While the
 * data set's controls are disabled, display texts come from that cache alone. shown_rows_ is the
 * row count Qt was told, and changes only between a begin and an end call.
 */
#include "platform/gui/qt/dataset_table_model.h"

#include <QBrush>

#include <algorithm>

#include "platform/dataset/data_link.h"
#include "platform/gui/qt/field_data_link.h"
#include "platform/gui/qt/qt_text.h"
#include "platform/text/codepage.h"

namespace zetgui {

// The model's view of the data set: a data link whose window is the model's
// rows. Every notification arrives here, inside the data set's operation.
class TDataSetTableModel::Link : public zetdb::TDataLink {
 public:
  explicit Link(TDataSetTableModel* model) : model_(model) { SetVisualControl(true); }

 protected:
  // The caches go first in these handlers: the signals that follow can make a view read at once,
  // and it would get the record numbers of the previous window.
  void ActiveChanged() override {
    model_->ForgetShown();
    model_->LinkActiveChanged();
  }
  void DataSetChanged() override {
    model_->ForgetShown();
    model_->LinkWindowChanged();
  }
  void DataSetScrolled(int) override {
    model_->ForgetShown();
    model_->LinkWindowChanged();
  }
  void LayoutChanged() override {
    model_->ForgetShown();
    model_->LinkLayoutChanged();
  }
  void RecordChanged(zetdb::TField*) override {
    model_->ForgetShown();
    model_->LinkRecordChanged();
  }
  void EditingChanged() override {
    model_->ForgetShown();
    // The row header shows the editing state, so only it is announced, not the cells. With no rows
    // the range would end at -1.
    if (model_->shown_rows_ > 0) emit model_->headerDataChanged(Qt::Vertical, 0, model_->shown_rows_ - 1);
    emit model_->editingChanged();
  }
  void FocusControl(zetdb::TField* field) override {
    // The loop does not stop at the first match: a field shown in two columns is announced for
    // both, in column order.
    for (size_t i = 0; i < model_->columns_.size(); ++i) {
      if (model_->columns_[i].field == field) emit model_->focusField(static_cast<int>(i));
    }
  }
  void UpdateData() override {
    if (model_->pending_writer_) model_->pending_writer_();
  }

 private:
  TDataSetTableModel* model_;
};

namespace {

// Points the link at one row of its window for the scope of a read, so a
// painted cell reads its own row's values through the ordinary field
// accessors.
class RowScope {
 public:
  // The old active row is saved before the move and put back by the destructor, so it is restored
  // even when reading a field throws. A scope must stay short, as everyone using the link sees the
  // moved row meanwhile.
  RowScope(zetdb::TDataLink& link, int row) : link_(link), saved_(link.ActiveRecord()) { link_.SetActiveRecord(row); }
  ~RowScope() { link_.SetActiveRecord(saved_); }
  RowScope(const RowScope&) = delete;
  RowScope& operator=(const RowScope&) = delete;

 private:
  zetdb::TDataLink& link_;
  int saved_;
};

QString Ansi(const zet::AnsiString& text) { return ToQString(zet::AnsiToWide(text)); }

}  // namespace

TDataSetTableModel::TDataSetTableModel(QObject* parent) : QAbstractTableModel(parent), link_(std::make_unique<Link>(this)) {}

TDataSetTableModel::~TDataSetTableModel() {
  // The link goes first, so no notification reaches a half-destroyed model.
  link_.reset();
}

zetdb::TDataSource* TDataSetTableModel::DataSource() const { return link_->DataSource(); }

void TDataSetTableModel::SetDataSource(zetdb::TDataSource* source) {
  if (source == link_->DataSource()) return;
  ForgetShown();
  link_->SetDataSource(source);
  // Without an active data set the model is reset here, so that the previous source's rows and
  // default columns are gone in any case.
  if (source == nullptr || !link_->Active()) LinkActiveChanged();
}

zetdb::TDataSet* TDataSetTableModel::DataSet() const { return link_->DataSet(); }

bool TDataSetTableModel::Active() const { return link_->Active(); }

void TDataSetTableModel::SetWindowRows(int rows) {
  rows = std::max(rows, 1);
  if (rows == link_->BufferCount()) return;
  // A new buffer count reads the records that now fit but tells no link.
  link_->SetBufferCount(rows);
  // Numbers and texts are cached by row, and after resizing the same row may hold another record.
  ForgetShown();
  if (link_->Active()) LinkWindowChanged();
}

int TDataSetTableModel::WindowRows() const { return link_->BufferCount(); }

// True while the data set's controls are disabled. The program may then be stepping through
// records, so painting keeps to what was last shown instead of reading passing positions.
bool TDataSetTableModel::Frozen() const {
  const zetdb::TDataSet* ds = link_->DataSet();
  return ds != nullptr && ds->ControlsDisabled();
}

void TDataSetTableModel::ForgetShown() {
  recnos_.clear();
  shown_texts_.clear();
  shown_active_row_ = kRecNoNotAsked;
}

int TDataSetTableModel::ActiveRow() const {
  // If no row was remembered before the freeze, the link is asked after all, but the answer is not
  // stored, as it may be only a passing position.
  if (Frozen() && shown_active_row_ != kRecNoNotAsked) return shown_active_row_;
  const int row = !link_->Active() || link_->RecordCount() == 0 ? -1 : link_->ActiveRecord();
  if (!Frozen()) shown_active_row_ = row;
  return row;
}

int TDataSetTableModel::RecNoAt(int row) const {
  if (!link_->Active() || row < 0 || row >= link_->RecordCount()) return -1;
  // A record number may cost the data set a walk through its index (a disk
  // table counts the records before the row), and the striping asks for it
  // on every painted cell: each row's number is asked once per window.
  const auto at = static_cast<size_t>(row);
  if (at < recnos_.size() && recnos_[at] != kRecNoNotAsked) return recnos_[at];
  // Not cached, so the number is asked for properly once the controls are enabled again. A read
  // that fails below is cached as -1 and not repeated until ForgetShown.
  if (Frozen()) return -1;
  int recno = -1;
  try {
    RowScope scope(*link_, row);
    recno = link_->DataSet()->RecNo();
  } catch (...) {
    recno = -1;
  }
  // Rows can be asked in any order: row 5 first makes six entries, of which 0 to 4 stay marked as
  // not asked.
  if (at >= recnos_.size()) recnos_.resize(at + 1, kRecNoNotAsked);
  recnos_[at] = recno;
  return recno;
}

void TDataSetTableModel::SetColumns(std::vector<TDBGridColumn> columns) {
  beginResetModel();
  ForgetShown();
  columns_ = std::move(columns);
  // From here on a new field layout only binds these columns to their fields again and no longer
  // replaces them.
  customized_ = true;
  BindColumns();
  endResetModel();
  emit columnsChanged();
}

void TDataSetTableModel::ClearColumns() {
  beginResetModel();
  ForgetShown();
  // Emptied before ResetColumns, which would otherwise carry the old widths over to the default
  // columns.
  columns_.clear();
  customized_ = false;
  ResetColumns();
  endResetModel();
  emit columnsChanged();
}

void TDataSetTableModel::MoveColumn(int from, int to) {
  const int n = static_cast<int>(columns_.size());
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  beginResetModel();
  TDBGridColumn moved = std::move(columns_[static_cast<size_t>(from)]);
  columns_.erase(columns_.begin() + from);
  // The target counts after the removal: moving 0 to 2 in A, B, C leaves B, C and inserts at 2,
  // giving B, C, A.
  columns_.insert(columns_.begin() + to, std::move(moved));
  // A moved default column makes the columns the user's own.
  customized_ = true;
  ForgetShown();
  endResetModel();
  emit columnsChanged();
}

void TDataSetTableModel::SetColumnWidth(int column, int width) {
  if (column >= 0 && column < static_cast<int>(columns_.size())) columns_[static_cast<size_t>(column)].width = width;
}

zetdb::TField* TDataSetTableModel::FieldAt(int column) const {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return nullptr;
  return columns_[static_cast<size_t>(column)].field;
}

void TDataSetTableModel::SetEditingAllowed(bool v) {
  if (editing_allowed_ == v) return;
  editing_allowed_ = v;
  // flags() now answers differently for the cells, so views are told to look at them again.
  if (shown_rows_ > 0 && !columns_.empty()) emit dataChanged(index(0, 0), index(shown_rows_ - 1, columnCount() - 1));
}

QColor TDataSetTableModel::StripeColor() const { return stripe_ ? stripe_() : QColor(); }

bool TDataSetTableModel::EditRecord() { return link_->Edit(); }

void TDataSetTableModel::BindColumns() {
  zetdb::TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
  // Fields are looked up by name each time, as a pointer kept from an earlier activation or layout
  // may no longer be valid. A column left without a field shows empty cells.
  for (TDBGridColumn& c : columns_) c.field = ds != nullptr ? ds->FindField(c.field_name) : nullptr;
}

// Call it only between beginResetModel and endResetModel: it can change the number of columns and
// emits nothing itself.
void TDataSetTableModel::ResetColumns() {
  if (customized_) {
    BindColumns();
    return;
  }
  std::vector<TDBGridColumn> old = std::move(columns_);
  columns_.clear();
  zetdb::TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
  // An inactive data set leaves no default columns, and their widths go with them; customized
  // columns stay, unbound.
  if (ds == nullptr) return;
  for (zetdb::TField* f : ds->Fields()) {
    if (!f->Visible()) continue;
    TDBGridColumn c;
    c.field_name = f->FieldName();
    c.field = f;
    // A width the user gave a default column survives a new field layout.
    for (const TDBGridColumn& o : old) {
      if (o.field_name == c.field_name) c.width = o.width;
    }
    columns_.push_back(std::move(c));
  }
}

void TDataSetTableModel::LinkActiveChanged() {
  beginResetModel();
  ResetColumns();
  shown_rows_ = link_->Active() ? link_->RecordCount() : 0;
  endResetModel();
  emit columnsChanged();
  emit windowChanged();
}

void TDataSetTableModel::LinkLayoutChanged() {
  beginResetModel();
  ResetColumns();
  shown_rows_ = link_->Active() ? link_->RecordCount() : 0;
  endResetModel();
  emit columnsChanged();
  emit windowChanged();
}

// Rows are added or removed at the end, whichever records came or went, and then all are reported
// as changed. Going from 5 to 8 inserts rows 5 to 7 and refreshes 0 to 7. Unlike a reset, this
// lets a view keep its selection.
void TDataSetTableModel::LinkWindowChanged() {
  const int n = link_->Active() ? link_->RecordCount() : 0;
  if (n > shown_rows_) {
    beginInsertRows(QModelIndex(), shown_rows_, n - 1);
    shown_rows_ = n;
    endInsertRows();
  } else if (n < shown_rows_) {
    beginRemoveRows(QModelIndex(), n, shown_rows_ - 1);
    shown_rows_ = n;
    endRemoveRows();
  }
  if (n > 0) {
    if (!columns_.empty()) emit dataChanged(index(0, 0), index(n - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, 0, n - 1);
  }
  emit windowChanged();
}

void TDataSetTableModel::LinkRecordChanged() {
  const int row = ActiveRow();
  // The active row can lie beyond the rows announced so far; Qt must not be given an index outside
  // them.
  if (row < 0 || row >= shown_rows_) return;
  if (!columns_.empty()) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int TDataSetTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_rows_; }

int TDataSetTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TDataSetTableModel::data(const QModelIndex& index, int role) const {
  // Both counts are checked, since the link's count can already differ from shown_rows_ before its
  // notification has been handled.
  if (!index.isValid() || !link_->Active() || index.row() >= shown_rows_ || index.row() >= link_->RecordCount()) {
    return {};
  }
  const zetdb::TField* f = FieldAt(index.column());
  if (f == nullptr) return {};
  try {
    switch (role) {
      case Qt::DisplayRole: {
        const std::pair<int, int> cell(index.row(), index.column());
        // A cell that was not painted before the freeze stays empty until it can be read again.
        if (Frozen()) {
          const auto shown = shown_texts_.find(cell);
          return shown != shown_texts_.end() ? shown->second : QVariant();
        }
        RowScope scope(*link_, index.row());
        QVariant text = FieldText(f, true);
        shown_texts_[cell] = text;
        return text;
      }
      // Edit text is read afresh each time, even while frozen, and never enters the display cache.
      case Qt::EditRole: {
        RowScope scope(*link_, index.row());
        return FieldText(f, false);
      }
      case Qt::TextAlignmentRole:
        switch (f->Alignment()) {
          case zetdb::taRightJustify: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
          case zetdb::taCenter: return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
          default: return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        }
      case Qt::BackgroundRole: {
        const QColor stripe = StripeColor();
        if (!stripe.isValid()) return {};
        const int recno = RecNoAt(index.row());
        // Striping follows the record, not the row: records 1, 3 and 5 keep their colour while
        // scrolling, and an unknown number (-1) stays plain.
        if (recno > 0 && recno % 2 == 1) return QBrush(stripe);
        return {};
      }
      default:
        return {};
    }
  } catch (...) {
    // Views call this while painting, and Qt does not support exceptions passing through its event
    // handling.
    return {};
  }
}

bool TDataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Edit() works on the current record, so text for any other row would land in the wrong one.
  if (role != Qt::EditRole || !index.isValid() || index.row() != ActiveRow()) return false;
  if ((flags(index) & Qt::ItemIsEditable) == 0) return false;
  zetdb::TField* f = FieldAt(index.column());
  const QString text = value.toString();
  try {
    // The record goes into edit state before the field is written; if that is declined, nothing is
    // written and no refusal is signalled.
    if (!link_->Edit()) return false;
    SetFieldText(f, text);
    return true;
  } catch (const std::exception& e) {
    // The returned false carries no reason, so the signal hands over the cell, the text as typed
    // and the message.
    emit cellRefused(index.row(), index.column(), text, ErrorMessage(e));
  } catch (...) {
    emit cellRefused(index.row(), index.column(), text, QStringLiteral("Unbekannter Fehler"));
  }
  return false;
}

Qt::ItemFlags TDataSetTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const zetdb::TField* f = FieldAt(index.column());
  try {
    // If one of these checks throws, the cell stays selectable but not editable.
    if (editing_allowed_ && !link_->ReadOnly() && f != nullptr && !f->IsBlob() && f->CanModify()) {
      result |= Qt::ItemIsEditable;
    }
  } catch (...) {
  }
  return result;
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  if (orientation == Qt::Horizontal) {
    if (section < 0 || section >= static_cast<int>(columns_.size())) return {};
    const TDBGridColumn& c = columns_[static_cast<size_t>(section)];
    // A column's own title wins, then the bound field's display name; an unbound column falls back
    // to its field name.
    if (!c.title.isEmpty()) return c.title;
    return c.field != nullptr ? Ansi(c.field->DisplayName()) : Ansi(c.field_name);
  }
  // The indicator: the current record, and whether it is edited or new.
  if (section != ActiveRow()) return QString();
  const zetdb::TDataSet* ds = link_->DataSet();
  if (ds == nullptr) return QString();
  switch (ds->State()) {
    case zetdb::dsInsert: return QStringLiteral("\u2731");
    case zetdb::dsEdit: return QStringLiteral("\u270E");
    default: return QStringLiteral("\u25B6");
  }
}

}  // namespace zetgui
