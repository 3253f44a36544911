// The dataset command function: every window of the framework drives its
// data sets by short command words ("open", "next", "edit", "post", "del"
// ...) instead of method calls, so one place decides what a refused
// precondition answers and what happens to an error.
//
// DBCmd catches every std::exception a command raises (the data-set
// framework's, the engine's), keeps its text in DBLastError, appends it to
// the process-wide DBErrors and then treats it by the caller's error mode:
//
//   -1  the pending edit or insert is cancelled
//    0  (and any other value) nothing more: the record stays as it is
//    1  the error box shows the text
//    2  a new zetdb::Exception carrying the text is raised
//
// An error the program's route takes over (platform/gui/error_route.h: a
// damaged document, whose repair it offers) is recorded but not shown;
// mode 2 raises it as it was, mode -1 still cancels.
//
// A refused precondition (a read-only data set, an empty one, BOF or EOF,
// No to the delete question) answers false and records nothing. Objects
// that are no std::exception pass through unchanged.
//
// The globals are the dataset unit's: one instance, used on the GUI thread
// only, without locks; tests reset them with ResetDBModForTesting.
#pragma once

#include <string_view>
#include <vector>

#include "framework/colors.h"
#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;
using zetdb::TDataSet;

struct DBModGlobals {
  // The message of the last error DBCmd or a record copy caught; cleared
  // at the start of every command.
  WideString DBLastError;
  // The program's route took that error over (and answers it itself).
  bool DBLastErrorRouted = false;
  // Every caught error text, and the lines an import refused. Callers clear
  // it before a batch and show it afterwards.
  std::vector<WideString> DBErrors;
  // What "new" and "editnew" stand for; its first letter steers NewRec.
  WideString NewRecMode = u"app";
  // What "apost" stands for.
  WideString APostCmd = u"refreshx";
  // The colour of every second grid row (0: no striping), and the one a
  // program switches on.
  TColor GridStripeColor = 0;
  TColor GridStripeDefault = 0xFEF1D8;
};

DBModGlobals& DBMod();
void ResetDBModForTesting();

// Runs one command word (any case) on the data set; see the table in the
// source. False for an empty word, a missing data set, a word it does not
// know, a refused precondition or an error.
bool DBCmd(TDataSet* dataset, std::u16string_view command, int error_mode = 0);

// Starts a new record: inserted before the current record when the first
// letter of NewRecMode is not "a" and the current record is not the last,
// appended otherwise. Always true.
bool NewRec(TDataSet* dataset);

// The length of a run of records by the framework's counts: 0 goes to the
// first record and takes every record (the record count, or no limit when
// the data set cannot count), a positive count takes that many from the
// current record. Loops over a run also end at the data set's end, so a
// count beyond it never visits the last record twice.
int StartRun(TDataSet* dataset, int count);

// Screen updates of a data set suspended for a scope (DisableControls and
// EnableControls), also when an exception passes.
class ControlsDisabled {
 public:
  explicit ControlsDisabled(TDataSet* dataset) : dataset_(dataset) {
    if (dataset_ != nullptr) dataset_->DisableControls();
  }
  // Enabling tells the data links; a link that fails then cannot be
  // reported from a destructor, so its error is dropped.
  ~ControlsDisabled() {
    if (dataset_ == nullptr) return;
    try {
      dataset_->EnableControls();
    } catch (...) {
    }
  }
  ControlsDisabled(const ControlsDisabled&) = delete;
  ControlsDisabled& operator=(const ControlsDisabled&) = delete;

 private:
  TDataSet* dataset_;
};

// The text of a caught exception as the framework shows it: the program's
// words for it (zetgui::ErrorWords), never empty.
WideString ErrorText(const std::exception& error);

}  // namespace zetfw
