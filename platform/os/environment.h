// Environment variables of the process.
//
// The C library's getenv/setenv are not safe against each other across
// threads; these wrappers serialise the calls made through them and hand out
// copies, never pointers into the environment.
#pragma once

#include <optional>
#include <string>

namespace zet {

// The variable's value, or nothing when it is not set (an empty value is a
// value).
std::optional<std::string> GetEnvironmentVariable(const std::string& name);
// Sets or overwrites the variable. Throws OsError (EINVAL for an empty name
// or one containing '=').
void SetEnvironmentVariable(const std::string& name, const std::string& value);
// Removes the variable; removing an unset one does nothing.
void UnsetEnvironmentVariable(const std::string& name);

}  // namespace zet
