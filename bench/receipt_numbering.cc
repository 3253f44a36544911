// bench-libs: zetapp
// Receipt numbers under load: many program instances (processes, each with
// its data module on the one document file) add receipts at the same time.
// Every save draws its number from the counter row (NextNr), so the
// instances contend for that one row; what is measured is how long one
// save takes, from "new receipt" to the returned post, and above all the
// slowest one.
//
// Targets: with 10 instances the slowest save stays under 0.5 s, with 50
// under 3 s. Counters: slowest_s, p99_s and median_s over all saves of a
// run; slowest_nr_s and p99_nr_s of the part of a save that draws the
// number; duplicates and gaps among the numbers drawn (both must be 0: every
// number from the first to the last drawn exactly once).
//
// Receipts per instance: ZET_BENCH_RECEIPTS, else 40; the CTest smoke run
// (ZET_BENCH_SMOKE) runs 3 instances of 5 receipts.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "platform/dataset/field.h"
#include "platform/text/codepage.h"

namespace {

bool Smoke() { return std::getenv("ZET_BENCH_SMOKE") != nullptr; }

int ReceiptsPerInstance() {
  if (const char* n = std::getenv("ZET_BENCH_RECEIPTS"); n != nullptr && std::atoi(n) > 0) return std::atoi(n);
  return Smoke() ? 5 : 40;
}

std::filesystem::path NewFolder() {
  std::string templ = (std::filesystem::temp_directory_path() / "zetnumbersXXXXXX").string();
  const char* made = mkdtemp(templ.data());
  return made != nullptr ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
}

// One instance: waits for the start signal, opens the document with a data
// module of its own, adds `count` receipts and writes "<number> <seconds>"
// for each save that returned. 0 when all of them did.
int Instance(int start_fd, const std::string& document, int count, const std::filesystem::path& out_file) {
  char byte;
  while (read(start_fd, &byte, 1) < 0 && errno == EINTR) {}
  close(start_fd);
  try {
    zetapp::Tdbm module(std::make_unique<zetapp::TEngineReceiptDatabase>());
    zetapp::SetDbm(&module);
    module.ZorDatabase1().SetDatabaseFileName(zet::Utf8ToWide(document));
    module.DBOpen();
    std::ofstream out(out_file);
    zetdb::TDataSet* z = module.aZettelon();
    for (int i = 0; i < count; ++i) {
      const auto begin = std::chrono::steady_clock::now();
      z->Append();
      const std::chrono::duration<double> numbering = std::chrono::steady_clock::now() - begin;
      z->FieldByName("Name")->SetAsString("Kunde");
      z->FieldByName("Betrag")->SetAsFloat(10 + i);
      z->Post();
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
      out << z->FieldByName("Nr")->AsInteger() << ' ' << took.count() << ' ' << numbering.count() << '\n';
    }
    out.flush();
    zetapp::SetDbm(nullptr);
    return out ? 0 : 2;
  } catch (const std::exception& e) {
    std::cerr << "instance: " << e.what() << '\n';
    return 1;
  }
}

void BM_ConcurrentSaves(benchmark::State& state) {
  const int instances = Smoke() ? std::min<int>(3, static_cast<int>(state.range(0))) : static_cast<int>(state.range(0));
  const int per_instance = ReceiptsPerInstance();
  std::vector<double> seconds;
  std::vector<double> numbering_seconds;
  std::vector<int> numbers;
  int failed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::filesystem::path folder = NewFolder();
    const std::string document = (folder / "zettelon.vt2").string();
    {
      // The document, made and closed before the instances start.
      zetapp::Tdbm module(std::make_unique<zetapp::TEngineReceiptDatabase>());
      module.ZorDatabase1().SetDatabaseFileName(zet::Utf8ToWide(document));
      module.DBOpen();
    }
    int start[2];
    if (pipe(start) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    std::vector<pid_t> pids;
    for (int i = 0; i < instances; ++i) {
      const std::filesystem::path out = folder / ("saves" + std::to_string(i) + ".txt");
      const pid_t pid = fork();
      if (pid == 0) {
        close(start[1]);
        _exit(Instance(start[0], document, per_instance, out));
      }
      pids.push_back(pid);
    }
    close(start[0]);
    state.ResumeTiming();
    close(start[1]);  // end of file starts them all at once
    for (pid_t pid : pids) {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    state.PauseTiming();
    for (int i = 0; i < instances; ++i) {
      std::ifstream in(folder / ("saves" + std::to_string(i) + ".txt"));
      int number = 0;
      double took = 0;
      double numbering = 0;
      while (in >> number >> took >> numbering) {
        numbers.push_back(number);
        seconds.push_back(took);
        numbering_seconds.push_back(numbering);
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    state.ResumeTiming();
  }
  if (failed > 0 || seconds.empty()) {
    state.SkipWithError("an instance failed");
    return;
  }
  std::sort(seconds.begin(), seconds.end());
  state.counters["saves"] = static_cast<double>(seconds.size());
  state.counters["slowest_s"] = seconds.back();
  state.counters["p99_s"] = seconds[seconds.size() * 99 / 100];
  state.counters["median_s"] = seconds[seconds.size() / 2];
  // The part of a save spent drawing its number (the new receipt's Append).
  std::sort(numbering_seconds.begin(), numbering_seconds.end());
  state.counters["slowest_nr_s"] = numbering_seconds.back();
  state.counters["p99_nr_s"] = numbering_seconds[numbering_seconds.size() * 99 / 100];
  // Every run starts a new document numbering from 1: within one run every
  // number from 1 to the count of saves must be drawn exactly once.
  const size_t runs = static_cast<size_t>(state.iterations());
  const size_t per_run = numbers.size() / std::max<size_t>(runs, 1);
  double duplicates = 0, gaps = 0;
  for (size_t run = 0; run < runs; ++run) {
    std::set<int> drawn;
    for (size_t i = run * per_run; i < (run + 1) * per_run && i < numbers.size(); ++i)
      if (!drawn.insert(numbers[i]).second) ++duplicates;
    for (int n = 1; n <= static_cast<int>(per_run); ++n)
      if (drawn.count(n) == 0) ++gaps;
  }
  state.counters["duplicates"] = duplicates;
  state.counters["gaps"] = gaps;
  if (duplicates > 0 || gaps > 0) state.SkipWithError("a number was drawn twice or skipped");
}
BENCHMARK(BM_ConcurrentSaves)->Arg(10)->Arg(25)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
