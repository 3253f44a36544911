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
// What is shown of an error that is not taken over goes through the same
// place: ErrorWords. The engine's, the data set's and the system's texts are
// English and technical; a program may put a sentence of its own before
// them that says what happened and what to do, the error's text staying as
// the detail. Every catcher that shows an error (the slot guard, the grid,
// the data-aware controls, the dataset command function) asks ErrorWords
// for its text.
//
// One route and one wording for the process, installed by the program; GUI
// thread only.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace zetgui {

// True when the route takes the error over.
using ErrorRoute = std::function<bool(const std::exception& error)>;

// Installs `route` (empty: none) and returns the one it replaces.
ErrorRoute SetErrorRoute(ErrorRoute route);

// Whether the installed route took `error` over; false without a route. A
// route that fails itself counts as not taking the error over.
bool RouteError(const std::exception& error) noexcept;

// The text shown for an error.
using ErrorWording = std::function<std::u16string(const std::exception& error)>;

// Installs `wording` (empty: none) and returns the one it replaces.
ErrorWording SetErrorWording(ErrorWording wording);

// The installed wording's text for `error`. Without a wording, or when it
// fails or says nothing, the error's own text: the framework's and the
// engine's messages are 1252 text, the system's and ours UTF-8, and
// DecodeText reads either. Never empty.
std::u16string ErrorWords(const std::exception& error) noexcept;

}  // namespace zetgui
