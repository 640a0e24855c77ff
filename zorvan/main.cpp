// zorvan's start-up: the command line, the choice of input and output, the
// banner, the merging pass, and the messages and exit status of every outcome.
//
//   zorvan [-q] [--] IN       merges IN to the standard output stream
//   zorvan [-q] [--] IN OUT   merges IN into OUT, which a new file replaces once
//                             it is complete ("-": the standard input or output)
//   zorvan IN IN              keeps IN as its backup NAME.bak and merges it back
//                             into IN
//   zorvan                    shows the help file zvinfo.inf
//   zorvan -h | --help | --version
//
// Exit status 0 for a merge run, a shown help file and the options that print;
// 1 for every refusal and failure, 2 for an unknown option, 128 + the signal
// for SIGINT, SIGTERM and SIGHUP before the result is in place (once it is,
// the run ends with 0 whatever signal comes). A failed run leaves the input
// and an old output as they were.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "zorvan/byte_streams.h"
#include "zorvan/command_line.h"
#include "zorvan/console.h"
#include "zorvan/files.h"
#include "zorvan/help_mode.h"
#include "zorvan/interrupts.h"
#include "zorvan/merging_pass.h"
#include "zorvan/names.h"
#include "zorvan/whole_input_pass.h"

namespace zorvan {
namespace {

constexpr std::string_view kBadName = "Bad command or file name";
constexpr std::string_view kSeeInfo = "See zvinfo file";
const std::string kStandardStream = "-";
// The pipe size asked for an output pipe: what any user may have by default
// (/proc/sys/fs/pipe-max-size).
constexpr int kPipeSize = 1 << 20;

int refuse(Console& console, std::string_view message, const std::string& reason) {
  console.refuse(message, reason);
  return 1;
}

// An input name as the messages show it.
std::string shownInput(const std::string& name) {
  return name == kStandardStream ? std::string("the standard input") : "'" + name + "'";
}

// Opens the input, "-" being the standard input; -1 with the reason otherwise.
int openNamedInput(const std::string& name, std::string& why) {
  if (name == kStandardStream) return STDIN_FILENO;
  return openInput(name, why);
}

// The part every output mode shares once its files are open: the banner, the
// pass and the final count. Returns the text of the line that reports a pass
// that did not complete, empty when it did.
// `flushedAtEnd`: the output is a new file flushed to the disk once complete.
std::string runPass(int inputFd, int outputFd, Console& console, const std::string& inputName,
                    const std::string& shownOutput, bool flushedAtEnd) {
  console.showBanner();
  FdInputStream input(inputFd);
  const bool mapped = input.mapWhole(kMappedInputMinimum);
  FdOutputSink output(outputFd);
  if (flushedAtEnd) output.startWritebackEvery(kWritebackStride);
  // A pipe, terminal or socket takes the output slower than one thread merges
  // it: more merging threads would only keep more merged bytes waiting, out
  // of the processor's caches, which made the writing slower still. On one
  // processor not even that one: two threads would only take turns. Only a
  // pass over an input in memory has workers at all.
  PassLimits limits;
  struct stat outputInfo {};
  if ((fstat(outputFd, &outputInfo) != 0 || !S_ISREG(outputInfo.st_mode)) && mapped)
    limits.workers = std::min(1u, offeredWorkers());
  // A larger pipe takes the output in fewer turns with its reader, which
  // matters most where both share one processor. Where it cannot be had the
  // pipe stays as it is.
  if (S_ISFIFO(outputInfo.st_mode)) fcntl(outputFd, F_SETPIPE_SZ, kPipeSize);
  std::uint64_t linesCompleted = 0;
  const PassOutcome outcome = runMergingPass(input, output, linesCompleted, &console, limits);
  if (inputFd != STDIN_FILENO) close(inputFd);
  console.finishProgress(linesCompleted);
  switch (outcome) {
    case PassOutcome::readFailed:
      if (input.wholeInputChanged())
        return "Could not read " + shownInput(inputName) + ": it was cut short while it was being read";
      return "Could not read " + shownInput(inputName) + ": " + systemError(input.lastError());
    case PassOutcome::writeFailed:
      return "Could not write " + shownOutput + ": " + systemError(output.lastError());
    case PassOutcome::holdingFailed:
      return "Could not hold a long indentation in a temporary file";
    case PassOutcome::merged:
      break;
  }
  return {};
}

int mergeToStandardOutput(const std::string& inputName, Console& console) {
  std::string why;
  int inputFd = openNamedInput(inputName, why);
  if (inputFd < 0) return refuse(console, kBadName, why);
  // Appending the result to the input itself would never end.
  if (isSameOpenFile(inputFd, STDOUT_FILENO))
    return refuse(console, kBadName, "the standard output is the input file itself");
  std::string failure = runPass(inputFd, STDOUT_FILENO, console, inputName, "the standard output", false);
  if (failure.empty() && close(STDOUT_FILENO) != 0 && errno != EBADF)
    failure = "Could not write the standard output: " + systemError(errno);
  if (!failure.empty()) {
    console.writeLine(failure);
    return 1;
  }
  return 0;
}

// Ends a run whose result waits on the disk: puts it in place when the pass
// succeeded, or takes it back, and says why a run failed. The signals are held
// meanwhile, so that a signal either comes before (and takes everything back)
// or finds the run succeeded.
int endRun(PendingResult& result, std::string failure, InterruptCleanup& cleanup, Console& console) {
  std::string why;
  cleanup.hold();
  if (failure.empty() && !result.commit(why)) failure = "Could not write " + why;
  if (failure.empty()) cleanup.succeeded();
  else result.undo();
  cleanup.forget();
  cleanup.release();
  if (!failure.empty()) {
    console.writeLine(failure);
    return 1;
  }
  return 0;
}

// An output name and where it leads, reached once when the run begins.
struct OutputTarget {
  std::string name;
  HeldPlace place;
  std::string why;  // why it cannot be reached; empty when it was
};

// A separate output, or a hard link of the input, which a new file replaces so
// that the input's own name keeps the original.
int mergeIntoFile(const std::string& inputName, const OutputTarget& output, bool hardLink, Console& console) {
  std::string why;
  int inputFd = openNamedInput(inputName, why);
  if (inputFd < 0) return refuse(console, kBadName, why);
  if (!output.why.empty()) {
    if (inputFd != STDIN_FILENO) close(inputFd);
    return refuse(console, kBadName, output.why);
  }

  InterruptCleanup cleanup;
  cleanup.hold();
  OutputFile file;
  if (!file.open(output.place, output.name, hardLink, why)) return refuse(console, kBadName, why);
  cleanup.record(file.leftovers());
  cleanup.release();

  const std::string failure =
      runPass(inputFd, file.fd(), console, inputName, "'" + output.name + "'", file.flushedAtEnd());
  return endRun(file, failure, cleanup, console);
}

// The output is the input's own directory entry: the input keeps a backup name
// and the merged text takes its name once complete. A symbolic link is
// followed to the file it names, which is where the backup goes.
int mergeIntoItself(const std::string& inputName, const HeldPlace& place, Console& console) {
  struct stat named {};
  if (place.leaf().empty() || !place.leafStatus(named))
    return refuse(console, kBadName, describeFailure(inputName, place.leaf().empty() ? EISDIR : errno));
  if (!S_ISREG(named.st_mode)) {
    const int error = S_ISDIR(named.st_mode) ? EISDIR : 0;
    return refuse(console, kBadName,
                  error != 0 ? describeFailure(inputName, error) : inputName + ": not a regular file");
  }
  const std::string file = place.shown(place.leaf());
  if (hasBackupExtension(inputName) || hasBackupExtension(place.leaf()))
    return refuse(console, kSeeInfo, file + ": a .bak file is not merged into itself");

  int inputFd = openat(place.folder(), place.leaf().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (inputFd < 0) return refuse(console, kBadName, describeFailure(file, errno));
  struct stat opened {};
  if (fstat(inputFd, &opened) != 0) {
    const int error = errno;
    close(inputFd);
    return refuse(console, kBadName, describeFailure(inputName, error));
  }
  if (!sameFile(opened, named)) {
    close(inputFd);
    return refuse(console, kBadName, inputName + ": changed while it was being opened");
  }

  std::string why;
  InterruptCleanup cleanup;
  cleanup.hold();
  BackupRun backup;
  if (!backup.makeBackup(place, backupName(place.leaf()), why)) {
    close(inputFd);
    return refuse(console, kBadName, why);
  }
  if (!backup.createReplacement(opened, why)) {
    backup.undo();
    close(inputFd);
    return refuse(console, kBadName, "cannot write beside " + why);
  }
  cleanup.record(backup.leftovers());
  cleanup.release();

  const std::string failure = runPass(inputFd, backup.replacementFd(), console, inputName, "'" + inputName + "'", true);
  return endRun(backup, failure, cleanup, console);
}

int runMerge(const Invocation& invocation) {
  const std::string& inputName = invocation.names[0];
  const std::string& outputName = invocation.names.size() >= 2 ? invocation.names[1] : kStandardStream;
  const bool toStandardOutput = outputName == kStandardStream;
  // Merged text shown on the same terminal as the console would be torn by the
  // progress line's rewrites: then only the final count is written.
  const bool live = isatty(STDERR_FILENO) == 1 && !(toStandardOutput && isatty(STDOUT_FILENO) == 1);
  Console console(STDERR_FILENO, live, invocation.quiet);

  if (toStandardOutput) return mergeToStandardOutput(inputName, console);
  OutputTarget output;
  output.name = outputName;
  output.place.reach(outputName, output.why);
  if (inputName == kStandardStream) return mergeIntoFile(inputName, output, false, console);
  HeldPlace input;
  std::string why;
  if (!input.reach(inputName, why)) {
    // Without the input's place nothing tells whether an existing OUT is IN:
    // only a new OUT may be written.
    struct stat existing {};
    if (output.place.folder() >= 0 && (output.place.leafStatus(existing) || errno != ENOENT))
      return refuse(console, kBadName, why);
  }
  switch (relateNames(input, output.place, why)) {
    case OutputRelation::unknown:
      return refuse(console, kBadName, why);
    case OutputRelation::sameEntry:
      return mergeIntoItself(inputName, input, console);
    case OutputRelation::hardLink:
      return mergeIntoFile(inputName, output, true, console);
    case OutputRelation::separate:
      break;
  }
  return mergeIntoFile(inputName, output, false, console);
}

}  // namespace
}  // namespace zorvan

int main(int argc, char** argv) {
  using zorvan::Invocation;
  // A file size limit (ulimit -f) is a write error like a full disk, which
  // the run reports and takes back, rather than a signal that ends it with
  // its new file half-written.
  signal(SIGXFSZ, SIG_IGN);
  const Invocation invocation = zorvan::readCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  zorvan::Console console(STDERR_FILENO, false, invocation.quiet);
  switch (invocation.action) {
    case Invocation::Action::helpMode:
      return zorvan::showHelpFile(STDERR_FILENO, zorvan::helpFilePlaces(zorvan::programPath()), console);
    case Invocation::Action::printHelp:
      return zorvan::showHelpFile(STDOUT_FILENO, zorvan::helpFilePlaces(zorvan::programPath()), console);
    case Invocation::Action::printVersion: {
      zorvan::Console out(STDOUT_FILENO, false, false);
      out.writeLine(std::string("zorvan ") + zorvan::kVersion);
      return 0;
    }
    case Invocation::Action::usageError:
      console.writeLine(std::string(zorvan::kReasonPrefix) + invocation.error);
      console.writeLine(zorvan::kUsage);
      return 2;
    case Invocation::Action::merge:
      break;
  }
  return zorvan::runMerge(invocation);
}
