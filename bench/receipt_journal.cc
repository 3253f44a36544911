// bench-libs: zetapp zetfakes
// The journal of a large document as a user meets it: "Datei → Liste
// anzeigen" over 70,000 receipts (ZET_BENCH_RECEIPTS), then the preview's
// long exports of it.
//
// BM_JournalOfLargeDocument runs the menu command once and counts, in
// seconds from the command: "first_page_s" until the preview paints its
// first page, "all_pages_s" until every page is prepared; "pages", and the
// memory the process holds afterwards ("rss_mb", resident, and "peak_mb",
// the most it ever held, both from /proc/self/status). The wait window is
// the program's own (TfrmWait on the offscreen platform).
//
// BM_JournalExport/<n> saves the prepared journal through the preview's
// save dialog with filter n (2 RTF, 4 HTML, 5 JPEG), seconds per export.
//
// Numbers come from a release build; the document (bench_receipt_document.h)
// is made once per run and takes a while itself.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QElapsedTimer>
#include <QEvent>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/main_window.h"
#include "app/preview_window.h"
#include "bench/bench_receipt_document.h"
#include "platform/gui/qt/qt_wait_window.h"

// Fontconfig keeps caches Qt never frees; only those are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

void FillOnce() { zetbench::FillOnce(zetbench::Receipts(70000)); }

// A line "<key>: <n> kB" of /proc/self/status, in MB.
double StatusMB(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  }
  return 0;
}

// Notes when the preview first paints a page: seconds on `clock`, or -1.
class FirstPaint : public QObject {
 public:
  FirstPaint(zetapp::TFPr& preview, const QElapsedTimer& clock) : preview_(preview), clock_(clock) {
    qApp->installEventFilter(this);
  }
  ~FirstPaint() override { qApp->removeEventFilter(this); }
  double seconds = -1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (seconds < 0 && event->type() == QEvent::Paint && watched->isWidgetType() &&
        preview_.Blatt()->isAncestorOf(static_cast<QWidget*>(watched)) && preview_.Blatt()->PageCount() > 0) {
      seconds = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
    }
    return false;
  }

 private:
  zetapp::TFPr& preview_;
  const QElapsedTimer& clock_;
};

struct Program {
  zetgui::ScopedInstall<zetgui::WaitSeam> waits{std::make_shared<zetgui::QtWaitSeam>()};
  zetapp::TZettelonProgram program;
  Program() {
    zetbench::App();
    FillOnce();
    program.Start(zetbench::Database);
  }
  zetapp::TFPr& Preview() { return *program.Preview(); }
  // Runs "Liste anzeigen"; the seconds to the first painted page and to
  // the last prepared one.
  std::pair<double, double> ShowJournal() {
    QElapsedTimer clock;
    FirstPaint paint(Preview(), clock);
    clock.start();
    double all = -1;
    program.Main()->findChild<QAction*>(QStringLiteral("Listeanzeigen1"))->trigger();
    while (all < 0 || paint.seconds < 0) {
      if (all < 0 && Preview().Report().Prepared()) all = static_cast<double>(clock.nsecsElapsed()) / 1e9;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return {paint.seconds, all};
  }
};

void BM_JournalOfLargeDocument(benchmark::State& state) {
  Program p;
  std::pair<double, double> times;
  for (auto _ : state) times = p.ShowJournal();
  state.counters["first_page_s"] = times.first;
  state.counters["all_pages_s"] = times.second;
  state.counters["pages"] = p.Preview().Report().PreparedPages.Count();
  state.counters["rss_mb"] = StatusMB("VmRSS");
  state.counters["peak_mb"] = StatusMB("VmHWM");
}
BENCHMARK(BM_JournalOfLargeDocument)->Unit(benchmark::kSecond)->Iterations(1);

void BM_JournalExport(benchmark::State& state) {
  Program p;
  p.ShowJournal();
  const int filter = static_cast<int>(state.range(0));
  const char* extension = filter == 2 ? "rtf" : filter == 4 ? "html" : "jpg";
  const std::filesystem::path folder = zetbench::Home() / ("journal_" + std::string(extension));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    zetbench::Files()->AnswerSave(zet::Utf8ToWide((folder / ("journal." + std::string(extension))).string()), filter);
    state.ResumeTiming();
    p.Preview().btSaveClick();
  }
  std::uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) bytes += entry.file_size();
  if (bytes == 0) state.SkipWithError("nothing was written");
  state.counters["mb"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["peak_mb"] = StatusMB("VmHWM");
}
BENCHMARK(BM_JournalExport)->Arg(4)->Arg(2)->Arg(5)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
