// A receipt document filled at once through the engine: receipts numbered
// 1 .. count ("Kunde <nr>", amount <nr>, ten to a day) and the counter after
// them. For tests whose subject is what happens to such a document, not the
// data module's numbering.
#pragma once

#include <string>

#include "engine/components/zor_database.h"
#include "engine/components/zor_table.h"

namespace zettest {

// Sets the counter of the open database `name` so that the next receipt
// is numbered `next`.
inline void SetNextReceiptNumber(const char* name, int next) {
  zor::TZORTable counter;
  counter.SetDatabaseName(name);
  counter.SetTableName("Beleg");
  counter.Open();
  counter.Edit();
  counter.FieldByName("Nr")->SetAsInteger(next);
  counter.Post();
  counter.Close();
}

inline void FillReceiptsThroughEngine(const std::string& file, int count) {
  static constexpr const char* kName = "ReceiptFill";
  zor::TZORDatabase db;
  db.SetDatabaseName(kName);
  db.SetDatabaseFileName(file);
  db.MultiUser = true;
  db.Open();
  zor::TZORTable receipts;
  receipts.SetDatabaseName(kName);
  receipts.SetTableName("Zettelon");
  receipts.Open();
  db.StartTransaction();
  for (int nr = 1; nr <= count; ++nr) {
    receipts.Append();
    receipts.FieldByName("Nr")->SetAsInteger(nr);
    receipts.FieldByName("Datum")->SetAsDateTime(45000 + nr / 10);
    receipts.FieldByName("Name")->SetAsString("Kunde " + std::to_string(nr));
    receipts.FieldByName("Betrag")->SetAsFloat(nr);
    receipts.Post();
  }
  db.Commit();
  receipts.Close();
  SetNextReceiptNumber(kName, count + 1);
  db.Close();
}

}  // namespace zettest
