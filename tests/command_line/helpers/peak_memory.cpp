// A helper of the memory tests: runs a program and writes its peak resident size
// in KiB into a file. It runs as a process of its own, so that the pages of the
// test process, which a child forked from it starts with, do not count.
//   peak_memory RESULT-FILE PROGRAM [ARGUMENT...]
// Exits with the program's status (127 when it could not be started).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 127;
  const pid_t child = fork();
  if (child < 0) return 127;
  if (child == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(child, &status, 0, &usage) < 0)
    if (errno != EINTR) return 127;
  FILE* result = std::fopen(argv[1], "w");
  if (result == nullptr) return 127;
  std::fprintf(result, "%ld\n", usage.ru_maxrss);
  if (std::fclose(result) != 0) return 127;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
