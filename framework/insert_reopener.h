// TMyAdo: re-opens a data set at its current record after an inserted
// record was posted, and after every refresh, for data sets whose freshly
// inserted rows only show their final values once read anew.
//
// Assign hooks the data set's after-edit, after-insert, after-post and
// after-refresh events that are still unassigned. Data holds, by the data
// set's component name, "1" while the current edit began as an insert and
// "0" otherwise. The hooks hold the list weakly: a data set that outlives
// its TMyAdo keeps harmless hooks.
//
// The framework keeps one app-wide TMyAdo (MyAdo()): the framework's start
// (LibraryStart) makes it and its end (LibraryShutdown) frees it. The
// program attaches it to nothing; it is there for a program that wants
// posted inserts read anew.
#pragma once

#include <map>
#include <memory>

#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

namespace zetfw {

class TMyAdo {
 public:
  TMyAdo() : data_(std::make_shared<std::map<zet::AnsiString, zet::AnsiString>>()) {}

  void Assign(zetdb::TDataSet* dataset);
  const std::map<zet::AnsiString, zet::AnsiString>& Data() const { return *data_; }

  // Closes and opens the data set, back on the record it stood on (when it
  // still exists).
  static void Reopen(zetdb::TDataSet* dataset);

 private:
  std::shared_ptr<std::map<zet::AnsiString, zet::AnsiString>> data_;
};

// The app-wide TMyAdo while the framework runs; none before its start and
// after its end.
TMyAdo* MyAdo();
// Made by the framework's start (a second call keeps the one there is) and
// freed by its end.
void MakeMyAdo();
void FreeMyAdo();

}  // namespace zetfw
