// A small database file with the system files a connection needs (system
// directory, table list, sessions file) and the locks files of a few
// tables, for the tests of sessions, table locks and page validity.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/zor_except.h"
#include "engine/core/tables/zor_session.h"
#include "engine/storage/locks/zor_active_sessions_file.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "engine/storage/catalog/zor_system_directory.h"
#include "engine/storage/catalog/zor_table_list_file.h"
#include "engine/storage/locks/zor_table_locks_file.h"
#include "tests/fakes/fake_time.h"
#include "tests/engine/storage/storage_test_util.h"
#include "tests/support/test_util.h"

namespace systest {

using storagetest::CodeOf;

struct SystemFilesDb {
  zettest::TempDir dir;
  std::string path = (dir / "system.zdb").string();
  int32_t sessions_page = -1;
  int32_t table_list_page = -1;
  std::vector<int32_t> locks_pages;

  // Creates the file: directory, sessions file for `slots`, table list and
  // one locks file per table, all committed by the engine's session.
  void Create(int32_t slots, int tables, zet::Sleeper& sleeper) {
    zor::TZORDiskPageManager pm(sleeper);
    pm.CreateAndOpenDatabase(path, zor::TZORPassword{}, 4096, 8);
    zor::TZORSystemDirectory directory(&pm);
    directory.CreateDirectory();
    zor::TZORActiveSessionsFile sessions(&pm);
    sessions_page = sessions.CreateFile(slots);
    directory.CreateFile(zor::dbftActiveSessionsList, sessions_page);
    zor::TZORTableListFile list(&pm);
    table_list_page = list.CreateFile();
    directory.CreateFile(zor::dbftTablesList, table_list_page);
    directory.SaveDirectory();
    for (int i = 0; i < tables; ++i) {
      zor::TZORTableLocksFile locks(&pm);
      locks_pages.push_back(locks.CreateFile(slots));
    }
    pm.ApplyChanges(zor::kEngineSessionID);
  }

  std::unique_ptr<zor::TZORDiskPageManager> Open(zet::Sleeper& sleeper, bool multi_user = true,
                                                 bool exclusive = false) const {
    auto pm = std::make_unique<zor::TZORDiskPageManager>(sleeper);
    bool read_only = false, repair = false, multi = multi_user;
    pm->OpenDatabase(path, zor::TZORPassword{}, read_only, repair, exclusive, multi);
    return pm;
  }

  // File offset of stream byte n of a one-page direct file at `page`.
  static int64_t StreamByteOffset(int32_t page, int32_t n) { return 380 + int64_t{page} * 4096 + 40 + 10 + n; }
};

}  // namespace systest
