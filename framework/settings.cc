/*
 * Reads and writes named text values in INI files, either in a file the caller chooses or in a
 * registry-like tree of keys kept in one file. The Reg functions expand placeholders, then turn
 * the key into a section name; in portable mode 1 they hand over to IniRead and IniWrite instead
 * of using RegistryFile. Writes first compare with the stored value and leave the file alone when
 * nothing would change.
 */
#include "framework/settings.h"

#include "framework/folders.h"
#include "framework/ini_file.h"
#include "framework/text_tokens.h"
#include "platform/os/folders.h"
#include "platform/os/guid.h"
#include "platform/os/os_error.h"
#include "platform/text/case_map.h"
#include "platform/text/codepage.h"

namespace zetfw {

namespace {

WideString ExpandKeyPlaceholders(std::u16string_view key) {
  WideString k(key);
  if (k.find(u'#') == WideString::npos) return k;
  const WideString title = ApplicationTitle();
  ReplaceAllIn(k, u"#v", title + u"\\Var");
  ReplaceAllIn(k, u"#t", title);
  ReplaceAllIn(k, u"#n", ProgramName());
  return k;
}

WideString TrimBackslashes(WideString text) {
  while (!text.empty() && text.front() == u'\\') text.erase(0, 1);
  while (!text.empty() && text.back() == u'\\') text.pop_back();
  return text;
}

// The section of the settings file that stands for `key` in portable mode 1:
// the path below the maker's key.
WideString PortableSection(const WideString& key) {
  WideString k = key;
  // Compared without regard to case, but cut from the key as written, so the rest keeps its
  // spelling. A key outside the base key stays whole.
  if (zet::WideLowerCase(k).rfind(zet::WideLowerCase(kRegistryBaseKey), 0) == 0) {
    k.erase(0, kRegistryBaseKey.size());
  }
  return TrimBackslashes(std::move(k));
}

// The registry file's section for `key`: the whole key path.
WideString RegistrySection(const WideString& key) {
  // A leading backslash marks a full path; any other key, the empty one included, lies below the
  // base key.
  WideString full = !key.empty() && key.front() == u'\\' ? key : WideString(kRegistryBaseKey) + key;
  return TrimBackslashes(std::move(full));
}

bool PortableRegistry() { return Library().PortableMode == 1; }

}  // namespace

WideString IniFileName(std::u16string_view folder, std::u16string_view file) {
  return FullFile(file.empty() ? u".ini" : file, folder.empty() ? DataFolder() : WideString(folder));
}

WideString IniRead(std::u16string_view section, std::u16string_view key,
                   std::u16string_view default_value, std::u16string_view folder,
                   std::u16string_view file) {
  const WideString path = IniFileName(folder, file);
  if (!FileExists(path)) return WideString(default_value);
  const WideString sec = section.empty() ? ProgramName() : WideString(section);
  auto value = ReadIniValue(zet::WideToUtf8(path), sec, key);
  return value ? *value : WideString(default_value);
}

bool IniWrite(std::u16string_view section, std::u16string_view key, std::u16string_view value,
              std::u16string_view folder, std::u16string_view file) {
  const WideString stored = IniValueAsStored(value);
  // Compared in stored form, since the raw value may differ from what a read returns. A missing
  // key reads as empty, so writing an empty value to it succeeds without touching the file.
  if (IniRead(section, key, u"", folder, file) == stored) return true;
  const WideString path = IniFileName(folder, file);
  const WideString sec = section.empty() ? ProgramName() : WideString(section);
  // Unlike in RegWrite, nothing is caught here: an exception from the update reaches the caller.
  ForceDirectories(ExtractFilePath(path));
  UpdateIniFile(zet::WideToUtf8(path),
                [&](IniDocument& doc) { return doc.Set(sec, key, stored); });
  return true;
}

std::string RegistryFile() {
  WideString maker = TrimBackslashes(WideString(kRegistryBaseKey));
  // The last part of the base key names the folder. With no backslash rfind gives npos, npos + 1
  // is 0, and the whole text is used.
  maker = maker.substr(maker.rfind(u'\\') + 1);
  return zet::UserConfigFolder() + "/" + zet::WideToUtf8(maker) + "/registry.ini";
}

WideString RegRead(std::u16string_view key, std::u16string_view name,
                   std::u16string_view default_value) {
  const WideString k = ExpandKeyPlaceholders(key);
  WideString value;
  if (PortableRegistry()) {
    value = IniRead(PortableSection(k), name);
    return value.empty() ? WideString(default_value) : value;
  }
  try {
    value = ReadIniValue(RegistryFile(), RegistrySection(k), name).value_or(u"");
  } catch (const std::exception&) {
    value.clear();
  }
  // An empty value counts as missing here and yields the default.
  return value.empty() ? WideString(default_value) : value;
}

bool RegWrite(std::u16string_view key, std::u16string_view name, std::u16string_view value) {
  const WideString k = ExpandKeyPlaceholders(key);
  if (PortableRegistry()) return IniWrite(PortableSection(k), name, value);
  const WideString stored = IniValueAsStored(value);
  if (RegRead(k, name) == stored) return true;
  try {
    const std::string path = RegistryFile();
    ForceDirectories(zet::Utf8ToWide(path.substr(0, path.rfind('/') + 1)));
    const WideString section = RegistrySection(k);
    UpdateIniFile(path, [&](IniDocument& doc) { return doc.Set(section, name, stored); });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool RegDelete(std::u16string_view key, std::u16string_view name) {
  const WideString k = ExpandKeyPlaceholders(key);
  // Portable mode blanks the value rather than removing its key; RegRead treats both alike.
  if (PortableRegistry()) return IniWrite(PortableSection(k), name, u"");
  const std::string path = RegistryFile();
  if (!FileExists(zet::Utf8ToWide(path))) return false;
  const WideString section = RegistrySection(k);
  return UpdateIniFile(path, [&](IniDocument& doc) {
    return name.empty() ? doc.DeleteSection(section, /*with_children=*/true)
                        : doc.DeleteKey(section, name);
  });
}

WideString InstallId() {
  WideString id = RegRead(u"", u"");
  if (id.empty()) {
    id = zet::Utf8ToWide(zet::NewGuidString());
    // The id lasts because later calls find it under the base key; if it cannot be stored, the
    // next call makes another.
    RegWrite(u"", u"", id);
  }
  return id;
}

}  // namespace zetfw
