// TUncertainSaves: the receipts whose save could neither be finished nor
// undone (the device failed at its very end: every page of it may be in
// the document, or not), remembered until the repair the document then
// needs has run, at this start or a later one, so that its report names
// each of them as kept or not: nobody types in again a receipt the
// document holds, or trusts one it lacks.
//
// A receipt is remembered by its number and a fingerprint of what was
// entered (date, names, amount, VAT rate); it counts as kept when the
// repaired document holds that number with those values. The list belongs
// to one document and lives in the settings file (key
// "UnsicherGespeichert"), since the device that failed the save may be the
// document's: it outlasts the program. Where the settings file cannot be
// written, the list lives as long as the program.
//
// Used by the data module on the GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/receipt_database.h"
#include "platform/dataset/dataset.h"

namespace zetapp {

class TUncertainSaves {
 public:
  // Remembers the receipt `receipts` holds in its edit buffer (the one
  // whose save just failed so) for the document `document`. A list kept for
  // another document is given up.
  void Remember(const WideString& document, const TDataSet* receipts);
  // Whether the receipt numbered `nr` of `document` is one of them.
  bool Holds(const WideString& document, int32_t nr);
  // The lines (each ending in a line break) that the report of a repair of
  // `document` adds for them: each remembered receipt as kept, missing, or
  // there without its last change, looked up in `receipts` (the repaired
  // document's receipts table, open; it is moved). With none remembered, a
  // repair that mended a save that did not finish (`last_save_unfinished`)
  // names the receipt with the highest number instead, so the user knows
  // where the document ends. Empty otherwise. The list stays until Forget:
  // the report that carries these lines may still be lost with the repair.
  WideString Describe(const WideString& document, TDataSet* receipts, bool last_save_unfinished);
  // Forgets the list of `document`, once a report naming its receipts is in
  // the document.
  void Forget(const WideString& document);

 private:
  struct TEntry {
    int32_t Nr = 0;
    uint32_t Fingerprint = 0;
    WideString Name;  // as entered, for the report
  };
  // The list of `document` from the settings file (or as held when it
  // could not be written).
  void Load(const WideString& document);
  void Store();

  WideString document_;
  std::vector<TEntry> entries_;
  bool loaded_ = false;
};

}  // namespace zetapp
