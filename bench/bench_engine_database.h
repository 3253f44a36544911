// BenchEngineDatabase: what every engine benchmark starts from: a fresh
// database file in a private temporary folder, open as the database
// component "Bench" (silent, up to 16 connections). The engine is
// initialised first; the component, the components unit and the folder go
// when the fixture does, in that order.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/components/zor_components_unit.h"
#include "engine/components/zor_database.h"
#include "engine/components/zor_local_session.h"
#include "engine/zor_engine_init.h"

namespace zor {

class BenchEngineDatabase {
 public:
  BenchEngineDatabase() : folder_(MakeFolder()) {
    EngineInit();
    const std::string path = folder_ + "/bench.zdb";
    {
      TZORLocalSession creator;
      creator.DatabaseFileName = path;
      creator.MaxSessionCount = 16;
      creator.CreateDatabase();
    }
    database_ = std::make_unique<TZORDatabase>();
    database_->SetDatabaseName("Bench");
    database_->SetDatabaseFileName(path);
    database_->SilentMode = true;
    database_->Open();
  }
  ~BenchEngineDatabase() {
    database_.reset();
    FinishComponentsUnit();
    std::filesystem::remove_all(folder_);
  }
  BenchEngineDatabase(const BenchEngineDatabase&) = delete;
  BenchEngineDatabase& operator=(const BenchEngineDatabase&) = delete;

  TZORDatabase& database() { return *database_; }
  // The private folder, for files a benchmark keeps beside the database.
  const std::string& folder() const { return folder_; }

 private:
  static std::string MakeFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zor_bench_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return name.data();
  }

  std::string folder_;
  std::unique_ptr<TZORDatabase> database_;
};

}  // namespace zor
