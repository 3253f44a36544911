// Whole files read and written in one step.
//
// WriteWholeFile writes the bytes to a new file of a unique name beside the
// target, makes them durable and then puts that file in the target's place
// (ReplaceFile), so a failed or interrupted write leaves the previous file
// as it was and never a truncated one. A symbolic link as target is
// followed: the file it points at is replaced and the link stays. Its
// errors name the target as the caller gave it, never the temporary file.
//
// ReadWholeFile refuses files above `max_size` before it allocates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zet {

// Paths are UTF-8. Throws OsError / FileInUseError.
void WriteWholeFile(const std::string& path, std::string_view bytes);

// Throws OsError (ENOENT for a missing file, EFBIG above max_size).
std::string ReadWholeFile(const std::string& path, int64_t max_size);

}  // namespace zet
