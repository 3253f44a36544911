// Built-in files: resources compiled into the program.
//
// The program carries some files inside itself (report templates, the
// optional system-variable list "SysVars.txt"). They live in tables of
// BuiltInResource that the program installs once at start-up, before the
// library starts; nothing registers itself. A look-up replaces every "." of
// the name by "_" and compares names and types without regard to ASCII
// case, as resource names always were.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;

struct BuiltInResource {
  std::string_view name;  // "SysVars_txt"
  std::string_view type;  // "RCDATA"
  std::string_view data;  // the file's bytes
};

inline constexpr std::u16string_view kResourceData = u"RCDATA";

// Adds a table to the look-up (later tables win). The table must outlive
// every look-up: static data. Installing the same table twice does nothing.
void InstallResources(std::span<const BuiltInResource> table);
// Takes a table out again (tests).
void RemoveResources(std::span<const BuiltInResource> table);

// The resource's bytes, empty when there is none.
std::string ResToStr(std::u16string_view name, std::u16string_view type = kResourceData);
// Writes a non-empty resource to FullFile(file) (the file name defaults to
// the resource name, which keeps its "."). False when there is nothing to
// write or writing fails.
bool ResToFile(std::u16string_view name, std::u16string_view file = {},
               std::u16string_view type = kResourceData);

}  // namespace zetfw
