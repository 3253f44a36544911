// TDBNavi: the navigator tool bar above every grid of the framework.
//
// It owns the data source (dbx) through which grid, memo and navigator
// reach the data set, shows a record counter (" 3/10"; " neu/10" while a
// record is inserted, " 0/0" on an empty table), and turns the
// clicks on its buttons and on the entries of its tools menu into dataset
// commands (DBCmd) and into the tool window's pages. Which buttons and menu
// entries a user sees is set by a text of function words (setFunc, see the
// source for the words and groups), so a window offers a read-only or a
// writing set without code of its own: "r" reads, "w" writes, "w+" also
// sets, replaces and deletes all.
//
// Buttons and menu entries are QActions named as the program knows them
// (btFirst ... btHelp, mnDuplicate ... mnReorg; the counter's is lRec);
// their visibility is the action's. While no data set is open (none bound,
// or a closed one) every button and tools-menu entry but "Schliessen" and
// "Help" is unavailable: it would have nothing to work on. execFunc runs a
// command by such a name or by its command word; the button and menu slots
// run it guarded, so an error (a post, a new record, an edit or a delete
// that failed) is shown and the record keeps the user's values.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string_view>

#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

class QAction;
class QIcon;
class QLabel;
class QMenu;
class QToolBar;

namespace zetfw {

using zet::WideString;
using zetdb::TDataSet;

class TDBNavi : public QWidget {
  Q_OBJECT
 public:
  explicit TDBNavi(QWidget* parent = nullptr);
  ~TDBNavi() override;

  zetdb::TDataSource* dbx() const { return dbx_.get(); }
  TDataSet* DataSet() const { return dbx_->DataSet(); }

  // Binds the data source to the data set and shows the writing set "w".
  void exec(TDataSet* dataset);
  // "r" or "w".
  void ReadOnly(bool read_only);
  void setFunc(std::u16string_view words);
  // Runs a button's or menu entry's command, or a command word. Errors of
  // post, insert, update and delete raise to the caller.
  void execFunc(std::u16string_view name);
  // The shared click handler: execFunc of the sender's name, guarded.
  void FuncClick(QObject* sender);
  // A program's own button at the end of the tool bar (with an icon when
  // given).
  void AddButton(QAction* button, const QIcon* icon = nullptr);
  // Places the named button at the lead button (offset <= 0: in front of
  // it, else behind it); "bt" goes in front of names without it.
  void setButtonPos(std::u16string_view button, std::u16string_view lead, int offset);
  int LoadFromFile(std::u16string_view file);
  int SaveToFile(std::u16string_view file, std::u16string_view separator, std::u16string_view fields);

  // The go-to-record question of a click on the counter.
  void CounterClick();
  // The tools menu's clipboard and table entries.
  void CopyRecords(bool all);
  void PasteRecords();
  void BackupTable();
  void RestoreTable();

  // A button or menu entry by its name (also lRec and the separators).
  QAction* Item(std::u16string_view name) const;
  // True when the named button or entry is shown by the function words.
  bool Shown(std::u16string_view name) const;
  QToolBar* ToolBar() const { return tool_bar_; }
  QMenu* ToolMenu() const { return menu_; }
  QLabel* Counter() const { return counter_; }

  WideString ExportFelder;
  WideString ImportFelder;
  WideString Filter;
  WideString SortStr;
  zetdb::TBookmark Bookmark;
  // Rewrites command words beginning with "@" and hears "sort:" + the sort.
  std::function<WideString(TDBNavi*, std::u16string_view)> myFunc;
  // Hears every command word that ran to its end.
  std::function<void(TDBNavi*, std::u16string_view)> afterFunc;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class CounterLink;
  void Build();
  QAction* AddTool(const char* name, const QString& text, int icon, bool caption, bool visible);
  QAction* AddEntry(const char* name, const QString& text, bool visible);
  void ApplyWord(std::u16string_view word, int depth);
  void SetShown(std::initializer_list<const char*> names, bool show);
  void UpdateCounter();
  // Makes the commands available while the data set is open.
  void UpdateCommands();
  // The fields set, replace, import and paste offer.
  WideString ImportFields() const;

  std::unique_ptr<zetdb::TDataSource> dbx_;
  std::unique_ptr<CounterLink> counter_link_;
  QToolBar* tool_bar_ = nullptr;
  QMenu* menu_ = nullptr;
  QLabel* counter_ = nullptr;
  std::vector<QAction*> separators_;
  // The buttons and entries that work on the data set.
  std::vector<QAction*> data_commands_;
};

}  // namespace zetfw
