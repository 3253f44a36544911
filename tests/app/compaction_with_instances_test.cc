// A compaction of the document while another program instance (a process
// of its own) starts on it and saves a receipt, or another connection opens
// it and saves one straight into the receipts table. The compaction is
// stopped at each of its file operations (opening the document for itself,
// making its copy, the copy's writes and flushes, truncating, syncing and
// renaming it, closing the document), the other side works meanwhile, and
// then the compaction goes on or is killed. Every receipt whose save
// returned is in the document afterwards; a compaction that went on
// finished (nobody took its copy away); a killed one left the document as
// it was; and the instance that could not open the document was told why
// in the program's words.
//
// By default the compaction stops at every operation of its own (each way)
// and at a spread of its copy's writes and flushes;
// ZET_COMPACTION_EVERY_STEP=1 stops it at every one of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "engine/components/zor_database.h"
#include "framework/settings.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/field.h"
#include "platform/gui/seam.h"
#include "platform/text/calendar.h"
#include "platform/text/codepage.h"
#include "tests/app/started_instance.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/framework/framework_fixture.h"
#include "tests/platform/os/child_process.h"

namespace zetapp {
namespace {

constexpr int kReceipts = 60;

// The other side as a bare connection: opens the document and saves the
// receipt `nr` into its table; nothing else (it leaves alone whatever lies
// beside the document). The same report.
std::string OpenAndSave(const std::filesystem::path& file, int nr) {
  try {
    TEngineReceiptDatabase document;
    document.SetDatabaseFileName(zettest::W(file));
    auto z = document.NewTable("Zettelon", "Zettelon");
    z->Open();
    z->Append();
    z->FieldByName("Nr")->SetAsInteger(nr);
    z->FieldByName("Datum")->SetAsDateTime(zet::Today());
    z->FieldByName("Betrag")->SetAsFloat(5);
    z->Post();
    return "saved " + std::to_string(nr);
  } catch (const std::exception& e) {
    return std::string("refused ") + e.what();
  }
}

class CompactionWithInstancesTest : public zettest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    file_ = dir_ / "zettelon.vt2";
    zetfw::IniWrite({}, u"DBFile", zettest::W(file_));
    messages_ = std::make_shared<zetgui::FakeMessageSeam>();
    install_ = std::make_unique<zetgui::ScopedInstall<zetgui::MessageSeam>>(messages_);
    {
      Tdbm module(std::make_unique<TEngineReceiptDatabase>());
      SetDbm(&module);
      module.DataModuleCreate();
      TDataSet* z = module.aZettelon();
      for (int i = 1; i <= kReceipts; ++i) {
        z->Append();
        z->FieldByName("Name")->SetAsString("Kunde " + std::to_string(i));
        z->FieldByName("Betrag")->SetAsFloat(i);
        z->Post();
      }
      SetDbm(nullptr);
    }
    original_ = zettest::ReadFile(file_);
  }
  void TearDown() override {
    install_.reset();
    FrameworkFixture::TearDown();
  }

  // The file operations of one compaction of the document, in order.
  std::string Operations() {
    const std::filesystem::path probe = dir_ / "probe.vt2";
    std::filesystem::copy_file(file_, probe);
    std::string operations;
    TEngineReceiptDatabase document;
    document.SetDatabaseFileName(zettest::W(probe));
    document.Component().MaintenanceIoObserver = [&](char operation, int64_t, int64_t) {
      operations += operation;
    };
    document.CompactDatabase();
    std::filesystem::remove(probe);
    return operations;
  }

  std::filesystem::path file_;
  std::string original_;
  std::shared_ptr<zetgui::FakeMessageSeam> messages_;
  std::unique_ptr<zetgui::ScopedInstall<zetgui::MessageSeam>> install_;
};

TEST_F(CompactionWithInstancesTest, NothingSavedBesideACompactionIsLostAndItsCopyIsLeftAlone) {
  const std::string operations = Operations();
  ASSERT_NE(operations.find('r'), std::string::npos) << operations;
  // Each operation of the compaction's own, with either side and either
  // ending; the copy's writes, flushes and size changes at a spread (one by
  // one at first, then ever wider steps, the last of them always), with
  // each side and ending in turn.
  struct Run {
    size_t stop;
    bool program;  // the other side: a program instance, or a bare connection
    bool kill;     // the compaction is killed, or goes on
  };
  const bool every_step = std::getenv("ZET_COMPACTION_EVERY_STEP") != nullptr;
  const size_t last_copy_step = operations.find_last_of("wasf");
  std::vector<Run> runs;
  for (size_t i = 0, copy_steps = 0, next_copy_step = 0; i < operations.size(); ++i) {
    if (std::string_view("wasf").find(operations[i]) == std::string_view::npos) {
      for (const bool program : {true, false})
        for (const bool kill : {false, true}) runs.push_back({i, program, kill});
    } else if (every_step || copy_steps++ == next_copy_step || i == last_copy_step) {
      runs.push_back({i, runs.size() / 2 % 2 == 0, runs.size() % 2 == 1});
      if (copy_steps > next_copy_step)
        next_copy_step = next_copy_step < 3 ? next_copy_step + 1 : next_copy_step * 3 / 2;
    }
  }
  std::multiset<int> expected;
  for (int n = 1; n <= kReceipts; ++n) expected.insert(n);
  int saved_beside = 0, refused_beside = 0;
  for (const Run& run : runs) {
    const size_t stop = run.stop;
    const bool kill = run.kill;
    SCOPED_TRACE("stopped before operation " + std::to_string(stop) + " ('" + operations[stop] + "'), " +
                 (run.program ? "a program instance" : "a bare connection") + " beside it, then " +
                 (kill ? "killed" : "going on"));
    zettest::WriteFile(file_, original_);
    std::filesystem::remove(dir_ / "zettelon.vt2.tmp");

    zettest::StoppingChild compacting([&](const std::function<void()>& stop_here) -> int {
      TEngineReceiptDatabase document;
      document.SetDatabaseFileName(zettest::W(file_));
      size_t seen = 0;
      document.Component().MaintenanceIoObserver = [&](char, int64_t, int64_t) {
        if (seen++ == stop) stop_here();
      };
      try {
        document.CompactDatabase();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "the compaction failed: %s\n", e.what());
        return 1;
      }
      return 0;
    });
    ASSERT_TRUE(compacting.Stopped());

    // The other instance, while the compaction stands still.
    const std::string said = zettest::TextFromChild([&] {
      return run.program ? zettest::StartAndSave() : OpenAndSave(file_, 1000 + static_cast<int>(stop));
    });
    const int code = compacting.Release(kill);
    EXPECT_EQ(code, kill ? -1 : 0) << "the compaction neither finished nor was killed";

    std::multiset<int> want = expected;
    if (said.rfind("saved ", 0) == 0) {
      ++saved_beside;
      want.insert(std::atoi(said.c_str() + 6));
    } else {
      ++refused_beside;
      if (run.program) {
        EXPECT_NE(zet::AnsiToWide(said).find(u"wird gerade in einem anderen Programm repariert oder komprimiert"),
                  std::u16string::npos)
            << said;
      }
    }
    EXPECT_EQ(zettest::ReceiptNumbersIn(file_), want) << said;
    if (kill && said.rfind("saved ", 0) != 0) {
      EXPECT_EQ(zettest::ReadFile(file_), original_);
    }
  }
  // The stops before the compaction holds the document let the other
  // instance in; every other one kept it out.
  EXPECT_GT(saved_beside, 0);
  EXPECT_GT(refused_beside, 0);
}

}  // namespace
}  // namespace zetapp
