// The framework's exceptions and its message texts.
//
// Every exception of the framework derives from zetdb::Exception, whose
// message is single-byte (Windows-1252) text. EDatabaseError reports misuse
// of data sets, fields and their companions; EConvertError a text or value
// that cannot become the requested type; EVariantError an impossible
// Variant conversion; EStreamError a stream that could not read or write
// the requested bytes; EAbort the silent "stop here" of an event handler.
//
// DatabaseError prefixes the message with the component's name ("Name: ")
// when the component has one, so a message tells which data set failed.
//
// Exceptions that a data set must not let escape (an OnFilterRecord handler
// that raises, a stream destructor that notifies) go to HandleException,
// which calls the handler the application installed (the GUI shows an error
// box); without one the exception is dropped.
#pragma once

#include <exception>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "platform/text/basic_types.h"
#include "platform/text/format.h"

namespace zetdb {

class TComponent;

class Exception : public std::runtime_error {
 public:
  explicit Exception(const zet::AnsiString& message) : std::runtime_error(message) {}
  zet::AnsiString Message() const { return what(); }
};

class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

class EVariantError : public Exception {
 public:
  using Exception::Exception;
};

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

class EListError : public Exception {
 public:
  using Exception::Exception;
};

class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

// Raises EDatabaseError with `message`, prefixed by "Name: " when the
// component has a name.
[[noreturn]] void DatabaseError(const zet::AnsiString& message, const TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(std::string_view format, std::initializer_list<zet::FormatArg> args,
                                   const TComponent* component = nullptr);

// Formats with zet::Format; a mismatch of format and arguments (a fault of
// ours) still yields the format text instead of a second exception.
zet::AnsiString FormatMessage(std::string_view format, std::initializer_list<zet::FormatArg> args);

using ExceptionHandler = std::function<void(std::exception_ptr)>;

// Installs the application's handler; returns the previous one.
ExceptionHandler SetExceptionHandler(ExceptionHandler handler);

// Passes the exception to the installed handler. Never throws.
void HandleException(std::exception_ptr error) noexcept;

// The data-set framework's message texts, used to the letter: callers and
// users know them.
namespace msg {
inline constexpr char kFieldNotFound[] = "Field '%s' not found";
inline constexpr char kFieldRequired[] = "Field '%s' must have a value";
inline constexpr char kNotEditing[] = "Dataset not in edit or insert mode";
inline constexpr char kDataSetClosed[] = "Cannot perform this operation on a closed dataset";
inline constexpr char kDataSetOpen[] = "Cannot perform this operation on an open dataset";
inline constexpr char kDataSetEmpty[] = "Cannot perform this operation on an empty dataset";
inline constexpr char kDataSetReadOnly[] = "Cannot modify a read-only dataset";
inline constexpr char kFieldReadOnly[] = "Field '%s' cannot be modified";
inline constexpr char kRecordNotFound[] = "Record not found";
inline constexpr char kFieldAccessError[] = "Cannot access field '%s' as type %s";
inline constexpr char kInvalidIntegerValue[] = "'%s' is not a valid integer value for field '%s'";
inline constexpr char kInvalidFloatValue[] = "'%s' is not a valid floating point value for field '%s'";
inline constexpr char kInvalidBoolValue[] = "'%s' is not a valid boolean value for field '%s'";
inline constexpr char kFieldRangeError[] = "%g is not a valid value for field '%s'. The allowed range is %g to %g";
inline constexpr char kInvalidFieldSize[] = "Invalid field size";
inline constexpr char kFieldTypeMismatch[] = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr char kFieldSizeMismatch[] = "Size mismatch for field '%s', expecting: %d actual: %d";
inline constexpr char kDuplicateFieldName[] = "Duplicate field name '%s'";
inline constexpr char kFieldIndexError[] = "Field index out of range";
inline constexpr char kDataSetMissing[] = "Field '%s' has no dataset";
inline constexpr char kFieldNotInDataSet[] = "Field '%s' is not in the dataset";
inline constexpr char kCircularDataLink[] = "Circular datalinks are not allowed";
inline constexpr char kParameterNotFound[] = "Parameter '%s' not found";
inline constexpr char kIndexNotFound[] = "Index '%s' not found";
inline constexpr char kNoIndexForFields[] = "No index for fields '%s'";
inline constexpr char kDuplicateIndexName[] = "Duplicate index name '%s'";
inline constexpr char kLookupInfoError[] = "Lookup information for field '%s' is incomplete";
inline constexpr char kDuplicateName[] = "A component named %s already exists";
inline constexpr char kInvalidName[] = "'%s' is not a valid component name";
inline constexpr char kInvalidVarCast[] = "Could not convert variant of type (%s) into type (%s)";
inline constexpr char kInvalidInteger[] = "'%s' is not a valid integer value";
inline constexpr char kInvalidFloat[] = "'%s' is not a valid floating point value";
inline constexpr char kInvalidDate[] = "'%s' is not a valid date";
inline constexpr char kInvalidTime[] = "'%s' is not a valid time";
inline constexpr char kInvalidDateTime[] = "'%s' is not a valid date and time";
inline constexpr char kDateEncodeError[] = "Invalid argument to date encode";
inline constexpr char kTimeEncodeError[] = "Invalid argument to time encode";
inline constexpr char kReadError[] = "Stream read error";
inline constexpr char kWriteError[] = "Stream write error";
inline constexpr char kInvalidStreamPosition[] = "Invalid stream position";
inline constexpr char kProviderSQLNotSupported[] = "SQL not supported: %s";
inline constexpr char kProviderExecuteNotSupported[] = "Execute not supported: %s";
inline constexpr char kBlobNotEditable[] = "BLOB field '%s' cannot be written in this state";
}  // namespace msg

}  // namespace zetdb
