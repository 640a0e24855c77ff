// Signal handlers of the terminal backend and the process-wide state they use.
#include "kelmet/platform/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelmet::terminal_signals {

namespace {

// SIGINT sent from outside (kill -INT) ends the editor as SIGTERM does, with the
// dump of a modified form; Ctrl+C itself arrives as a key (the terminal is raw).
constexpr int kRecorded[] = {SIGHUP, SIGTERM, SIGINT, SIGWINCH};
constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr int kMaxSignal = 65;

volatile sig_atomic_t gHangup = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gActive = 0;
int gWakeRead = -1;
int gWakeWrite = -1;
int gInFd = -1;
int gOutFd = -1;
bool gHaveModes = false;
termios gModes{};
char gRestore[512];
std::size_t gRestoreLength = 0;

struct Saved {
  bool installed = false;
  struct sigaction action {};
};
Saved gPrevious[kMaxSignal];
struct sigaction gPreviousPipe {};
bool gPipeReplaced = false;

void wake() {
  if (gWakeWrite >= 0) {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] ssize_t n = write(gWakeWrite, &byte, 1);
    errno = saved;
  }
}

void recordSignal(int signal) {
  if (signal == SIGWINCH) {
    gResized = 1;
  } else if (gHangup == 0) {
    gHangup = signal;
  }
  wake();
}

// Gives the terminal back with async-signal-safe calls only, then lets the
// signal do what it did before (by default: end the process, with a core dump
// for a crash).
void fatalSignal(int signal) {
  if (gActive) {
    gActive = 0;
    std::size_t done = 0;
    while (done < gRestoreLength) {
      const ssize_t n = write(gOutFd, gRestore + done, gRestoreLength - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    if (gHaveModes) tcsetattr(gInFd, TCSANOW, &gModes);
  }
  if (signal < kMaxSignal && gPrevious[signal].installed)
    sigaction(signal, &gPrevious[signal].action, nullptr);
  else
    ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

void installOne(int signal, void (*handler)(int)) {
  struct sigaction previous {};
  sigaction(signal, nullptr, &previous);
  // A signal the user's shell told us to ignore (nohup, a background job) stays ignored.
  if (previous.sa_handler == SIG_IGN &&
      (signal == SIGHUP || signal == SIGINT || signal == SIGQUIT || signal == SIGTERM))
    return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking call returns with EINTR
  if (sigaction(signal, &action, &gPrevious[signal].action) == 0) gPrevious[signal].installed = true;
}

}  // namespace

void install(int inFd, int outFd, const termios* modes, std::string_view restoreBytes) {
  gInFd = inFd;
  gOutFd = outFd;
  gHaveModes = modes != nullptr;
  if (modes) gModes = *modes;
  gRestoreLength = std::min(restoreBytes.size(), sizeof gRestore);
  std::memcpy(gRestore, restoreBytes.data(), gRestoreLength);
  gHangup = 0;
  gResized = 0;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    gWakeRead = fds[0];
    gWakeWrite = fds[1];
  }
  gActive = 1;
  for (int signal : kRecorded) installOne(signal, recordSignal);
  for (int signal : kFatal) installOne(signal, fatalSignal);
  // Writing to a terminal or pipe that went away must not kill the editor before
  // it has dumped the form; the write just fails.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  gPipeReplaced = sigaction(SIGPIPE, &ignore, &gPreviousPipe) == 0;
}

void replaceRestoreBytes(std::string_view restoreBytes) {
  // The crash handlers read these bytes: none of them may run halfway through.
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  gRestoreLength = std::min(restoreBytes.size(), sizeof gRestore);
  std::memcpy(gRestore, restoreBytes.data(), gRestoreLength);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void uninstall() {
  gActive = 0;
  for (int signal = 0; signal < kMaxSignal; ++signal) {
    if (!gPrevious[signal].installed) continue;
    sigaction(signal, &gPrevious[signal].action, nullptr);
    gPrevious[signal].installed = false;
  }
  if (gPipeReplaced) sigaction(SIGPIPE, &gPreviousPipe, nullptr);
  gPipeReplaced = false;
  if (gWakeRead >= 0) close(gWakeRead);
  if (gWakeWrite >= 0) close(gWakeWrite);
  gWakeRead = gWakeWrite = -1;
  gHangup = 0;
  gResized = 0;
  gHaveModes = false;
  gRestoreLength = 0;
  gInFd = gOutFd = -1;
}

int wakeFd() { return gWakeRead; }

void drainWake() {
  if (gWakeRead < 0) return;
  char buffer[64];
  while (read(gWakeRead, buffer, sizeof buffer) > 0) {
  }
}

int hangupSignal() { return gHangup; }

bool takeResize() {
  if (!gResized) return false;
  gResized = 0;
  return true;
}

}  // namespace kelmet::terminal_signals
