// Help mode: the help file is copied byte for byte to the console, after the
// screen is cleared when the console is a terminal.
#include "zorvan/help_mode.h"

#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

namespace zorvan {

std::string programPath() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return {};
  return std::string(path, static_cast<std::size_t>(length));
}

int runHelpMode(Console& console, const std::string& helpFile) {
  int fd = open(helpFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    console.writeLine("Could not find the file 'zvinfo.inf'");
    return 1;
  }
  console.clearScreen();
  char bytes[8192];
  for (;;) {
    ssize_t got = read(fd, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    console.writeBytes(bytes, static_cast<std::size_t>(got));
  }
  close(fd);
  return 0;
}

}  // namespace zorvan
