// RC4, the stream cipher of the PDF standard security handler (revision 3).
//
// Each Crypt starts the generator's two indexes at 0 again while the
// permutation goes on from where it is; the published key stream is
// therefore obtained by calling Start right before a single Crypt, which is
// how every user in the writer calls it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zetpdf {

class TrpxRC4 {
 public:
  // The key schedule for a key of 1 to 256 bytes; any other length leaves
  // the permutation as it was.
  void Start(const void* Key, int KeyLength);
  // XORs `Length` bytes of key stream from `Source` into `Target` (the two
  // may be the same buffer).
  void Crypt(const void* Source, void* Target, std::size_t Length);

 private:
  std::uint8_t FKey[256] = {};
};

}  // namespace zetpdf
