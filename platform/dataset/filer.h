// Stored properties of components: TWriter writes the properties a
// component defines (TComponent::DefineProperties) into a stream, TReader
// reads them back into a component of the same class.
//
// A component's stream is a sequence of properties, each its name followed
// by one value, ended by an empty name. Values start with a TValueType tag
// byte; numbers are little-endian; strings and byte strings carry an int32
// length. Lists and collections end with a vaNull tag. A binary property is
// one vaBinary value whose bytes the component writes and reads through a
// stream of their own.
//
// The bytes read are untrusted: every length is checked against what is
// left of the stream before anything is allocated, and damaged or truncated
// input raises EStreamError ("Stream read error", "Invalid property value",
// "Property %s does not exist"), never more.
//
// Writing compares with an Ancestor when one is given (a component of the
// form the written one inherits from), so that a component writes only what
// differs from it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dataset/stream.h"
#include "platform/dataset/variant.h"
#include "platform/text/basic_types.h"

namespace zetdb {

class TComponent;
class TReader;
class TWriter;

enum TValueType : uint8_t {
  vaNull = 0,  // end of a list or collection
  vaList,
  vaCollection,
  vaInt64,
  vaDouble,
  vaString,
  vaWString,
  vaFalse,
  vaTrue,
  vaBinary,
  vaVariant,
};

using TReaderProc = std::function<void(TReader&)>;
using TWriterProc = std::function<void(TWriter&)>;
using TStreamProc = std::function<void(TStream&)>;

class TFiler {
 public:
  explicit TFiler(TStream& stream) : stream_(stream) {}
  virtual ~TFiler() = default;
  TFiler(const TFiler&) = delete;
  TFiler& operator=(const TFiler&) = delete;

  TComponent* Ancestor() const { return ancestor_; }
  void SetAncestor(TComponent* ancestor) { ancestor_ = ancestor; }

  // A property of values: written through `write` when `has_data`, read
  // through `read`.
  virtual void DefineProperty(std::string_view name, const TReaderProc& read, const TWriterProc& write,
                              bool has_data) = 0;
  // A property of raw bytes, handed to the procedures as a stream.
  virtual void DefineBinaryProperty(std::string_view name, const TStreamProc& read, const TStreamProc& write,
                                    bool has_data) = 0;

 protected:
  TStream& stream_;

 private:
  TComponent* ancestor_ = nullptr;
};

class TWriter : public TFiler {
 public:
  using TFiler::TFiler;

  void DefineProperty(std::string_view name, const TReaderProc& read, const TWriterProc& write,
                      bool has_data) override;
  void DefineBinaryProperty(std::string_view name, const TStreamProc& read, const TStreamProc& write,
                            bool has_data) override;

  void WriteValue(TValueType type);
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  void WriteInteger(int64_t value);
  void WriteDouble(double value);
  void WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }
  void WriteString(std::string_view value);
  void WriteWideString(std::u16string_view value);
  // Any Variant but an array (EStreamError "Invalid property value").
  void WriteVariant(const Variant& value);
  // A property name, or an empty one to end the properties.
  void WritePropName(std::string_view name);

  // Every property `component` defines, then the end of the properties.
  void WriteProperties(TComponent& component);

 private:
  void WriteRaw(const void* bytes, int64_t count) { stream_.WriteBuffer(bytes, count); }
  void WriteLength(size_t length);
};

class TReader : public TFiler {
 public:
  using TFiler::TFiler;

  void DefineProperty(std::string_view name, const TReaderProc& read, const TWriterProc& write,
                      bool has_data) override;
  void DefineBinaryProperty(std::string_view name, const TStreamProc& read, const TStreamProc& write,
                            bool has_data) override;

  TValueType ReadValue();
  TValueType NextValue();
  // True (and consumed) at the end marker of a list or collection.
  bool EndOfList();
  void ReadListBegin();
  void ReadListEnd();
  int64_t ReadInteger();
  double ReadDouble();
  bool ReadBoolean();
  zet::AnsiString ReadString();
  zet::WideString ReadWideString();
  Variant ReadVariant();
  zet::AnsiString ReadPropName();

  // Reads properties into `component` (under csReading and csLoading) up
  // to the end of the properties, then calls its Loaded.
  void ReadProperties(TComponent& component);

 private:
  void ReadRaw(void* bytes, int64_t count);
  // A length that the rest of the stream can hold.
  int32_t ReadLength(int64_t unit_size);
  [[noreturn]] void InvalidValue() const;

  zet::AnsiString pending_name_;
  bool pending_done_ = false;
};

}  // namespace zetdb
