// Running a program under the call injector (tests/fault/helpers/call_injector.cpp)
// in a scratch tree of its own, and reading back what it did: its status and
// streams, the file-system calls it made (as the injector logged them), and
// the files it left. Shared by the tests of failing calls and of power cuts.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelmet::faults {

inline const std::string kCallInjector = CALL_INJECTOR;
inline const std::string kFaultEditor = FAULT_EDITOR;
inline const std::string kKelmet = KELMET_PROGRAM;
inline const std::string kZorvan = ZORVAN_PROGRAM;

// Why the injector cannot run here (not x86-64 Linux, or ptrace refused), or
// nothing when it can.
std::optional<std::string> injectorUnavailable();

// A fresh folder under /tmp (its real path, no link in it), removed with
// everything in it at the end, folders that were made read-only included.
class ScratchTree {
 public:
  ScratchTree();
  ~ScratchTree();
  ScratchTree(const ScratchTree&) = delete;
  ScratchTree& operator=(const ScratchTree&) = delete;
  const std::string& root() const { return root_; }
  std::string operator/(const std::string& relative) const { return root_ + "/" + relative; }

 private:
  std::string root_;
};

// Empties a folder, making read-only folders writable on the way.
void emptyFolder(const std::string& folder);

// One entry of a tree as it is on disk.
struct TreeEntry {
  char type = 'f';  // f regular file, d folder, l symbolic link, o other
  std::string bytes;  // a file's bytes, a link's target
  mode_t mode = 0;
  uid_t uid = 0;
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  friend bool operator==(const TreeEntry& a, const TreeEntry& b) {
    return a.type == b.type && a.bytes == b.bytes && a.mode == b.mode && a.uid == b.uid && a.device == b.device &&
           a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
  }
};
// Every entry under root, by its path relative to root (root itself not included).
using TreeImage = std::map<std::string, TreeEntry>;
TreeImage imageOf(const std::string& root);

// One call of the injector's log.
struct Call {
  long index = 0;
  std::string name;
  long result = 0;
  std::map<std::string, std::string> fields;
  const std::string* field(const std::string& key) const {
    const auto found = fields.find(key);
    return found == fields.end() ? nullptr : &found->second;
  }
  // A field's value with %XX decoded (paths), or the bytes of data=.
  std::string path(const std::string& key) const;
  std::string data() const;
  bool isWrite() const;
};
std::vector<Call> readCallLog(const std::string& path);

// The user a run takes: the test's own, or (as root) another one, so that a
// folder can be one the program may not write.
struct RunUser {
  uid_t uid = 0;
  gid_t gid = 0;
  bool switched = false;
};
RunUser ownUser();
// As root: the unprivileged user "nobody" (65534), else the test's own user
// (whose permission bits hold as they are).
RunUser unprivilegedUser();

struct RunPlan {
  std::vector<std::string> command;  // the program and its arguments
  std::string folder;                // working folder
  std::string home;                  // HOME (and the state folder below it)
  std::string input;                 // the standard input's bytes
  RunUser user;
};

struct Injection {
  enum class Kind { none, error, shortWrite } kind = Kind::none;
  long at = 0;
  int error = 0;
};

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<Call> calls;  // when a log was asked for
};

// Runs plan under the injector, counting the calls under `watched`, with
// TMPDIR the folder tmp there.
RunResult runInjected(const RunPlan& plan, const std::string& watched, const Injection& injection, bool log,
                      bool data = false);

// Runs each of count jobs once, on up to `workers` threads.
void runInParallel(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& job);

// The injected errors, and the names the report gives them.
inline constexpr int kInjectedErrors[] = {EIO, ENOSPC, EDQUOT, EROFS};
std::string errorName(int error);

// Whether a name is one of a program's own temporaries or journals.
bool isProgramScratchName(const std::string& name);

void writeFileBytes(const std::string& path, const std::string& bytes);
std::optional<std::string> readFileBytes(const std::string& path);

}  // namespace kelmet::faults
