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
// `CodeBuffer`, `CodeStream`, `CodeFile` and `CodeString` are the one-call
// forms: begin, process (a stream, a file or a string in chunks of at most
// 4096 bytes), end. Objects are used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zorcrypto {

class ByteStream;
class TProtection;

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

// The progress hook of the stream and file routines (CodeStream, CodeFile,
// CodeString, and the hashes' CalcStream and CalcFile): called with
// (0, total) before the first chunk, (done, total) after each chunk and
// (0, 0) at the end, also after a failure. `sender` is the object doing the
// work. One hook for the process, meant to be set at start-up; a run takes
// the hook that is set when it begins.
using TProgressEvent = std::function<void(const TProtection& sender, int64_t current, int64_t total)>;
// Sets the hook (an empty one: none) and returns the one set before.
TProgressEvent SetProgressEvent(TProgressEvent event);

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

  // Not provided: always throws Exception "Not implemented 13".
  uint32_t Identity() const;

  // Begin, process the buffer in place, end (also when processing throws).
  void CodeBuffer(void* buffer, size_t size, TPAction action);

  // Codes `size` bytes of `source` from its position (a negative `size`:
  // the whole of `source` from position 0), to the end of `source` at the
  // latest, in chunks of the most whole processing units of the chain
  // (ProcessingUnit) that fit in 4096 bytes: a stream codes to the very
  // bytes of one CodeBuffer over the same data, whatever the block sizes
  // (4080 bytes a chunk for 24-byte blocks). paCalc only reads and
  // processes; every other action writes each processed chunk to `dest` at
  // dest's position, or, with `dest` null, back where it was read from in
  // `source`. Nothing happens for a null `source`. Begin and end run once
  // around all chunks; the end and the hook's (0, 0) also run after a
  // failure, which is then passed on (the first one, when there are more).
  void CodeStream(ByteStream* source, ByteStream* dest, int64_t size, TPAction action);

  // Codes the file `source` (a UTF-8 path) into a new file `dest`, which
  // replaces any file of that name. With `dest` blank, or naming the file
  // `source` names (by whatever path), the file is coded in place instead;
  // paCalc only reads `source` and ignores `dest`. `source` is read with
  // other readers allowed; the file written is held exclusively. A file
  // that cannot be opened, read or written throws zet::OsError (FileInUseError
  // when another holds it) with the file and the system's reason. A failure
  // part-way removes the half-written `dest`; coding in place cannot take
  // back what it has already rewritten.
  void CodeFile(const std::string& source, const std::string& dest, TPAction action);

  // Codes the bytes of `source` through CodeStream in memory. For paDecode
  // `source` is text of string format `format` and the result is bytes; for
  // other actions `source` is bytes and the result text of `format` (-1 = the
  // default format, MIME base 64). paCalc leaves the bytes as they were and
  // only runs them through the object. An empty source gives an empty result.
  std::string CodeString(std::string_view source, TPAction action, int format = -1);

 protected:
  // The piece this object processes at a time: a buffer coded in several
  // calls gives the bytes of one call when each call but the last covers a
  // whole number of pieces. 1 here; a cipher's block, a hash's digest.
  virtual size_t ProcessingUnit() const { return 1; }

 private:
  // The least common multiple of the units along the chain.
  size_t ChainUnit() const;

  std::shared_ptr<TProtection> protection_;
};

}  // namespace zorcrypto
