// The durable order of a real save, from the system calls it makes (recorded by
// strace): each new file and the journal reach the disk before any rename or
// rewrite that depends on them, the folder is flushed after the renames, and the
// journal is removed last. A crash at any point of that order leaves what the
// next start can finish; a flush missing or moved breaks it.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "kelmet/files/form_files.h"
#include "kelmet/files/path_names.h"
#include "tests/files/save_kill_fixture.h"

namespace kelmet::testing {
namespace {

struct Call {
  std::string name;
  std::vector<std::string> paths;  // the quoted paths and the paths strace shows for descriptors
  std::string fdPath;              // the path of the first descriptor argument
};

// The successful calls of a strace -y log, in order.
std::vector<Call> readTrace(const std::string& log) {
  std::vector<Call> calls;
  std::istringstream in(log);
  std::string line;
  const std::regex call(R"(^(?:\[pid +\d+\] |\d+ +)?(\w+)\((.*)\) += (-?\d+)(.*)$)");
  const std::regex quoted(R"("((?:[^"\\]|\\.)*)\"|<([^<>]*)>)");
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, call) || m[3].str()[0] == '-') continue;
    Call c{m[1].str(), {}, {}};
    const std::string args = m[2].str() + m[4].str();
    for (auto it = std::sregex_iterator(args.begin(), args.end(), quoted); it != std::sregex_iterator(); ++it) {
      c.paths.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
      if ((*it)[2].matched && c.fdPath.empty() && c.name != "openat") c.fdPath = (*it)[2].str();
    }
    calls.push_back(std::move(c));
  }
  return calls;
}

bool isRename(const Call& c) { return c.name.rfind("rename", 0) == 0; }
bool isUnlink(const Call& c) { return c.name.rfind("unlink", 0) == 0; }
bool isFlush(const Call& c) { return c.name == "fsync" || c.name == "fdatasync"; }
bool isWrite(const Call& c) {
  return c.name.rfind("pwrite", 0) == 0 || c.name == "write" || c.name == "fallocate" || c.name == "ftruncate";
}
bool endsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}
bool isJournal(const std::string& p) { return endsWith(p, ".journal"); }
bool isTemp(const std::string& p) {
  const std::size_t slash = p.rfind('/');
  return p.compare(slash + 1, 8, ".kelmet-") == 0 && endsWith(p, ".tmp");
}

// What is wrong with the order of a save's calls; empty when nothing is.
std::string checkOrder(const std::vector<Call>& calls, const std::string& folder,
                       const std::vector<std::string>& rewrittenInPlace) {
  std::map<std::string, std::size_t> flushedAt;  // the last flush of each path
  std::size_t journalFlushed = 0;
  std::size_t folderFlushedAfterJournal = 0;
  std::size_t lastCommit = 0;
  std::size_t folderFlushedAfterCommit = 0;
  std::size_t journalRemoved = 0;
  std::size_t journalCreated = 0;
  bool journalUnflushed = false;  // written since its last flush
  std::map<std::string, bool> tempUnflushed;
  std::string problems;
  for (std::size_t i = 1; i <= calls.size(); ++i) {
    const Call& c = calls[i - 1];
    auto touches = [&](auto predicate) {
      for (const std::string& p : c.paths)
        if (predicate(p)) return true;
      return false;
    };
    if (c.name == "openat" && touches(isJournal) && journalCreated == 0) journalCreated = i;
    if (isWrite(c) && isJournal(c.fdPath)) journalUnflushed = true;
    if (isWrite(c) && isTemp(c.fdPath)) tempUnflushed[c.fdPath] = true;
    if (isFlush(c) && isTemp(c.fdPath)) tempUnflushed[c.fdPath] = false;
    if (isFlush(c) && !c.fdPath.empty()) {
      flushedAt[c.fdPath] = i;
      if (isJournal(c.fdPath)) {
        journalFlushed = i;
        journalUnflushed = false;
      }
      if (c.fdPath == folder && journalFlushed != 0) {
        if (folderFlushedAfterJournal == 0) folderFlushedAfterJournal = i;
        if (lastCommit != 0) folderFlushedAfterCommit = i;
      }
    }
    const bool inPlaceWrite =
        isWrite(c) && std::find(rewrittenInPlace.begin(), rewrittenInPlace.end(), c.fdPath) != rewrittenInPlace.end();
    if ((isRename(c) && touches(isTemp)) || inPlaceWrite) {
      const std::string what = c.name + "(" + (c.paths.empty() ? "" : c.paths[0]) + ")";
      if (journalFlushed == 0 || journalUnflushed) problems += what + " before the journal was flushed\n";
      if (folderFlushedAfterJournal == 0) problems += what + " before the journal's folder was flushed\n";
      if (isRename(c) && c.paths.size() >= 2 && (flushedAt.count(c.paths[0]) == 0 || tempUnflushed[c.paths[0]]))
        problems += what + " of a file not flushed since it was written\n";
      if (inPlaceWrite) {
        bool copyFlushed = false;
        for (const auto& [p, at] : flushedAt) copyFlushed = copyFlushed || isTemp(p);
        if (!copyFlushed) problems += what + " before the new copy was flushed\n";
      }
      lastCommit = i;
    }
    if (isUnlink(c) && touches(isJournal)) journalRemoved = i;
    if (journalRemoved != 0 && i > journalRemoved && (isRename(c) || isUnlink(c) || isWrite(c) || c.name == "link"))
      problems += c.name + " after the journal was removed\n";
  }
  if (journalCreated == 0) problems += "no journal was made\n";
  if (lastCommit == 0) problems += "nothing was replaced\n";
  if (journalRemoved == 0) problems += "the journal was not removed\n";
  if (journalRemoved != 0 && journalRemoved < lastCommit) problems += "the journal was removed before the commit ended\n";
  if (folderFlushedAfterCommit == 0 || folderFlushedAfterCommit > journalRemoved)
    problems += "the folder was not flushed between the renames and the journal's removal\n";
  for (const std::string& target : rewrittenInPlace) {
    const auto flushed = flushedAt.find(target);
    if (flushed == flushedAt.end() || flushed->second > journalRemoved)
      problems += target + " was not flushed before the journal's removal\n";
  }
  return problems;
}

class SaveOrder : public InterruptedSaveTest {
 protected:
  // The strace log of saveForm over the form, run in a child that strace attaches to.
  std::string tracedSave(const std::vector<FormLine>& lines) {
    int go[2];
    EXPECT_EQ(pipe(go), 0);
    std::fflush(nullptr);
    const pid_t saver = fork();
    if (saver == 0) {
      prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);  // strace is not our parent
      close(go[1]);
      char byte = 0;
      if (read(go[0], &byte, 1) != 1) _exit(2);
      if (asNobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
      EditorState state;
      buildForm(state, lines);
      state.document.modified = true;
      _exit(saveForm(state, formPath("form.txt"), formPath("form.kmt")) ? 0 : 1);
    }
    close(go[0]);
    const std::string log = path("strace.log");
    const pid_t tracer = fork();
    if (tracer == 0) {
      const std::string target = std::to_string(saver);
      execlp("strace", "strace", "-f", "-y", "-qq", "-o", log.c_str(), "-e",
             "trace=openat,fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat,link,linkat,pwrite64,write,"
             "fallocate,ftruncate",
             "-p", target.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Go once strace holds the saver.
    const std::string status = "/proc/" + std::to_string(saver) + "/status";
    for (int wait = 0; wait < 500; ++wait) {
      const std::string text = readFile(status).value_or("");
      const std::size_t at = text.find("TracerPid:");
      if (at != std::string::npos && std::stoi(text.substr(at + 10)) != 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    int saved = 0;
    waitpid(saver, &saved, 0);
    waitpid(tracer, nullptr, 0);
    EXPECT_TRUE(WIFEXITED(saved) && WEXITSTATUS(saved) == 0);
    std::string text = readFile(log).value_or("");
    std::remove(log.c_str());
    return text;
  }
};

TEST_F(SaveOrder, EachFlushComesBeforeWhatDependsOnIt) {
  if (system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const std::vector<FormLine> lines = newFormOf(20000);
  for (const FormLayout which : {FormLayout::renamed, FormLayout::hardLinked, FormLayout::lockedFolder}) {
    SCOPED_TRACE(layoutName(which));
    prepare(which);
    const std::string log = tracedSave(lines);
    const std::vector<Call> calls = readTrace(log);
    if (calls.empty()) GTEST_SKIP() << "strace could not trace the save here";
    // The journal's folder: beside the form, or the state folder for a form
    // whose folder takes no new files.
    std::string journalFolder = dir;
    std::vector<std::string> inPlace;
    if (which == FormLayout::hardLinked) inPlace = {path("form.txt")};
    if (which == FormLayout::lockedFolder) {
      inPlace = {formPath("form.txt"), formPath("form.kmt")};
      journalFolder = stateHome->folder();
    }
    EXPECT_EQ(checkOrder(calls, journalFolder, inPlace), "") << log;
    EXPECT_EQ(readFile(formPath("form.txt")), formText(lines));
  }
}

}  // namespace
}  // namespace kelmet::testing
