// Where an error that the windows meet goes before it is shown or recorded.
//
// The windows and the framework catch every error of their handlers and
// data sets in a few places: the slot guard (Guarded), the grid's guard and
// the dataset command function. Each asks RouteError first, inside its
// catch block (so the route may keep std::current_exception()). A program
// may take some errors over and answer them in its own words: a damaged
// document is offered its repair instead of an engine message. Taken over,
// the catcher shows nothing and goes on as after any failure; otherwise it
// shows or records the error as before.
//
// One route for the process, installed by the program; GUI thread only.
#pragma once

#include <exception>
#include <functional>

namespace zetgui {

// True when the route takes the error over.
using ErrorRoute = std::function<bool(const std::exception& error)>;

// Installs `route` (empty: none) and returns the one it replaces.
ErrorRoute SetErrorRoute(ErrorRoute route);

// Whether the installed route took `error` over; false without a route. A
// route that fails itself counts as not taking the error over.
bool RouteError(const std::exception& error) noexcept;

}  // namespace zetgui
