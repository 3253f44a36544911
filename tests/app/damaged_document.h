// A receipt document of the program, filled at once and then damaged page
// by page, alone in a folder of its own on a memory file system where there
// is one; the program's document whose repair is heard operation by
// operation; and a message seam that stops the process at the repair's
// report. For tests of what a repair and the program's restore after it
// make of a damaged document.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "engine/components/zor_database.h"
#include "engine/storage/file/zor_database_format.h"
#include "framework/settings.h"
#include "platform/gui/seam.h"
#include "tests/fakes/fake_message_seam.h"
#include "tests/app/receipt_fill.h"
#include "tests/app/started_instance.h"
#include "tests/framework/framework_fixture.h"

namespace zettest {

// The program's document, whose repair tells `observer` of each of its
// file operations (the engine's, see MaintenanceIoObserver) and whether the
// program's restore of the repaired copy is running then, and, last, of its
// return to the program ('.'): what the program finds then is the document
// every other instance may open from then on.
class ObservedDocument : public zetapp::TEngineReceiptDatabase {
 public:
  using Observer = std::function<void(char operation, bool restoring)>;
  explicit ObservedDocument(Observer observer) : observer_(std::move(observer)) {
    Component().MaintenanceIoObserver = [this](char operation, int64_t, int64_t) {
      observer_(operation, restoring_);
    };
  }
  TRepairResult Repair(const TRepairCompletion& complete) override {
    TRepairCompletion heard;
    if (complete) {
      heard = [&](zetapp::TReceiptDatabase& repaired, const zet::WideString& kept, const zet::WideString& kept_as,
                  const std::string& log) {
        restoring_ = true;
        try {
          zet::WideString done = complete(repaired, kept, kept_as, log);
          restoring_ = false;
          return done;
        } catch (...) {
          restoring_ = false;
          throw;
        }
      };
    }
    TRepairResult result = TEngineReceiptDatabase::Repair(heard);
    observer_('.', false);
    return result;
  }

 private:
  Observer observer_;
  bool restoring_ = false;
};

// A message seam that answers every question Yes and calls `stop` when the
// repair's report is shown: to stop the process while the report is up.
class StoppingAtReport : public zetgui::FakeMessageSeam {
 public:
  explicit StoppingAtReport(std::function<void()> stop) : stop_(std::move(stop)) {
    for (int i = 0; i < 8; ++i) Answer(zetgui::mrYes);
  }
  zetgui::TModalResult MessageDlg(const zetgui::MessageDlgRequest& request) override {
    if (request.text.find(u"wurde repariert") != std::u16string::npos) stop_();
    return FakeMessageSeam::MessageDlg(request);
  }

 private:
  std::function<void()> stop_;
};

class DamagedDocumentTest : public FrameworkFixture {
 protected:
  static constexpr size_t kFirstPage = 380;  // the file's headers come first
  static constexpr size_t kPageSize = 4096;  // the program's documents

  void SetUp() override {
    FrameworkFixture::SetUp();
    // The documents lie on a memory file system where there is one: the
    // tests are about kills, stops and failed writes, not power cuts, and
    // a disk's syncs would make their many repairs slow.
    std::error_code error;
    std::optional<ScopedTmpDir> memory;
    if (access("/dev/shm", W_OK) == 0 && std::filesystem::is_directory("/dev/shm", error)) memory.emplace("/dev/shm");
    folder_ = std::make_unique<TempDir>();
    file_ = *folder_ / "zettelon.vt2";
    zetfw::IniWrite({}, u"DBFile", W(file_));
  }
  void TearDown() override {
    folder_.reset();
    FrameworkFixture::TearDown();
  }

  // A document of `count` receipts numbered 1 .. count, a VAT rate, the
  // counter after them, and what `more` adds through the program.
  void MakeDocument(int count, const std::function<void(zetapp::Tdbm&)>& more = {}) {
    {
      Answering answers(zetgui::mrYes);
      zetapp::Tdbm module(std::make_unique<zetapp::TEngineReceiptDatabase>());
      zetapp::SetDbm(&module);
      module.DataModuleCreate();
      module.aMwst()->Append();
      module.aMwst()->FieldByName("Satz")->SetAsFloat(8.1);
      module.aMwst()->Post();
      if (more) more(module);
      zetapp::SetDbm(nullptr);
    }
    FillReceiptsThroughEngine(file_.string(), count);
    receipts_ = count;
    sound_ = ReadFile(file_);
  }

  static uint8_t* Page(std::string& bytes, size_t page) {
    return reinterpret_cast<uint8_t*>(bytes.data()) + kFirstPage + page * kPageSize;
  }
  // The pages of `type` of the sound document, in file order.
  std::vector<size_t> PagesOfType(uint16_t type) {
    std::vector<size_t> pages;
    for (size_t p = 0; kFirstPage + (p + 1) * kPageSize <= sound_.size(); ++p)
      if (zor::ReadUInt16(Page(sound_, p) + zor::page_header::kPageType) == type) pages.push_back(p);
    return pages;
  }
  // The data pages of each table of the sound document, by the table's id
  // (the schema script makes the counter's table first, the receipts'
  // last: the smallest id and the largest).
  std::map<int32_t, std::vector<size_t>> DataPages() {
    std::map<int32_t, std::vector<size_t>> pages;
    for (const size_t p : PagesOfType(zor::ptTableRecord))
      pages[zor::ReadInt32(Page(sound_, p) + zor::page_header::kObjectID)].push_back(p);
    return pages;
  }

  // The damaged document alone in its folder.
  void Reset(const std::string& damaged) {
    for (const auto& entry : std::filesystem::directory_iterator(folder_->path()))
      if (entry.is_regular_file() && entry.path() != file_) std::filesystem::remove(entry.path());
    WriteFile(file_, damaged);
  }
  // The files beside the document.
  std::set<std::string> Beside() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_->path()))
      if (entry.path() != file_) names.insert(entry.path().filename().string());
    return names;
  }

  std::unique_ptr<TempDir> folder_;
  std::filesystem::path file_;
  std::string sound_;
  int receipts_ = 0;
};

}  // namespace zettest
