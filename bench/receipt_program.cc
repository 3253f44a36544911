// bench-libs: zetapp zetfakes
// Zettelon over a document file of many receipts: the start-up to a shown
// main window, saving one receipt through the entry panel's "Ok", and
// exporting the current receipt as PDF.
//
// The document (bench_receipt_document.h) holds ZET_BENCH_RECEIPTS
// receipts, else 100,000.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/data_module.h"
#include "app/main_window.h"
#include "app/report_data.h"
#include "bench/bench_receipt_document.h"

// Fontconfig keeps caches Qt never frees; only those are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using zetbench::App;
using zetbench::Database;
using zetbench::Files;
using zetbench::Home;

void FillOnce() { zetbench::FillOnce(zetbench::Receipts(100000)); }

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
