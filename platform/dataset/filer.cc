/*
 * Turns a component's properties into a tagged byte stream and back, using the component's own
 * DefineProperties for both directions. When writing, one pass over the definitions emits a name
 * and a value for each property that has data. When reading, each name taken from the stream
 * starts a fresh pass, and the definition with that name consumes the value; pending_name_ and
 * pending_done_ carry the search between the calls. Typed reads check the tag first, so values
 * must be read in the order and with the types they were written. An empty name ends the sequence.
 */
#include "platform/dataset/filer.h"

#include <cstring>

#include "platform/dataset/component.h"
#include "platform/dataset/db_error.h"

namespace zetdb {

namespace {

// Shifts make the byte order independent of the host: 0x0102 in 2 bytes becomes 02 01.
void PutLE(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLE(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  // The cast must come before the shift, since shifting a promoted int by 32 or more is undefined.
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

}  // namespace

// --- TWriter ---------------------------------------------------------------------------------

void TWriter::DefineProperty(std::string_view name, const TReaderProc&, const TWriterProc& write, bool has_data) {
  // A property without data leaves nothing in the stream, not even its name, so reading does not
  // touch it.
  if (!has_data || !write) return;
  WritePropName(name);
  write(*this);
}

void TWriter::DefineBinaryProperty(std::string_view name, const TStreamProc&, const TStreamProc& write,
                                   bool has_data) {
  if (!has_data || !write) return;
  // The bytes are collected first because their length precedes them. It also means that a
  // callback that throws leaves no half-written property behind.
  TMemoryStream bytes;
  write(bytes);
  WritePropName(name);
  WriteValue(vaBinary);
  WriteLength(bytes.Bytes().size());
  WriteRaw(bytes.Bytes().data(), static_cast<int64_t>(bytes.Bytes().size()));
}

void TWriter::WriteValue(TValueType type) {
  const uint8_t tag = type;
  WriteRaw(&tag, 1);
}

void TWriter::WriteLength(size_t length) {
  // ReadLength takes the length as a signed 32-bit number, so anything larger would come back
  // negative.
  if (length > INT32_MAX) throw EStreamError("Invalid property value");
  uint8_t bytes[4];
  PutLE(bytes, length, 4);
  WriteRaw(bytes, 4);
}

void TWriter::WriteInteger(int64_t value) {
  WriteValue(vaInt64);
  uint8_t bytes[8];
  PutLE(bytes, static_cast<uint64_t>(value), 8);
  WriteRaw(bytes, 8);
}

void TWriter::WriteDouble(double value) {
  WriteValue(vaDouble);
  uint64_t bits;
  // Copies the bit pattern, so the value returns exactly, including -0.0 and NaN.
  std::memcpy(&bits, &value, 8);
  uint8_t bytes[8];
  PutLE(bytes, bits, 8);
  WriteRaw(bytes, 8);
}

void TWriter::WriteString(std::string_view value) {
  WriteValue(vaString);
  WriteLength(value.size());
  WriteRaw(value.data(), static_cast<int64_t>(value.size()));
}

void TWriter::WriteWideString(std::u16string_view value) {
  WriteValue(vaWString);
  // The length counts UTF-16 units, not bytes: "ab" is stored as length 2 and 4 bytes of text.
  // ReadWideString relies on this when it passes a unit size of 2.
  WriteLength(value.size());
  for (char16_t c : value) {
    uint8_t bytes[2];
    PutLE(bytes, c, 2);
    WriteRaw(bytes, 2);
  }
}

void TWriter::WriteVariant(const Variant& value) {
  // A Variant is the vaVariant tag, a VarType byte and then a complete value with its own tag. An
  // integer thus takes 1 + 1 + 1 + 8 = 11 bytes.
  WriteValue(vaVariant);
  const VarType type = value.Type();
  const uint8_t tag = static_cast<uint8_t>(type);
  WriteRaw(&tag, 1);
  switch (type) {
    case VarType::kEmpty:
    case VarType::kNull:
      break;
    case VarType::kSmallint:
    case VarType::kInteger:
    case VarType::kByte:
    case VarType::kWord:
    case VarType::kLongWord:
    case VarType::kInt64:
      WriteInteger(value.ToInt64());
      break;
    case VarType::kCurrency:
      // Stores the scaled integer instead of a double, so no decimals are rounded; ReadVariant
      // rebuilds it with FromScaled.
      WriteInteger(value.ToCurrency().scaled);
      break;
    case VarType::kBoolean:
      WriteBoolean(value.ToBool());
      break;
    // Both share the double form; the VarType byte written above lets ReadVariant restore a date
    // as a date.
    case VarType::kDouble:
    case VarType::kDate:
      WriteDouble(value.ToDouble());
      break;
    case VarType::kString:
      WriteString(value.ToString());
      break;
    case VarType::kOleStr:
      WriteWideString(value.ToWideString());
      break;
    case VarType::kBytes: {
      const std::vector<uint8_t> bytes = value.ToBytes();
      WriteValue(vaBinary);
      WriteLength(bytes.size());
      WriteRaw(bytes.data(), static_cast<int64_t>(bytes.size()));
      break;
    }
    case VarType::kArray:
      throw EStreamError("Invalid property value");
  }
}

// Unlike a string value, a name carries no tag, only length and characters. The empty name is
// therefore four zero bytes.
void TWriter::WritePropName(std::string_view name) {
  WriteLength(name.size());
  WriteRaw(name.data(), static_cast<int64_t>(name.size()));
}

void TWriter::WriteProperties(TComponent& component) {
  component.DefineProperties(*this);
  // Ends the sequence; without it ReadProperties would take whatever follows as another name.
  WritePropName({});
}

// --- TReader ---------------------------------------------------------------------------------

void TReader::DefineProperty(std::string_view name, const TReaderProc& read, const TWriterProc&, bool) {
  // Only the first definition with the pending name reads. A second one with the same name would
  // consume bytes that belong to the next property.
  if (pending_done_ || !read || !SameName(name, pending_name_)) return;
  pending_done_ = true;
  read(*this);
}

void TReader::DefineBinaryProperty(std::string_view name, const TStreamProc& read, const TStreamProc&, bool) {
  if (pending_done_ || !read || !SameName(name, pending_name_)) return;
  pending_done_ = true;
  if (ReadValue() != vaBinary) InvalidValue();
  const int32_t size = ReadLength(1);
  std::string bytes(static_cast<size_t>(size), '\0');
  ReadRaw(bytes.data(), size);
  // The callback gets a stream of its own, so it cannot read past its property. The main stream
  // already stands after the value, however little the callback takes.
  TMemoryStream stream(std::move(bytes));
  read(stream);
}

void TReader::ReadRaw(void* bytes, int64_t count) { stream_.ReadBuffer(bytes, count); }

int32_t TReader::ReadLength(int64_t unit_size) {
  uint8_t bytes[4];
  ReadRaw(bytes, 4);
  // Narrowing to int32_t turns lengths with the top bit set into negative ones, which the check
  // below refuses: FF FF FF FF reads as -1.
  const int64_t length = static_cast<int32_t>(GetLE(bytes, 4));
  const int64_t left = stream_.Size() - stream_.Position();
  // Divides what is left instead of multiplying the length. With 10 bytes left and 2-byte units, 5
  // passes and 6 is refused.
  if (length < 0 || length > left / unit_size) InvalidValue();
  return static_cast<int32_t>(length);
}

void TReader::InvalidValue() const { throw EStreamError("Invalid property value"); }

TValueType TReader::ReadValue() {
  uint8_t tag = 0;
  ReadRaw(&tag, 1);
  // Relies on vaVariant being the last enumerator; a tag added after it would be refused until
  // this limit moves.
  if (tag > vaVariant) InvalidValue();
  return static_cast<TValueType>(tag);
}

// Peeks by reading the tag and stepping back one byte, so the stream must be able to seek.
TValueType TReader::NextValue() {
  const TValueType type = ReadValue();
  stream_.Seek(-1, soCurrent);
  return type;
}

// Consumes the marker only when it is there; otherwise the next item is still unread. After a true
// result ReadListEnd must not follow, as it would expect a second marker.
bool TReader::EndOfList() {
  if (NextValue() != vaNull) return false;
  ReadValue();
  return true;
}

void TReader::ReadListBegin() {
  if (ReadValue() != vaList) InvalidValue();
}

void TReader::ReadListEnd() {
  if (ReadValue() != vaNull) InvalidValue();
}

int64_t TReader::ReadInteger() {
  if (ReadValue() != vaInt64) InvalidValue();
  uint8_t bytes[8];
  ReadRaw(bytes, 8);
  return static_cast<int64_t>(GetLE(bytes, 8));
}

double TReader::ReadDouble() {
  if (ReadValue() != vaDouble) InvalidValue();
  uint8_t bytes[8];
  ReadRaw(bytes, 8);
  const uint64_t bits = GetLE(bytes, 8);
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

bool TReader::ReadBoolean() {
  const TValueType type = ReadValue();
  if (type != vaFalse && type != vaTrue) InvalidValue();
  return type == vaTrue;
}

zet::AnsiString TReader::ReadString() {
  if (ReadValue() != vaString) InvalidValue();
  const int32_t size = ReadLength(1);
  zet::AnsiString text(static_cast<size_t>(size), '\0');
  ReadRaw(text.data(), size);
  return text;
}

zet::WideString TReader::ReadWideString() {
  if (ReadValue() != vaWString) InvalidValue();
  const int32_t size = ReadLength(2);
  zet::WideString text(static_cast<size_t>(size), u'\0');
  for (char16_t& c : text) {
    uint8_t bytes[2];
    ReadRaw(bytes, 2);
    c = static_cast<char16_t>(GetLE(bytes, 2));
  }
  return text;
}

Variant TReader::ReadVariant() {
  if (ReadValue() != vaVariant) InvalidValue();
  uint8_t tag = 0;
  ReadRaw(&tag, 1);
  switch (static_cast<VarType>(tag)) {
    case VarType::kEmpty: return Variant();
    case VarType::kNull: return Variant::Null();
    case VarType::kSmallint: return Variant::Smallint(static_cast<int16_t>(ReadInteger()));
    case VarType::kInteger: return Variant(static_cast<int>(ReadInteger()));
    case VarType::kByte: return Variant::Byte(static_cast<uint8_t>(ReadInteger()));
    case VarType::kWord: return Variant::Word(static_cast<uint16_t>(ReadInteger()));
    case VarType::kLongWord: return Variant::LongWord(static_cast<uint32_t>(ReadInteger()));
    case VarType::kInt64: return Variant(static_cast<long long>(ReadInteger()));
    case VarType::kCurrency: return Variant(Currency::FromScaled(ReadInteger()));
    case VarType::kBoolean: return Variant(ReadBoolean());
    case VarType::kDouble: return Variant(ReadDouble());
    case VarType::kDate: return Variant::Date(ReadDouble());
    case VarType::kString: return Variant(ReadString());
    case VarType::kOleStr: return Variant(ReadWideString());
    case VarType::kBytes: {
      if (ReadValue() != vaBinary) InvalidValue();
      const int32_t size = ReadLength(1);
      std::vector<uint8_t> bytes(static_cast<size_t>(size));
      ReadRaw(bytes.data(), size);
      return Variant::Bytes(std::move(bytes));
    }
    // Reached by kArray, which WriteVariant refuses to write, and by unknown type bytes.
    // InvalidValue does not return, so no result is needed here.
    default:
      InvalidValue();
  }
}

zet::AnsiString TReader::ReadPropName() {
  const int32_t size = ReadLength(1);
  zet::AnsiString name(static_cast<size_t>(size), '\0');
  ReadRaw(name.data(), size);
  return name;
}

void TReader::ReadProperties(TComponent& component) {
  component.SetLoading(true);
  try {
    for (zet::AnsiString name = ReadPropName(); !name.empty(); name = ReadPropName()) {
      pending_name_ = name;
      pending_done_ = false;
      // Running all definitions for each name lets the stored order differ from the order of
      // definition.
      component.DefineProperties(*this);
      // An unclaimed name ends the read, because its value was not consumed and the next name
      // cannot be found.
      if (!pending_done_) throw EStreamError("Property " + name + " does not exist");
    }
  } catch (...) {
    // Takes the component out of the loading state before passing the error on. Properties already
    // read keep their new values, and Loaded is not called.
    component.SetLoading(false);
    throw;
  }
  component.Loaded();
}

}  // namespace zetdb
