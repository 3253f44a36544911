// Another program instance as a test meets it: started on the document the
// settings name, it saves one receipt, and says what came of it; and the
// receipts a document holds afterwards. For tests of what an instance
// started beside a compaction or a repair finds, and leaves.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "platform/dataset/field.h"
#include "platform/gui/seam.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/framework_fixture.h"

namespace zettest {

// For as long as it lives, the program's questions are answered with
// `answer` (mrNone as Escape answers them: a refused opening is given up,
// a repair declined).
class Answering {
 public:
  explicit Answering(zetgui::TModalResult answer) {
    if (answer != zetgui::mrNone)
      for (int i = 0; i < 8; ++i) messages_->Answer(answer);
  }

 private:
  std::shared_ptr<zetgui::FakeMessageSeam> messages_ = std::make_shared<zetgui::FakeMessageSeam>();
  zetgui::ScopedInstall<zetgui::MessageSeam> install_{messages_};
};

// Starts the program's data module (every question answered with
// `answer`, see Answering) and saves one receipt: "saved <Nr>", or
// "refused" with the text it was refused with.
inline std::string StartAndSave(zetgui::TModalResult answer = zetgui::mrNone) {
  Answering answers(answer);
  try {
    zetapp::Tdbm module(std::make_unique<zetapp::TEngineReceiptDatabase>());
    zetapp::SetDbm(&module);
    module.DataModuleCreate();
    zetapp::TDataSet* z = module.aZettelon();
    z->Append();
    const int nr = z->FieldByName("Nr")->AsInteger();
    z->FieldByName("Name")->SetAsString("Zweite Instanz");
    z->FieldByName("Betrag")->SetAsFloat(5);
    z->Post();
    zetapp::SetDbm(nullptr);
    return "saved " + std::to_string(nr);
  } catch (const std::exception& e) {
    zetapp::SetDbm(nullptr);
    return std::string("refused ") + e.what();
  }
}

// The receipt numbers of the document `file`, read through a fresh
// connection.
inline std::multiset<int> ReceiptNumbersIn(const std::filesystem::path& file) {
  zetapp::TEngineReceiptDatabase document;
  document.SetDatabaseFileName(W(file));
  auto z = document.NewTable("Zettelon", "Zettelon");
  z->Open();
  std::multiset<int> numbers;
  for (z->First(); !z->Eof(); z->Next()) numbers.insert(z->FieldByName("Nr")->AsInteger());
  z->Close();
  return numbers;
}

}  // namespace zettest
