// Helpers shared by the disk table tests: column and index definitions, a
// database file, and one connection (a database data of its own with one
// session), which is what another process would have.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/metadata/zor_constraint_def.h"
#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/metadata/zor_index_def.h"
#include "tests/engine/storage/disk/disk_cursor_double.h"

namespace zor::disktest {

inline void AddField(TZORFieldDefs& defs, const char* name, TZORAdvancedFieldType type, int32_t size = 0) {
  TZORFieldDef& def = defs.AddCreated();
  def.Name = name;
  def.SetFieldDefDataType(type, size);
}

inline void AddIndex(TZORIndexDefs& defs, const char* name, const char* column, bool descending = false) {
  TZORIndexDef& def = defs.AddCreated();
  def.Name = name;
  def.SetColumnCount(1);
  TZORIndexColumn& c = def.GetIndexColumn(0);
  c.FieldName = column;
  c.Descending = descending;
  c.MaxIndexedSize = 20;
}

inline std::unique_ptr<TZORDiskDatabaseData> NewDatabaseData(const std::string& path, zet::Sleeper& sleeper,
                                                             int32_t page_size = 4096) {
  auto data = std::make_unique<TZORDiskDatabaseData>(sleeper);
  data->DatabaseName = path;
  data->PageSize = page_size;
  data->PageCountInExtent = 8;
  data->MaxSessionCount = 8;
  return data;
}

// A database data of its own with one connected session.
struct Connection {
  std::unique_ptr<TZORDiskDatabaseData> data;
  std::unique_ptr<TZORDiskSessionDouble> session;
  ~Connection() {
    if (data && session) data->DisconnectSession(*session);
  }
};

inline std::unique_ptr<Connection> Connect(const std::string& path, zet::Sleeper& sleeper, bool multi_user) {
  auto c = std::make_unique<Connection>();
  c->data = NewDatabaseData(path, sleeper);
  c->session = std::make_unique<TZORDiskSessionDouble>(c->data.get());
  c->session->MultiUser = multi_user;
  c->data->ConnectSession(*c->session);
  return c;
}

// Creates the table through a cursor that is not open, as the engine's
// cursor does, and frees the table data it made.
inline void CreateTable(Connection& c, const char* name, const TZORFieldDefs& fields, const TZORIndexDefs& indexes,
                        const TZORConstraintDefs& constraints = TZORConstraintDefs()) {
  {
    TZORDiskCursorDouble creator(c.data.get(), name, c.session.get(), false);
    creator.CreateTable(fields, indexes, constraints);
  }
  c.data->FreeTableData(c.data->TableDataList().back().get());
}

}  // namespace zor::disktest
