// The help file, copied byte for byte; the screen is left as it is.
#include "zorvan/help_mode.h"

#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include "zorvan/names.h"

namespace zorvan {

std::string programPath() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  // readlink adds no terminating zero and cuts a long path silently, so a result that fills the
  // whole buffer may be incomplete and counts as no path.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return {};
  return std::string(path, static_cast<std::size_t>(length));
}

std::vector<std::string> helpFilePlaces(const std::string& programPath) {
  return {helpFileName(programPath), installedHelpFileName(programPath)};
}

int showHelpFile(int fd, const std::vector<std::string>& places, Console& console) {
  int help = -1;
  for (const std::string& place : places) {
    help = open(place.c_str(), O_RDONLY | O_CLOEXEC);
    // The order of places decides; help stays negative only when no place opens.
    if (help >= 0) break;
  }
  if (help < 0) {
    std::string looked = "looked for it as";
    // Places a and b give "looked for it as a and b".
    for (std::size_t i = 0; i < places.size(); ++i) looked += (i == 0 ? " " : " and ") + places[i];
    console.refuse("Could not find the file 'zvinfo.inf'", looked);
    return 1;
  }
  // The text gets its own Console on fd, so --help fills the standard output while a refusal still
  // goes to the caller's console.
  Console out(fd, false, false);
  char bytes[8192];
  for (;;) {
    ssize_t got = read(help, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out.writeBytes(bytes, static_cast<std::size_t>(got));
  }
  close(help);
  return 0;
}

}  // namespace zorvan
