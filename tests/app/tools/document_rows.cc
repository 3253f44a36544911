// Prints what a receipt document holds, for the process tests that drive
// the program from outside and then read what it saved:
//
//   document_rows DOCUMENT
//
// One line per receipt in the order of the table's index (date, number):
// Nr|Name|Bezeichnung|Betrag, the amount with two decimals and a point;
// then "counter|N", the number the next new receipt gets (0 when the
// counter row is missing). Exit code 1, with the reason on standard error,
// when the document cannot be read.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/engine_receipt_database.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/text/codepage.h"

namespace {

std::string Utf8(const zetdb::TField* field) { return zet::WideToUtf8(zet::AnsiToWide(field->AsString())); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: document_rows DOCUMENT\n", stderr);
    return 2;
  }
  try {
    zetapp::TEngineReceiptDatabase document;
    document.SetDatabaseFileName(zet::Utf8ToWide(argv[1]));
    std::unique_ptr<zetdb::TDataSet> receipts = document.NewTable("Zettelon", "Zettelon");
    receipts->Open();
    for (receipts->First(); !receipts->Eof(); receipts->Next()) {
      char amount[64];
      std::snprintf(amount, sizeof amount, "%.2f", receipts->FieldByName("Betrag")->AsFloat());
      std::printf("%d|%s|%s|%s\n", receipts->FieldByName("Nr")->AsInteger(),
                  Utf8(receipts->FieldByName("Name")).c_str(), Utf8(receipts->FieldByName("Bezeichnung")).c_str(),
                  amount);
    }
    receipts->Close();
    std::unique_ptr<zetdb::TDataSet> counter = document.NewTable("Beleg", "");
    counter->Open();
    counter->First();
    std::printf("counter|%d\n", counter->Eof() ? 0 : counter->FieldByName("Nr")->AsInteger());
    counter->Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
