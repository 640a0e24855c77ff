// call_injector: runs a program under ptrace and counts its file-system calls,
// those whose path or descriptor lies in a watched folder, in the order the
// kernel sees them (every process and thread of the run counted together). It
// can make the N-th of them fail with an error, or, when it writes, write only
// half of its bytes; and it can log every counted call with what the kernel was
// told: the paths resolved, the files (device and inode) behind the descriptors
// and names, the bytes written and where.
//
//   call_injector [--watch DIR]... [--log FILE] [--data] [--fail N:ERRNO | --short N]
//                 [--user UID:GID] -- PROGRAM [ARGUMENT]...
//
// --user runs the program as that user and group (the tracer stays root).
// An injected error skips the call, as strace's fault injection does, except a
// close, which the kernel makes and whose result alone is replaced (Linux
// releases the descriptor whatever close returns). A short write is a real one:
// the count the kernel is given is halved. The exit status is the program's, or
// 128 + the signal that ended it. LeakSanitizer cannot run under ptrace, so the
// program runs with ASAN_OPTIONS=detect_leaks=0 added.
//
// Log lines, one per counted call, fields separated by tabs: the number, the
// call's name, its result (a negative errno on failure), then key=value pairs:
// tid; p1, p2 (paths resolved against the working folder or the folder
// descriptor, lexically); pi1, pi2 (device:inode of what those names held before
// the call, "-" for nothing); f1, f2 (the paths behind descriptor arguments) and
// fi1, fi2 (their device:inode, fk1 "d" for a folder); ri, ruid, rmode (the
// file a call opened or made, after it); flags, rflags, off, len; data (the bytes
// a write wrote, in hexadecimal, with --data); inj (what was injected). Paths
// and names are written with %XX for bytes outside printable ASCII, '%' and '='.
// x86-64 Linux only.
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

#if !defined(__x86_64__)
#error "call_injector knows the system calls of x86-64 Linux only"
#endif

enum class Kind { plain, write, sync, open, close };

// Where a call's paths and descriptors are: each path as (folder descriptor
// argument or -1, path argument); each descriptor argument.
struct CallShape {
  const char* name;
  Kind kind = Kind::plain;
  int paths[2][2] = {{-1, -1}, {-1, -1}};  // {dirfd arg, path arg}; path arg -1: none
  int fds[2] = {-1, -1};
  int flagsArg = -1;
};

std::map<long, CallShape> buildShapes() {
  std::map<long, CallShape> s;
  auto path1 = [&](long nr, const char* name, int dirfd, int path, Kind kind = Kind::plain, int flags = -1) {
    CallShape c{name, kind};
    c.paths[0][0] = dirfd;
    c.paths[0][1] = path;
    c.flagsArg = flags;
    s[nr] = c;
  };
  auto path2 = [&](long nr, const char* name, int d1, int p1, int d2, int p2, int flags = -1) {
    CallShape c{name};
    c.paths[0][0] = d1;
    c.paths[0][1] = p1;
    c.paths[1][0] = d2;
    c.paths[1][1] = p2;
    c.flagsArg = flags;
    s[nr] = c;
  };
  auto fd1 = [&](long nr, const char* name, Kind kind = Kind::plain, int fd = 0, int second = -1) {
    CallShape c{name, kind};
    c.fds[0] = fd;
    c.fds[1] = second;
    s[nr] = c;
  };
  path1(SYS_open, "open", -1, 0, Kind::open, 1);
  path1(SYS_creat, "creat", -1, 0, Kind::open);
  path1(SYS_openat, "openat", 0, 1, Kind::open, 2);
  path1(SYS_openat2, "openat2", 0, 1, Kind::open);
  path1(SYS_stat, "stat", -1, 0);
  path1(SYS_lstat, "lstat", -1, 0);
  path1(SYS_newfstatat, "newfstatat", 0, 1, Kind::plain, 3);
  path1(SYS_statx, "statx", 0, 1, Kind::plain, 2);
  path1(SYS_access, "access", -1, 0);
  path1(SYS_faccessat, "faccessat", 0, 1);
  path1(SYS_faccessat2, "faccessat2", 0, 1, Kind::plain, 3);
  path1(SYS_readlink, "readlink", -1, 0);
  path1(SYS_readlinkat, "readlinkat", 0, 1);
  path2(SYS_rename, "rename", -1, 0, -1, 1);
  path2(SYS_renameat, "renameat", 0, 1, 2, 3);
  path2(SYS_renameat2, "renameat2", 0, 1, 2, 3, 4);
  path2(SYS_link, "link", -1, 0, -1, 1);
  path2(SYS_linkat, "linkat", 0, 1, 2, 3, 4);
  path1(SYS_symlink, "symlink", -1, 1);
  path1(SYS_symlinkat, "symlinkat", 1, 2);
  path1(SYS_unlink, "unlink", -1, 0);
  path1(SYS_unlinkat, "unlinkat", 0, 1, Kind::plain, 2);
  path1(SYS_rmdir, "rmdir", -1, 0);
  path1(SYS_mkdir, "mkdir", -1, 0);
  path1(SYS_mkdirat, "mkdirat", 0, 1);
  path1(SYS_mknod, "mknod", -1, 0);
  path1(SYS_mknodat, "mknodat", 0, 1);
  path1(SYS_chmod, "chmod", -1, 0);
  path1(SYS_fchmodat, "fchmodat", 0, 1);
  path1(SYS_chown, "chown", -1, 0);
  path1(SYS_lchown, "lchown", -1, 0);
  path1(SYS_fchownat, "fchownat", 0, 1);
  path1(SYS_truncate, "truncate", -1, 0);
  path1(SYS_utimensat, "utimensat", 0, 1, Kind::plain, 3);
  path1(SYS_utime, "utime", -1, 0);
  path1(SYS_utimes, "utimes", -1, 0);
  path1(SYS_chdir, "chdir", -1, 0);
  path1(SYS_statfs, "statfs", -1, 0);
  fd1(SYS_read, "read");
  fd1(SYS_readv, "readv");
  fd1(SYS_pread64, "pread64");
  fd1(SYS_preadv, "preadv");
  fd1(SYS_preadv2, "preadv2");
  fd1(SYS_write, "write", Kind::write);
  fd1(SYS_writev, "writev", Kind::write);
  fd1(SYS_pwrite64, "pwrite64", Kind::write);
  fd1(SYS_pwritev, "pwritev", Kind::write);
  fd1(SYS_pwritev2, "pwritev2", Kind::write);
  fd1(SYS_fsync, "fsync", Kind::sync);
  fd1(SYS_fdatasync, "fdatasync", Kind::sync);
  fd1(SYS_syncfs, "syncfs", Kind::sync);
  fd1(SYS_sync_file_range, "sync_file_range");
  fd1(SYS_fstat, "fstat");
  fd1(SYS_fstatfs, "fstatfs");
  fd1(SYS_ftruncate, "ftruncate");
  fd1(SYS_fallocate, "fallocate");
  fd1(SYS_fchmod, "fchmod");
  fd1(SYS_fchown, "fchown");
  fd1(SYS_close, "close", Kind::close);
  fd1(SYS_lseek, "lseek");
  fd1(SYS_getdents64, "getdents64");
  fd1(SYS_getdents, "getdents");
  fd1(SYS_flock, "flock");
  fd1(SYS_fcntl, "fcntl");
  fd1(SYS_fchdir, "fchdir");
  fd1(SYS_fadvise64, "fadvise64");
  fd1(SYS_ioctl, "ioctl");
  fd1(SYS_mmap, "mmap", Kind::plain, 4);
  fd1(SYS_copy_file_range, "copy_file_range", Kind::write, 0, 2);
  fd1(SYS_sendfile, "sendfile", Kind::write, 0, 1);
  return s;
}

std::string encoded(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7f || c == '%' || c == '=') {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

bool readMemory(pid_t pid, unsigned long address, void* into, std::size_t size) {
  iovec local{into, size};
  iovec remote{reinterpret_cast<void*>(address), size};
  return process_vm_readv(pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

std::optional<std::string> readString(pid_t pid, unsigned long address) {
  if (address == 0) return std::nullopt;
  std::string text;
  while (text.size() < 8192) {
    // One piece at a time, none crossing a page boundary.
    const std::size_t piece = 4096 - (address % 4096);
    std::string chunk(piece, '\0');
    if (!readMemory(pid, address, chunk.data(), piece)) return std::nullopt;
    const std::size_t end = chunk.find('\0');
    if (end != std::string::npos) return text + chunk.substr(0, end);
    text += chunk;
    address += piece;
  }
  return text;
}

std::string linkOf(const std::string& path) {
  char target[8192];
  const ssize_t n = readlink(path.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// "a/./b/../c" as "a/c", absolute paths only.
std::string normalised(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string withoutDeleted(const std::string& path) {
  constexpr std::string_view mark = " (deleted)";
  if (path.size() > mark.size() && path.compare(path.size() - mark.size(), mark.size(), mark) == 0)
    return path.substr(0, path.size() - mark.size());
  return path;
}

std::string identity(const struct stat& st) {
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
}

std::string identityOfName(const std::string& path, bool follow = false) {
  struct stat st {};
  if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return "-";
  return identity(st);
}

struct Options {
  std::vector<std::string> watched;
  std::string logPath;
  bool data = false;
  long failAt = 0;
  int error = 0;
  long shortAt = 0;
  long uid = -1;
  long gid = -1;
  std::vector<char*> program;
};

int errnoByName(const std::string& name) {
  static const std::map<std::string, int> names = {
      {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EROFS", EROFS}, {"EACCES", EACCES},
      {"EPERM", EPERM},   {"ENOMEM", ENOMEM}, {"EINTR", EINTR},   {"EFBIG", EFBIG}, {"ENOENT", ENOENT},
      {"EAGAIN", EAGAIN}, {"EINVAL", EINVAL}, {"ENOSYS", ENOSYS}, {"EXDEV", EXDEV}};
  const auto found = names.find(name);
  return found == names.end() ? 0 : found->second;
}

// What the tracer keeps about one call between its entry and its exit.
struct InFlight {
  bool active = false;
  long nr = 0;
  long index = 0;
  unsigned long long args[6] = {};
  int injectError = 0;
  bool restoreIov = false;
  unsigned long iovAddress = 0;
  unsigned long long iovLength = 0;
  std::string fields;  // key=value pairs gathered at entry
  std::string createdPath;  // a name the call may make (open with O_CREAT, mkdir, link, symlink)
  std::vector<int> fds;
};

class Tracer {
 public:
  explicit Tracer(Options options) : options_(std::move(options)), shapes_(buildShapes()) {
    if (!options_.logPath.empty()) log_ = std::fopen(options_.logPath.c_str(), "w");
  }
  ~Tracer() {
    if (log_ != nullptr) std::fclose(log_);
  }

  int run();

 private:
  bool isWatched(const std::string& path) const {
    const std::string p = withoutDeleted(path);
    for (const std::string& w : options_.watched)
      if (p == w || (p.size() > w.size() && p.compare(0, w.size(), w) == 0 && p[w.size()] == '/')) return true;
    return false;
  }
  std::string procPath(pid_t tid, const std::string& rest) const { return "/proc/" + std::to_string(tid) + "/" + rest; }
  std::string resolve(pid_t tid, long dirfd, const std::string& path) const {
    // The program's /proc/self is not the tracer's.
    for (const std::string self : {"/proc/self/", "/proc/thread-self/"})
      if (path.rfind(self, 0) == 0) return normalised("/proc/" + std::to_string(tid) + "/" + path.substr(self.size()));
    if (!path.empty() && path[0] == '/') return normalised(path);
    const std::string base =
        static_cast<int>(dirfd) == AT_FDCWD || dirfd < 0 ? linkOf(procPath(tid, "cwd"))
                                                         : withoutDeleted(linkOf(procPath(tid, "fd/" + std::to_string(static_cast<int>(dirfd)))));
    if (base.empty()) return path;
    return normalised(base + "/" + path);
  }
  bool installFilter() const;
  void entry(pid_t tid, const __ptrace_syscall_info& info);
  void exit(pid_t tid, const __ptrace_syscall_info& info);
  std::string writtenBytes(pid_t tid, const InFlight& call, long result) const;

  Options options_;
  std::map<long, CallShape> shapes_;
  std::map<pid_t, InFlight> inFlight_;
  long counted_ = 0;
  std::FILE* log_ = nullptr;
};

void Tracer::entry(pid_t tid, const __ptrace_syscall_info& info) {
  InFlight& call = inFlight_[tid];
  call = InFlight{};
  const auto found = shapes_.find(static_cast<long>(info.entry.nr));
  if (found == shapes_.end()) return;
  const CallShape& shape = found->second;
  call.nr = static_cast<long>(info.entry.nr);
  for (int i = 0; i < 6; ++i) call.args[i] = info.entry.args[i];

  bool watched = false;
  std::string fields = "tid=" + std::to_string(tid);
  std::string resolvedPaths[2];
  for (int i = 0; i < 2; ++i) {
    if (shape.paths[i][1] < 0) continue;
    const std::optional<std::string> text = readString(tid, call.args[shape.paths[i][1]]);
    const long dirfd = shape.paths[i][0] >= 0 ? static_cast<long>(static_cast<int>(call.args[shape.paths[i][0]])) : AT_FDCWD;
    if (!text) continue;
    if (text->empty()) {
      // An empty path with AT_EMPTY_PATH names the descriptor itself.
      if (dirfd >= 0) call.fds.push_back(static_cast<int>(dirfd));
      continue;
    }
    resolvedPaths[i] = resolve(tid, dirfd, *text);
    watched = watched || isWatched(resolvedPaths[i]);
    fields += "\tp" + std::to_string(i + 1) + "=" + encoded(resolvedPaths[i]);
    // linkat with AT_SYMLINK_FOLLOW links what a link names (an unnamed file
    // through /proc/PID/fd/N, say).
    const bool follows = i == 0 && call.nr == SYS_linkat && (call.args[4] & AT_SYMLINK_FOLLOW) != 0;
    fields += "\tpi" + std::to_string(i + 1) + "=" + identityOfName(resolvedPaths[i], follows);
  }
  for (int i = 0; i < 2; ++i) {
    if (shape.fds[i] < 0) continue;
    const int fd = static_cast<int>(call.args[shape.fds[i]]);
    if (call.nr == SYS_mmap && (call.args[3] & MAP_ANONYMOUS) != 0) continue;
    if (fd >= 0) call.fds.push_back(fd);
  }
  for (std::size_t i = 0; i < call.fds.size() && i < 2; ++i) {
    const std::string fdLink = procPath(tid, "fd/" + std::to_string(call.fds[i]));
    const std::string target = linkOf(fdLink);
    if (target.empty()) continue;
    watched = watched || (target[0] == '/' && isWatched(target));
    struct stat st {};
    const std::string n = std::to_string(i + 1);
    fields += "\tf" + n + "=" + encoded(target);
    if (stat(fdLink.c_str(), &st) == 0) {
      fields += "\tfi" + n + "=" + identity(st);
      if (S_ISDIR(st.st_mode)) fields += "\tfk" + n + "=d";
    }
  }
  if (!watched) return;

  call.active = true;
  call.index = ++counted_;
  if (shape.flagsArg >= 0) fields += "\tflags=" + std::to_string(call.args[shape.flagsArg]);
  if (call.nr == SYS_openat2) {
    unsigned long long how = 0;
    if (readMemory(tid, call.args[2], &how, sizeof how)) fields += "\tflags=" + std::to_string(how);
  }
  if (call.nr == SYS_creat) fields += "\tflags=" + std::to_string(O_CREAT | O_WRONLY | O_TRUNC);
  if (call.nr == SYS_renameat2 || call.nr == SYS_linkat) fields += "\trflags=" + std::to_string(call.args[4]);
  if (call.nr == SYS_pwrite64 || call.nr == SYS_pwritev || call.nr == SYS_pwritev2)
    fields += "\toff=" + std::to_string(call.args[3]);
  if (call.nr == SYS_ftruncate || call.nr == SYS_truncate) fields += "\tlen=" + std::to_string(call.args[1]);
  if (call.nr == SYS_fallocate)
    fields += "\trflags=" + std::to_string(call.args[1]) + "\toff=" + std::to_string(call.args[2]) +
              "\tlen=" + std::to_string(call.args[3]);
  if (call.nr == SYS_symlink || call.nr == SYS_symlinkat) {
    const std::optional<std::string> target = readString(tid, call.args[0]);
    if (target) fields += "\ttarget=" + encoded(*target);
  }
  // The name a call may make, looked at again once it is done.
  if (call.nr == SYS_mkdir || call.nr == SYS_mkdirat || call.nr == SYS_symlink || call.nr == SYS_symlinkat ||
      call.nr == SYS_mknod || call.nr == SYS_mknodat)
    call.createdPath = resolvedPaths[0];
  if (call.nr == SYS_link || call.nr == SYS_linkat) call.createdPath = resolvedPaths[1];

  user_regs_struct regs {};
  if (call.index == options_.failAt) {
    if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) == 0) {
      call.injectError = options_.error;
      fields += std::string("\tinj=") + strerrorname_np(options_.error);
      if (shape.kind != Kind::close) {
        regs.orig_rax = static_cast<unsigned long long>(-1);  // no such call: the kernel does nothing
        ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
      }
    }
  }
  if (call.index == options_.shortAt && shape.kind == Kind::write && ptrace(PTRACE_GETREGS, tid, nullptr, &regs) == 0) {
    if (call.nr == SYS_write || call.nr == SYS_pwrite64) {
      if (regs.rdx >= 2) {
        regs.rdx /= 2;
        ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
        fields += "\tinj=short";
      }
    } else if (call.nr == SYS_writev || call.nr == SYS_pwritev || call.nr == SYS_pwritev2) {
      // The vectors up to half the bytes: the one that crosses the half is cut
      // there for the call, and given its length back after it.
      const unsigned long count = regs.rdx;
      std::vector<iovec> vectors(count);
      if (count > 0 && count < 1024 && readMemory(tid, regs.rsi, vectors.data(), count * sizeof(iovec))) {
        unsigned long long total = 0;
        for (const iovec& v : vectors) total += v.iov_len;
        if (total >= 2) {
          unsigned long long half = total / 2;
          unsigned long k = 0;
          while (vectors[k].iov_len < half || vectors[k].iov_len == 0) {
            half -= vectors[k].iov_len;
            ++k;
          }
          call.iovAddress = regs.rsi + k * sizeof(iovec) + offsetof(iovec, iov_len);
          call.iovLength = vectors[k].iov_len;
          if (ptrace(PTRACE_POKEDATA, tid, reinterpret_cast<void*>(call.iovAddress), reinterpret_cast<void*>(half)) == 0) {
            call.restoreIov = true;
            regs.rdx = k + 1;
            ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
            fields += "\tinj=short";
          }
        }
      }
    }
  }
  call.fields = std::move(fields);
}

std::string Tracer::writtenBytes(pid_t tid, const InFlight& call, long result) const {
  std::string bytes;
  if (result <= 0) return bytes;
  if (call.nr == SYS_write || call.nr == SYS_pwrite64) {
    bytes.resize(static_cast<std::size_t>(result));
    if (!readMemory(tid, call.args[1], bytes.data(), bytes.size())) bytes.clear();
    return bytes;
  }
  if (call.nr == SYS_writev || call.nr == SYS_pwritev || call.nr == SYS_pwritev2) {
    const unsigned long count = call.args[2];
    std::vector<iovec> vectors(count);
    if (count == 0 || count >= 1024 || !readMemory(tid, call.args[1], vectors.data(), count * sizeof(iovec))) return bytes;
    std::size_t left = static_cast<std::size_t>(result);
    for (const iovec& v : vectors) {
      const std::size_t take = v.iov_len < left ? v.iov_len : left;
      std::string piece(take, '\0');
      if (take > 0 && !readMemory(tid, reinterpret_cast<unsigned long>(v.iov_base), piece.data(), take)) return {};
      bytes += piece;
      left -= take;
      if (left == 0) break;
    }
  }
  return bytes;
}

void Tracer::exit(pid_t tid, const __ptrace_syscall_info& info) {
  InFlight& call = inFlight_[tid];
  if (!call.active) return;
  call.active = false;
  long result = static_cast<long>(info.exit.rval);
  if (call.restoreIov)
    ptrace(PTRACE_POKEDATA, tid, reinterpret_cast<void*>(call.iovAddress), reinterpret_cast<void*>(call.iovLength));
  if (call.injectError != 0) {
    user_regs_struct regs {};
    if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) == 0) {
      regs.rax = static_cast<unsigned long long>(-static_cast<long long>(call.injectError));
      ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
    }
    result = -call.injectError;
  }
  if (log_ == nullptr) return;
  std::string line = std::to_string(call.index) + "\t" + shapes_.at(call.nr).name + "\t" + std::to_string(result) + "\t" + call.fields;
  if (result >= 0) {
    const CallShape& shape = shapes_.at(call.nr);
    if (shape.kind == Kind::open) {
      struct stat st {};
      if (stat(procPath(tid, "fd/" + std::to_string(result)).c_str(), &st) == 0)
        line += "\tri=" + identity(st) + "\truid=" + std::to_string(st.st_uid) + "\trmode=" + std::to_string(st.st_mode);
    } else if (!call.createdPath.empty()) {
      struct stat st {};
      if (lstat(call.createdPath.c_str(), &st) == 0)
        line += "\tri=" + identity(st) + "\truid=" + std::to_string(st.st_uid) + "\trmode=" + std::to_string(st.st_mode);
    }
    if (shape.kind == Kind::write && (call.nr == SYS_write || call.nr == SYS_writev)) {
      // Where the bytes went: the descriptor's position now, less what was written.
      const std::string fdinfo = procPath(tid, "fdinfo/" + std::to_string(call.fds.empty() ? -1 : call.fds[0]));
      if (std::FILE* f = std::fopen(fdinfo.c_str(), "r")) {
        long long pos = -1;
        if (std::fscanf(f, "pos: %lld", &pos) == 1) line += "\toff=" + std::to_string(pos - result);
        std::fclose(f);
      }
    }
    if (options_.data && shape.kind == Kind::write) line += "\tdata=" + hex(writtenBytes(tid, call, result));
  }
  line += "\n";
  std::fputs(line.c_str(), log_);
}

bool Tracer::installFilter() const {
  // Every call of the table goes to the tracer, every other one runs untraced.
  std::vector<sock_filter> program;
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  const std::size_t calls = shapes_.size();
  std::size_t i = 0;
  for (const auto& [nr, shape] : shapes_) {
    // Past the remaining comparisons and the allowing return, to the tracing one.
    const auto toTrace = static_cast<unsigned char>(calls - i);
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), toTrace, 0));
    ++i;
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

int Tracer::run() {
  const pid_t child = fork();
  if (child < 0) {
    std::perror("call_injector: fork");
    return 125;
  }
  if (child == 0) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") + "detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    if (options_.uid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(options_.gid)) != 0 ||
                              setuid(static_cast<uid_t>(options_.uid)) != 0)) {
      std::perror("call_injector: cannot take the user");
      _exit(125);
    }
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    // The stop tells the tracer whether the filter is in: SIGSTOP, or SIGTSTP
    // without one (the pipe or any other call of the table would be refused now).
    raise(installFilter() ? SIGSTOP : SIGTSTP);
    execvp(options_.program[0], options_.program.data());
    std::fprintf(stderr, "call_injector: %s: %s\n", options_.program[0], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, __WALL) != child || !WIFSTOPPED(status)) return 125;
  // With the filter, only the calls of the table stop the program (at their
  // entry, and at their exit when they are counted); without it, every call does.
  const bool seccomp = WSTOPSIG(status) == SIGSTOP;
  const auto resume = seccomp ? PTRACE_CONT : PTRACE_SYSCALL;
  ptrace(PTRACE_SETOPTIONS, child, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK |
             PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL | (seccomp ? PTRACE_O_TRACESECCOMP : 0));
  std::set<pid_t> known = {child};
  ptrace(resume, child, nullptr, nullptr);
  int exitStatus = 125;
  for (;;) {
    const pid_t tid = waitpid(-1, &status, __WALL);
    if (tid < 0) {
      if (errno == EINTR) continue;
      break;  // no tracee left
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (tid == child) exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      known.erase(tid);
      inFlight_.erase(tid);
      continue;
    }
    if (!WIFSTOPPED(status)) continue;
    const int signal = WSTOPSIG(status);
    int deliver = 0;
    auto request = resume;
    if (signal == (SIGTRAP | 0x80) || (status >> 8) == (SIGTRAP | (PTRACE_EVENT_SECCOMP << 8))) {
      __ptrace_syscall_info info {};
      if (ptrace(PTRACE_GET_SYSCALL_INFO, tid, reinterpret_cast<void*>(sizeof info), &info) > 0) {
        // A seccomp stop is a call's entry (its number and arguments where the
        // entry's are).
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY || info.op == PTRACE_SYSCALL_INFO_SECCOMP) {
          entry(tid, info);
          if (inFlight_[tid].active) request = PTRACE_SYSCALL;  // to see its exit
        } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
          exit(tid, info);
        }
      }
    } else if ((status >> 16) != 0) {
      // A fork, clone or exec event: the new tracee arrives on its own.
    } else if (signal == SIGSTOP && known.count(tid) == 0) {
      known.insert(tid);  // a new thread or process, stopped as it was attached
    } else {
      deliver = signal;
    }
    known.insert(tid);
    ptrace(request, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
  return exitStatus;
}

[[noreturn]] void usage() {
  std::fputs("usage: call_injector [--watch DIR]... [--log FILE] [--data] [--fail N:ERRNO | --short N] [--user UID:GID] -- PROGRAM [ARG]...\n",
             stderr);
  std::exit(125);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc && arg != "--data") usage();
    if (arg == "--watch") {
      options.watched.push_back(normalised(argv[++i]));
    } else if (arg == "--log") {
      options.logPath = argv[++i];
    } else if (arg == "--data") {
      options.data = true;
    } else if (arg == "--fail") {
      const std::string value = argv[++i];
      const std::size_t colon = value.find(':');
      if (colon == std::string::npos) usage();
      options.failAt = std::atol(value.substr(0, colon).c_str());
      options.error = errnoByName(value.substr(colon + 1));
      if (options.error == 0) usage();
    } else if (arg == "--user") {
      const std::string value = argv[++i];
      const std::size_t colon = value.find(':');
      if (colon == std::string::npos) usage();
      options.uid = std::atol(value.substr(0, colon).c_str());
      options.gid = std::atol(value.substr(colon + 1).c_str());
    } else if (arg == "--short") {
      options.shortAt = std::atol(argv[++i]);
    } else {
      usage();
    }
  }
  if (i >= argc) usage();
  for (; i < argc; ++i) options.program.push_back(argv[i]);
  options.program.push_back(nullptr);
  Tracer tracer(std::move(options));
  return tracer.run();
}
