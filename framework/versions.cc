/*
 * Answers version questions from two sources: the version held by Library() for the program file,
 * and uname for the system. An empty file name stands for the program itself, and a failed uname
 * gives an empty text.
 */
#include "framework/versions.h"

#include <sys/utsname.h>

#include "framework/folders.h"
#include "platform/text/codepage.h"

namespace zetfw {

WideString FileVersion(std::u16string_view file) {
  if (file.empty() || FullFile(file) == ProgramFile()) return Library().ProgramVersion;
  return WideString();
}

WideString OSVersion(bool with_build) {
  struct utsname name;
  if (uname(&name) != 0) return WideString();
  // "6.1.0-18-amd64": major, minor and patch are the leading numbers.
  WideString release = zet::Utf8ToWide(name.release);
  WideString parts[3];
  for (WideString& part : parts) {
    size_t i = 0;
    while (i < release.size() && release[i] >= u'0' && release[i] <= u'9') ++i;
    part = release.substr(0, i);
    release.erase(0, i);
    // Checked before the dot is removed, so digits after another character, such as the 18 in
    // "-18", are not taken as a part.
    if (release.empty() || release.front() != u'.') break;
    release.erase(0, 1);
  }
  WideString version = (parts[0].empty() ? u"0" : parts[0]) + u"." +
                       (parts[1].empty() ? u"0" : parts[1]);
  if (with_build) {
    version += u'.';
    version += parts[2].empty() ? WideString(u"0") : parts[2];
  }
  return version;
}

}  // namespace zetfw
