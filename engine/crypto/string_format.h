// Binary-to-text formats and their registry.
//
// Each format is a stateless singleton with a numeric id. `StrTo` turns bytes
// into text of the format, `ToStr` text back into bytes; `IsValid` checks an
// input for one direction (to_str = true: text to bytes). Inputs come as a
// pointer and a length; a negative length means "up to the first zero byte",
// the way the engine hands over C strings.
//
// Only MIME base 64 does real work: the SQL function MIMETOBIN decodes with
// it and the SQL export writes BLOB values with it. Its codec is the
// program's one base 64 (platform/text/base64.h), which the report layer
// uses as well. The hexadecimal, UU and
// XX formats keep their ids and names in the registry, but every conversion
// of theirs fails with the plain Exception their missing character table
// raises.
//
// The registry starts with the six formats and is looked up by id;
// `BinaryToFormat`/`FormatToBinary` go through it and check the input first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorcrypto {

inline constexpr int kDefaultStringFormat = 4196;  // MIME base 64

// "Copy input to output": the identity format, id 1.
class TStringFormat {
 public:
  virtual ~TStringFormat() = default;

  virtual std::string ToStr(const void* value, ptrdiff_t len) const;  // text -> bytes
  virtual std::string StrTo(const void* value, ptrdiff_t len) const;  // bytes -> text
  virtual std::string Name() const;
  virtual int Format() const;
  virtual bool IsValid(const void* value, ptrdiff_t len, bool to_str) const;

  static const TStringFormat& Instance();

 protected:
  TStringFormat() = default;
};

// The formats that convert through a character table. The two conversions
// ask for the table first, so a format without one raises its error there
// (and otherwise converts nothing unless it overrides them).
class TStringFormat_Table : public TStringFormat {
 public:
  std::string ToStr(const void* value, ptrdiff_t len) const override;
  std::string StrTo(const void* value, ptrdiff_t len) const override;
  virtual std::string_view CharTable() const = 0;

 protected:
  TStringFormat_Table() = default;
};

// Two characters per byte, high nibble first; id 16. Has no character table:
// every conversion and every text check raises "Not Implemented 2".
class TStringFormat_HEX : public TStringFormat_Table {
 public:
  std::string Name() const override;
  int Format() const override;
  bool IsValid(const void* value, ptrdiff_t len, bool to_str) const override;
  std::string_view CharTable() const override;

  static const TStringFormat_HEX& Instance();

 protected:
  TStringFormat_HEX() = default;
};

// Lower-case hexadecimal, id 1016; raises "Not implemented 3".
class TStringFormat_HEXL : public TStringFormat_HEX {
 public:
  std::string Name() const override;
  int Format() const override;
  std::string_view CharTable() const override;

  static const TStringFormat_HEXL& Instance();

 protected:
  TStringFormat_HEXL() = default;
};

// MIME base 64 (RFC 4648 alphabet, "=" padding, no line breaks), id 4196:
// zet::Base64Encode and zet::Base64Decode. Decoding skips characters outside
// the alphabet; a group that the text leaves incomplete counts as padded.
class TStringFormat_MIME64 : public TStringFormat_HEX {
 public:
  std::string ToStr(const void* value, ptrdiff_t len) const override;
  std::string StrTo(const void* value, ptrdiff_t len) const override;
  std::string Name() const override;
  int Format() const override;
  std::string_view CharTable() const override;

  static const TStringFormat_MIME64& Instance();

 protected:
  TStringFormat_MIME64() = default;
};

// UU coding, id 21845; raises "Not implemented 5".
class TStringFormat_UU : public TStringFormat_Table {
 public:
  std::string Name() const override;
  int Format() const override;
  bool IsValid(const void* value, ptrdiff_t len, bool to_str) const override;
  std::string_view CharTable() const override;

  static const TStringFormat_UU& Instance();

 protected:
  TStringFormat_UU() = default;
};

// XX coding, id 22616; raises "Not implemented 6".
class TStringFormat_XX : public TStringFormat_UU {
 public:
  std::string Name() const override;
  int Format() const override;
  std::string_view CharTable() const override;

  static const TStringFormat_XX& Instance();

 protected:
  TStringFormat_XX() = default;
};

// Registry. The first registered format with the id, or null; -1 stands for
// kDefaultStringFormat.
const TStringFormat* StringFormat(int format_id);
// Adds a format: null and formats with id -1 are skipped, a format with the
// id of a registered one takes its place, others are appended.
void RegisterStringFormat(const TStringFormat* format);
// Removes a format (as when the code that brought it goes away).
void UnregisterStringFormat(const TStringFormat* format);

// Bytes to text of a registered format. Empty for a null value, id 0 or an
// empty input; throws EStringFormat for an unknown id or an input the format
// refuses.
std::string BinaryToFormat(const void* value, ptrdiff_t len, int format_id);
// Text of a registered format to bytes; the same rules, text checked with
// IsValid(to_str = true).
std::string FormatToBinary(const void* value, ptrdiff_t len, int format_id);

// The MIME base 64 conversions for direct callers (MIMETOBIN, the SQL
// export): the format's own conversions, without the registry's check.
std::string MimeEncode(std::string_view bytes);
std::string MimeDecode(std::string_view text);

}  // namespace zorcrypto
