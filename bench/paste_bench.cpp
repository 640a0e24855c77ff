// Times a paste into kelmet: the built program runs on a pseudo-terminal of 80x25
// in layout mode on an empty form, the text goes in as the terminal sends it, and
// the clock stops at the last byte of the frame that shows the result (the output
// then stays quiet). The text is then saved, and its size checked.
//
//   paste_bench <kelmet> <folder> <bytes> bracketed|plain
// bracketed: inside the paste brackets (typed whole, drawn once); plain: the same
// bytes as keys (one frame per key), for comparison. Prints "seconds <s>".
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/bench_pty.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

using kelmet::bench::Session;
using kelmet::bench::startKelmet;

// Writes the bytes while reading what the program writes (so that neither side
// blocks), then reads until the output has been quiet for quietMs; the time of
// the last byte read.
Clock::time_point exchange(const Session& s, const std::string& bytes, int quietMs) {
  std::size_t sent = 0;
  Clock::time_point last = Clock::now();
  char buffer[65536];
  for (;;) {
    pollfd p{s.master, static_cast<short>(POLLIN | (sent < bytes.size() ? POLLOUT : 0)), 0};
    const int r = poll(&p, 1, sent < bytes.size() ? 1000 : quietMs);
    if (r <= 0) {
      if (sent < bytes.size()) continue;
      return last;
    }
    if (p.revents & POLLIN) {
      const ssize_t n = read(s.master, buffer, sizeof buffer);
      if (n > 0) last = Clock::now();
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return last;
    }
    if ((p.revents & POLLOUT) && sent < bytes.size()) {
      const ssize_t n = write(s.master, bytes.data() + sent, std::min<std::size_t>(bytes.size() - sent, 4096));
      if (n > 0) sent += static_cast<std::size_t>(n);
    }
    if (p.revents & (POLLHUP | POLLERR)) return last;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: paste_bench <kelmet> <folder> <bytes> bracketed|plain\n");
    return 2;
  }
  char* kelmet = realpath(argv[1], nullptr);
  if (kelmet == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  const std::string folder = argv[2];
  const long size = std::atol(argv[3]);
  const bool bracketed = std::string(argv[4]) == "bracketed";

  // Lines of 63 characters and a line end, different from line to line.
  std::string text;
  for (long line = 0; static_cast<long>(text.size()) < size; ++line) {
    std::string row = "line " + std::to_string(line) + ":";
    while (row.size() < 63) row += static_cast<char>('a' + (row.size() + line) % 26);
    text += row + "\n";
  }
  text.resize(static_cast<std::size_t>(size));

  std::FILE* form = std::fopen((folder + "/paste.txt").c_str(), "wb");
  if (form == nullptr) return 1;
  std::fclose(form);
  Session s = startKelmet(kelmet, folder.c_str(), "paste.txt");
  fcntl(s.master, F_SETFL, fcntl(s.master, F_GETFL) | O_NONBLOCK);
  exchange(s, "", 300);          // the first frame
  exchange(s, "\x1b[17~", 200);  // F6: layout mode, where line ends split lines
  const std::string input = bracketed ? "\x1b[200~" + text + "\x1b[201~" : text;
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = exchange(s, input, 500);
  const double seconds = std::chrono::duration<double>(end - start).count();

  exchange(s, "\x1bOQ", 300);  // F2: save
  exchange(s, "\x1b", 200);    // Esc: leave
  int status = 0;
  for (int i = 0; i < 100 && waitpid(s.pid, &status, WNOHANG) == 0; ++i) usleep(20000);
  if (waitpid(s.pid, &status, WNOHANG) == 0) {
    kill(s.pid, SIGKILL);
    waitpid(s.pid, &status, 0);
  }
  struct stat saved {};
  stat((folder + "/paste.txt").c_str(), &saved);
  // Each LF is saved as CR LF.
  long lineEnds = 0;
  for (char c : text) lineEnds += c == '\n';
  const long expected = size + lineEnds;
  std::printf("seconds %.3f\n", seconds);
  std::printf("saved %ld expected %ld\n", static_cast<long>(saved.st_size), expected);
  return saved.st_size == expected ? 0 : 1;
}
