// An in-memory data set that counts the records it reads into record
// buffers, and a quick way to fill a large one, for the tests and the
// benchmark of the grid model: they show that scrolling reads the rows on
// screen and not the table.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/dataset/memory_dataset.h"

namespace zettest {

class CountingDataSet : public zetdb::TMemoryDataSet {
 public:
  CountingDataSet() {
    FieldDefs().Add("Nr", zetdb::ftInteger, 0, true);
    FieldDefs().Add("Name", zetdb::ftString, 20);
    CreateDataSet();
  }
  ~CountingDataSet() override { Close(); }

  // Records read into buffers since the last reset.
  int64_t fetched = 0;

  // Appends rows Nr 1..count, Name "Name <nr>", straight into the table (a
  // million posts would take the test's time) and shows the first record.
  void Fill(int count) {
    zetdb::TMemoryTable& table = *Table();
    const auto& columns = table.Columns();
    for (int i = 1; i <= count; ++i) {
      auto row = table.NewRow();
      const int32_t nr = i;
      std::memcpy(row->data.data() + columns[0].offset, &nr, sizeof nr);
      zetdb::TMemoryTable::SetNull(*row, 0, false);
      const std::string name = "Name " + std::to_string(i);
      std::memcpy(row->data.data() + columns[1].offset, name.c_str(), name.size() + 1);
      zetdb::TMemoryTable::SetNull(*row, 1, false);
      table.Insert(std::move(row), 0);
    }
    First();
  }

 protected:
  zetdb::TGetResult GetRecord(zetdb::TRecordBuffer buffer, zetdb::TGetMode mode, bool do_check) override {
    const zetdb::TGetResult result = TMemoryDataSet::GetRecord(buffer, mode, do_check);
    if (result == zetdb::grOK) ++fetched;
    return result;
  }
};

}  // namespace zettest
