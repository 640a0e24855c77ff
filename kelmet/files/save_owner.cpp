// Telling a save's owner apart (see save_owner.h): reading the boot id and a
// process's start time from /proc, and the owner tag in file names.
#include "kelmet/files/save_owner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace kelmet {

namespace {

constexpr std::size_t kBootTagChars = 8;

// Reads at most capacity - 1 bytes of a small file into out (zero-terminated).
bool readSmallFile(const char* path, char* out, std::size_t capacity) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t got = 0;
  while (got + 1 < capacity) {
    const ssize_t n = ::read(fd, out + got, capacity - 1 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out[got] = '\0';
  return got > 0;
}

void readBootId(char* out, std::size_t capacity) {
  out[0] = '\0';
  char text[64];
  if (!readSmallFile("/proc/sys/kernel/random/boot_id", text, sizeof text)) return;
  std::size_t n = 0;
  while (text[n] != '\0' && text[n] != '\n' && n + 1 < capacity) {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
}

std::size_t putDecimal(char* out, std::uint64_t value) {
  char digits[24];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (std::size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

// What /proc/PID/stat says of a process: its state (field 3) and its start time
// (field 22); 0 for either when unknown.
struct ProcessStat {
  char state = 0;
  std::uint64_t startTime = 0;
};

ProcessStat statOf(std::int64_t pid) {
  ProcessStat out;
  char path[48] = "/proc/";
  std::size_t at = 6;
  at += putDecimal(path + at, static_cast<std::uint64_t>(pid));
  std::memcpy(path + at, "/stat", 6);
  char text[1024];
  if (!readSmallFile(path, text, sizeof text)) return out;
  // The command name in parentheses may hold spaces and parentheses: the
  // fields are counted from the last ')'.
  const char* p = std::strrchr(text, ')');
  if (p == nullptr) return out;
  ++p;
  for (int field = 3; field <= 22; ++field) {
    while (*p == ' ') ++p;
    if (*p == '\0') return out;
    if (field == 3) out.state = *p;
    if (field == 22) {
      for (; *p >= '0' && *p <= '9'; ++p) out.startTime = out.startTime * 10 + static_cast<std::uint64_t>(*p - '0');
      return out;
    }
    while (*p != ' ' && *p != '\0') ++p;
  }
  return out;
}

std::uint64_t startTimeOf(std::int64_t pid) { return statOf(pid).startTime; }

// Whether the process of pid that started at startTime still runs. A zombie (a
// process that ended and that its parent has not yet reaped) or one being torn
// down still answers kill() and /proc, but will write nothing any more: it is
// dead. Where /proc cannot tell (not mounted), a process of that pid counts.
bool processRuns(std::int64_t pid, std::uint64_t startTime) {
  if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) return false;
  const ProcessStat now = statOf(pid);
  if (now.state == 'Z' || now.state == 'X' || now.state == 'x') return false;
  if (now.startTime == 0 && startTime == 0) return true;
  return now.startTime == startTime;
}

// The first characters of a boot id as they go into a name (hex digits only).
void bootTagOf(const char* bootId, char* out) {
  bool ended = false;
  for (std::size_t i = 0; i < kBootTagChars; ++i) {
    const char c = ended ? '\0' : bootId[i];
    if (c == '\0') ended = true;
    out[i] = ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) ? c : '0';
  }
}

bool parseDecimal(const char*& p, const char* end, std::uint64_t& value) {
  const char* start = p;
  value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<std::uint64_t>(*p - '0');
  return p != start && p - start <= 20;
}

}  // namespace

SaveOwner currentSaveOwner() {
  SaveOwner owner;
  readBootId(owner.bootId, sizeof owner.bootId);
  owner.pid = ::getpid();
  owner.startTime = startTimeOf(owner.pid);
  return owner;
}

bool saveOwnerRuns(const SaveOwner& owner) {
  char boot[sizeof owner.bootId];
  readBootId(boot, sizeof boot);
  if (boot[0] != '\0' || owner.bootId[0] != '\0') {
    if (std::strcmp(boot, owner.bootId) != 0) return false;  // from an earlier boot
  }
  return processRuns(owner.pid, owner.startTime);
}

bool makeOwnerTag(char* out, std::size_t capacity) {
  if (capacity < kOwnerTagBytes) return false;
  const SaveOwner owner = currentSaveOwner();
  std::size_t at = 0;
  bootTagOf(owner.bootId, out);
  at += kBootTagChars;
  out[at++] = '-';
  at += putDecimal(out + at, static_cast<std::uint64_t>(owner.pid));
  out[at++] = '-';
  at += putDecimal(out + at, owner.startTime);
  out[at++] = '-';
  unsigned char random[8] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    // No randomness yet (very early in a boot): the clock and a counter of the
    // caller's retries still make the name unlikely to be guessed in advance.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::uint64_t mixed = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^
                                static_cast<std::uint64_t>(now.tv_sec);
    std::memcpy(random, &mixed, sizeof random);
  }
  constexpr char kHex[] = "0123456789abcdef";
  for (unsigned char byte : random) {
    out[at++] = kHex[byte >> 4];
    out[at++] = kHex[byte & 15];
  }
  out[at] = '\0';
  return true;
}

bool ownerTagRuns(const char* tag, const char* tagEnd) {
  if (tagEnd - tag < static_cast<std::ptrdiff_t>(kBootTagChars) + 1 || tag[kBootTagChars] != '-') return true;
  const char* p = tag + kBootTagChars + 1;
  std::uint64_t pid = 0;
  std::uint64_t start = 0;
  if (!parseDecimal(p, tagEnd, pid) || p == tagEnd || *p++ != '-') return true;
  if (!parseDecimal(p, tagEnd, start) || p == tagEnd || *p != '-') return true;
  char boot[40];
  readBootId(boot, sizeof boot);
  char bootTag[kBootTagChars];
  bootTagOf(boot, bootTag);
  if (std::memcmp(bootTag, tag, kBootTagChars) != 0) return false;  // an earlier boot
  return processRuns(static_cast<std::int64_t>(pid), start);
}

}  // namespace kelmet
