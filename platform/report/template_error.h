// The error of a report template that cannot be read or used.
//
// Templates come from the program's resources or from the user's report
// folder, and a file there may be anything: damaged, hand-edited, hostile.
// Every problem found while reading one ends in this error, whose message
// names the template and the line (from 1) where reading stopped, so the
// user can open the file and look. Line 0 means the problem is not tied to
// a line (an empty file, a file that is too large).
#pragma once

#include <stdexcept>
#include <string>

namespace zetreport {

class ETemplateError : public std::runtime_error {
 public:
  // `where` names the template (a file name or resource name; may be
  // empty), `line` is 1-based or 0, `what` says what is wrong.
  ETemplateError(const std::string& where, int line, const std::string& what);

  int Line() const { return line_; }
  // The message without the template's name and line.
  const std::string& Reason() const { return reason_; }

 private:
  int line_;
  std::string reason_;
};

}  // namespace zetreport
