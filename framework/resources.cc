/*
 * Looks up files built into the program in a process-wide list of tables. InstallResources and
 * RemoveResources change the list, ResToStr searches it, and one mutex serialises all three.
 * ResToFile goes through ResToStr and writes the bytes after the lock is released.
 */
#include "framework/resources.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "framework/folders.h"
#include "platform/os/whole_file.h"
#include "platform/text/codepage.h"

namespace zetfw {

namespace {

struct Tables {
  std::mutex mutex;
  std::vector<std::span<const BuiltInResource>> list;
};

Tables& AllTables() {
  static Tables tables;
  return tables;
}

// Only names of equal length can match. Both sides are folded the same way, so "SysVars.txt"
// equals "SYSVARS_TXT".
bool SameName(std::string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Without the cast to unsigned char a byte above 127 could turn negative and widen to a wrong
    // character.
    char16_t x = static_cast<unsigned char>(a[i]);
    char16_t y = b[i] == u'.' ? u'_' : b[i];
    if (x == u'.') x = u'_';
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void InstallResources(std::span<const BuiltInResource> table) {
  Tables& tables = AllTables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  // Same table means same address and size; equal contents at another address count as a second
  // table.
  for (const auto& t : tables.list) {
    if (t.data() == table.data() && t.size() == table.size()) return;
  }
  tables.list.push_back(table);
}

void RemoveResources(std::span<const BuiltInResource> table) {
  Tables& tables = AllTables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  std::erase_if(tables.list, [&](const auto& t) {
    return t.data() == table.data() && t.size() == table.size();
  });
}

std::string ResToStr(std::u16string_view name, std::u16string_view type) {
  Tables& tables = AllTables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  // Backwards, so a later table hides an earlier one; within one table the first match wins.
  for (auto t = tables.list.rbegin(); t != tables.list.rend(); ++t) {
    for (const BuiltInResource& r : *t) {
      if (SameName(r.name, name) && SameName(r.type, type)) return std::string(r.data);
    }
  }
  return std::string();
}

bool ResToFile(std::u16string_view name, std::u16string_view file, std::u16string_view type) {
  const std::string bytes = ResToStr(name, type);
  if (bytes.empty()) return false;
  try {
    // Written beside the target and renamed into place: a failed write
    // leaves an existing file whole.
    zet::WriteWholeFile(zet::WideToUtf8(FullFile(file.empty() ? name : file)), bytes);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace zetfw
