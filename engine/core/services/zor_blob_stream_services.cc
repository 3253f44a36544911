// The installed BLOB stream services: one atomic pointer, set by the
// start-up call.
#include "engine/core/services/zor_blob_stream_services.h"

#include <atomic>

#include "engine/core/base/zor_except.h"

namespace zor {
namespace {

std::atomic<TZORBLOBStreamServices*> installed_services{nullptr};

}  // namespace

void InstallBLOBStreamServices(TZORBLOBStreamServices* services) {
  installed_services.store(services, std::memory_order_release);
}

TZORBLOBStreamServices* InstalledBLOBStreamServices() { return installed_services.load(std::memory_order_acquire); }

TZORBLOBStreamServices& BLOBStreamServices() {
  TZORBLOBStreamServices* services = InstalledBLOBStreamServices();
  if (services == nullptr)
    throw EZORException(err::kBlobStreamServicesNotInstalled);
  return *services;
}

}  // namespace zor
