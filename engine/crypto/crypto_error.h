// The cipher library's exceptions.
//
// The library depends on nothing else of ours, so it brings its own small
// hierarchy. `Exception` is the library's plain exception, raised for
// operations it does not provide ("Not implemented 12" ...); the three
// derived types name the library's failures:
//   ECipherException  misuse of a cipher; carries an error code
//                     (3: not keyed, 2: unusable key length)
//   EProtection       a protection chain that would loop back on itself
//   EStringFormat     an unknown text format or text that a format refuses
// Messages are the library's fixed texts.
#pragma once

#include <stdexcept>
#include <string>

namespace zorcrypto {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

class ECipherException : public Exception {
 public:
  // Codes the library uses.
  static constexpr int kErrGeneric = 0;
  static constexpr int kErrKeyLength = 2;
  static constexpr int kErrNotInitialized = 3;

  ECipherException(int error_code, const std::string& message)
      : Exception(message), error_code_(error_code) {}

  int ErrorCode() const { return error_code_; }

 private:
  int error_code_;
};

class EProtection : public Exception {
 public:
  using Exception::Exception;
};

class EStringFormat : public Exception {
 public:
  using Exception::Exception;
};

// The fixed texts, with their "%s"/"%d" already filled in.
std::string NotInitializedText(const std::string& class_name);
std::string KeyLengthText(const std::string& class_name, int min_size, int max_size);
inline constexpr const char* kCircularProtectionText =
    "Circular Protection detected, Protection Object is invalid.";

}  // namespace zorcrypto
