// SIGINT, SIGTERM and SIGHUP during a run that has files of its own on the disk
// (a replacement file, a backup name): the handler removes them, so that the
// input and an old output stay exactly as they were, and ends the program with
// status 128 + the signal. The commit that puts the result in place runs with
// the signals held; once it has succeeded the run has succeeded, so a signal
// held during it, or sent after it, no longer ends the program: it ends with
// status 0, the result and the backup in place. Only the program installs the
// handler; the names it removes live in one record for the signal handler, the
// only state of its kind.
#pragma once

#include <string>

namespace zorvan {

// What a signal removes: this run's replacement file, and its backup name (or,
// where the backup took the input's name away, the backup renamed back), all
// names in the folder open as `folder`. An unnamed replacement file leaves
// nothing to remove.
struct RunLeftovers {
  int folder = -1;
  std::string temporary;
  std::string backup;
  std::string input;
  bool backupRenamed = false;
};

class InterruptCleanup {
 public:
  // Installs the handler for the three signals.
  InterruptCleanup();
  ~InterruptCleanup();
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

  // Holds the signals back while files are made or committed, so that the
  // handler never sees a half-done step; release() lets a held one through.
  void hold();
  void release();

  // Sets, or clears, what a signal removes. Call between hold and release.
  void record(const RunLeftovers& leftovers);
  void forget();

  // The result is in place: the three signals are ignored from now on, a held
  // one discarded, until the program ends. Call between hold and release.
  void succeeded();

 private:
  bool succeeded_ = false;
};

}  // namespace zorvan
