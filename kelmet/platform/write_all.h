// Writing a whole byte string to a descriptor: the one write loop that the
// terminal, the command-line tasks, the save and the journal share.
#pragma once

#include <string_view>

namespace kelmet {

// Writes every byte, again after EINTR and after a short write, waiting while a
// non-blocking descriptor takes nothing (EAGAIN). Returns false
// at the first failure, with errno saying why (ENOSPC for a write that made no
// progress on a full disk).
bool writeAll(int fd, std::string_view bytes);

}  // namespace kelmet
