// TStrings: a list of text lines with a change event, the form in which a
// query keeps its SQL text.
//
// Text() is every line followed by a line break ("\n"); SetText splits at
// "\r\n", "\n" and "\r", and a final line break ends the last line rather
// than starting an empty one. OnChange fires after every change, except
// between BeginUpdate and EndUpdate (which nest): then it fires once at the
// outermost EndUpdate, and only when something changed meanwhile.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/text/basic_types.h"

namespace zetdb {

class TStrings;
using TStringsNotifyEvent = std::function<void(TStrings*)>;

class TStrings {
 public:
  TStrings() = default;
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;

  int Count() const { return static_cast<int>(lines_.size()); }
  // Raises "List index out of bounds (%d)" outside 0 .. Count() - 1.
  const zet::AnsiString& Strings(int index) const;
  const zet::AnsiString& operator[](int index) const { return Strings(index); }
  const std::vector<zet::AnsiString>& Lines() const { return lines_; }

  void Add(const zet::AnsiString& line);
  void Insert(int index, const zet::AnsiString& line);
  void Put(int index, const zet::AnsiString& line);
  void Delete(int index);
  void Clear();
  void Assign(const TStrings& source);

  zet::AnsiString Text() const;
  void SetText(std::string_view text);
  // The lines joined by line breaks, without the one after the last line.
  zet::AnsiString JoinedText() const;

  void BeginUpdate() { ++update_count_; }
  void EndUpdate();

  TStringsNotifyEvent OnChange;

 private:
  void CheckIndex(int index, bool end_allowed) const;
  void Changed();

  std::vector<zet::AnsiString> lines_;
  int update_count_ = 0;
  bool changed_while_updating_ = false;
};

}  // namespace zetdb
