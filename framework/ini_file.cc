/*
 * Parses a settings text into lines, edits those lines in place and writes them back through a
 * locked replace. IniDocument keeps the raw lines and scans them again on each lookup, so there is
 * no index to keep in step with edits. UpdateIniFile opens or creates the file, waits for its
 * lock, checks that the path still names that file, and then reads, changes and replaces it. That
 * order matters, because the rename puts a different file under the path and a lock on the old one
 * then protects nothing.
 */
#include "framework/ini_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "framework/text_tokens.h"
#include "platform/os/file.h"
#include "platform/os/guid.h"
#include "platform/os/os_error.h"
#include "platform/text/case_map.h"
#include "platform/text/codepage.h"

namespace zetfw {

namespace {

constexpr size_t npos = static_cast<size_t>(-1);
// How long a writer waits for another instance to finish its write.
constexpr auto kLockPatience = std::chrono::seconds(10);
constexpr auto kLockPause = std::chrono::milliseconds(5);

WideString Folded(std::u16string_view text) { return zet::WideLowerCase(TrimText(text)); }

bool IsComment(std::u16string_view trimmed) {
  return !trimmed.empty() && (trimmed.front() == u';' || trimmed.front() == u'#');
}

// The section name of a section line, or nothing for other lines.
std::optional<WideString> SectionOf(std::u16string_view line) {
  WideString trimmed = TrimText(line);
  if (trimmed.empty() || trimmed.front() != u'[') return std::nullopt;
  size_t close = trimmed.rfind(u']');
  size_t end = close == 0 || close == WideString::npos ? trimmed.size() : close;
  return TrimText(std::u16string_view(trimmed).substr(1, end - 1));
}

// Key and value of a key line, or nothing for other lines.
bool SplitKeyLine(std::u16string_view line, WideString* key, WideString* value) {
  WideString trimmed = TrimText(line);
  if (trimmed.empty() || trimmed.front() == u'[' || IsComment(trimmed)) return false;
  size_t eq = line.find(u'=');
  if (eq == std::u16string_view::npos) return false;
  if (key) *key = TrimText(line.substr(0, eq));
  if (value) *value = TrimText(line.substr(eq + 1));
  return true;
}

bool HasLineBreak(std::u16string_view text) {
  return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

// The file a settings path stands for: the target of a symbolic link, so
// the rename replaces the file and keeps the link.
std::string ResolveLink(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  // weakly_canonical also resolves a target that does not exist yet, so a link to a missing file
  // can still be followed.
  std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : target.string();
}

// Loops because the file can appear or vanish between the two attempts. `created` is true only
// when this call made the file, which later decides whether an unused empty file may be removed.
zet::File OpenOrCreate(const std::string& path, bool* created) {
  for (;;) {
    try {
      *created = false;
      return zet::File::Open(path, zet::FileAccess::kReadWrite, zet::FileShare::kShared,
                             zet::FileDisposition::kOpenExisting);
    } catch (const zet::OsError& e) {
      if (e.error() != ENOENT) throw;
    }
    try {
      *created = true;
      return zet::File::Open(path, zet::FileAccess::kReadWrite, zet::FileShare::kShared,
                             zet::FileDisposition::kCreateNew);
    } catch (const zet::OsError& e) {
      if (e.error() != EEXIST) throw;  // someone else created it: open theirs
    }
  }
}

void WaitForLock(zet::File& file) {
  const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  for (;;) {
    // Writers compete for the single byte at offset 0, which serves as the lock for the whole
    // file.
    zet::LockResult result = file.Lock(0, 1, zet::LockKind::kWrite);
    if (result.granted()) return;
    const bool retry = result.status == zet::LockStatus::kConflict ||
                       result.status == zet::LockStatus::kNoLocks;
    // A conflict or a shortage of locks is retried every 5 ms until the deadline; another failure
    // is thrown at once.
    if (!retry || std::chrono::steady_clock::now() >= deadline) {
      throw zet::OsError("lock", file.path(), result.error != 0 ? result.error : EAGAIN);
    }
    std::this_thread::sleep_for(kLockPause);
  }
}

// True when the path still names the file we hold; another writer may have
// renamed a new file into its place while we waited.
bool StillNamed(const zet::File& file, const std::string& path) {
  // Device and inode together identify a file, whatever its name. A path that has gone also counts
  // as no longer named, so the caller starts again instead of writing.
  struct stat held, named;
  if (fstat(file.descriptor(), &held) != 0) throw zet::OsError("stat", path, errno);
  if (stat(path.c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

std::string ReadAll(const zet::File& file) {
  std::string bytes(static_cast<size_t>(file.Size()), '\0');
  // Cut to the number of bytes really read, so no padding zeros reach the parser.
  bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
  return bytes;
}

// The temporary file lies in the target's own directory because rename cannot cross file systems.
// On failure it is removed and the error passed on, leaving the old file as it was until the
// rename succeeds.
void WriteReplacing(const std::string& path, const std::string& bytes) {
  std::filesystem::path target(path);
  std::string name = ".";
  name += target.filename().string();
  name += '.';
  name += zet::NewGuidString().substr(1, 8);
  name += ".tmp";
  const std::string temp = (target.parent_path() / name).string();
  try {
    zet::File out = zet::File::Open(temp, zet::FileAccess::kReadWrite, zet::FileShare::kExclusive,
                                    zet::FileDisposition::kCreateNew);
    out.WriteAt(0, bytes.data(), bytes.size());
    // The content must reach the disk before the rename, or a crash could leave the settings name
    // on an incomplete file.
    out.Sync();
    out.Close();
    std::error_code ec;
    // The rename brings in a new file with its own mode, so the old permissions are copied first.
    // Failure to read or set them does not stop the write.
    auto perms = std::filesystem::status(path, ec).permissions();
    if (!ec) std::filesystem::permissions(temp, perms, ec);
    if (::rename(temp.c_str(), path.c_str()) != 0) throw zet::OsError("rename", path, errno);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
}

}  // namespace

WideString IniValueAsStored(std::u16string_view value) {
  // Each break character becomes its own blank, so "a", CR, LF, "b" is stored with two blanks
  // between the letters.
  WideString v(value);
  for (char16_t& c : v) {
    if (c == u'\r' || c == u'\n') c = u' ';
  }
  return TrimText(v);
}

IniDocument IniDocument::Parse(std::string_view bytes) {
  IniDocument doc;
  WideString text = zet::DecodeText(bytes);
  size_t first_lf = text.find(u'\n');
  // The first line end decides for the whole document, so a file with mixed ends comes out uniform
  // once written.
  doc.crlf_ = first_lf != WideString::npos && first_lf > 0 && text[first_lf - 1] == u'\r';
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find(u'\n', start);
    size_t end = lf == WideString::npos ? text.size() : lf;
    WideString line = text.substr(start, end - start);
    // The CR is dropped here and added again by Serialize, which also ends the last line even if
    // the file did not.
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    doc.lines_.push_back(std::move(line));
    start = lf == WideString::npos ? text.size() : lf + 1;
  }
  return doc;
}

std::string IniDocument::Serialize() const {
  const std::u16string_view eol = crlf_ ? u"\r\n" : u"\n";
  WideString text;
  for (const WideString& line : lines_) {
    text += line;
    text += eol;
  }
  return zet::WideToUtf8(text);
}

// The first matching section line wins; a later section of the same name is not consulted by Get,
// Set or DeleteKey.
size_t IniDocument::FindSection(std::u16string_view section) const {
  const WideString wanted = Folded(section);
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto name = SectionOf(lines_[i]);
    if (name && zet::WideLowerCase(*name) == wanted) return i;
  }
  return npos;
}

// Gives the line count for the last section, so the result is an exclusive bound and may not be a
// valid index.
size_t IniDocument::SectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && !SectionOf(lines_[i])) ++i;
  return i;
}

size_t IniDocument::FindKey(size_t header, std::u16string_view key) const {
  const WideString wanted = Folded(key);
  const size_t end = SectionEnd(header);
  WideString found;
  for (size_t i = header + 1; i < end; ++i) {
    if (SplitKeyLine(lines_[i], &found, nullptr) && zet::WideLowerCase(found) == wanted) return i;
  }
  return npos;
}

bool IniDocument::HasSection(std::u16string_view section) const {
  return FindSection(section) != npos;
}

std::optional<WideString> IniDocument::Get(std::u16string_view section,
                                           std::u16string_view key) const {
  size_t header = FindSection(section);
  if (header == npos) return std::nullopt;
  size_t at = FindKey(header, key);
  if (at == npos) return std::nullopt;
  WideString value;
  SplitKeyLine(lines_[at], nullptr, &value);
  return value;
}

bool IniDocument::Set(std::u16string_view section, std::u16string_view key,
                      std::u16string_view value) {
  const WideString name = TrimText(section);
  const WideString k = TrimText(key);
  // Both names are checked before any line is touched, so a throw leaves the document unchanged. A
  // key starting with ";" or "#" is refused as well, since it would be read back as a comment.
  if (HasLineBreak(name) || name.find(u']') != WideString::npos) {
    throw std::invalid_argument("settings section cannot be written: " + zet::WideToUtf8(name));
  }
  if (HasLineBreak(k) || k.find(u'=') != WideString::npos || (!k.empty() && k.front() == u'[') ||
      IsComment(k)) {
    throw std::invalid_argument("settings key cannot be written: " + zet::WideToUtf8(k));
  }
  const WideString v = IniValueAsStored(value);
  const WideString line = k + u"=" + v;
  size_t header = FindSection(name);
  if (header == npos) {
    lines_.push_back(u"[" + name + u"]");
    lines_.push_back(line);
    return true;
  }
  size_t at = FindKey(header, k);
  if (at != npos) {
    WideString old_value;
    SplitKeyLine(lines_[at], nullptr, &old_value);
    // Comparing in stored form lets an equal value report no change, which spares UpdateIniFile a
    // rewrite.
    if (old_value == v) return false;
    lines_[at] = line;
    return true;
  }
  // After the section's last non-blank line, so blank lines keep separating
  // it from the next section.
  size_t insert = SectionEnd(header);
  while (insert > header + 1 && TrimText(lines_[insert - 1]).empty()) --insert;
  // With "[A]", "x=1", a blank line and "[B]" at 0 to 3, the search starts at 3 and steps back to
  // 2, so the new key lands before the blank.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), line);
  return true;
}

bool IniDocument::DeleteKey(std::u16string_view section, std::u16string_view key) {
  size_t header = FindSection(section);
  if (header == npos) return false;
  size_t at = FindKey(header, key);
  if (at == npos) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

bool IniDocument::DeleteSection(std::u16string_view section, bool with_children) {
  const WideString wanted = Folded(section);
  // The backslash belongs to the prefix, so deleting "net" with children takes "net\proxy" but
  // leaves "network".
  const WideString child_prefix = wanted + u"\\";
  bool removed = false;
  size_t i = 0;
  while (i < lines_.size()) {
    auto name = SectionOf(lines_[i]);
    if (name) {
      WideString folded = zet::WideLowerCase(*name);
      bool match = folded == wanted ||
                   (with_children && folded.compare(0, child_prefix.size(), child_prefix) == 0);
      if (match) {
        size_t end = SectionEnd(i);
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i),
                     lines_.begin() + static_cast<std::ptrdiff_t>(end));
        removed = true;
        // The following line has moved to index i, so i must not advance. Going on to the end also
        // removes repeated sections of the same name.
        continue;
      }
    }
    ++i;
  }
  return removed;
}

// Takes no lock, since writers replace the file by rename and an open file keeps its old content.
std::optional<WideString> ReadIniValue(const std::string& path, std::u16string_view section,
                                       std::u16string_view key) {
  try {
    zet::File file = zet::File::Open(path, zet::FileAccess::kReadOnly, zet::FileShare::kShared);
    return IniDocument::Parse(ReadAll(file)).Get(section, key);
  } catch (const zet::OsError&) {
    return std::nullopt;
  }
}

bool UpdateIniFile(const std::string& path_arg, const std::function<bool(IniDocument&)>& change) {
  const std::string path = ResolveLink(path_arg);
  for (;;) {
    bool created = false;
    zet::File file = OpenOrCreate(path, &created);
    WaitForLock(file);
    // This check comes before `change` is called, so a retry never runs the caller's function
    // twice.
    if (!StillNamed(file, path)) continue;  // replaced while we waited: take the new one
    bool written = false;
    try {
      const std::string bytes = ReadAll(file);
      IniDocument doc = IniDocument::Parse(bytes);
      bool changed = change(doc);
      if (changed) {
        WriteReplacing(path, doc.Serialize());
        written = true;
      }
      // Removes the empty file this call created when nothing was written. After a successful
      // replace the path names the new file, which `written` protects from being deleted.
      if (!written && created && bytes.empty()) ::unlink(path.c_str());
      return changed;
    } catch (...) {
      if (!written && created && file.Size() == 0) ::unlink(path.c_str());
      throw;
    }
  }
}

}  // namespace zetfw
