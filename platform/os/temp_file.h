// Scratch files that cannot outlive their owner.
//
// A temporary file is created by mkostemp in the temporary folder ($TMPDIR,
// else /tmp) with the name prefix "ZOR" and mode 0600, and its name is
// removed at once: from then on only the returned File reaches it, and the
// system frees its space when that handle closes, even when the process is
// killed. No share-mode lock is taken, since no one else can open it.
#pragma once

#include "platform/os/file.h"

namespace zet {

// A new, empty read-write temporary file. path() keeps the name it had, for
// messages. Throws OsError when the folder does not allow it.
File CreateTemporaryFile();

}  // namespace zet
