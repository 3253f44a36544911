#include "platform/gui/error_route.h"

#include <utility>

#include "platform/text/codepage.h"

namespace zetgui {

namespace {

ErrorRoute& Route() {
  static ErrorRoute route;
  return route;
}

ErrorWording& Wording() {
  static ErrorWording wording;
  return wording;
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

ErrorWording SetErrorWording(ErrorWording wording) {
  ErrorWording previous = std::move(Wording());
  Wording() = std::move(wording);
  return previous;
}

std::u16string ErrorWords(const std::exception& error) noexcept {
  try {
    const ErrorWording wording = Wording();
    if (wording) {
      std::u16string text = wording(error);
      if (!text.empty()) return text;
    }
  } catch (...) {
    // The error's own text says at least what happened.
  }
  try {
    const char* what = error.what();
    std::u16string text = zet::DecodeText(what != nullptr ? what : "");
    // An error without a message must still read as one.
    return text.empty() ? u"Fehler" : text;
  } catch (...) {
    return u"Fehler";
  }
}

}  // namespace zetgui
