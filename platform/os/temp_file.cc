/*
 * Makes a scratch file in three steps: create it, remove its name, hand the descriptor to a File.
 */
#include "platform/os/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/os/folders.h"

namespace zet {

File CreateTemporaryFile() {
  std::string name = TemporaryFolder();
  if (name.back() != '/') name += '/';
  // mkostemp overwrites the six X in place, so name then holds the real file name.
  name += "ZORXXXXXX";
  // mkostemp creates the file with mode 0600 whatever the umask.
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) throw OsError("create temporary file", name, errno);
  if (unlink(name.c_str()) != 0) {
    // Saved first, since close may change errno.
    int error = errno;
    close(fd);
    throw OsError("create temporary file", name, error);
  }
  return File::AdoptTemporary(fd, std::move(name));
}

}  // namespace zet
