// Scratch trees, their images, and runs under the call injector.
#include "tests/fault/fault_runs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kelmet::faults {

namespace {

// A character that is no hex digit counts as 0 instead of stopping the decoding, so callers get
// some byte for every pair they pass.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// The names in a folder, "." and ".." left out.
std::vector<std::string> namesIn(const std::string& folder) {
  // The names are gathered in full and the folder closed before returning, so removeTree and
  // imageInto can delete or descend without an open directory stream at each level. A folder that
  // cannot be opened looks like an empty one.
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

// Works in turn with emptyFolder, because rmdir takes only an empty folder. lstat keeps a symbolic
// link from being followed: the link is unlinked and its target stays. A path that does not exist
// is silently accepted.
void removeTree(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    emptyFolder(path);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// Walks depth first and keys entries by their path below root, so images of two trees at different
// places can be compared name by name. Links are recorded, not followed, so a link to a folder
// adds no entries beneath it.
void imageInto(const std::string& root, const std::string& relative, TreeImage& image) {
  const std::string folder = relative.empty() ? root : root + "/" + relative;
  for (const std::string& name : namesIn(folder)) {
    const std::string rel = relative.empty() ? name : relative + "/" + name;
    const std::string path = root + "/" + rel;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    TreeEntry e;
    // Drops the file-type bits, which e.type carries: 0100644 becomes 0644, while set-id and
    // sticky bits stay.
    e.mode = st.st_mode & 07777;
    e.uid = st.st_uid;
    e.device = st.st_dev;
    e.inode = st.st_ino;
    e.modified = st.st_mtim;
    if (S_ISREG(st.st_mode)) {
      e.type = 'f';
      // The marker keeps a file that cannot be read distinct from an empty one.
      e.bytes = readFileBytes(path).value_or("<unreadable>");
    } else if (S_ISDIR(st.st_mode)) {
      e.type = 'd';
      e.modified = {};  // a folder's time moves with every name made in it
    } else if (S_ISLNK(st.st_mode)) {
      e.type = 'l';
      char target[4096];
      // readlink adds no terminating zero, so the string's length has to come from n.
      const ssize_t n = readlink(path.c_str(), target, sizeof target);
      e.bytes = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "";
    } else {
      e.type = 'o';
    }
    image[rel] = e;
    if (e.type == 'd') imageInto(root, rel, image);
  }
}

}  // namespace

std::optional<std::string> injectorUnavailable() {
#if !defined(__x86_64__)
  return std::string("the call injector knows the system calls of x86-64 Linux only");
#else
  // A run of /bin/true under it tells whether ptrace is allowed here.
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(kCallInjector.c_str(), kCallInjector.c_str(), "--", "/bin/true", static_cast<char*>(nullptr));
    // _exit skips the exit handlers and buffered output that the child copied from the test
    // process.
    _exit(126);
  }
  int status = 0;
  // The order matters: status means something only once waitpid has returned this child. A failed
  // exec arrives here as exit status 126 and counts as unavailable.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::string("ptrace is not allowed here (the call injector could not trace /bin/true)");
  return std::nullopt;
#endif
}

ScratchTree::ScratchTree() {
  char pattern[] = "/tmp/kelmet-fault-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Resolves links in the temporary path, so root_ is the real location; if that fails, the path
  // as made is used.
  char* real = realpath(pattern, nullptr);
  root_ = real != nullptr ? real : pattern;
  std::free(real);
  // Another user the run may take must reach the tree.
  chmod(root_.c_str(), 0755);
}

ScratchTree::~ScratchTree() { removeTree(root_); }

// Keeps the folder itself. The owner's rights are added first, since a run or scenario may have
// left it closed: 0500 becomes 0700, and its names can then be listed and removed.
void emptyFolder(const std::string& folder) {
  struct stat st {};
  if (lstat(folder.c_str(), &st) == 0) chmod(folder.c_str(), (st.st_mode & 07777) | S_IRWXU);
  for (const std::string& name : namesIn(folder)) removeTree(folder + "/" + name);
}

TreeImage imageOf(const std::string& root) {
  TreeImage image;
  imageInto(root, "", image);
  return image;
}

// Undoes percent escapes: in "a%20b" the digits give 2 * 16 + 0 = 32, a space. A '%' with fewer
// than two characters after it is kept as it stands. A missing key and an empty value both give an
// empty string.
std::string Call::path(const std::string& key) const {
  const std::string* value = field(key);
  if (value == nullptr) return {};
  std::string out;
  for (std::size_t i = 0; i < value->size(); ++i) {
    if ((*value)[i] == '%' && i + 2 < value->size()) {
      out += static_cast<char>(hexDigit((*value)[i + 1]) * 16 + hexDigit((*value)[i + 2]));
      i += 2;
    } else {
      out += (*value)[i];
    }
  }
  return out;
}

// Two hex digits make one byte, so "4b4d" gives "KM"; an odd digit at the end is ignored.
std::string Call::data() const {
  const std::string* value = field("data");
  std::string out;
  if (value == nullptr) return out;
  for (std::size_t i = 0; i + 1 < value->size(); i += 2)
    out += static_cast<char>(hexDigit((*value)[i]) * 16 + hexDigit((*value)[i + 1]));
  return out;
}

bool Call::isWrite() const {
  return name == "write" || name == "pwrite64" || name == "writev" || name == "pwritev" || name == "pwritev2";
}

// Each line is tab-separated: number, name, result, then key=value parts. Lines with fewer than
// three parts are skipped, and a log that cannot be opened gives no calls.
std::vector<Call> readCallLog(const std::string& path) {
  std::vector<Call> calls;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', at);
      parts.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (parts.size() < 3) continue;
    Call c;
    c.index = std::atol(parts[0].c_str());
    c.name = parts[1];
    c.result = std::atol(parts[2].c_str());
    for (std::size_t i = 3; i < parts.size(); ++i) {
      // Splitting at the first '=' leaves later ones in the value. A part without one is dropped,
      // and a repeated key keeps its last value.
      const std::size_t equals = parts[i].find('=');
      if (equals != std::string::npos) c.fields[parts[i].substr(0, equals)] = parts[i].substr(equals + 1);
    }
    calls.push_back(std::move(c));
  }
  return calls;
}

RunUser ownUser() { return RunUser{getuid(), getgid(), false}; }

// Only root can switch users, so anyone else runs as themselves with switched false, and
// runInjected then passes no --user.
RunUser unprivilegedUser() {
  if (geteuid() != 0) return ownUser();
  return RunUser{65534, 65534, true};
}

// Input, output and log live in a capture folder of their own, so they do not show up in an image
// of the watched tree. Output goes to files rather than pipes, so a program that writes much
// cannot block while the parent waits.
RunResult runInjected(const RunPlan& plan, const std::string& watched, const Injection& injection, bool log,
                      bool data) {
  char pattern[] = "/tmp/kelmet-fault-run-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::string capture = pattern;
  const std::string inFile = capture + "/in";
  const std::string outFile = capture + "/out";
  const std::string errFile = capture + "/err";
  const std::string logFile = capture + "/log";
  writeFileBytes(inFile, plan.input);

  std::vector<std::string> args = {kCallInjector, "--watch", watched};
  if (log) args.insert(args.end(), {"--log", logFile});
  if (data) args.push_back("--data");
  if (injection.kind == Injection::Kind::error)
    args.insert(args.end(), {"--fail", std::to_string(injection.at) + ":" + errorName(injection.error)});
  if (injection.kind == Injection::Kind::shortWrite) args.insert(args.end(), {"--short", std::to_string(injection.at)});
  if (plan.user.switched)
    args.insert(args.end(), {"--user", std::to_string(plan.user.uid) + ":" + std::to_string(plan.user.gid)});
  args.push_back("--");
  args.insert(args.end(), plan.command.begin(), plan.command.end());
  // These pointers lead into the strings of args, which must not change from here until the exec.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string home = "HOME=" + plan.home;
  const std::string state = "XDG_STATE_HOME=" + plan.home + "/.local/state";
  // This replaces the whole environment, so the caller's settings cannot sway a run; only the
  // sanitizer options are passed on. TMPDIR lies in the watched tree, so temporary files made
  // there appear in its images.
  std::vector<std::string> environment = {home, state, "PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                          "TMPDIR=" + watched + "/tmp"};
  if (const char* asan = std::getenv("ASAN_OPTIONS")) environment.push_back(std::string("ASAN_OPTIONS=") + asan);
  if (const char* ubsan = std::getenv("UBSAN_OPTIONS")) environment.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Arguments and environment are built before this point because runs start from several threads:
  // between fork and exec the child may make only async-signal-safe calls, which rules out
  // allocating.
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(inFile.c_str(), O_RDONLY);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(plan.folder.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(126);
  }
  if (child < 0) throw std::runtime_error("fork failed");
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  RunResult result;
  // A death by signal maps above 128, as shells do: signal 9 gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Everything has to be read before removeTree deletes the capture folder.
  result.out = readFileBytes(outFile).value_or("");
  result.err = readFileBytes(errFile).value_or("");
  if (log) result.calls = readCallLog(logFile);
  removeTree(capture);
  return result;
}

// Workers draw indexes from one shared counter, so each job runs once and a slow one does not hold
// up the rest. Jobs overlap and must write only to data of their own index. Returns when all are
// done.
void runInParallel(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& job) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w)
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) job(i);
    });
  for (std::thread& t : threads) t.join();
}

// Gives the symbol, such as "EIO", which serves both the --fail option and the search in a run's
// messages; a number without a name comes back in decimal.
std::string errorName(int error) {
  const char* name = strerrorname_np(error);
  return name != nullptr ? name : std::to_string(error);
}

// Judges the last path component alone. For example "a/.kelmet-1.tmp" and
// "a/.notes.kelmet-1.journal" match, while "a/kelmet-1.tmp" lacks the leading dot and does not.
bool isProgramScratchName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  auto endsWith = [&](const std::string& end) {
    return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  return (name.rfind(".kelmet-", 0) == 0 && endsWith(".tmp")) ||
         (name.rfind('.', 0) == 0 && name.find(".kelmet-") != std::string::npos && endsWith(".journal")) ||
         name.rfind(".zorvan-", 0) == 0;
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed, so this one check covers it too.
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Nothing is returned only when the file cannot be opened; an empty file gives an empty string.
std::optional<std::string> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace kelmet::faults
