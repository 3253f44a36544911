// TDataSetTableModel: a Qt table model over any data set, read through the
// data set's record-buffer window.
//
// The model's rows are not the table's rows: they are the window of
// records the data set holds in its buffer ring for this model's link (as
// many as the view shows). Reading a cell points the link at that buffer
// and asks the field; nothing beyond the window is ever read, so a table of
// a million rows opens and scrolls at the cost of the rows on screen. The
// view that shows the model moves the data set (MoveBy, RecNo, First,
// Last) to scroll, and the model follows through its link: a scroll
// changes the rows' data in place, a growing or shrinking window inserts or
// removes rows, and only a change of the columns resets the model.
//
// Columns are either the data set's visible fields in field order (the
// default, rebuilt when the field layout changes) or a list of field names
// set by the program (customized); a customized column whose field is
// missing stays empty. Widths are kept here so a layout can be saved; -1
// leaves the width to the view.
//
// Cells: the display role is the field's display text, the edit role its
// editing text; a cell is editable when the model allows editing, the
// field can be modified and is no BLOB. Writing a cell puts the data set
// into edit state and sets the field's text; a refused text is reported by
// cellRefused and leaves the field as it was. Pending cell text is written
// when the data set asks for it (before a post) through PendingWriter,
// which may raise, so a refused value stops the post.
//
// While the data set's controls are disabled (a report or an export walking
// its records, the buffers holding whatever record the walk is at), the
// model answers with the texts, record numbers and current row it gave
// last, and nothing for a cell it did not show; every notification of the
// link forgets them.
//
// Every read that fails (a field that cannot give its text) shows nothing;
// no exception leaves a model method.
#pragma once

#include <QAbstractTableModel>
#include <QColor>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"

namespace zetgui {

struct TDBGridColumn {
  zet::AnsiString field_name;
  QString title;  // empty: the field's display name
  int width = -1;
  zetdb::TField* field = nullptr;  // bound while the data set is open
};

class TDataSetTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TDataSetTableModel(QObject* parent = nullptr);
  ~TDataSetTableModel() override;

  zetdb::TDataSource* DataSource() const;
  void SetDataSource(zetdb::TDataSource* source);
  zetdb::TDataSet* DataSet() const;
  bool Active() const;

  // Rows of the window (the link's buffer count), at least 1.
  void SetWindowRows(int rows);
  int WindowRows() const;
  // The row of the data set's current record, -1 without one.
  int ActiveRow() const;
  // The data set's record number of a row, -1 when unknown.
  int RecNoAt(int row) const;

  const std::vector<TDBGridColumn>& Columns() const { return columns_; }
  bool Customized() const { return customized_; }
  // Customized columns (field names, titles, widths).
  void SetColumns(std::vector<TDBGridColumn> columns);
  // Back to the default columns.
  void ClearColumns();
  void MoveColumn(int from, int to);
  void SetColumnWidth(int column, int width);
  zetdb::TField* FieldAt(int column) const;

  bool EditingAllowed() const { return editing_allowed_; }
  void SetEditingAllowed(bool v);
  // A colour for every record with an odd record number (invalid: none);
  // asked on every paint, so a program-wide setting takes effect at once.
  void SetStripeColor(std::function<QColor()> color) { stripe_ = std::move(color); }
  QColor StripeColor() const;
  // Called when the data set collects pending values; writes an open cell
  // editor's text and may raise.
  void SetPendingWriter(std::function<void()> writer) { pending_writer_ = std::move(writer); }
  // Starts editing the current record (false when the data set refuses).
  bool EditRecord();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 signals:
  // After the window's records changed (scroll, refresh, post, open).
  void windowChanged();
  // After the columns were rebuilt (the model was reset).
  void columnsChanged();
  void editingChanged();
  void focusField(int column);
  // A cell's text the field refused, with the data set's message.
  void cellRefused(int row, int column, const QString& text, const QString& message);

 private:
  class Link;
  friend class Link;

  void LinkActiveChanged();
  void LinkWindowChanged();
  void LinkRecordChanged();
  void LinkLayoutChanged();
  void BindColumns();
  void ResetColumns();
  // The data set's controls are disabled: the model shows what it showed.
  bool Frozen() const;
  void ForgetShown();

  std::unique_ptr<Link> link_;
  std::vector<TDBGridColumn> columns_;
  bool customized_ = false;
  bool editing_allowed_ = true;
  int shown_rows_ = 0;
  // The record numbers of the window's rows as far as asked; cleared at
  // every notification of the link, since any of them may move the window.
  static constexpr int kRecNoNotAsked = -2;
  mutable std::vector<int> recnos_;
  // The display texts of the cells and the current row as last shown.
  mutable std::map<std::pair<int, int>, QVariant> shown_texts_;
  mutable int shown_active_row_ = kRecNoNotAsked;
  std::function<QColor()> stripe_;
  std::function<void()> pending_writer_;
};

}  // namespace zetgui
