#include "platform/gui/error_route.h"

#include <utility>

namespace zetgui {

namespace {

ErrorRoute& Route() {
  static ErrorRoute route;
  return route;
}

}  // namespace

ErrorRoute SetErrorRoute(ErrorRoute route) {
  ErrorRoute previous = std::move(Route());
  Route() = std::move(route);
  return previous;
}

bool RouteError(const std::exception& error) noexcept {
  // A copy: the route may install another one while it runs.
  const ErrorRoute route = Route();
  if (!route) return false;
  try {
    return route(error);
  } catch (...) {
    return false;
  }
}

}  // namespace zetgui
