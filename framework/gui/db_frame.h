// TDBFrame: the framework's data-entry frame. A data grid bound to any data
// set, the navigator tool bar above it, panels on the four sides where a
// program hosts its own controls, a memo panel, the grid's context menu,
// columns from a field list, a column layout that can be kept in the
// registry, striped rows and double-click editors for memo, picture and
// binary fields.
//
// Layout text: the grid's columns in display order as "name:width" joined
// by "," (Nr:46,Datum:80); kept under the registry key "#t\Grid", value
// name = the frame's object name, "_" and a version when one is given. A
// stored layout only reorders and resizes the columns the grid already
// has: unknown names are dropped, missing columns keep their place at the
// end.
//
// Read-only frames open their editors read-only: a double click or the
// menu on a memo, picture or binary field of a read-only frame (or data
// set) shows the field and changes nothing.
#pragma once

#include <QWidget>

#include <memory>
#include <string_view>

#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

class QLabel;
class QMenu;
class QSplitter;

namespace zetgui {
class TDBGrid;
class TDBMemo;
}

namespace zetfw {

class TDBNavi;
using zet::WideString;
using zetdb::TDataSet;

class TDBFrame : public QWidget {
  Q_OBJECT
 public:
  explicit TDBFrame(QWidget* parent = nullptr);
  ~TDBFrame() override;

  // Binds grid and memo to the navigator's data source and sets the columns
  // from a field list: "#" keeps the designed columns, "" or "*" shows every
  // field.
  void exec(std::u16string_view fields);
  void exec(zetdb::TDataSource* source, std::u16string_view fields);
  void exec(TDataSet* dataset, std::u16string_view fields);
  // Replaces the columns ("field:width" entries).
  void setFields(std::u16string_view columns, int max_width);
  // "l", "r", "t", "b" (anywhere in the text; "ls"/"rs" with the splitter):
  // size < 0 hides, >= 2 sizes, 1 with a control fits the control.
  void ShowPanel(std::u16string_view letters, int size, QWidget* control);
  void setTitle(std::u16string_view text);
  // The column width limit: `max`, else MaxWidth, else the grid's width
  // less 10 (up to 60 pixels) or 20; no limit while the grid is not shown.
  int getMax(int max) const;
  void setMaxWidth(int max);
  WideString getPos() const;
  void setPos(std::u16string_view layout, int max);
  void LoadPos(std::u16string_view version);
  void SavePos(std::u16string_view version);
  void AutoPos(bool on);
  void ReadOnly(bool read_only);
  bool IsReadOnly() const { return read_only_; }
  void GridMut(bool editing);
  void CloseMemo();

  // The grid's events, callable as the grid calls them.
  void TitleClick(int column);
  void DblClick();
  // Sets the context menu's entries for the selected cell (before it opens).
  void PreparePopup();

  TDBNavi* DBNavi = nullptr;
  QWidget* PanelTop = nullptr;
  QWidget* pDetail = nullptr;
  zetgui::TDBGrid* DBGrid = nullptr;
  QWidget* PanelLeft = nullptr;
  QWidget* PanelRight = nullptr;
  QWidget* PanelBottom = nullptr;
  QWidget* MemoPanel = nullptr;
  zetgui::TDBMemo* DBMemo = nullptr;
  QMenu* mPop = nullptr;

  int MaxWidth = 0;
  WideString Version;
  bool AutoPosx = false;
  WideString PosLoad;
  WideString PosSave;
  zetdb::TField* cField = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  class StateLink;
  TDataSet* DataSet() const;
  WideString FieldName(const zetdb::TField* field) const;
  // Whether an editor opened from this frame may change its field.
  bool EditorsReadOnly() const;
  void RunMenu(const std::function<void(TDataSet*, const WideString&)>& body);
  void PasteIntoGrid();
  WideString LayoutName(std::u16string_view version) const;

  std::unique_ptr<StateLink> state_link_;
  QLabel* title_ = nullptr;
  QSplitter* sides_ = nullptr;
  QSplitter* detail_ = nullptr;
  bool read_only_ = false;
  bool limit_pending_ = false;
};

}  // namespace zetfw
