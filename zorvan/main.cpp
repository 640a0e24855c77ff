// zorvan's start-up: the command line, the choice of input and output, the
// banner, the merging pass, and the messages and exit status of every outcome.
//
//   zorvan              shows the help file zvinfo.inf beside the program
//   zorvan IN           merges IN to the standard output stream
//   zorvan IN OUT       merges IN into OUT (created or emptied)
//   zorvan IN IN        keeps IN as its backup NAME.bak and merges it back into IN
//
// Exit status 0 for a merge run and a shown help file, 1 for every refusal and
// failure. A failed run leaves the input unchanged under its own name.
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "zorvan/byte_streams.h"
#include "zorvan/console.h"
#include "zorvan/files.h"
#include "zorvan/help_mode.h"
#include "zorvan/merging_pass.h"
#include "zorvan/names.h"

namespace zorvan {
namespace {

constexpr std::string_view kBadName = "Bad command or file name";
constexpr std::string_view kSeeInfo = "See zvinfo file";

std::string describeError(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

// The line that reports a pass that did not complete.
std::string passFailure(PassOutcome outcome, const FdInputStream& input, const FdOutputSink& output,
                        const std::string& inputName, const std::string& outputName) {
  switch (outcome) {
    case PassOutcome::readFailed:
      return "Could not read '" + inputName + "': " + describeError(input.lastError());
    case PassOutcome::writeFailed:
      return (outputName.empty() ? std::string("Could not write the standard output")
                                 : "Could not write '" + outputName + "'") +
             ": " + describeError(output.lastError());
    case PassOutcome::holdingFailed:
      return "Could not hold a long indentation in a temporary file";
    case PassOutcome::merged:
      break;
  }
  return {};
}

int runMerge(const std::string& inputName, const char* outputArgument) {
  const bool toStandardOutput = outputArgument == nullptr;
  // Merged text shown on the same terminal as the console would be torn by
  // cursor moves: then the console writes plain lines.
  const bool screen = isatty(STDERR_FILENO) == 1 && !(toStandardOutput && isatty(STDOUT_FILENO) == 1);
  Console console(STDERR_FILENO, screen);

  int inputFd = openInput(inputName);
  if (inputFd < 0) {
    console.writeLine(kBadName);
    return 1;
  }

  OutputFile outputFile;
  BackupRun backup;
  bool backupRun = false;
  int outputFd = STDOUT_FILENO;
  const std::string outputName = toStandardOutput ? std::string() : std::string(outputArgument);

  if (toStandardOutput) {
    // Appending the result to the input itself would never end.
    if (isSameOpenFile(inputFd, STDOUT_FILENO)) {
      console.writeLine(kBadName);
      return 1;
    }
  } else if (isSameFile(inputFd, outputName)) {
    if (hasBackupExtension(inputName)) {
      console.writeLine(kSeeInfo);
      return 1;
    }
    struct stat info {};
    fstat(inputFd, &info);
    if (!backup.makeBackup(inputName, backupName(inputName))) {
      console.writeLine(kBadName);
      return 1;
    }
    if (!backup.createReplacement(info.st_mode)) {
      backup.rollback();
      console.writeLine(kBadName);
      return 1;
    }
    backupRun = true;
    outputFd = backup.replacementFd();
  } else {
    if (!outputFile.create(outputName)) {
      console.writeLine(kBadName);
      return 1;
    }
    outputFd = outputFile.fd();
  }

  console.showBanner();
  FdInputStream input(inputFd);
  FdOutputSink output(outputFd);
  std::uint64_t linesCompleted = 0;
  PassOutcome outcome = runMergingPass(input, output, linesCompleted, &console);
  close(inputFd);
  console.finishProgress(linesCompleted);

  std::string failure = passFailure(outcome, input, output, inputName, outputName);
  if (backupRun) {
    if (failure.empty() && !backup.commit()) failure = "Could not write '" + inputName + "': " + describeError(errno);
    if (!failure.empty()) backup.rollback();
  } else if (!toStandardOutput) {
    if (failure.empty() && !outputFile.close()) failure = "Could not write '" + outputName + "': " + describeError(errno);
    if (!failure.empty()) outputFile.abandon();
  } else if (failure.empty() && close(STDOUT_FILENO) != 0 && errno != EBADF) {
    failure = "Could not write the standard output: " + describeError(errno);
  }
  if (!failure.empty()) {
    console.writeLine(failure);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace zorvan

int main(int argc, char** argv) {
  if (argc < 2) {
    zorvan::Console console(STDERR_FILENO, isatty(STDERR_FILENO) == 1);
    return zorvan::runHelpMode(console, zorvan::helpFileName(zorvan::programPath()));
  }
  return zorvan::runMerge(argv[1], argc >= 3 ? argv[2] : nullptr);
}
