// TdbTool: the tool window, one modal dialog with a page for every data task
// of the framework. Each operation fills one page (the combined search and
// field filter two), hides the other tabs, sizes the window for the page,
// runs the dialog and answers when it closes.
//
//   query pages      Search, FieldFilter, SearchFilter, Filter, Sort,
//                    setValue, chgValue, getField
//   choice pages     selFields (field mapping), selField (field choice)
//   document page    Dok: records, structures or lines to print, copy, save
//   editor pages     SQL, Memo, Image, Blob (db_tool_editors.cc)
//   file transfers   DBExport, DBImport, ExportToExcel, getSvFile
//
// The dialog works on one data set at a time through its data source DBx,
// which keeps pointing at the last data set until the next operation; the
// values typed into the value boxes stay in their most-recently-used lists
// for the rest of the run. Files are chosen through the file dialog seam,
// messages go through the message seam, the clipboard through its seam.
//
// Editors and writability. An editor page opens read-only, and stores
// nothing, when the caller asks so, when the data set refuses changes or
// when the field is read-only: its load and delete buttons are disabled and
// its memo cannot be typed into.
//
// Every button runs guarded: an exception is shown and never reaches the
// event loop.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "framework/gui/picture.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;

namespace zetgui {
class TDBGrid;
class TDBMemo;
}

namespace zetfw {

using zet::WideString;
using zetdb::TDataSet;

class TdbTool : public QDialog {
  Q_OBJECT
 public:
  explicit TdbTool(QWidget* parent = nullptr);
  ~TdbTool() override;

  // ---- query and choice pages
  // Searches until "Abbrechen"; a miss shows "Nicht gefunden" and the value.
  void Search(TDataSet* dataset, std::u16string_view fields, std::u16string_view field);
  bool FieldFilter(TDataSet* dataset, std::u16string_view fields, std::u16string_view field);
  bool SearchFilter(TDataSet* dataset, std::u16string_view fields, std::u16string_view field);
  bool Filter(TDataSet* dataset, std::u16string_view fields, std::u16string_view dialect, bool apply);
  bool Sort(TDataSet* dataset, std::u16string_view fields, int sort_fields);
  bool setValue(TDataSet* dataset, std::u16string_view fields);
  bool chgValue(TDataSet* dataset, std::u16string_view fields);
  bool Dok(TDataSet* dataset, std::u16string_view kind, std::u16string_view fields);
  bool Dok(const std::vector<WideString>& lines);
  bool Dok(std::u16string_view text);
  bool selFields(TDataSet* source, TDataSet* target, std::u16string_view target_fields);
  bool selFields(std::u16string_view header, TDataSet* target, std::u16string_view target_fields);
  bool selField(TDataSet* dataset, WideString& fields);
  bool selField(std::u16string_view list, WideString& fields);
  bool getField(TDataSet* dataset);

  // ---- editor pages and file transfers
  bool SQL(std::u16string_view text);
  bool Memo(TDataSet* dataset, std::u16string_view field, bool read_only);
  bool Image(TDataSet* dataset, std::u16string_view field, std::u16string_view file, bool read_only = false);
  bool Blob(TDataSet* dataset, std::u16string_view field, std::u16string_view file, bool read_only = false);
  int DBExport(TDataSet* dataset, std::u16string_view fields);
  int DBImport(TDataSet* dataset, std::u16string_view fields);
  void ExportToExcel(TDataSet* dataset, std::u16string_view fields);
  WideString getSvFile(std::u16string_view default_ext, std::u16string_view filter);

  // ---- the dialog's fields
  zetdb::TDataSource* DBx() const { return dbx_.get(); }
  zetdb::TField* Fieldx = nullptr;
  WideString Fields;      // mapping result, field of the field filter, field list of Dok
  WideString Field;       // result of getField
  WideString SortStr;     // result of Sort
  WideString FilterOld;   // the data set's filter before the filter page
  WideString FileName;    // file of the memo, picture and binary pages
  WideString FileExt;     // its extension, without "."
  int64_t Size = 0;       // size of the binary field
  WideString SQLDialect;
  bool Resu = false;
  bool Ok = false;
  // The error list the document page shows for "err".
  std::vector<WideString> ErrList;
  // The lines on the document page.
  const std::vector<WideString>& DokLines() const { return dok_lines_; }
  // The text of the SQL page.
  WideString SQLText() const;

 private:
  struct Page;
  void Build();
  QWidget* BuildSearch();
  QWidget* BuildFieldFilter();
  QWidget* BuildFilter();
  QWidget* BuildSort();
  QWidget* BuildSetValue();
  QWidget* BuildChgValue();
  QWidget* BuildDok();
  QWidget* BuildSelFields();
  QWidget* BuildSelField();
  QWidget* BuildField();
  QWidget* BuildSQL();
  QWidget* BuildMemo();
  QWidget* BuildImage();
  QWidget* BuildBlob();

  // Shows the named pages (the first in front) and runs the dialog.
  int ShowPages(std::initializer_list<const char*> pages);
  void Use(TDataSet* dataset);
  std::vector<WideString> FieldsOfType(std::u16string_view fields, std::u16string_view types) const;
  void FillFieldBox(QComboBox* box, const std::vector<WideString>& fields, std::u16string_view preset);
  void SearchStep(int direction);
  void RebuildFilterPreview();
  void SetDokLines(std::vector<WideString> lines);
  void PairSelected();
  void SplitSelected();
  void AutoPair();
  void ShowPicture();
  void ShowBlobInfo();
  bool EditorWritable(TDataSet* dataset, std::u16string_view field, bool read_only) const;
  QPushButton* Button(QWidget* page, const char* name, const QString& text);

  std::unique_ptr<zetdb::TDataSource> dbx_;
  std::unique_ptr<zetdb::TDataSource> sql_source_;
  std::unique_ptr<TDataSet> sql_rows_;
  QTabWidget* tabs_ = nullptr;

  // search and field filter
  QComboBox* search_value_ = nullptr;
  QComboBox* search_field_ = nullptr;
  QCheckBox* search_exact_ = nullptr;
  std::vector<WideString> search_fields_;
  QComboBox* ff_field_ = nullptr;
  QComboBox* ff_op_ = nullptr;
  QComboBox* ff_value_ = nullptr;
  // three-line filter
  QComboBox* f_field_[3] = {};
  QComboBox* f_op_[3] = {};
  QComboBox* f_value_[3] = {};
  QComboBox* f_join_[3] = {};
  QPlainTextEdit* f_preview_ = nullptr;
  // sort, set, replace, single field
  QComboBox* sort_[3] = {};
  QComboBox* set_field_ = nullptr;
  QComboBox* set_value_ = nullptr;
  QComboBox* chg_field_ = nullptr;
  QComboBox* chg_old_ = nullptr;
  QComboBox* chg_new_ = nullptr;
  QRadioButton* chg_whole_ = nullptr;
  QRadioButton* chg_part_ = nullptr;
  QComboBox* field_box_ = nullptr;
  // document page
  QLineEdit* dok_title_ = nullptr;
  QPlainTextEdit* dok_list_ = nullptr;
  std::vector<WideString> dok_lines_;
  // mapping and choice
  QListWidget* map_source_ = nullptr;
  QListWidget* map_target_ = nullptr;
  QListWidget* map_pairs_ = nullptr;
  std::vector<WideString> map_columns_;
  WideString map_sep_;
  QListWidget* choice_ = nullptr;
  // SQL page
  QPlainTextEdit* sql_text_ = nullptr;
  QPushButton* sql_run_ = nullptr;
  QLabel* sql_result_ = nullptr;
  zetgui::TDBGrid* sql_grid_ = nullptr;
  // memo page
  zetgui::TDBMemo* memo_ = nullptr;
  bool memo_changed_ = false;
  // picture page
  QLabel* image_view_ = nullptr;
  QScrollArea* image_area_ = nullptr;
  QLabel* image_name_ = nullptr;
  QCheckBox* image_zoom_ = nullptr;
  QCheckBox* image_convert_ = nullptr;
  Picture picture_;
  bool picture_changed_ = false;
  // binary page
  QLabel* blob_size_ = nullptr;
  QLabel* blob_file_ = nullptr;
  QLabel* blob_type_ = nullptr;
  WideString blob_field_;
  TDataSet* blob_dataset_ = nullptr;
};

// The tool window every grid frame and navigator uses: the one installed
// by the program's start-up, else one made on first use and kept for the
// run.
TdbTool* dbTool();
// Installs the program's tool window (it stays the caller's); nullptr goes
// back to the one made on first use.
void SetDbTool(TdbTool* tool);

}  // namespace zetfw
