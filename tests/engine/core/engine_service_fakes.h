// Stand-ins for the SQL layer in tests of the engine core: expressions that
// only remember what they were asked to parse, and a DEFAULT rule that
// treats a few function words as expressions. Installed for one scope.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/services/zor_crypto_services.h"
#include "engine/core/services/zor_sql_services.h"

namespace zortest {

// Provides replaceable doubles for the engine's SQL and crypto service hooks. A fake service hands
// out expressions whose parse calls just store their text, and a scope guard installs a service
// pointer when built and puts the earlier one back when destroyed. The guards do not own what they
// install, so a service object must be declared before its guard and outlive it.
class FakeExpression : public zor::TZORExpression {
 public:
  void ParseForFilter(zor::TZORCursor*, std::string_view filter, bool, bool) override { text = filter; }
  void ParseForLocate(zor::TZORCursor*, std::string_view names, std::span<const zor::TZORVariant* const>, bool,
                      bool) override {
    text = names;
  }
  void ParseForIsAnyRecordMatchCondition(zor::TZORCursor*, std::string_view name, zor::TZORDataOperator,
                                         const zor::TZORVariant&) override {
    text = name;
  }
  bool ParseForDefaultValueExpression(std::string_view value) override {
    text = value;
    return true;
  }
  // Nothing is evaluated here; a test that needs a result overrides this method in a derived
  // class.
  zor::TZORVariant* GetValue(bool) override { return nullptr; }
  bool GetResult() override { return false; }
  void AssignCursorBuffer(void*, bool) override {}
  void AssignCursor(zor::TZORCursor*, zor::TZORAO*, zor::TZORCursor*) override {}
  bool IsEmpty() const override { return text.empty(); }
  void CreateIndexScanConditions(const zor::TZORIndexDefs&, zor::TZORScanSearchConditionArray&, int32_t) override {}
  bool ExtendMultiFieldIndexCondition(zor::TZORScanSearchCondition&, const zor::TZORIndexDef&) override {
    return false;
  }
  void RemoveExtractedNodes(zor::TZORScanSearchConditionArray&, int32_t, int32_t) override {}
  void RestoreExtractedNodes() noexcept override {}

  std::string text;
};

class FakeSQLServices : public zor::TZORSQLServices {
 public:
  std::unique_ptr<zor::TZORExpression> NewExpression() override { return std::make_unique<FakeExpression>(); }
  bool IsDefaultValueExpression(const zor::TZORVariant& value) override {
    ++default_checks;
    // The match is exact and case-sensitive: "NOW" counts as an expression, "now" as a literal.
    static const std::set<std::string> kFunctions = {"NOW", "SYSDATE", "CURRENT_DATE"};
    return kFunctions.count(value.AsAnsiString()) > 0;
  }
  std::unique_ptr<zor::TZORSQLProcessor> NewSQLProcessor(zor::TZORQuery&) override { return nullptr; }

  int default_checks = 0;
};

// Installs `services` (or nothing) for the scope and puts back what was
// installed before.
class ScopedSQLServices {
 public:
  // The earlier pointer is read in the initializer list, before the body replaces it. Nested
  // scopes therefore unwind correctly, innermost first.
  explicit ScopedSQLServices(zor::TZORSQLServices* services) : previous_(zor::InstalledSQLServices()) {
    zor::InstallSQLServices(services);
  }
  ~ScopedSQLServices() { zor::InstallSQLServices(previous_); }
  // A copy would restore the earlier pointer a second time, possibly over one installed since.
  ScopedSQLServices(const ScopedSQLServices&) = delete;
  ScopedSQLServices& operator=(const ScopedSQLServices&) = delete;

 private:
  zor::TZORSQLServices* previous_;
};

// Works like the SQL guard but holds its own pointer, so either set of services can be swapped
// alone.
class ScopedCryptoServices {
 public:
  explicit ScopedCryptoServices(zor::TZORCryptoServices* services) : previous_(zor::InstalledCryptoServices()) {
    zor::InstallCryptoServices(services);
  }
  ~ScopedCryptoServices() { zor::InstallCryptoServices(previous_); }
  ScopedCryptoServices(const ScopedCryptoServices&) = delete;
  ScopedCryptoServices& operator=(const ScopedCryptoServices&) = delete;

 private:
  zor::TZORCryptoServices* previous_;
};

}  // namespace zortest
