// Opening files and web pages with the user's preferred program, and the
// maker's version and donation pages.
//
// A file or address is handed to xdg-open, started by fork and exec with
// the name as one argument (never through a shell, so no character of a
// name is ever interpreted), in a process of its own that outlives nothing
// of ours: the intermediate child is reaped at once and the opener is
// adopted by init. With parameters, a name that is an executable file is
// started itself with the parameters as its arguments (split at blanks,
// double quotes group). GUI code may install an opener of its own
// (framework/gui uses QDesktopServices); tests install a recorder.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;

// The maker's pages; the version query and the title are appended.
inline constexpr std::u16string_view kVersionPage = u"https://www.morvath.de/ver.php";
inline constexpr std::u16string_view kDonatePage = u"https://www.morvath.de/donate/";

// Opens `target` (after "@" became the program file) with `params`; returns
// a value above 0 when something was started, 0 otherwise.
using ShellOpener = std::function<int(const WideString& target, const WideString& params)>;
// Installs an opener (nullptr: back to xdg-open); returns the previous one.
ShellOpener SetShellOpener(ShellOpener opener);

// The opener used when none is installed: xdg-open, or the named program
// itself when it is an executable file and parameters are given.
int DefaultShellOpen(const WideString& target, const WideString& params);

// "@" stands for the program file; an empty name opens nothing (0). Errors
// give 0.
int ShellOpen(std::u16string_view target, std::u16string_view params = {});

// Starts the program argv[0] (searched on PATH when it has no "/") with the
// arguments, detached. Returns its process id, or 0 when it could not be
// started.
int SpawnDetached(const std::vector<std::string>& argv);
// Splits a parameter text into arguments: blanks separate, double quotes
// group (a doubled quote inside quotes is a quote).
std::vector<std::string> SplitParameters(std::u16string_view params);

// The query of the version page: id, e (program name), v (version), d (build
// date), t (title and suffix), o (system version), g (installation id).
WideString ProgQuery();
// Opens the version page with the query.
void UpdateCheck();
// Opens the donation page with the title.
void Donate();

}  // namespace zetfw
