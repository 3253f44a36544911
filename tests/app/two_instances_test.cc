// Two program instances on one document: two processes, each with its own
// data module on the same file, add receipts at the same time. Every
// receipt gets a number of its own, none of them fails, and the counter
// ends one past the last number drawn.
//
// 50 receipts per instance by default; ZET_TWO_INSTANCE_RECEIPTS sets more
// (200 for the full run).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/data_module.h"
#include "app/engine_receipt_database.h"
#include "framework/settings.h"
#include "platform/dataset/field.h"
#include "tests/framework/framework_fixture.h"
#include "tests/platform/os/child_process.h"

namespace zetapp {
namespace {

int ReceiptsPerInstance() {
  const char* value = std::getenv("ZET_TWO_INSTANCE_RECEIPTS");
  return value != nullptr ? std::max(1, std::atoi(value)) : 50;
}

// One instance: waits for the start signal, opens the document with a data
// module of its own and adds `count` receipts, writing each number it drew
// to `numbers_file` once the receipt is posted. 0 when all of them worked.
int AddReceipts(int start_fd, int count, const std::filesystem::path& numbers_file, const std::string& name) {
  char byte;
  while (read(start_fd, &byte, 1) < 0 && errno == EINTR) {}
  close(start_fd);
  try {
    Tdbm module(std::make_unique<TEngineReceiptDatabase>());
    SetDbm(&module);
    module.DataModuleCreate();
    std::ofstream out(numbers_file);
    for (int i = 0; i < count; ++i) {
      TDataSet* z = module.aZettelon();
      z->Append();
      const int nr = z->FieldByName("Nr")->AsInteger();
      z->FieldByName("Name")->SetAsString(name);
      z->FieldByName("Betrag")->SetAsFloat(10 + i);
      z->Post();
      out << nr << '\n';
    }
    out.flush();
    SetDbm(nullptr);
    return out ? 0 : 2;
  } catch (const std::exception& e) {
    std::cerr << name << ": " << e.what() << '\n';
    return 1;
  }
}

std::vector<int> ReadNumbers(const std::filesystem::path& file) {
  std::vector<int> numbers;
  std::ifstream in(file);
  for (int n; in >> n;) numbers.push_back(n);
  return numbers;
}

class TwoInstancesTest : public zettest::FrameworkFixture {};

TEST_F(TwoInstancesTest, ReceiptsAddedAtOnceGetDistinctNumbers) {
  const int count = ReceiptsPerInstance();
  const std::filesystem::path file = dir_ / "zettelon.vt2";
  zetfw::IniWrite({}, u"DBFile", zettest::W(file));
  {
    // The document made by the data module, closed again before the
    // instances start.
    Tdbm module(std::make_unique<TEngineReceiptDatabase>());
    SetDbm(&module);
    module.DataModuleCreate();
    ASSERT_TRUE(module.ZorDatabase1().Connected());
    SetDbm(nullptr);
  }
  ASSERT_TRUE(std::filesystem::exists(file));

  // Both instances wait on one pipe, so their numbering overlaps.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  const std::filesystem::path numbers[2] = {dir_ / "a.txt", dir_ / "b.txt"};
  pid_t pids[2];
  for (int i = 0; i < 2; ++i) {
    pids[i] = zettest::StartChild([&, i] {
      close(start[1]);
      return AddReceipts(start[0], count, numbers[i], i == 0 ? "Instanz A" : "Instanz B");
    });
  }
  close(start[0]);
  close(start[1]);  // end of file starts both
  EXPECT_EQ(zettest::WaitForChild(pids[0]), 0);
  EXPECT_EQ(zettest::WaitForChild(pids[1]), 0);

  std::set<int> drawn;
  size_t total = 0;
  for (const auto& path : numbers) {
    const std::vector<int> got = ReadNumbers(path);
    EXPECT_EQ(got.size(), static_cast<size_t>(count)) << path;
    total += got.size();
    drawn.insert(got.begin(), got.end());
  }
  EXPECT_EQ(drawn.size(), total) << "a number was drawn twice";
  std::set<int> expected;
  for (int n = 1; n <= 2 * count; ++n) expected.insert(n);
  EXPECT_EQ(drawn, expected);

  // The document holds every receipt once and the counter is one past them.
  TEngineReceiptDatabase database;
  database.SetDatabaseFileName(zettest::W(file));
  auto zettelon = database.NewTable("Zettelon", "Zettelon");
  zettelon->Open();
  EXPECT_EQ(zettelon->RecordCount(), 2 * count);
  std::set<int> stored;
  for (zettelon->First(); !zettelon->Eof(); zettelon->Next()) stored.insert(zettelon->FieldByName("Nr")->AsInteger());
  EXPECT_EQ(stored, expected);
  auto beleg = database.NewTable("Beleg", "");
  beleg->Open();
  EXPECT_EQ(beleg->RecordCount(), 1);
  EXPECT_EQ(beleg->FieldByName("Nr")->AsInteger(), 2 * count + 1);
  database.Close();
}

}  // namespace
}  // namespace zetapp
