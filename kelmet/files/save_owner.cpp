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

// The start time of process pid (field 22 of /proc/PID/stat), 0 when unknown.
std::uint64_t startTimeOf(std::int64_t pid) {
  char path[48] = "/proc/";
  std::size_t at = 6;
  at += putDecimal(path + at, static_cast<std::uint64_t>(pid));
  std::memcpy(path + at, "/stat", 6);
  char text[1024];
  if (!readSmallFile(path, text, sizeof text)) return 0;
  // The command name in parentheses may hold spaces and parentheses: the
  // fields are counted from the last ')'.
  const char* p = std::strrchr(text, ')');
  if (p == nullptr) return 0;
  ++p;
  for (int field = 3; field <= 22; ++field) {
    while (*p == ' ') ++p;
    if (*p == '\0') return 0;
    if (field == 22) {
      std::uint64_t value = 0;
      for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<std::uint64_t>(*p - '0');
      return value;
    }
    while (*p != ' ' && *p != '\0') ++p;
  }
  return 0;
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

bool pidRuns(std::int64_t pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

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
  if (!pidRuns(owner.pid)) return false;
  const std::uint64_t now = startTimeOf(owner.pid);
  if (now == 0 && owner.startTime == 0) return true;  // /proc cannot tell: the pid decides
  return now == owner.startTime;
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
  if (!pidRuns(static_cast<std::int64_t>(pid))) return false;
  const std::uint64_t now = startTimeOf(static_cast<std::int64_t>(pid));
  if (now == 0 && start == 0) return true;
  return now == start;
}

}  // namespace kelmet
