// bench-libs: zetapp zetfakes
// Zettelon over a document file of many receipts: the start-up to a shown
// main window, saving one receipt through the entry panel's "Ok", and
// exporting the current receipt as PDF.
//
// The document is an engine database file made once per run: the program's
// first start creates it with its schema, then the receipts go in through
// the engine's table component directly, a thousand per transaction (the
// data module's numbering would cost a counter update per receipt, which is
// not what is measured here). The receipts' count is ZET_BENCH_RECEIPTS,
// else 100,000, or 300 in the CTest smoke run (ZET_BENCH_SMOKE).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/report_data.h"
#include "engine/components/zor_database.h"
#include "engine/components/zor_table.h"
#include "framework/folders.h"
#include "platform/dataset/field.h"
#include "platform/gui/seam.h"
#include "platform/text/codepage.h"
#include "tests/fakes/fake_dialog_seams.h"
#include "tests/fakes/fake_message_seam.h"

// Fontconfig keeps caches Qt never frees; only those are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

int Receipts() {
  if (const char* n = std::getenv("ZET_BENCH_RECEIPTS"); n != nullptr && std::atoi(n) > 0) return std::atoi(n);
  return std::getenv("ZET_BENCH_SMOKE") != nullptr ? 300 : 100000;
}

const std::filesystem::path& Home() {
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

// The bench's folder goes when the program ends.
struct RemoveHome {
  ~RemoveHome() {
    std::error_code ignored;
    std::filesystem::remove_all(Home(), ignored);
  }
};

QApplication& App() {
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

std::shared_ptr<zetgui::FakeFileDialogSeam>& Files() {
  static auto files = [] {
    auto f = std::make_shared<zetgui::FakeFileDialogSeam>();
    zetgui::Installed<zetgui::FileDialogSeam>::Install(f);
    return f;
  }();
  return files;
}

std::unique_ptr<zetapp::TReceiptDatabase> Database() { return std::make_unique<zetapp::TEngineReceiptDatabase>(); }

// The document of the run, made on first use: created by a first start of
// the program, then filled through the engine's table component.
void FillOnce() {
  static bool filled = false;
  if (filled) return;
  filled = true;
  std::string file;
  {
    zetapp::TZettelonProgram program;
    program.Start(Database);
    file = zet::WideToUtf8(program.Data()->ZorDatabase1().DatabaseFileName());
  }
  const int count = Receipts();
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
  zor::TZORTable counter;
  counter.SetDatabaseName("ReceiptBenchFill");
  counter.SetTableName("Beleg");
  counter.Open();
  counter.Edit();
  counter.FieldByName("Nr")->SetAsInteger(count + 1);
  counter.Post();
  counter.Close();
  db.Close();
}

void BM_StartUpToShownWindow(benchmark::State& state) {
  App();
  FillOnce();
  for (auto _ : state) {
    zetapp::TZettelonProgram program;
    program.Start(Database);
    benchmark::DoNotOptimize(program.Main()->isVisible());
    if (!program.Data()->aZettelon()->Active()) state.SkipWithError("the document did not open");
    state.PauseTiming();
    program.Stop();
    state.ResumeTiming();
  }
  zetapp::TZettelonProgram program;
  program.Start(Database);
  state.counters["receipts"] = program.Data()->aZettelon()->RecordCount();
}
BENCHMARK(BM_StartUpToShownWindow)->Unit(benchmark::kMillisecond);

void BM_SaveReceipt(benchmark::State& state) {
  App();
  FillOnce();
  zetapp::TZettelonProgram program;
  program.Start(Database);
  zetapp::TZettelonMain* main = program.Main();
  zetdb::TDataSet* z = program.Data()->aZettelon();
  for (auto _ : state) {
    main->btNeuClick();
    z->FieldByName("Betrag")->SetAsFloat(100);
    z->FieldByName("MwSt")->SetAsFloat(8.1);
    z->FieldByName("Name")->SetAsString("Hans Meier");
    main->btOkClick();
    if (z->State() != zetdb::dsBrowse) state.SkipWithError("the receipt was not saved");
  }
}
BENCHMARK(BM_SaveReceipt)->Unit(benchmark::kMillisecond);

void BM_ExportReceiptPdf(benchmark::State& state) {
  App();
  FillOnce();
  zetapp::TZettelonProgram program;
  program.Start(Database);
  // With its extension the name is taken as it stands (the file dialog
  // itself asks before overwriting), so every run writes the file anew.
  const std::filesystem::path pdf = Home() / "beleg.pdf";
  const std::u16string target = zet::Utf8ToWide(pdf.string());
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(pdf);
    Files()->AnswerSave(target, 1);
    state.ResumeTiming();
    program.Report()->Pr(u"e");
    if (!std::filesystem::exists(pdf)) state.SkipWithError("no PDF was written");
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(Home() / "beleg.pdf"));
}
BENCHMARK(BM_ExportReceiptPdf)->Unit(benchmark::kMillisecond);

}  // namespace
