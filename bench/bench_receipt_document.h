// What the benchmarks of the whole program start from: a QApplication on
// the offscreen platform with a private HOME (removed when the program
// ends), the fake message and file dialogs, and the receipt document of the
// run, made on first use: created by a first start of the program, then
// filled through the engine's table component, a thousand receipts per
// transaction (the data module's numbering would cost a counter update per
// receipt, which is not what is measured). The receipts' count is
// ZET_BENCH_RECEIPTS, else the benchmark's own, or 300 in the CTest smoke
// run (ZET_BENCH_SMOKE).
#pragma once

#include <QApplication>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "app/program.h"
#include "engine/components/zor_database.h"
#include "engine/components/zor_table.h"
#include "platform/dataset/field.h"
#include "platform/gui/seam.h"
#include "platform/text/codepage.h"
#include "tests/app/receipt_fill.h"
#include "tests/fakes/fake_dialog_seams.h"
#include "tests/fakes/fake_message_seam.h"

namespace zetbench {

inline int Receipts(int default_count) {
  if (const char* n = std::getenv("ZET_BENCH_RECEIPTS"); n != nullptr && std::atoi(n) > 0) return std::atoi(n);
  return std::getenv("ZET_BENCH_SMOKE") != nullptr ? 300 : default_count;
}

inline const std::filesystem::path& Home() {
  static const std::filesystem::path home = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "zetbenchXXXXXX").string();
    const char* made = mkdtemp(templ.data());
    std::filesystem::path p = made != nullptr ? made : "/tmp";
    setenv("HOME", p.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DOCUMENTS_DIR");
    return p;
  }();
  return home;
}

inline QApplication& App() {
  // The bench's folder goes when the program ends.
  struct RemoveHome {
    ~RemoveHome() {
      std::error_code ignored;
      std::filesystem::remove_all(Home(), ignored);
    }
  };
  static QApplication* app = [] {
    Home();
    static RemoveHome remove_home;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "zettelon";
    static char* argv[] = {name, nullptr};
    auto* a = new QApplication(argc, argv);
    static auto messages = std::make_shared<zetgui::FakeMessageSeam>();
    zetgui::Installed<zetgui::MessageSeam>::Install(messages);
    return a;
  }();
  return *app;
}

inline std::shared_ptr<zetgui::FakeFileDialogSeam>& Files() {
  static auto files = [] {
    auto f = std::make_shared<zetgui::FakeFileDialogSeam>();
    zetgui::Installed<zetgui::FileDialogSeam>::Install(f);
    return f;
  }();
  return files;
}

inline std::unique_ptr<zetapp::TReceiptDatabase> Database() {
  return std::make_unique<zetapp::TEngineReceiptDatabase>();
}

// The document of the run with `count` receipts, made on the first call.
inline void FillOnce(int count) {
  static bool filled = false;
  if (filled) return;
  filled = true;
  std::string file;
  {
    zetapp::TZettelonProgram program;
    program.Start(Database);
    file = zet::WideToUtf8(program.Data()->ZorDatabase1().DatabaseFileName());
  }
  zor::TZORDatabase db;
  db.SetDatabaseName("ReceiptBenchFill");
  db.SetDatabaseFileName(file);
  db.MultiUser = true;
  db.Exclusive = false;
  db.Open();
  zor::TZORTable receipts;
  receipts.SetDatabaseName("ReceiptBenchFill");
  receipts.SetTableName("Zettelon");
  receipts.Open();
  zetdb::TField* nr = receipts.FieldByName("Nr");
  zetdb::TField* datum = receipts.FieldByName("Datum");
  zetdb::TField* name = receipts.FieldByName("Name");
  zetdb::TField* bezeichnung = receipts.FieldByName("Bezeichnung");
  zetdb::TField* betrag = receipts.FieldByName("Betrag");
  zetdb::TField* mwst = receipts.FieldByName("Mwst");
  zetdb::TField* total = receipts.FieldByName("Total");
  for (int first = 1; first <= count; first += 1000) {
    db.StartTransaction();
    for (int i = first; i < first + 1000 && i <= count; ++i) {
      receipts.Append();
      nr->SetAsInteger(i);
      datum->SetAsDateTime(43000 + i / 50);
      name->SetAsString("Kunde " + std::to_string(i));
      bezeichnung->SetAsString("Leistung");
      betrag->SetAsFloat(10 + i % 1000);
      mwst->SetAsFloat(8.1);
      total->SetAsFloat(10 + i % 1000);
      receipts.Post();
    }
    db.Commit();
  }
  receipts.Close();
  zettest::SetNextReceiptNumber("ReceiptBenchFill", count + 1);
  db.Close();
}

}  // namespace zetbench
