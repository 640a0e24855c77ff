// The terminal of the benchmarks that run the built editor: kelmet started on a
// pseudo-terminal of 80x25 in a folder, with an xterm TERM.
#pragma once

#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kelmet::bench {

struct Session {
  pid_t pid = -1;
  int master = -1;  // the terminal's side of the pseudo-terminal
};

inline Session startKelmet(const char* kelmet, const char* folder, const char* form) {
  Session s;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  s.pid = forkpty(&s.master, nullptr, nullptr, &size);
  if (s.pid < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (s.pid == 0) {
    if (chdir(folder) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    execl(kelmet, "kelmet", form, static_cast<char*>(nullptr));
    _exit(127);
  }
  return s;
}

}  // namespace kelmet::bench
