// bench-libs: zetgui
// The data grid over a table of a million rows: opening it, jumping to the
// last row and scrolling 10,000 rows one by one. The grid's model reads the
// data set's record-buffer window only; the counter "fetched" is the number
// of records read into record buffers per run (a window is about 20 rows),
// which stays near the rows shown or passed, never the table.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <cstdlib>
#include <memory>

#include "platform/dataset/data_source.h"
#include "platform/gui/qt/db_grid.h"
#include "tests/platform/gui/counting_dataset.h"

// Fontconfig keeps caches Qt never frees; only those are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

constexpr int kRows = 1'000'000;

QApplication& App() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

// One table for every benchmark: filling a million rows is not what is
// measured.
zettest::CountingDataSet& Table() {
  static zettest::CountingDataSet* table = [] {
    auto* t = new zettest::CountingDataSet();
    t->Fill(kRows);
    return t;
  }();
  return *table;
}

struct ShownGrid {
  ShownGrid() {
    source.SetDataSet(&Table());
    grid.resize(800, 500);
    grid.SetDataSource(&source);
    grid.show();
    QApplication::processEvents();
  }
  zetdb::TDataSource source;
  zetgui::TDBGrid grid;
};

void BM_GridOpensAMillionRows(benchmark::State& state) {
  App();
  zettest::CountingDataSet& table = Table();
  table.Close();
  int64_t fetched = 0;
  for (auto _ : state) {
    table.fetched = 0;
    table.Open();
    ShownGrid shown;
    benchmark::DoNotOptimize(shown.grid.Model()->rowCount());
    fetched += table.fetched;
    state.PauseTiming();
    table.Close();
    state.ResumeTiming();
  }
  table.Open();
  state.counters["fetched"] = benchmark::Counter(static_cast<double>(fetched), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GridOpensAMillionRows)->Unit(benchmark::kMillisecond);

void BM_GridJumpsToTheLastRow(benchmark::State& state) {
  App();
  zettest::CountingDataSet& table = Table();
  ShownGrid shown;
  int64_t fetched = 0;
  for (auto _ : state) {
    state.PauseTiming();
    shown.grid.GoFirst();
    table.fetched = 0;
    state.ResumeTiming();
    shown.grid.ScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    fetched += table.fetched;
  }
  if (table.RecNo() != kRows) state.SkipWithError("not on the last row");
  state.counters["fetched"] = benchmark::Counter(static_cast<double>(fetched), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GridJumpsToTheLastRow)->Unit(benchmark::kMicrosecond);

void BM_GridScrolls10000Rows(benchmark::State& state) {
  App();
  zettest::CountingDataSet& table = Table();
  ShownGrid shown;
  int64_t fetched = 0;
  for (auto _ : state) {
    state.PauseTiming();
    shown.grid.GoFirst();
    table.fetched = 0;
    state.ResumeTiming();
    for (int i = 0; i < 10'000; ++i) shown.grid.ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    fetched += table.fetched;
  }
  if (table.RecNo() != 10'001) state.SkipWithError("not 10,000 rows on");
  state.counters["fetched"] = benchmark::Counter(static_cast<double>(fetched), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GridScrolls10000Rows)->Unit(benchmark::kMillisecond);

}  // namespace
