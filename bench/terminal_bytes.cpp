// Counts the bytes kelmet writes to its terminal: the built program runs on a
// pseudo-terminal of 80x25, keys go in one at a time, and the output that each key
// causes is read until the terminal falls quiet.
//
//   terminal_bytes <kelmet> <folder>
// The folder holds anketa.txt/.kmt (the sample form) and long.txt (a form of more
// lines than the window holds). Prints one "name bytes" line per measurement.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/bench_pty.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using kelmet::bench::Session;
using kelmet::bench::startKelmet;

// Reads what the program writes until it has been quiet for quietMs (waiting up
// to a second for the first byte); the number of bytes.
long settle(const Session& s, int quietMs = 80) {
  long total = 0;
  int timeout = 1000;
  char buffer[65536];
  for (;;) {
    pollfd p{s.master, POLLIN, 0};
    if (poll(&p, 1, timeout) <= 0) return total;
    const ssize_t n = read(s.master, buffer, sizeof buffer);
    if (n <= 0) return total;
    total += n;
    timeout = quietMs;
  }
}

void send(const Session& s, const std::string& bytes) {
  if (write(s.master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::perror("write");
}

// The mean output of `count` presses of one key.
long perKey(const Session& s, const std::string& key, int count) {
  long total = 0;
  for (int i = 0; i < count; ++i) {
    send(s, key);
    total += settle(s);
  }
  return total / count;
}

void finish(Session& s) {
  send(s, "\x1b");  // Esc; on a modified form the prompt, then F9
  settle(s);
  send(s, "\x1bOS");
  settle(s);
  int status = 0;
  for (int i = 0; i < 50 && waitpid(s.pid, &status, WNOHANG) == 0; ++i) usleep(20000);
  if (waitpid(s.pid, &status, WNOHANG) == 0) {
    kill(s.pid, SIGKILL);
    waitpid(s.pid, &status, 0);
  }
  close(s.master);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: terminal_bytes <kelmet> <folder>\n");
    return 2;
  }
  // The program's full path: the child changes into the folder before it starts it.
  char* kelmet = realpath(argv[1], nullptr);
  if (kelmet == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  const char* folder = argv[2];

  // The sample form: the first frame paints all 80x25 cells on a blank screen.
  Session sample = startKelmet(kelmet, folder, "anketa.txt");
  const long repaint = sample.startupBytes + settle(sample, 200);
  const long move = perKey(sample, "\x1b[C", 10);      // Right inside the first field
  const long moveBack = perKey(sample, "\x1b[D", 10);  // and Left back
  const long unchanged = perKey(sample, "\x1bOQ", 3);  // F2 unmodified: full redraw, nothing changed
  const long typed = perKey(sample, "a", 10);          // typed into the bounded field
  finish(sample);

  // A long form: PgDn replaces every row of the window.
  Session longForm = startKelmet(kelmet, folder, "long.txt");
  settle(longForm, 200);
  const long page = perKey(longForm, "\x1b[6~", 1);
  finish(longForm);

  std::printf("full_repaint %ld\n", repaint);
  std::printf("cursor_move %ld\n", (move + moveBack) / 2);
  std::printf("typed_character %ld\n", typed);
  std::printf("redraw_unchanged %ld\n", unchanged);
  std::printf("redraw_new_page %ld\n", page);
  return 0;
}
