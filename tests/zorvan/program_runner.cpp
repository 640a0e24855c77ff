// fork and exec of the program under test, with its streams redirected.
#include "tests/zorvan/program_runner.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zorvan::testing {

// mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and is
// copied only afterwards.
ScratchDirectory::ScratchDirectory() {
  char pattern[] = "/tmp/zorvan-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// directory_iterator gives entries in no set order; sorting lets tests compare against a fixed
// list.
std::vector<std::string> ScratchDirectory::namesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

RunResult runProgram(const std::string& directory, const std::vector<std::string>& args,
                     const RunOptions& options) {
  // A program may exit before reading all its input. With SIGPIPE ignored, the write in feed then
  // fails with EPIPE instead of killing the test process.
  signal(SIGPIPE, SIG_IGN);
  char capturePattern[] = "/tmp/zorvan-capture-XXXXXX";
  if (mkdtemp(capturePattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::string capture = capturePattern;
  const std::string outFile = options.stdoutFile.empty() ? capture + "/out" : options.stdoutFile;
  const std::string errFile = capture + "/err";

  int pipeEnds[2] = {-1, -1};
  if (options.stdinPipe && pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  int master = -1, slave = -1;
  if (options.stderrTerminal && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty failed");

  pid_t child = fork();
  if (child == 0) {
    int in = options.stdinPipe ? pipeEnds[0] : open(options.stdinFile.c_str(), O_RDONLY);
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | (options.stdoutAppend ? O_APPEND : O_TRUNC), 0644);
    int err = options.stderrTerminal ? slave : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The files are opened before chdir, so relative stream paths start from the caller's
    // directory, but a relative program path is resolved after it. Any setup failure shows up as
    // exit status 127.
    if (in < 0 || out < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Were the child to keep this write end, its own standard input would never reach end of file.
    if (options.stdinPipe) close(pipeEnds[1]);
    if (options.fileSizeLimit != RLIM_INFINITY) {
      struct rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
      // SIGXFSZ keeps its default action, which ends the program: zorvan
      // itself must take the limit as a write error.
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, SIG_DFL);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(options.program.c_str(), argv.data());
    _exit(127);
  }
  if (child < 0) throw std::runtime_error("fork failed");

  RunResult result;
  if (options.whileRunning) options.whileRunning(child);
  if (options.stdinPipe) {
    // Once the parent drops its read end, the child holds the only reader, so its exit makes a
    // blocked write fail rather than hang.
    close(pipeEnds[0]);
    auto feed = [&](const std::string& bytes) {
      const char* from = bytes.data();
      std::size_t left = bytes.size();
      while (left > 0) {
        // A write may take only part of the bytes: if 4 of 10 go through, the next round sends the
        // remaining 6.
        ssize_t put = write(pipeEnds[1], from, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        from += put;
        left -= static_cast<std::size_t>(put);
      }
      return true;
    };
    bool open = feed(options.stdinBytes);
    std::string piece;
    while (open && options.stdinPieces && options.stdinPieces(piece)) open = feed(piece);
    // This is the program's end of input, and it must come before the wait below, or a program
    // reading to the end would never exit.
    close(pipeEnds[1]);
  }
  // While the parent held the slave open, the read loop on the master would not end after the
  // program's exit.
  if (options.stderrTerminal) close(slave);
  std::string terminal;
  // The terminal is drained before the wait because its buffer is finite: a program with much to
  // say would block on it and never exit.
  if (options.stderrTerminal) {
    char bytes[4096];
    for (;;) {
      ssize_t got = read(master, bytes, sizeof bytes);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // EIO once the program has closed its side
      terminal.append(bytes, static_cast<std::size_t>(got));
    }
    close(master);
  }
  int status = 0;
  // wait4 reports the resource use of this one child, not a total over all children run so far.
  struct rusage usage {};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives status 3 and signal 0; death by SIGKILL gives status -1 and signal 9.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.peakKilobytes = usage.ru_maxrss;
  if (options.stdoutFile.empty()) result.out = readFile(outFile);
  result.err = options.stderrTerminal ? terminal : readFile(errFile);
  std::error_code ignored;
  std::filesystem::remove_all(capture, ignored);
  return result;
}

}  // namespace zorvan::testing
