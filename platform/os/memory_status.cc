#include "platform/os/memory_status.h"

#include <atomic>
#include <chrono>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zet {

namespace {

// Control-group files are tiny and /proc files are generated; anything
// larger than this is not what we expect and is ignored.
constexpr std::streamsize kMaxFileSize = 1 << 20;

std::optional<std::string> ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Read in small blocks: these files are a few hundred bytes, and the
  // probe runs whenever a table opens, so a buffer of the cap's size,
  // cleared each time, would cost more than everything else it serves.
  std::string text;
  char block[4096];
  while (in) {
    in.read(block, sizeof block);
    text.append(block, static_cast<size_t>(in.gcount()));
    if (static_cast<std::streamsize>(text.size()) > kMaxFileSize) return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  return text;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A whole unsigned decimal number, nothing else; overflow is rejected.
std::optional<uint64_t> ParseNumber(std::string_view s) {
  s = Trim(s);
  if (s.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(separator, start);
    parts.push_back(s.substr(start, at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// Fields of /proc/meminfo ("Key:   123 kB") in bytes.
std::optional<uint64_t> MeminfoField(std::string_view text, std::string_view key) {
  for (std::string_view line : Split(text, '\n')) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.substr(0, colon) != key) continue;
    std::string_view value = Trim(line.substr(colon + 1));
    uint64_t scale = 1;
    if (value.size() >= 2 && value.substr(value.size() - 2) == "kB") {
      scale = 1024;
      value.remove_suffix(2);
    }
    std::optional<uint64_t> number = ParseNumber(value);
    uint64_t bytes = 0;
    if (!number || __builtin_mul_overflow(*number, scale, &bytes)) return std::nullopt;
    return bytes;
  }
  return std::nullopt;
}

std::optional<uint64_t> AvailableFromMeminfo(const std::string& path) {
  std::optional<std::string> text = ReadSmallFile(path);
  if (!text) return std::nullopt;
  if (auto available = MeminfoField(*text, "MemAvailable")) return available;
  // Kernels before 3.14 have no MemAvailable; free plus page cache is the
  // usual stand-in.
  auto free = MeminfoField(*text, "MemFree");
  if (!free) return std::nullopt;
  uint64_t total = *free;
  for (std::string_view key : {"Buffers", "Cached"}) {
    if (auto more = MeminfoField(*text, key)) total = *more > UINT64_MAX - total ? UINT64_MAX : total + *more;
  }
  return total;
}

uint64_t AvailableFromSysconf() {
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(pages), static_cast<uint64_t>(page_size), &bytes)) {
    return UINT64_MAX;
  }
  return bytes;
}

// Undoes the octal escapes (\040 for a space ...) of /proc/self/mountinfo.
std::string UnescapeMountField(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && s.size() - i >= 4 && s[i + 1] >= '0' && s[i + 1] <= '3' &&
        s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

struct Mount {
  std::string root;         // the folder of the hierarchy shown at the mount point
  std::string mount_point;
};

bool ListHas(std::string_view list, std::string_view item) {
  for (std::string_view entry : Split(list, ',')) {
    if (entry == item) return true;
  }
  return false;
}

// The v1 memory and the v2 mount, when present.
void FindMounts(const std::string& mountinfo, std::optional<Mount>* v1, std::optional<Mount>* v2) {
  std::optional<std::string> text = ReadSmallFile(mountinfo);
  if (!text) return;
  for (std::string_view line : Split(*text, '\n')) {
    std::vector<std::string_view> fields = Split(line, ' ');
    auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    if (dash == fields.end() || dash - fields.begin() < 5 || fields.end() - dash < 4) continue;
    std::string_view type = dash[1];
    std::string_view options = dash[3];
    Mount mount{UnescapeMountField(fields[3]), UnescapeMountField(fields[4])};
    if (type == "cgroup2" && !*v2) *v2 = std::move(mount);
    if (type == "cgroup" && ListHas(options, "memory") && !*v1) *v1 = std::move(mount);
  }
}

// The smallest headroom (limit - usage) of the group at `group` and every
// ancestor of it that the mount shows.
std::optional<uint64_t> Headroom(const Mount& mount, std::string_view group,
                                 const char* limit_file, const char* usage_file) {
  // The mount may show only a subtree of the hierarchy (containers): strip
  // its root from the group's path, or fall back to the mount's own top.
  if (mount.root != "/") {
    std::string_view root = mount.root;
    if (group.substr(0, root.size()) == root &&
        (group.size() == root.size() || group[root.size()] == '/')) {
      group.remove_prefix(root.size());
    } else {
      group = "/";
    }
  }
  std::optional<uint64_t> smallest;
  for (;;) {
    std::string folder = mount.mount_point;
    if (group != "/") folder.append(group);
    auto limit_text = ReadSmallFile(folder + "/" + limit_file);
    auto usage_text = ReadSmallFile(folder + "/" + usage_file);
    std::optional<uint64_t> limit = limit_text ? ParseNumber(*limit_text) : std::nullopt;
    std::optional<uint64_t> usage = usage_text ? ParseNumber(*usage_text) : std::nullopt;
    if (limit && usage) {  // "max" (no limit) parses as nothing
      uint64_t room = *limit > *usage ? *limit - *usage : 0;
      smallest = smallest ? std::min(*smallest, room) : room;
    }
    if (group.empty() || group == "/") break;
    size_t slash = group.rfind('/');
    group = slash == 0 || slash == std::string_view::npos ? std::string_view("/")
                                                           : group.substr(0, slash);
  }
  return smallest;
}

}  // namespace

uint64_t FreePhysicalMemory(const MemorySources& sources) {
  uint64_t available = AvailableFromMeminfo(sources.meminfo).value_or(0);
  if (available == 0) available = AvailableFromSysconf();

  std::optional<std::string> groups = ReadSmallFile(sources.self_cgroup);
  if (!groups) return available;
  std::optional<Mount> v1_mount, v2_mount;
  FindMounts(sources.mountinfo, &v1_mount, &v2_mount);
  for (std::string_view line : Split(*groups, '\n')) {
    // hierarchy-id:controller-list:path; the path may itself hold colons.
    size_t first = line.find(':');
    size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    std::string_view id = line.substr(0, first);
    std::string_view controllers = line.substr(first + 1, second - first - 1);
    std::string_view path = Trim(line.substr(second + 1));
    if (path.empty() || path.front() != '/') continue;
    std::optional<uint64_t> room;
    if (id == "0" && controllers.empty() && v2_mount) {
      room = Headroom(*v2_mount, path, "memory.max", "memory.current");
    } else if (ListHas(controllers, "memory") && v1_mount) {
      room = Headroom(*v1_mount, path, "memory.limit_in_bytes", "memory.usage_in_bytes");
    }
    if (room) available = std::min(available, *room);
  }
  return available;
}

uint64_t FreePhysicalMemory() {
  // The engine asks whenever it opens a table, to size caches; an answer a
  // tenth of a second old serves that as well, at a fraction of the eleven
  // file reads. The value and its time are two atomics: a racing reader at
  // worst reads the files once more.
  static std::atomic<int64_t> last_time{INT64_MIN};
  static std::atomic<uint64_t> last_value{0};
  constexpr int64_t kFreshNs = 100'000'000;
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  const int64_t then = last_time.load(std::memory_order_acquire);
  if (then != INT64_MIN && now - then >= 0 && now - then < kFreshNs) return last_value.load(std::memory_order_relaxed);
  const uint64_t value = FreePhysicalMemory(MemorySources{});
  last_value.store(value, std::memory_order_relaxed);
  last_time.store(now, std::memory_order_release);
  return value;
}

}  // namespace zet
