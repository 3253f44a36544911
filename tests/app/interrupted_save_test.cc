// Saves of receipts cut off at every write, with program instances (real
// processes) writing the same document meanwhile: after the next opening,
// with the repair where the program offers it, every receipt whose save
// returned is in the document exactly once, no number is in it twice, and
// the counter goes on after the highest number.
//
// Two ways a save is cut off: the process is killed (every write it made
// reached the file), and the power fails (only what the file system was told
// to sync survives: the file as it was at the last fdatasync). The power cut
// is modelled by the dying instance itself, which keeps a copy of the file
// each time it is about to sync; the copy of the last sync is the document
// after the cut. Since a power cut takes every instance with it, the other
// instances write before that instance starts, not beside it.
//
// ZET_CRASH_EVERY_WRITE=1 cuts at every write of the instance's saves; by
// default at a spread of them (the first writes, then ever wider steps).
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "engine/components/zor_local_session.h"
#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "framework/settings.h"
#include "platform/dataset/field.h"
#include "platform/gui/seam.h"
#include "platform/os/os_error.h"
#include "platform/text/codepage.h"
#include "tests/app/receipt_fill.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/framework_fixture.h"
#include "tests/platform/os/child_process.h"

namespace zetapp {
namespace {

constexpr int kReceipts = 200;         // in the document before the saves
constexpr int kWriters = 2;            // instances saving beside the cut one
constexpr int kWriterSaves = 6;        // receipts each of them saves
constexpr int kCutSaves = 3;           // receipts the cut instance tries
constexpr int64_t kHeaderSize = 76;    // the file header, which holds the commit flag

enum class Cut { kKill, kPowerFailure };

// The next write to cut at: the first writes one by one, then ever wider
// steps; every write with ZET_CRASH_EVERY_WRITE.
int NextCutPoint(int cut_at) {
  if (std::getenv("ZET_CRASH_EVERY_WRITE") != nullptr || cut_at < 4) return cut_at + 1;
  return cut_at + cut_at / 2;
}

// Waits for the start signal: the end of the pipe.
void AwaitStart(int start_fd) {
  char byte;
  while (read(start_fd, &byte, 1) < 0 && errno == EINTR) {}
  close(start_fd);
}

// Saves `count` receipts through a data module of its own; each number
// whose save returned is written to `numbers` at once. A save that fails
// (another instance died in the middle of its own) is given up and the next
// one tried.
void SaveReceipts(Tdbm& module, int count, std::ofstream& numbers) {
  TDataSet* z = module.aZettelon();
  for (int i = 0; i < count; ++i) {
    try {
      z->Append();
      z->FieldByName("Name")->SetAsString("Kunde");
      z->FieldByName("Betrag")->SetAsFloat(10 + i);
      z->Post();
      numbers << z->FieldByName("Nr")->AsInteger() << std::endl;
    } catch (const std::exception& e) {
      std::cerr << "a save failed: " << e.what() << '\n';
      try {
        if (z->State() != zetdb::dsBrowse) z->Cancel();
      } catch (const std::exception&) {
      }
    }
  }
}

// The database file under the data module's seam.
zor::TZORDatabaseFile& FileOf(Tdbm& module) {
  auto& seam = dynamic_cast<TEngineReceiptDatabase&>(module.ZorDatabase1());
  auto* session = dynamic_cast<zor::TZORLocalSession*>(seam.Component().Handle());
  return session->DiskDatabaseData()->DiskPageManager()->DatabaseFile();
}

class InterruptedSaveTest : public zettest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    file_ = (dir_ / "zettelon.vt2").string();
    zetfw::IniWrite({}, u"DBFile", zettest::W(file_));
    install_ = std::make_unique<zetgui::ScopedInstall<zetgui::MessageSeam>>(messages_);
    MakeDocument();
  }
  void TearDown() override {
    install_.reset();
    FrameworkFixture::TearDown();
  }

  // The document with kReceipts receipts numbered 1 .., put in at once
  // through the engine (the data module's numbering is not what is tested
  // here), and the counter after them.
  void MakeDocument() {
    {
      Tdbm module(std::make_unique<TEngineReceiptDatabase>());
      SetDbm(&module);
      module.DataModuleCreate();
      SetDbm(nullptr);
    }
    zettest::FillReceiptsThroughEngine(file_, kReceipts);
    original_ = zettest::ReadFile(file_);
  }

  // Runs the cut instance (and, for a kill, the writers beside it) with the
  // cut at its write `cut_at`. True when the instance was cut, false when
  // its saves were done first.
  bool RunOnce(Cut cut, int cut_at) {
    zettest::WriteFile(file_, original_);
    const std::string synced = file_ + ".synced";
    std::filesystem::remove(synced);
    for (int i = 0; i <= kWriters; ++i) std::filesystem::remove(NumbersFile(i));
    if (cut == Cut::kPowerFailure) {
      // The others' saves come first; the cut takes everything unsynced.
      const int code = zettest::RunInChild([&] { return Writer(-1, 0); });
      EXPECT_EQ(code, 0);
      zettest::WriteFile(synced, zettest::ReadFile(file_));
    }
    int start[2];
    EXPECT_EQ(pipe(start), 0);
    std::vector<pid_t> writers;
    if (cut == Cut::kKill) {
      for (int i = 0; i < kWriters; ++i)
        writers.push_back(zettest::StartChild([&, i] {
          close(start[1]);
          return Writer(start[0], i);
        }));
    }
    const pid_t victim = zettest::StartChild([&] {
      close(start[1]);
      return CutInstance(start[0], cut, cut_at, synced);
    });
    close(start[0]);
    close(start[1]);
    for (pid_t pid : writers) EXPECT_EQ(zettest::WaitForChild(pid), 0);
    const int code = zettest::WaitForChild(victim);
    EXPECT_TRUE(code == 0 || code == -1) << "the cut instance failed with " << code;
    if (code == -1 && cut == Cut::kPowerFailure) std::filesystem::rename(synced, file_);
    return code == -1;
  }

  std::string NumbersFile(int instance) const { return (dir_ / ("numbers" + std::to_string(instance))).string(); }

  // An instance saving beside the cut one; -1: no start signal to wait for.
  int Writer(int start_fd, int instance) {
    if (start_fd >= 0) AwaitStart(start_fd);
    Tdbm module(std::make_unique<TEngineReceiptDatabase>());
    SetDbm(&module);
    module.ZorDatabase1().SetDatabaseFileName(zet::Utf8ToWide(file_));
    try {
      module.DBOpen();
    } catch (const std::exception& e) {
      // The cut instance died first and left damage: nothing to save here.
      std::cerr << "an instance could not open the document: " << e.what() << '\n';
      return 0;
    }
    std::ofstream numbers(NumbersFile(instance));
    SaveReceipts(module, kWriterSaves, numbers);
    return 0;
  }

  // The instance that is cut off at its write `cut_at`: killed there, or,
  // for a power cut, killed there after keeping the file as it was at each
  // sync it asked for (the parent then takes the last of them).
  int CutInstance(int start_fd, Cut cut, int cut_at, const std::string& synced) {
    AwaitStart(start_fd);
    Tdbm module(std::make_unique<TEngineReceiptDatabase>());
    SetDbm(&module);
    module.ZorDatabase1().SetDatabaseFileName(zet::Utf8ToWide(file_));
    module.DBOpen();
    if (cut == Cut::kPowerFailure) zettest::WriteFile(synced, zettest::ReadFile(file_));
    int writes = 0;
    FileOf(module).SetIoObserver([&](char operation, int64_t, int64_t) {
      if (operation == 'w' && ++writes == cut_at) raise(SIGKILL);
      // What is on file when a sync is asked for is what the sync keeps.
      if (operation == 'f' && cut == Cut::kPowerFailure) {
        zettest::WriteFile(synced + ".new", zettest::ReadFile(file_));
        std::filesystem::rename(synced + ".new", synced);
      }
    });
    std::ofstream numbers(NumbersFile(kWriters));
    SaveReceipts(module, kCutSaves, numbers);
    return 0;
  }

  std::vector<int> ReturnedNumbers() const {
    std::vector<int> numbers;
    for (int i = 0; i <= kWriters; ++i) {
      std::ifstream in(NumbersFile(i));
      for (int n; in >> n;) numbers.push_back(n);
    }
    return numbers;
  }

  // Opens the document as the program does (the repair accepted where it
  // is offered) and checks it; then saves one more receipt.
  void Check(const std::string& where) {
    SCOPED_TRACE(where);
    const std::vector<int> returned = ReturnedNumbers();
    messages_ = std::make_shared<zetgui::FakeMessageSeam>();
    zetgui::ScopedInstall<zetgui::MessageSeam> install(messages_);
    messages_->Answer(zetgui::mrYes);
    Tdbm module(std::make_unique<TEngineReceiptDatabase>());
    SetDbm(&module);
    module.ZorDatabase1().SetDatabaseFileName(zet::Utf8ToWide(file_));
    ASSERT_NO_THROW(module.DBOpen());
    std::map<int, int> stored;  // number -> receipts with it
    TDataSet* z = module.aZettelon();
    for (z->First(); !z->Eof(); z->Next()) ++stored[z->FieldByName("Nr")->AsInteger()];
    for (const auto& [nr, count] : stored) EXPECT_EQ(count, 1) << "number " << nr << " is in the document " << count << " times";
    for (int nr = 1; nr <= kReceipts; ++nr) EXPECT_EQ(stored.count(nr), 1u) << "receipt " << nr << " is lost";
    std::set<int> drawn;
    for (int nr : returned) {
      EXPECT_TRUE(drawn.insert(nr).second) << "number " << nr << " was drawn twice";
      EXPECT_EQ(stored.count(nr), 1u) << "receipt " << nr << " was saved but is lost";
    }
    const int highest = stored.empty() ? 0 : stored.rbegin()->first;
    const int next = NextNr();
    EXPECT_GT(next, highest);
    for (int nr : returned) EXPECT_NE(next, nr);
    SetDbm(nullptr);
  }

  void RunAll(Cut cut) {
    int cuts = 0;
    bool finished = false;
    for (int cut_at = 1; !finished && cut_at < 10000; cut_at = NextCutPoint(cut_at)) {
      finished = !RunOnce(cut, cut_at);
      cuts += finished ? 0 : 1;
      Check((cut == Cut::kKill ? "killed at write " : "power cut at write ") + std::to_string(cut_at));
      if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(cuts, 5);
  }

  std::string file_;
  std::string original_;
  std::shared_ptr<zetgui::FakeMessageSeam> messages_ = std::make_shared<zetgui::FakeMessageSeam>();
  std::unique_ptr<zetgui::ScopedInstall<zetgui::MessageSeam>> install_;
};

TEST_F(InterruptedSaveTest, AKilledSaveLosesNoSavedReceiptAndDrawsNoNumberTwice) { RunAll(Cut::kKill); }

// The device refuses writes of a save (its numbering and its receipt), at
// each write in turn: a full disk or a failing device from that write on,
// or one write refused for a moment (the write and the file layer's own
// second try). Space and device come back before the next opening. Every
// save that reports success is there exactly once after the opening (with
// the repair where it is offered); every save that reports failure leaves
// no receipt, except one refused for good at the very flag that would have
// said "done": its pages are all in the file, so it reports that it could
// neither be finished nor undone (damage: the repair is offered at once),
// and the repair keeps the receipt once. A save never reports success
// while the file says that it needs a repair. Meanwhile the instance
// either still reads every earlier receipt or meets damage, never another
// error.
TEST_F(InterruptedSaveTest, AWriteRefusedAtAnyPointOfASaveLeavesTheReceiptExactlyWhenTheSaveSucceeded) {
  const struct {
    const char* what;
    int error;
    bool lasting;
  } modes[] = {{"a full disk", ENOSPC, true},
               {"a failing device", EIO, true},
               {"a write refused for a moment (full)", ENOSPC, false},
               {"a write refused for a moment (device)", EIO, false}};
  for (const auto& mode : modes) {
    int failed = 0, succeeded = 0;
    bool done = false;
    for (int refused_at = 1; !done; ++refused_at) {
      SCOPED_TRACE(std::string(mode.what) + " from write " + std::to_string(refused_at));
      zettest::WriteFile(file_, original_);
      int number = 0;
      bool saved = false;
      bool done_flag_refused = false;  // the first refused write was a commit's "done" flag
      bool pages_in_place = false;     // the save failed once every page of it was in the file
      {
        auto messages = std::make_shared<zetgui::FakeMessageSeam>();
        zetgui::ScopedInstall<zetgui::MessageSeam> install(messages);
        Tdbm module(std::make_unique<TEngineReceiptDatabase>());
        SetDbm(&module);
        module.ZorDatabase1().SetDatabaseFileName(zet::Utf8ToWide(file_));
        module.DBOpen();
        int writes = 0;
        bool refused = false;
        int64_t previous_count = 0;  // of the write before
        FileOf(module).SetIoObserver([&](char operation, int64_t offset, int64_t count) {
          if (operation != 'w') return;
          ++writes;
          // The header written right after a page: a commit's "done" flag.
          if (writes == refused_at) done_flag_refused = offset == 0 && previous_count > kHeaderSize;
          previous_count = count;
          if (writes == refused_at || (writes > refused_at && (mode.lasting || writes == refused_at + 1))) {
            refused = true;
            throw zet::OsError("write", file_, mode.error);
          }
        });
        TDataSet* z = module.aZettelon();
        try {
          z->Append();
          number = z->FieldByName("Nr")->AsInteger();
          z->FieldByName("Name")->SetAsString("Kunde neu");
          z->FieldByName("Betrag")->SetAsFloat(7);
          z->Post();
          saved = true;
        } catch (const std::exception& e) {
          EXPECT_TRUE(refused) << e.what();
          // The receipt's own commit (the numbering's is done once a number is drawn).
          pages_in_place = number > 0 && done_flag_refused && mode.lasting && module.ZorDatabase1().IsDamage(e);
          if (z->State() != zetdb::dsBrowse) z->Cancel();
        }
        done = !refused;
        (saved ? succeeded : failed) += refused ? 1 : 0;
        if (!saved) {
          // What this instance reads now: every earlier receipt, or damage.
          std::set<int> earlier;
          try {
            for (z->First(); !z->Eof(); z->Next()) earlier.insert(z->FieldByName("Nr")->AsInteger());
            for (int nr = 1; nr <= kReceipts; ++nr) EXPECT_EQ(earlier.count(nr), 1u) << "receipt " << nr;
          } catch (const std::exception& e) {
            EXPECT_TRUE(module.ZorDatabase1().IsDamage(e)) << e.what();
          }
        }
        FileOf(module).SetIoObserver(nullptr);
        SetDbm(nullptr);
      }
      auto messages = std::make_shared<zetgui::FakeMessageSeam>();
      zetgui::ScopedInstall<zetgui::MessageSeam> install(messages);
      messages->Answer(zetgui::mrYes);
      Tdbm module(std::make_unique<TEngineReceiptDatabase>());
      SetDbm(&module);
      module.ZorDatabase1().SetDatabaseFileName(zet::Utf8ToWide(file_));
      ASSERT_NO_THROW(module.DBOpen());
      std::map<int, int> stored;
      TDataSet* z = module.aZettelon();
      for (z->First(); !z->Eof(); z->Next()) ++stored[z->FieldByName("Nr")->AsInteger()];
      const auto times = [&](int nr) { return stored.count(nr) != 0 ? stored.at(nr) : 0; };
      const bool kept = saved || pages_in_place;
      EXPECT_EQ(stored.size(), static_cast<size_t>(kReceipts) + (kept ? 1 : 0));
      for (int nr = 1; nr <= kReceipts; ++nr) EXPECT_EQ(times(nr), 1) << "receipt " << nr;
      if (number > 0) {
        EXPECT_EQ(times(number), kept ? 1 : 0) << "the new receipt " << number;
      }
      EXPECT_GT(NextNr(), std::max(number, kReceipts));
      SetDbm(nullptr);
      if (HasFatalFailure()) return;
    }
    // Refused for good, every write fails the save; for a moment, most are
    // tried again and the save succeeds.
    EXPECT_GT(failed, mode.lasting ? 3 : 0) << mode.what;
    if (mode.lasting) {
      EXPECT_EQ(succeeded, 0) << mode.what;
    } else {
      EXPECT_GT(succeeded, 3) << mode.what;
    }
  }
}

TEST_F(InterruptedSaveTest, APowerCutLosesNoSavedReceiptAndDrawsNoNumberTwice) { RunAll(Cut::kPowerFailure); }

}  // namespace
}  // namespace zetapp
