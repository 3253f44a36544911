// The installed SQL services: one atomic pointer, set by the start-up call.
#include "engine/core/services/zor_sql_services.h"

#include <atomic>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"

namespace zor {
namespace {

// Hands the engine's requests for expressions and statement processors to the installed SQL layer
// through one shared pointer, which SQLServices checks for null on each call. The bounds-checked
// parameter list is kept here too.
std::atomic<TZORSQLServices*> installed_services{nullptr};

}  // namespace

TZORSQLParam& TZORSQLParams::operator[](int32_t index) const {
  // The check comes before the cast because -1 as size_t would become a huge index.
  if (index < 0 || index >= Count()) throw EZORException(err::kSqlParamsOutOfBounds, {index});
  return *items_[static_cast<size_t>(index)];
}

TZORSQLParam& TZORSQLParams::AddCreated() {
  // Each parameter has its own heap object, so a returned reference stays valid when the vector
  // grows.
  items_.push_back(std::make_unique<TZORSQLParam>());
  return *items_.back();
}

// Release pairs with the acquire load below: a thread that sees the pointer also sees the object
// behind it fully built.
void InstallSQLServices(TZORSQLServices* services) { installed_services.store(services, std::memory_order_release); }

TZORSQLServices* InstalledSQLServices() { return installed_services.load(std::memory_order_acquire); }

TZORSQLServices& SQLServices() {
  TZORSQLServices* services = InstalledSQLServices();
  if (services == nullptr) throw EZORException(err::kSqlServicesNotInstalled);
  return *services;
}

std::unique_ptr<TZORExpression> NewExpression() { return SQLServices().NewExpression(); }

bool IsDefaultValueExpression(const TZORVariant& value) {
  if (!value.IsStringDataType() || value.IsNull() || value.AsAnsiString().empty()) return false;
  return SQLServices().IsDefaultValueExpression(value);
}

std::unique_ptr<TZORSQLProcessor> NewSQLProcessor(TZORQuery& query) { return SQLServices().NewSQLProcessor(query); }

}  // namespace zor
