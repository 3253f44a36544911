// Shared pieces of the data-set tests: a small receipt-like table in an
// in-memory data set, a data link that watches a window of buffers, and an
// event log.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dataset/data_link.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/field.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/text/format_settings.h"

namespace zetdb {

// Readable variants in test failures.
inline void PrintTo(const Variant& v, std::ostream* os) {
  *os << Variant::TypeName(v.Type());
  if (v.IsArray()) {
    *os << "[";
    for (const Variant& e : v.Elements()) {
      PrintTo(e, os);
      *os << ";";
    }
    *os << "]";
  } else if (!v.IsClear()) {
    try {
      *os << "(" << v.ToString() << ")";
    } catch (...) {
      *os << "(?)";
    }
  }
}

}  // namespace zetdb

namespace zetdb::testing {

// Columns Nr (Integer, required), Name (String 20), Betrag (Currency),
// Datum (Date); `rows` records with Nr 1..rows, Name "N<nr>", Betrag nr*1.5,
// Datum 2024-01-01 + nr days.
inline void MakeReceipts(TMemoryDataSet& ds, int rows) {
  ds.FieldDefs().Clear();
  ds.FieldDefs().Add("Nr", ftInteger, 0, true);
  ds.FieldDefs().Add("Name", ftString, 20);
  ds.FieldDefs().Add("Betrag", ftCurrency);
  ds.FieldDefs().Add("Datum", ftDate);
  ds.CreateDataSet();
  for (int i = 1; i <= rows; ++i) {
    ds.Append();
    ds.FieldByName("Nr")->SetAsInteger(i);
    ds.FieldByName("Name")->SetAsString("N" + std::to_string(i));
    ds.FieldByName("Betrag")->SetAsFloat(i * 1.5);
    ds.FieldByName("Datum")->SetAsDateTime(45292.0 + i);  // 2024-01-01 is 45292
    ds.Post();
  }
  ds.First();
}

inline int Nr(TDataSet& ds) { return ds.FieldByName("Nr")->AsInteger(); }

// A link that shows `count` records, as a grid would, and remembers the
// scroll distances it was told.
class WindowLink : public TDataLink {
 public:
  explicit WindowLink(int count) { SetBufferCount(count); }
  std::vector<int> scrolls;
  int changes = 0;

  // The Nr of every record in the link's window.
  std::vector<int> Window() {
    std::vector<int> out;
    const int saved = ActiveRecord();
    for (int i = 0; i < RecordCount(); ++i) {
      SetActiveRecord(i);
      out.push_back(DataSet()->FieldByName("Nr")->AsInteger());
    }
    SetActiveRecord(saved);
    return out;
  }

 protected:
  void DataSetScrolled(int distance) override { scrolls.push_back(distance); }
  void DataSetChanged() override { ++changes; }
};

// English number and date text for tests that look at text.
class EnglishSettings {
 public:
  EnglishSettings() : guard_(zet::CEnglishFormatSettings()) {}

 private:
  zet::ScopedFormatSettings guard_;
};

}  // namespace zetdb::testing
