// TDBForm: the generic table window. A title bar, the grid frame with its
// navigator, a selection bar for picking a record and a status bar; shown
// modeless for editing, modally, as a record picker (select, wahl) and as a
// look-up that copies a field's value into a data-aware edit (DBedit).
//
// Closing: the window closes once the data set's pending edit is posted
// (DBCmd "post", error mode 1: a refused post is shown and the window stays
// open with the user's values); a new record nobody wrote into is dropped
// instead. A closed or missing data set never keeps it open. Cancel gives the edit up and closes. Losing the activation
// posts quietly (failures are only recorded). Every close empties Filter
// and SearchStr and, with LoadPosVers, saves the grid layout first.
#pragma once

#include <QDialog>

#include <functional>
#include <string_view>

#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

class QLabel;
class QStatusBar;
class QToolBar;

namespace zetgui {
class TDBEdit;
}

namespace zetfw {

class TDBFrame;
using zet::WideString;
using zetdb::TDataSet;

class TDBForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDBForm(QWidget* parent = nullptr);
  ~TDBForm() override;

  // Modeless.
  void exec(std::u16string_view title, TDataSet* dataset, bool read_only, std::u16string_view fields);
  // Modal.
  void execModal(std::u16string_view title, TDataSet* dataset, bool read_only, std::u16string_view fields);
  // Modal, read-only picker: true when closed with OK.
  bool select(std::u16string_view title, TDataSet* dataset, std::u16string_view fields);
  // Modal picker positioned on `key` ("field=value", or a value of the
  // list's first field): true when closed with OK on a record.
  bool wahl(std::u16string_view title, TDataSet* dataset, std::u16string_view key, bool read_only,
            std::u16string_view fields);
  // Modal look-up for a data-aware edit: true when a record was taken; the
  // field's value is then in the edit, pending for its data set.
  bool DBedit(std::u16string_view title, TDataSet* dataset, bool read_only, zetgui::TDBEdit* edit,
              std::u16string_view field, std::u16string_view fields);

  WideString Filter;
  WideString SearchStr;
  WideString LoadPosVers;
  std::function<void(TDBForm*, std::u16string_view)> act;

  QWidget* pTitle = nullptr;
  QLabel* lTitle = nullptr;
  QToolBar* pWahl = nullptr;
  TDBFrame* DBFrame = nullptr;
  QStatusBar* StatusBar1 = nullptr;

  void done(int result) override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  TDataSet* DataSet() const;
  void Prepare(std::u16string_view title, TDataSet* dataset, bool read_only, std::u16string_view fields,
               bool picker);
  void Showing(bool picker);
  int RunModal();
  // Whether the window may close now (posting the pending edit).
  bool CanClose();

  bool closing_ = false;
  bool posting_ = false;
};

// The table window the program shows its tables in: the installed one, else
// one made on first use and kept for the run.
TDBForm* DBForm();
void SetDBForm(TDBForm* form);

}  // namespace zetfw
