// The repair of a damaged receipt document and the program's restore of
// what the repair lost (a counter recovered or marked unknown, tables made
// anew and filled from the unrepaired file) are one step: the program is
// stopped at each file operation of the two, and where the repair returns
// to the program, while another instance starts on the document, and then
// goes on or is killed there. Afterwards the
// program is started twice and saves a receipt each time. No number is in
// the document twice, none is given that the damaged document had given
// already, every receipt the damaged document still held readable is in
// the document, and every receipt a save reported is there.
//
// Damage: the counter's page zeroed (the counter recovered from the
// receipts), the file cut before the receipts (no number can be read: the
// counter is marked unknown and numbering refused), and each page of the
// catalog zeroed (system directory, sessions file, table list: every table
// made anew and filled from the unrepaired file's data pages).
//
// By default the repair stops at every operation of its own (then goes on,
// and is killed, in two runs) and at a spread of the writes and flushes of
// its copies and of the restore (one way each, in turn);
// ZET_REPAIR_EVERY_STEP=1 stops at every one of them both ways.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "engine/components/zor_database.h"
#include "engine/storage/file/zor_database_format.h"
#include "framework/settings.h"
#include "platform/dataset/field.h"
#include "platform/gui/seam.h"
#include "platform/text/codepage.h"
#include "tests/app/damaged_document.h"
#include "tests/app/receipt_fill.h"
#include "tests/app/started_instance.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/framework_fixture.h"
#include "tests/platform/os/child_process.h"

namespace zetapp {
namespace {

class InterruptedRepairTest : public zettest::DamagedDocumentTest {
 protected:
  // The file operations of one repair of the damaged document, as the
  // program runs it, in order.
  std::string Operations(const std::string& damaged) {
    Reset(damaged);
    std::string operations;
    {
      zettest::Answering answers(zetgui::mrYes);
      Tdbm module(std::make_unique<zettest::ObservedDocument>([&](char operation, bool) { operations += operation; }));
      SetDbm(&module);
      module.DataModuleCreate();
      SetDbm(nullptr);
    }
    return operations;
  }

  // The program repairs the damaged document, stopped before its file
  // operation `stop` of `operations` while another instance starts on the
  // document; then it goes on or is killed (`kill`). The program is then
  // started twice and saves a receipt each time. Checks the document
  // against the receipts the damaged one still held readable (`readable`),
  // and what lies beside it: no copy of a repair's own, and no kept
  // original but the one the report of the repair that took effect names,
  // unless the repair was killed in the moment between naming its kept
  // original and putting the repaired copy in place.
  void RunOnce(const std::string& damaged, const std::string& operations, size_t stop, bool kill,
               const std::set<int>& readable) {
    Reset(damaged);
    zettest::StoppingChild repairing([&](const std::function<void()>& stop_here) -> int {
      zettest::Answering answers(zetgui::mrYes);
      size_t seen = 0;
      Tdbm module(std::make_unique<zettest::ObservedDocument>([&](char, bool) {
        if (seen++ == stop) stop_here();
      }));
      SetDbm(&module);
      module.DataModuleCreate();
      SetDbm(nullptr);
      return 0;
    });
    const bool stopped = repairing.Stopped();
    EXPECT_TRUE(stopped) << "the repair did not reach the operation";
    // Another instance, while the repair stands still.
    std::vector<std::string> said;
    if (stopped) said.push_back(zettest::TextFromChild([] { return zettest::StartAndSave(zetgui::mrYes); }));
    EXPECT_EQ(repairing.Release(kill), kill && stopped ? -1 : 0);

    for (int start = 0; start < 2; ++start) said.push_back(zettest::StartAndSave(zetgui::mrYes));

    const std::multiset<int> numbers = zettest::ReceiptNumbersIn(file_);
    std::string account;
    for (const std::string& s : said) account += "\n  " + s;
    for (int nr : std::set<int>(numbers.begin(), numbers.end()))
      EXPECT_EQ(numbers.count(nr), 1u) << "number " << nr << " is in the document twice" << account;
    for (int nr : readable) EXPECT_NE(numbers.count(nr), 0u) << "receipt " << nr << " is lost" << account;
    std::set<int> given;
    for (const std::string& s : said) {
      // Refused (the document is being repaired, its counter is unknown)
      // in the program's words, not the engine's.
      if (s.rfind("saved ", 0) != 0) {
        EXPECT_EQ(s.find("Native error"), std::string::npos) << s;
        continue;
      }
      const int nr = std::atoi(s.c_str() + 6);
      EXPECT_GT(nr, receipts_) << "number " << nr << " was given before the damage" << account;
      EXPECT_TRUE(given.insert(nr).second) << "number " << nr << " was given twice" << account;
      EXPECT_NE(numbers.count(nr), 0u) << "the saved receipt " << nr << " is lost" << account;
    }
    // Killed just before the rename ('r'), the one moment the kept
    // original has its name while the document is still the damaged one:
    // the next repair keeps one more.
    const bool killed_named = kill && operations[stop] == 'r' && operations.find('k') != std::string::npos;
    size_t kept = 0;
    for (const std::string& name : Beside()) {
      EXPECT_NE(name.find(".vor-reparatur"), std::string::npos) << name << " is left beside the document";
      ++kept;
    }
    EXPECT_LE(kept, killed_named ? 2u : 1u) << account;
  }

  // Every stop point of the repair of `damaged` (see the file's head), each
  // with RunOnce.
  void RunAll(const std::string& damaged, const std::set<int>& readable) {
    const std::string operations = Operations(damaged);
    ASSERT_NE(operations.find('r'), std::string::npos) << operations;
    const bool every_step = std::getenv("ZET_REPAIR_EVERY_STEP") != nullptr;
    constexpr std::string_view kCopySteps = "wasf";
    struct Run {
      size_t stop;
      bool kill;
    };
    std::vector<Run> runs;
    // The writes and flushes between two operations of the repair's own
    // at a spread: the first, then the second, the fifth, the 17th ...
    // (every fourth step further), and the last; one way each, in turn.
    for (size_t i = 0, copy_steps = 0, next_copy_step = 0; i < operations.size(); ++i) {
      const bool own = kCopySteps.find(operations[i]) == std::string_view::npos;
      const bool last = i + 1 == operations.size() || kCopySteps.find(operations[i + 1]) == std::string_view::npos;
      if (own || every_step) {
        for (const bool kill : {false, true}) runs.push_back({i, kill});
      } else if (copy_steps == next_copy_step || last) {
        runs.push_back({i, runs.size() % 2 == 1});
      }
      if (own) {
        copy_steps = next_copy_step = 0;
        continue;
      }
      if (copy_steps == next_copy_step) next_copy_step = next_copy_step == 0 ? 1 : next_copy_step * 4;
      ++copy_steps;
    }
    for (const Run& run : runs) {
      SCOPED_TRACE("stopped before operation " + std::to_string(run.stop) + " ('" + operations[run.stop] + "') of " +
                   operations + (run.kill ? ", then killed" : ", then going on"));
      RunOnce(damaged, operations, run.stop, run.kill, readable);
      if (HasFailure()) return;
    }
  }

};

std::set<int> Range(int first, int last) {
  std::set<int> out;
  for (int n = first; n <= last; ++n) out.insert(n);
  return out;
}

enum class Damage { kCounterPage, kCutBeforeReceipts, kSystemDirectory, kSessions, kTableList };

class InterruptedRepairOf : public InterruptedRepairTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(InterruptedRepairOf, GivesNoNumberTwiceAndLosesNoReadableReceipt) {
  constexpr int kReceipts = 40;
  MakeDocument(kReceipts);
  std::string damaged = sound_;
  std::set<int> readable = Range(1, kReceipts);
  const auto zero = [&](uint16_t type) {
    const std::vector<size_t> pages = PagesOfType(type);
    ASSERT_EQ(pages.size(), 1u);
    std::memset(Page(damaged, pages[0]), 0, kPageSize);
  };
  switch (GetParam()) {
    case Damage::kCounterPage: {
      // The counter's table is made first: its page has the smallest id.
      size_t counter = SIZE_MAX;
      int32_t smallest = INT32_MAX;
      for (const size_t p : PagesOfType(zor::ptTableRecord)) {
        const int32_t id = zor::ReadInt32(Page(sound_, p) + zor::page_header::kObjectID);
        if (id < smallest) smallest = id, counter = p;
      }
      ASSERT_NE(counter, SIZE_MAX);
      std::memset(Page(damaged, counter), 0, kPageSize);
      break;
    }
    case Damage::kCutBeforeReceipts:
      // Every table's definition is whole, but neither a receipt nor the
      // counter can be read: numbering waits for the user.
      damaged.resize(kFirstPage + PagesOfType(zor::ptTableRecord).front() * kPageSize);
      readable.clear();
      break;
    case Damage::kSystemDirectory:
      zero(zor::ptFileSystemDirectory);
      break;
    case Damage::kSessions:
      zero(zor::ptActiveSessionList);
      break;
    case Damage::kTableList:
      zero(zor::ptTableList);
      break;
  }
  if (HasFatalFailure()) return;
  RunAll(damaged, readable);
}

const char* NameOf(Damage damage) {
  constexpr const char* kNames[] = {"ZeroedCounterPage", "FileCutBeforeTheReceipts", "ZeroedSystemDirectory",
                                    "ZeroedSessionsPage", "ZeroedTableList"};
  return kNames[static_cast<int>(damage)];
}
void PrintTo(Damage damage, std::ostream* out) { *out << NameOf(damage); }
std::string TestNameOf(const ::testing::TestParamInfo<Damage>& info) { return NameOf(info.param); }

INSTANTIATE_TEST_SUITE_P(Damages, InterruptedRepairOf,
                         ::testing::Values(Damage::kCounterPage, Damage::kCutBeforeReceipts,
                                           Damage::kSystemDirectory, Damage::kSessions, Damage::kTableList),
                         TestNameOf);

}  // namespace
}  // namespace zetapp
