// The terminal of the benchmarks that run the built editor: kelmet started on a
// pseudo-terminal of 80x25 in a folder, with an xterm TERM, its start-up
// questions answered as a plain terminal answers them.
#pragma once

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelmet::bench {

struct Session {
  pid_t pid = -1;
  int master = -1;  // the terminal's side of the pseudo-terminal
  long startupBytes = 0;  // what the editor wrote before its questions were answered
};

// Plays the terminal's part in the editor's start-up as a terminal that knows
// neither the kitty keyboard protocol nor the cursor style question does: it
// answers only the device attributes (waiting up to two seconds for them).
inline void answerStartupQuestions(Session& s) {
  std::string seen;
  char buffer[4096];
  for (int waited = 0; waited < 2000 && seen.find("\x1b[c") == std::string::npos; waited += 10) {
    pollfd p{s.master, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    const ssize_t n = read(s.master, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  s.startupBytes = static_cast<long>(seen.size());
  const std::string answer = "\x1b[?1;2c";
  if (write(s.master, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) std::perror("write");
}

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
  answerStartupQuestions(s);
  return s;
}

}  // namespace kelmet::bench
