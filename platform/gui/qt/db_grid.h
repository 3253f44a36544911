// TDBGrid: the data grid, a table view over TDataSetTableModel with a
// scroll bar of its own.
//
// The view shows the model's rows, which are the data set's window of
// records (dataset_table_model.h); the grid sets the window to the number
// of rows that fit. Scrolling therefore moves the data set: the scroll bar
// stands for the record number among the record count (a data set that
// cannot number its records gets three positions: first, somewhere, last),
// its arrows and pages move by one record and by a window, dragging and
// letting go goes to that record number; the arrow, page and Ctrl+Home /
// Ctrl+End keys and the mouse wheel move the current record the same way,
// and clicking a row makes its record current. A move the data set
// refuses (a pending edit that cannot be posted) is shown and the grid
// stays where it is.
//
// Options: in-place editing (a refused
// text is shown and the editor opens again with what the user typed), row
// selection, titles, the indicator column (current record, edit, insert),
// column resizing, column and row lines, Tab between cells, Insert for a
// new record and Down past the last record appending one when editing is
// on, Ctrl+Del deleting after a confirmation, Escape cancelling the
// record's edit, and cancelling an untouched new record that the grid
// made itself (Insert, Down) when the grid is left: a record another
// control made (a program's "new" button, the navigator) stays for the
// control the focus goes to. Dragging a column title reorders the
// columns; the title click that ends such a drag is not reported as a
// title click.
#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <cstdint>

#include "platform/dataset/db_types.h"
#include "platform/gui/qt/dataset_table_model.h"

namespace zetgui {

enum TDBGridOption : uint32_t {
  dgEditing = 1u << 0,
  dgAlwaysShowEditor = 1u << 1,
  dgTitles = 1u << 2,
  dgIndicator = 1u << 3,
  dgColumnResize = 1u << 4,
  dgColLines = 1u << 5,
  dgRowLines = 1u << 6,
  dgTabs = 1u << 7,
  dgRowSelect = 1u << 8,
  dgAlwaysShowSelection = 1u << 9,
  dgConfirmDelete = 1u << 10,
  dgCancelOnExit = 1u << 11,
  dgTitleClick = 1u << 12,
};
using TDBGridOptions = uint32_t;

class TDBGrid;

// The table view inside the grid; it hands moves of the current record to
// the grid.
//
// A click on the current cell opens its editor once the double-click
// interval has passed (a double click opens it at once), as the table view
// does; but a key typed within that interval opens the editor itself and is
// its first character. The table view would drop that key and then open
// the editor with its text selected, so that the next key replaced it
// ("12" typed quickly after the click became "2").
class TDBGridView : public QTableView {
  Q_OBJECT
 public:
  explicit TDBGridView(TDBGrid* grid);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

 private:
  TDBGrid* grid_;
  int wheel_rest_ = 0;
  // The editor a click on the current cell opens when it runs out; any
  // other way of editing or moving stops it.
  QTimer* click_edit_;
  QPersistentModelIndex click_index_;
};

class TDBGrid : public QWidget {
  Q_OBJECT
 public:
  explicit TDBGrid(QWidget* parent = nullptr);
  ~TDBGrid() override;

  zetdb::TDataSource* DataSource() const { return model_->DataSource(); }
  void SetDataSource(zetdb::TDataSource* source);
  zetdb::TDataSet* DataSet() const { return model_->DataSet(); }

  TDataSetTableModel* Model() const { return model_; }
  TDBGridView* View() const { return view_; }
  QScrollBar* ScrollBar() const { return vbar_; }
  // The open cell editor, null when none is open.
  QWidget* Editor() const { return editor_.data(); }
  // Closes the open cell editor without writing its text, as Esc in it
  // does; nothing when none is open.
  void CancelEditor();

  TDBGridOptions Options() const { return options_; }
  void SetOptions(TDBGridOptions options);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v);

  // Columns (see TDataSetTableModel); widths here are pixels.
  void SetColumns(std::vector<TDBGridColumn> columns) { model_->SetColumns(std::move(columns)); }
  void ClearColumns() { model_->ClearColumns(); }
  const std::vector<TDBGridColumn>& Columns() const { return model_->Columns(); }
  int ColumnCount() const { return static_cast<int>(model_->Columns().size()); }
  int ColumnWidth(int column) const;
  void SetColumnWidth(int column, int width);
  // The width a column gets without one of its own.
  int DefaultColumnWidth(const zetdb::TField* field) const;

  // The column of the current cell and its field.
  int SelectedIndex() const;
  void SetSelectedIndex(int column);
  zetdb::TField* SelectedField() const;
  // The rows that fit the view (the data set's window for this grid).
  int VisibleRowCount() const;

  // Moves as the keys and the scroll bar do; false, with the error shown,
  // when the data set refused.
  bool MoveBy(int distance);
  bool GoFirst();
  bool GoLast();
  bool GoRecNo(int recno);

 signals:
  void titleClick(int column);
  void dblClick();
  void contextMenu(const QPoint& global_pos);

 private:
  friend class TDBGridView;
  friend class TDBGridDelegate;

  // Runs an operation on the data set; an error is shown (unless the
  // program's route takes it over, error_route.h) and the grid follows the
  // data set again. False after an error.
  bool Run(const std::function<void()>& body);
  void ApplyOptions();
  void ApplyWidths();
  void SyncCurrent();
  void SyncScrollBar();
  void UpdateWindowRows();
  void RowClicked(int row);
  bool HandleKey(QKeyEvent* event);
  void ScrollAction(int action);
  void CellRefused(int row, int column, const QString& text, const QString& message);
  void WritePendingEditor();
  // Whether the current record is the one a refusal was about: the record
  // of `record`'s bookmark, or, for a new record, the one still inserted
  // with the window unchanged since `changes`.
  bool StillCurrent(bool new_record, const zetdb::TBookmark& record, uint64_t changes);

  TDataSetTableModel* model_;
  TDBGridView* view_;
  QScrollBar* vbar_;
  TDBGridOptions options_;
  bool read_only_ = false;
  bool syncing_ = false;
  bool title_dragged_ = false;
  bool applying_widths_ = false;
  bool three_positions_ = false;
  bool moving_from_view_ = false;
  bool closing_ = false;
  int selected_column_ = 0;
  QPointer<QWidget> editor_;
  QModelIndex editor_index_;
  // The open editor whose text the field refused when a post wrote it, and
  // that text: the box showing the refusal must not make it write again.
  QPointer<QWidget> refused_editor_;
  QString refused_text_;
  // The text of the editor being closed was refused just now.
  bool refused_in_editor_ = false;
  // The data set is in insert state for a record the grid's own keys made.
  bool own_insert_ = false;
  // Counts the changes of the model's window, so a refusal shown later
  // knows whether the new record it was about is still there.
  uint64_t window_changes_ = 0;
};

}  // namespace zetgui
