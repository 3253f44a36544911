// The data sets the framework's dataset tests run over. Each kind makes an
// open, empty data set from a list of columns, so one table of cases runs
// over every kind the program uses: the in-memory data set and the engine's
// table component (over a table of the engine's MEMORY database).
#pragma once

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/components/zor_table.h"
#include "engine/zor_engine_init.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/memory_dataset.h"

namespace zettest {

struct ColumnSpec {
  std::string name;
  zetdb::TFieldType type;
  int size = 0;
  bool required = false;
  int precision = 0;
};

// A data set of some kind together with whatever keeps it alive.
class TestTable {
 public:
  virtual ~TestTable() = default;
  virtual zetdb::TDataSet& DataSet() = 0;
  // Makes the data set refuse (or allow) changes; it stays open.
  virtual void SetReadOnly(bool read_only) = 0;
};

struct DataSetKind {
  const char* name;
  std::unique_ptr<TestTable> (*make)(const std::vector<ColumnSpec>& columns);
  // An inserted record shows before the current one (the engine's table
  // without an index shows records in the order they were stored).
  bool insert_keeps_position = true;
  // A BCD column stays one and a float column keeps its declared precision
  // (the engine stores both as doubles, read back as float fields of the
  // default precision).
  bool keeps_number_declarations = true;
};

inline void PrintTo(const DataSetKind& kind, std::ostream* os) { *os << kind.name; }

class MemoryTable : public TestTable {
 public:
  explicit MemoryTable(const std::vector<ColumnSpec>& columns) {
    for (const ColumnSpec& c : columns) {
      ds_.FieldDefs().Add(c.name, c.type, c.size, c.required).SetPrecision(c.precision);
    }
    ds_.CreateDataSet();
  }
  zetdb::TDataSet& DataSet() override { return ds_; }
  void SetReadOnly(bool read_only) override { ds_.SetReadOnly(read_only); }

 private:
  zetdb::TMemoryDataSet ds_;
};

// A new table of the engine's MEMORY database, open through the table
// component; the table goes when the object does.
class EngineTable : public TestTable {
 public:
  explicit EngineTable(const std::vector<ColumnSpec>& columns) {
    zor::EngineInit();
    static std::atomic<int> counter{0};
    table_.SetInMemory(true);
    table_.SetTableName("Kind" + std::to_string(++counter));
    for (const ColumnSpec& c : columns) {
      table_.FieldDefs().Add(c.name, c.type, c.size, c.required).SetPrecision(c.precision);
    }
    table_.CreateTable();
    table_.Open();
  }
  ~EngineTable() override {
    try {
      table_.Close();
      table_.DeleteTable();
    } catch (...) {
      // A table left behind in the process's MEMORY database harms no other test.
    }
  }
  zetdb::TDataSet& DataSet() override { return table_; }
  // The table component takes the flag while closed; the record shown is kept.
  void SetReadOnly(bool read_only) override {
    const int nr = table_.RecNo();
    table_.Close();
    table_.SetReadOnly(read_only);
    table_.Open();
    if (nr > 1) table_.MoveBy(nr - 1);
  }

 private:
  zor::TZORTable table_;
};

inline std::vector<DataSetKind> DataSetKinds() {
  return {
      {"Memory", [](const std::vector<ColumnSpec>& c) -> std::unique_ptr<TestTable> {
         return std::make_unique<MemoryTable>(c);
       }},
      {"EngineTable",
       [](const std::vector<ColumnSpec>& c) -> std::unique_ptr<TestTable> { return std::make_unique<EngineTable>(c); },
       false, false},
  };
}

inline std::string KindName(const ::testing::TestParamInfo<DataSetKind>& info) { return info.param.name; }

// The receipt table's columns: Nr (required), Datum, Name, Bezeichnung (a
// memo), Betrag, MwSt, Total.
inline std::vector<ColumnSpec> ReceiptColumns() {
  return {
      {"Nr", zetdb::ftInteger, 0, true},   {"Datum", zetdb::ftDate},   {"Name", zetdb::ftString, 40},
      {"Bezeichnung", zetdb::ftMemo},      {"Betrag", zetdb::ftCurrency}, {"MwSt", zetdb::ftFloat},
      {"Total", zetdb::ftCurrency},
  };
}

// Appends receipts Nr 1..count: Name "Kunde <nr>", Betrag nr * 10.5,
// MwSt 7.7 (none for even numbers), Datum 2024-01-01 + nr days; leaves the
// data set on its first record.
inline void AddReceipts(zetdb::TDataSet& ds, int count) {
  for (int i = 1; i <= count; ++i) {
    ds.Append();
    ds.FieldByName("Nr")->SetAsInteger(i);
    ds.FieldByName("Datum")->SetAsDateTime(45292.0 + i);
    ds.FieldByName("Name")->SetAsString("Kunde " + std::to_string(i));
    ds.FieldByName("Bezeichnung")->SetAsString("Zeile 1\r\nZeile 2");
    ds.FieldByName("Betrag")->SetAsFloat(i * 10.5);
    if (i % 2 == 1) ds.FieldByName("MwSt")->SetAsFloat(7.7);
    ds.FieldByName("Total")->SetAsFloat(i * 10.5 * 1.077);
    ds.Post();
  }
  ds.First();
}

inline int CurrentNr(zetdb::TDataSet& ds) { return ds.FieldByName("Nr")->AsInteger(); }

// The Nr of every record from the first; the data set ends at its end.
inline std::vector<int> AllNr(zetdb::TDataSet& ds) {
  std::vector<int> out;
  for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(CurrentNr(ds));
  return out;
}

}  // namespace zettest
