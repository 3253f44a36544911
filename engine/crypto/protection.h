// The common base of ciphers and hashes: a processing step that can be
// chained with others.
//
// A `TProtection` turns a buffer in place for an action (encode, decode,
// scramble, calc, wipe). It may hold another protection behind it; each
// class decides whether the chained object works before or after it (a
// cipher enciphers after the chain and deciphers before it, so decoding
// retraces encoding). Chains are shared: an object lives while any chain or
// owner holds it. A chain never loops: linking an object behind itself,
// directly or through others, is refused and the old chain stays.
//
// `CodeBuffer` and `CodeString` are the one-call forms: begin, process, end.
// Objects are used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zorcrypto {

enum class TPAction : uint8_t { paEncode, paDecode, paScramble, paCalc, paWipe };

// A set of actions.
class TPActions {
 public:
  constexpr TPActions() = default;
  constexpr TPActions(std::initializer_list<TPAction> actions) {
    for (TPAction a : actions) bits_ |= Bit(a);
  }
  static constexpr TPActions All() {
    return {TPAction::paEncode, TPAction::paDecode, TPAction::paScramble, TPAction::paCalc, TPAction::paWipe};
  }
  constexpr bool Contains(TPAction a) const { return (bits_ & Bit(a)) != 0; }
  constexpr bool operator==(const TPActions&) const = default;

 private:
  static constexpr uint8_t Bit(TPAction a) { return static_cast<uint8_t>(1u << static_cast<unsigned>(a)); }
  uint8_t bits_ = 0;
};

class TProtection {
 public:
  // Chains `protection` (may be null) behind the new object; all actions on.
  explicit TProtection(std::shared_ptr<TProtection> protection = nullptr);
  virtual ~TProtection();

  TProtection(const TProtection&) = delete;
  TProtection& operator=(const TProtection&) = delete;

  const std::shared_ptr<TProtection>& Protection() const { return protection_; }
  // Throws EProtection when the chain from `protection` reaches this object.
  void SetProtection(std::shared_ptr<TProtection> protection);

  TPActions Actions = TPActions::All();

  // The three steps of one coding run; the base versions only forward to the
  // chained object.
  virtual void BeginCoding(TPAction action);
  virtual void EndCoding(TPAction action);
  virtual void ProcessBuffer(uint8_t* buffer, size_t size, TPAction action);

  // Begin, process the buffer in place, end (also when processing throws).
  void CodeBuffer(void* buffer, size_t size, TPAction action);

  // Codes the bytes of `source` in pieces of at most 4096 bytes. For paDecode
  // `source` is text of string format `format` and the result is bytes; for
  // other actions `source` is bytes and the result text of `format` (-1 = the
  // default format, MIME base 64). paCalc leaves the bytes as they were and
  // only runs them through the object. An empty source gives an empty result.
  std::string CodeString(std::string_view source, TPAction action, int format = -1);

 private:
  std::shared_ptr<TProtection> protection_;
};

}  // namespace zorcrypto
