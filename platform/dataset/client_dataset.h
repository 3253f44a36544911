// TClientDataSet: the in-memory data set with a file of its own
// (cds_format.h), which the framework uses for table backups.
//
// SaveToFile writes every row of the table (not only the filtered view)
// with its column definitions, posting a pending edit first; the file is
// written beside the target and then put in its place in one step, so a
// failed save leaves the previous file intact. LoadFromFile closes the data
// set, reads and checks the whole file and opens the data set on it; a
// damaged file raises EDatabaseError and leaves the data set closed.
#pragma once

#include <string>
#include <string_view>

#include "platform/dataset/memory_dataset.h"

namespace zetdb {

class TClientDataSet : public TMemoryDataSet {
 public:
  explicit TClientDataSet(TComponent* owner = nullptr) : TMemoryDataSet(owner) {}
  zet::AnsiString ClassName() const override { return "TClientDataSet"; }

  // Paths are UTF-8.
  void SaveToFile(const std::string& path);
  void LoadFromFile(const std::string& path);

  // The file form in memory; `name` names the source in error messages.
  std::string SaveToBytes();
  void LoadFromBytes(std::string_view bytes, std::string_view name);
};

}  // namespace zetdb
