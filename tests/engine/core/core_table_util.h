// Small builders for the tests of the engine's table logic: column and
// index definitions, and the native code of an expected engine error.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/base/zor_except.h"
#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/metadata/zor_index_def.h"

namespace zortest {

// The definition is stored in defs and returned by reference, so a caller can go on to change it,
// as the BLOB test does with its memo field.
inline zor::TZORFieldDef& AddField(zor::TZORFieldDefs& defs, std::string_view name, zor::TZORAdvancedFieldType type,
                                   int32_t size = 0) {
  zor::TZORFieldDef& def = defs.AddCreated();
  def.Name = std::string(name);
  def.SetFieldDefDataType(type, size);
  return def;
}

// The defaults allow a plain ascending, case-sensitive column to be written as {"A"}.
struct IndexColumnSpec {
  std::string name;
  bool descending = false;
  bool case_insensitive = false;
};

// Fills in one new definition inside defs and returns a reference to it; the columns keep the
// order of the list.
inline zor::TZORIndexDef& AddIndex(zor::TZORIndexDefs& defs, std::string_view name,
                                   const std::vector<IndexColumnSpec>& columns, bool unique = false,
                                   bool primary = false) {
  zor::TZORIndexDef& def = defs.AddCreated();
  def.Name = std::string(name);
  def.Unique = unique;
  def.Primary = primary;
  // The columns must exist before the loop fetches them by number.
  def.SetColumnCount(static_cast<int32_t>(columns.size()));
  for (size_t i = 0; i < columns.size(); ++i) {
    zor::TZORIndexColumn& column = def.GetIndexColumn(static_cast<int32_t>(i));
    column.FieldName = columns[i].name;
    column.Descending = columns[i].descending;
    column.CaseInsensitive = columns[i].case_insensitive;
    column.MaxIndexedSize = 20;
  }
  return def;
}

// The native code of the EZORException `action` raises, or -1.
inline int32_t ErrorCodeOf(const std::function<void()>& action, std::string* message = nullptr) {
  // Only engine errors are turned into a code; any other exception passes through to the test. The
  // message is left as it was when nothing is raised.
  try {
    action();
  } catch (const zor::EZORException& e) {
    if (message != nullptr) *message = e.Message();
    return e.NativeError();
  }
  return -1;
}

}  // namespace zortest
