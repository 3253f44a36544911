// Which of the engine's native errors say that a database file is damaged:
// a page that is not what its place says (wrong type, unreadable, beyond
// the file, failing its checksum in an enciphered file; a free-space map
// page so), counts and links of a table that
// contradict each other, index pages whose entries or links cannot be
// right, an internal file whose chain or head cannot be right, a stored
// value that cannot be decoded.
// An application that meets one of them while opening or reading a file
// can offer the repair (TZORDatabase::RepairDatabase), just as for a file
// whose last commit did not finish.
//
// Refusals (a lock, a password, a full disk, a missing file) are not
// damage: a repair would not change them.
#pragma once

#include <cstdint>

namespace zor {

bool IsDamageError(int32_t native_code);

}  // namespace zor
