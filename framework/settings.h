// The program's settings file and the per-user registry.
//
// IniRead/IniWrite work on the settings file, by default DataFolder +
// program name + ".ini", section = the program name. Writing happens only
// when the stored value differs, so an unchanged setting leaves the file,
// its bytes and its time alone; a write goes through UpdateIniFile
// (ini_file.h), safe against other instances writing at the same time.
//
// What other platforms keep in a registry lives in a settings file of our
// own, $XDG_CONFIG_HOME/<maker>/registry.ini (default ~/.config), with one
// section per key path ("Software\Morvath\Zettelon\Grid") and one line per
// string value; the default value of a key has the empty name. In portable
// mode 1 the settings file beside the program takes its place: the key path
// below the maker's key is the section (empty: the program's section).
//
// Key paths may use the placeholders "#t" (the application title), "#v"
// (title + "\Var") and "#n" (program name); a path that does not begin with
// "\" lies under "\Software\Morvath\".
#pragma once

#include <string>
#include <string_view>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;

// The maker's base key.
inline constexpr std::u16string_view kRegistryBaseKey = u"\\Software\\Morvath\\";

// The stored value, or `default_value` when the file, section or key is
// missing. Empty section: the program name; empty file: ".ini"; empty
// folder: DataFolder.
WideString IniRead(std::u16string_view section, std::u16string_view key,
                   std::u16string_view default_value = {}, std::u16string_view folder = {},
                   std::u16string_view file = {});
// Stores the value when it differs from the stored one (missing counts as
// empty), creating the file's folder when needed. True in both cases;
// failures to write throw (zet::OsError).
bool IniWrite(std::u16string_view section, std::u16string_view key, std::u16string_view value,
              std::u16string_view folder = {}, std::u16string_view file = {});
// The settings file IniRead and IniWrite would use.
WideString IniFileName(std::u16string_view folder = {}, std::u16string_view file = {});

// The registry file (UTF-8 path).
std::string RegistryFile();
// The string value, or `default_value` when missing, empty or unreadable.
WideString RegRead(std::u16string_view key, std::u16string_view name,
                   std::u16string_view default_value = {});
// Stores the value unless it is already equal (then nothing is opened for
// writing). False when it cannot be stored.
bool RegWrite(std::u16string_view key, std::u16string_view name, std::u16string_view value);
// Deletes the value, or the key with its subkeys when `name` is empty. True
// when something was deleted; failures to write throw (zet::OsError).
bool RegDelete(std::u16string_view key, std::u16string_view name = {});

// The installation identifier: a GUID "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// kept as the default value of the maker's key, created on first use.
WideString InstallId();

}  // namespace zetfw
