// TZORProcessTableData: what the tables of the process's own databases
// (MEMORY and TEMP) share: a page store of the table's own for its B-tree
// indexes, managers made from definitions, and the rule that index pages
// are applied at the end of every write.
//
// These databases keep records and BLOB values outside any transaction: a
// record written stays written whatever the transaction does. Their index
// pages are therefore applied at the end of every write, inside a
// transaction too, so that commits and rollbacks never leave the indexes
// apart from the records; a write that fails half-way drops its page
// changes (and the engine undoes its record change). A rollback brings the
// session's temporary indexes up to date.
//
// A table exists from CreateTable (Active) to DeleteTable, which frees the
// object; opening one that was never created raises 41905.
//
// Locking: every operation takes the table's lock, its database's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/tables/zor_table_data.h"
#include "engine/storage/btree/zor_btree_record_index.h"
#include "engine/storage/pages/zor_page_manager.h"

namespace zor {

class TZORProcessTableData : public TZORTableData {
 public:
  TZORProcessTableData(TZORDatabaseData* database_data, std::string_view table_name);
  ~TZORProcessTableData() override;

  void CreateFieldManager(const TZORFieldDefs& field_defs) override;
  void CreateIndexManager(const TZORIndexDefs& index_defs) override;
  // 30040 "Not implemented yet" for a constraint other than PRIMARY KEY,
  // UNIQUE, NOT NULL and CHECK.
  void CreateConstraintManager(const TZORConstraintDefs& constraint_defs) override;
  // Whether or not the session is in a transaction.
  void ApplyChanges(int32_t session_id, bool in_transaction) override;
  void CancelChanges(int32_t session_id, bool in_transaction) override;

  // The base check (20017 while cursors have the table open, unless
  // design_mode), then the object frees itself, unless design_mode and
  // cursors still use it. It must not be used afterwards.
  void DeleteTable(TZORCursor* cursor, bool design_mode) override;
  void OpenTable(TZORCursor& cursor) override;
  void CloseTable(TZORCursor& cursor) override;
  int32_t AddIndex(const TZORIndexDef& index_def, TZORCursor* cursor) override;
  void DeleteIndex(int32_t index_id, TZORCursor* cursor) override;
  int64_t LastAutoincValue(int32_t field_no, TZORBaseSession* session) override;
  void Rollback(int32_t session_id) override;

  TZORPageManager* PageStore() const { return page_store_.get(); }

 protected:
  int32_t SessionOf(const TZORCursor* cursor) const;
  // The store of the table's index pages (owned; replaces any other).
  void SetPageStore(std::unique_ptr<TZORPageManager> page_store);
  // 41904 "Table '%s' already exists" once the table is created.
  void CheckNotCreated() const;
  // Makes the managers of a new table and its empty indexes, and applies
  // them; CheckNotCreated first, `no_fields_code` for a table without
  // columns. A failure leaves no manager and no page.
  void CreateManagers(TZORCursor& cursor, const TZORFieldDefs& field_defs, const TZORIndexDefs& index_defs,
                      const TZORConstraintDefs& constraint_defs, const ZORError& no_fields_code);
  // Drops every page change of the session (after a failed write).
  void DropPageChanges(int32_t session_id) noexcept;
  void FreeManagers() noexcept;

 private:
  std::unique_ptr<TZORPageManager> page_store_;
  TZORBTreeIndexFactory index_factory_;
};

}  // namespace zor
