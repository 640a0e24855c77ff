// Running the built zorvan program in a scratch directory: its arguments, its
// standard input (a file or a pipe fed with bytes), its standard error on a file
// or a pseudo-terminal, and what it leaves behind: exit status, both streams and
// its peak resident size.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zorvan::testing {

inline const std::string kZorvanProgram = KELMET_BINARY_DIR "/zorvan/zorvan";

struct RunOptions {
  std::string program = kZorvanProgram;
  std::string stdinFile = "/dev/null";
  bool stdinPipe = false;      // feed `stdinBytes` through a pipe instead
  std::string stdinBytes;
  // Or feed the pipe piece by piece, so that a large input never lies in this
  // process's memory (a forked child's peak size counts what it inherits).
  // Returns false when there is no more.
  std::function<bool(std::string&)> stdinPieces;
  std::string stdoutFile;      // empty: captured
  bool stdoutAppend = false;   // open stdoutFile for appending, not emptied
  bool stderrTerminal = false; // standard error on a pseudo-terminal
  rlim_t fileSizeLimit = RLIM_INFINITY;
  // Called with the program's process id once it runs, before its input is
  // fed (to send it signals while it works).
  std::function<void(pid_t)> whileRunning;
};

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  int signal = 0;   // the signal that ended it, when one did
  std::string out;
  std::string err;
  long peakKilobytes = 0;
};

// A fresh directory under /tmp, removed with everything in it at the end.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // The names in the directory, sorted.
  std::vector<std::string> names() const { return namesIn(path_); }
  static std::vector<std::string> namesIn(const std::string& directory);

 private:
  std::string path_;
};

RunResult runProgram(const std::string& directory, const std::vector<std::string>& args,
                     const RunOptions& options = {});

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace zorvan::testing
