// The process's list of cipher classes, for a caller that offers ciphers by
// name.
//
// Each entry is a line "Name=Description" carrying its class, in the order
// of registration. The list begins with the library's own registration,
// TCipher_Rijndael as "Rijndael=" (made when the list is first used, not
// by a static object); callers register more explicitly. The database picks
// its cipher through its algorithm byte (page_cipher.h), not through this
// list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/crypto/ciphers.h"

namespace zorcrypto {

struct CipherListEntry {
  std::string line;  // "Name=Description"
  TCipherClass cipher_class;
};

// Adds `cipher_class` with the line "name=description"; an empty `name` is
// the class name without its leading "T" and without everything up to and
// including the first "_" (TCipher_Rijndael: "Rijndael"). A class already
// in the list keeps its place and gets the new line. False only for a null
// class, which is not added.
bool RegisterCipher(TCipherClass cipher_class, std::string_view name, std::string_view description);
// Takes the class out of the list (as when the code that brought it goes
// away); nothing when it is not there.
void UnregisterCipher(TCipherClass cipher_class);
// A copy of the list.
std::vector<CipherListEntry> CipherList();

}  // namespace zorcrypto
