// The signal handler of a merge run and its record of names, kept in fixed
// buffers so that the handler only calls unlinkat, renameat and _exit.
#include "zorvan/interrupts.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <cstdio>
#include <limits.h>
#include <unistd.h>

namespace zorvan {

namespace {

struct Record {
  int folder;
  char temporary[PATH_MAX];
  char backup[PATH_MAX];
  char input[PATH_MAX];
  bool backupRenamed;
};

Record leftoverNames;
volatile sig_atomic_t recorded = 0;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onSignal(int signal) {
  if (recorded != 0) {
    const int folder = leftoverNames.folder;
    if (leftoverNames.temporary[0] != '\0') unlinkat(folder, leftoverNames.temporary, 0);
    if (leftoverNames.backup[0] != '\0') {
      if (leftoverNames.backupRenamed) renameat(folder, leftoverNames.backup, folder, leftoverNames.input);
      else unlinkat(folder, leftoverNames.backup, 0);
    }
  }
  _exit(128 + signal);
}

sigset_t signalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) sigaddset(&set, signal);
  return set;
}

// Copies a name into a record buffer; false when it does not fit (the name is
// then left alone rather than cut into another one).
bool copyName(char* into, const std::string& name) {
  if (name.size() >= PATH_MAX) return false;
  std::memcpy(into, name.c_str(), name.size() + 1);
  return true;
}

}  // namespace

InterruptCleanup::InterruptCleanup() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  action.sa_mask = signalSet();
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

InterruptCleanup::~InterruptCleanup() {
  // After a success the signals stay ignored to the end, so that the exit
  // status cannot say that a signal ended a run whose result is in place.
  if (succeeded_) return;
  hold();
  forget();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
  release();
}

void InterruptCleanup::hold() {
  sigset_t set = signalSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void InterruptCleanup::release() {
  sigset_t set = signalSet();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void InterruptCleanup::record(const RunLeftovers& leftovers) {
  recorded = 0;
  bool fits = copyName(leftoverNames.temporary, leftovers.temporary) &&
              copyName(leftoverNames.backup, leftovers.backup) && copyName(leftoverNames.input, leftovers.input);
  leftoverNames.backupRenamed = leftovers.backupRenamed;
  leftoverNames.folder = leftovers.folder;
  recorded = fits ? 1 : 0;
}

void InterruptCleanup::forget() { recorded = 0; }

void InterruptCleanup::succeeded() {
  forget();
  succeeded_ = true;
  // Ignoring a signal discards it where it is pending.
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

}  // namespace zorvan
