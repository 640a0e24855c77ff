// The save's journal: writing it, removing it, and finishing the save it records
// at the next start (see save_journal.h). Its text:
//   kelmet-journal 1
//   <pid of the saving process>
//   <how> <size> <length>:<temporary> <length>:<target>     (text file, then attributes)
//   end
// where <how> is R (rename over the target), C (rename, the target did not exist)
// or I (copy over the target, which stays the same file). A journal without its
// last line was cut short before any file was replaced and is simply removed.
#include "kelmet/files/save_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kelmet/files/path_names.h"
#include "kelmet/files/trusted_links.h"

namespace kelmet {

namespace {

constexpr char kMagic[] = "kelmet-journal 1";
constexpr std::size_t kMostJournalBytes = 1 << 16;

struct Entry {
  char how = 0;
  long long size = 0;
  std::string temp;
  std::string target;
};

struct Journal {
  long pid = 0;
  bool complete = false;
  std::vector<Entry> entries;
};

void flushFolder(const std::string& path) {
  const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)flushToDisk(fd);
  ::close(fd);
}

bool processRuns(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads a journal that is a regular file of the user's own (a journal planted by
// someone else is never acted on). False when there is none to trust.
bool readJournal(const std::string& path, Journal& journal) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size > static_cast<off_t>(kMostJournalBytes)) {
    ::close(fd);
    return false;
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);

  std::size_t at = 0;
  auto line = [&](std::string& out) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    out = text.substr(at, end - at);
    at = end + 1;
    return true;
  };
  auto counted = [&](const std::string& from, std::size_t& pos, std::string& out) {
    char* stop = nullptr;
    const unsigned long n = std::strtoul(from.c_str() + pos, &stop, 10);
    pos = static_cast<std::size_t>(stop - from.c_str());
    if (pos >= from.size() || from[pos] != ':' || pos + 1 + n > from.size()) return false;
    out = from.substr(pos + 1, n);
    pos += 1 + n;
    return true;
  };
  std::string current;
  if (!line(current) || current != kMagic || !line(current)) return true;  // cut short
  journal.pid = std::strtol(current.c_str(), nullptr, 10);
  for (int i = 0; i < 2; ++i) {
    if (!line(current) || current.size() < 4 || current[1] != ' ') return true;
    Entry entry;
    entry.how = current[0];
    char* stop = nullptr;
    entry.size = std::strtoll(current.c_str() + 2, &stop, 10);
    std::size_t pos = static_cast<std::size_t>(stop - current.c_str());
    if (pos >= current.size() || current[pos] != ' ') return true;
    ++pos;
    if (!counted(current, pos, entry.temp) || pos >= current.size() || current[pos] != ' ') return true;
    ++pos;
    if (!counted(current, pos, entry.target) || pos != current.size()) return true;
    journal.entries.push_back(std::move(entry));
  }
  journal.complete = line(current) && current == "end";
  return true;
}

std::string entryLine(char how, const SaveTarget& t) {
  const std::string temp = t.tempName;
  const std::string target = t.path;
  return std::string(1, how) + " " + std::to_string(static_cast<long long>(t.newSize)) + " " +
         std::to_string(temp.size()) + ":" + temp + " " + std::to_string(target.size()) + ":" + target + "\n";
}

char howOf(const SaveTarget& t) { return t.inPlace ? 'I' : t.createOnly ? 'C' : 'R'; }

// Puts one recorded new file in its place; true when it is there (also when an
// earlier run of the journal already did it).
bool finishEntry(const Entry& entry) {
  struct stat temp {};
  if (::lstat(entry.temp.c_str(), &temp) != 0) return errno == ENOENT;  // done before the crash
  if (!S_ISREG(temp.st_mode) || temp.st_uid != ::geteuid() || temp.st_size != entry.size) return false;
  if (entry.how != 'I') {
    if (::rename(entry.temp.c_str(), entry.target.c_str()) != 0) return false;
    flushFolder(entry.target);
    return true;
  }
  const int from = ::open(entry.temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const int to = ::open(entry.target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  unsigned char buffer[1 << 14];
  const bool copied = from >= 0 && to >= 0 && copyInPlace(from, to, entry.size, buffer, sizeof buffer);
  if (from >= 0) ::close(from);
  if (to >= 0) ::close(to);
  return copied;
}

// ".kelmet-<pid>-<n>.tmp" (a temporary of the safe writer): its pid, else 0.
long temporaryOwner(const char* name) {
  constexpr char kPrefix[] = ".kelmet-";
  if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return 0;
  char* stop = nullptr;
  const long pid = std::strtol(name + sizeof kPrefix - 1, &stop, 10);
  if (stop == nullptr || *stop != '-') return 0;
  const char* counter = stop + 1;
  const long n = std::strtol(counter, &stop, 10);
  (void)n;
  if (stop == counter || std::strcmp(stop, ".tmp") != 0) return 0;
  return pid;
}

// Removes the temporaries that processes no longer running left in folder,
// except those a journal still names.
void removeStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  std::vector<std::string> named;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const std::string full = folder + "/" + name;
    constexpr char kSuffix[] = ".kelmet-journal";
    if (name.size() > sizeof kSuffix && name.compare(name.size() - (sizeof kSuffix - 1), std::string::npos, kSuffix) == 0) {
      Journal journal;
      if (readJournal(full, journal))
        for (const Entry& e : journal.entries) named.push_back(e.temp);
      continue;
    }
    const long pid = temporaryOwner(name.c_str());
    if (pid == 0 || processRuns(pid)) continue;
    struct stat st {};
    if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) stale.push_back(full);
  }
  ::closedir(dir);
  for (const std::string& path : stale) {
    bool keep = false;
    for (const std::string& n : named) {
      char* a = ::realpath(path.c_str(), nullptr);
      char* b = ::realpath(n.c_str(), nullptr);
      keep = keep || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
      std::free(a);
      std::free(b);
    }
    if (!keep) ::unlink(path.c_str());
  }
}

}  // namespace

std::string journalPathFor(const std::string& textPath) {
  const std::size_t slash = textPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : textPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? textPath : textPath.substr(slash + 1);
  return folder + "." + name + ".kelmet-journal";
}

bool SaveJournal::record(const SaveTarget& text, const SaveTarget& attributes) {
  Journal old;
  if (readJournal(path_, old)) {
    // Our own from a save that stopped half way, or a dead process's: the pair
    // about to be committed supersedes it. A live editor's save is left alone.
    if (old.pid != ::getpid() && processRuns(old.pid)) {
      errno = EBUSY;
      return false;
    }
    ::unlink(path_.c_str());
  }
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string bytes = std::string(kMagic) + "\n" + std::to_string(::getpid()) + "\n" +
                            entryLine(howOf(text), text) + entryLine(howOf(attributes), attributes) + "end\n";
  bool ok = writeAll(fd, bytes) && flushToDisk(fd);
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(path_.c_str());
    return false;
  }
  flushFolder(path_);
  written_ = true;
  return true;
}

void SaveJournal::discard() {
  if (written_) ::unlink(path_.c_str());
  written_ = false;
}

std::string finishInterruptedSave(const std::string& textFileName, const std::string& attributeFileName) {
  std::string textPath;
  std::string attributePath;
  if (followTrustedLinks(textFileName, textPath) != LinkWalk::reached) return "";
  const std::string journalPath = journalPathFor(textPath);
  Journal journal;
  std::string message;
  if (readJournal(journalPath, journal)) {
    if (journal.pid != ::getpid() && processRuns(journal.pid)) return "";  // that editor is saving now
    if (journal.complete) {
      bool finished = true;
      for (const Entry& entry : journal.entries) finished = finishEntry(entry) && finished;
      if (finished) {
        ::unlink(journalPath.c_str());
        message = textFileName + ": a save that was interrupted has been completed";
      } else {
        message = textFileName + ": a save that was interrupted could not be completed (" + journalPath + " kept)";
      }
    } else {
      ::unlink(journalPath.c_str());  // cut short before anything was replaced
    }
  }
  removeStaleTemporaries(folderOf(textPath));
  if (followTrustedLinks(attributeFileName, attributePath) == LinkWalk::reached &&
      folderOf(attributePath) != folderOf(textPath))
    removeStaleTemporaries(folderOf(attributePath));
  return message;
}

}  // namespace kelmet
