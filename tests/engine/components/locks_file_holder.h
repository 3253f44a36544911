// A process that sits on a table's locks file: it takes the lock that every
// change of the table's locks is made under (as a process stuck in the
// middle of one would) and keeps it until it ends, so the table's locks can
// be neither taken nor released meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/disk/zor_disk_database_data.h"
#include "engine/storage/locks/zor_table_locks_file.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "tests/engine/components/components_test_util.h"
#include "tests/fakes/fake_time.h"
#include "tests/platform/os/child_process.h"

namespace comptest {

// The first page of table `table_name`'s locks file in the database
// `session` is connected to.
inline int32_t LocksFilePageOf(TZORLocalSession& session, const std::string& table_name) {
  auto* disk = dynamic_cast<zor::TZORDiskDatabaseData*>(session.DatabaseData());
  int32_t table_id = 0, metadata_page = 0, most_updated_page = 0, locks_page = 0;
  disk->TableListFile()->OpenTable(table_name, table_id, metadata_page, most_updated_page, locks_page);
  return locks_page;
}

// Check setup_code() == 0: the child holds the lock.
inline std::unique_ptr<zettest::HoldingChild> HoldLocksFile(const std::string& path, int32_t locks_page) {
  return std::make_unique<zettest::HoldingChild>([=] {
    // Kept until the child ends.
    auto* pages = new zor::TZORDiskPageManager(*new zet::FakeTime);
    bool read_only = false, repair_needed = false, multi_user = true;
    pages->OpenDatabase(path, zor::TZORPassword{}, read_only, repair_needed, false, multi_user);
    auto* locks = new zor::TZORTableLocksFile(pages);
    locks->OpenFile(locks_page);
    return locks->LockFile() ? 0 : 1;
  });
}

}  // namespace comptest
