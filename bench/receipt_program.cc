// bench-libs: zetapp zetfakes
// Zettelon over a document of 100,000 receipts (1,000 in the smoke run):
// the start-up to a shown main window, saving one receipt through the
// entry panel's "Ok", and exporting the current receipt as PDF.
//
// The document is one kept in the process (the fakes' receipt database), so
// the numbers are those of the program's own layers (data module, grid,
// report, PDF writer) without the engine's file access.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/data_module.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/report_data.h"
#include "framework/folders.h"
#include "platform/dataset/field.h"
#include "platform/gui/seam.h"
#include "platform/text/codepage.h"
#include "tests/fakes/fake_dialog_seams.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/fakes/memory_receipt_database.h"

// Fontconfig keeps caches Qt never frees; only those are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using zetapp::TMemoryReceiptDatabase;

int Receipts() { return std::getenv("ZET_BENCH_SMOKE") != nullptr ? 1000 : 100000; }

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

QApplication& App() {
  static QApplication* app = [] {
    Home();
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

std::unique_ptr<zetapp::TReceiptDatabase> Database() { return std::make_unique<TMemoryReceiptDatabase>(); }

// The document is filled once by a first start; later starts open it.
void FillOnce() {
  static bool filled = false;
  if (filled) return;
  filled = true;
  zetapp::TZettelonProgram program;
  program.Start(Database);
  zetapp::Tdbm* dbm = program.Data();
  zetdb::TDataSet* z = dbm->aZettelon();
  z->DisableControls();
  for (int i = 0; i < Receipts(); ++i) {
    z->Append();
    z->FieldByName("Datum")->SetAsDateTime(45000 + i / 50);
    z->FieldByName("Betrag")->SetAsFloat(10 + i % 1000);
    z->FieldByName("MwSt")->SetAsFloat(8.1);
    z->FieldByName("Name")->SetAsString("Kunde " + std::to_string(i));
    z->FieldByName("Bezeichnung")->SetAsString("Leistung");
    z->Post();
  }
  z->EnableControls();
}

void BM_StartUpToShownWindow(benchmark::State& state) {
  App();
  FillOnce();
  for (auto _ : state) {
    zetapp::TZettelonProgram program;
    program.Start(Database);
    benchmark::DoNotOptimize(program.Main()->isVisible());
    state.PauseTiming();
    program.Stop();
    state.ResumeTiming();
  }
  state.counters["receipts"] = Receipts();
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
  }
}
BENCHMARK(BM_SaveReceipt)->Unit(benchmark::kMicrosecond);

void BM_ExportReceiptPdf(benchmark::State& state) {
  App();
  FillOnce();
  zetapp::TZettelonProgram program;
  program.Start(Database);
  const std::u16string target = zet::Utf8ToWide((Home() / "beleg").string());
  for (auto _ : state) {
    Files()->AnswerSave(target, 1);
    program.Report()->Pr(u"e");
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(Home() / "beleg.pdf"));
}
BENCHMARK(BM_ExportReceiptPdf)->Unit(benchmark::kMillisecond);

}  // namespace
