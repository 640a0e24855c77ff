// The out-of-memory path and the hang-up path: the box, the beep and the key wait,
// the emergency dump to KMT1.ABR / KMT2.ABR, the end. The pair goes to the current
// folder, else the form's folder, else the home folder; both names are created
// new (an older pair is first moved to the first free numbered names, KMT1-1.ABR
// and KMT2-1.ABR and so on), under the folder's lock, so two editors ending at
// once each leave a whole pair of their own. The dump runs the safe writer with
// buffers on the stack, and never writes through a link: the folders it may use
// are walked under the links rule first (the one step that allocates; a folder
// it finds no memory to walk is passed over).
#include "kelmet/files/emergency.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <string_view>

#include "kelmet/document/editor_state.h"
#include "kelmet/files/safe_write.h"
#include "kelmet/files/trusted_links.h"
#include "kelmet/platform/console.h"
#include "kelmet/io/keyboard.h"
#include "kelmet/io/screen.h"
#include "kelmet/io/texts.h"

namespace kelmet {

namespace {

constexpr std::size_t kPathRoom = 4096;
constexpr int kMostNumberedPairs = 9999;
constexpr int kLockAttempts = 50;  // of 20 ms each

// A bounded string in a fixed buffer: the dump may not allocate.
struct Path {
  char text[kPathRoom];
  std::size_t length = 0;
  bool overflow = false;
  Path() { text[0] = '\0'; }
  Path& add(const char* s) {
    for (; *s != '\0'; ++s) {
      if (length + 1 >= kPathRoom) {
        overflow = true;
        break;
      }
      text[length++] = *s;
    }
    text[length] = '\0';
    return *this;
  }
  Path& add(std::string_view s) {
    for (char c : s) {
      const char one[2] = {c, '\0'};
      add(one);
    }
    return *this;
  }
  Path& addNumber(int n) {
    char digits[12];
    int k = 0;
    do {
      digits[k++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (k > 0) {
      const char one[2] = {digits[--k], '\0'};
      add(one);
    }
    return *this;
  }
};

// folder + "/" + name, with an optional number: KMT1.ABR, KMT1-3.ABR.
void pairName(Path& out, const Path& folder, const char* stem, int number) {
  out = Path{};
  out.add(folder.text).add("/").add(stem);
  if (number > 0) out.add("-").addNumber(number);
  out.add(".ABR");
}

// A name as the shell takes it back: in single quotes when it holds anything but
// letters, digits and / . _ - + , : @ % =, a quote inside as '\''.
void addQuoted(Path& out, std::string_view name) {
  auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+,:@%=").find(c) != std::string_view::npos;
  };
  bool quote = name.empty();
  for (char c : name) quote = quote || !plain(c);
  if (!quote) {
    out.add(name);
    return;
  }
  out.add("'");
  for (char c : name) {
    if (c == '\'')
      out.add("'\\''");
    else
      out.add(std::string_view(&c, 1));
  }
  out.add("'");
}

bool exists(const char* path) {
  struct stat st {};
  return ::lstat(path, &st) == 0 || errno != ENOENT;
}

// Flushes the folder's names to the disk (a file system that cannot flush a
// folder counts as flushed).
bool flushFolder(const Path& folder) {
  const int fd = ::open(folder.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = flushToDisk(fd) || errno == EINVAL;
  ::close(fd);
  return flushed;
}

// Gives an existing pair (or the half of one that is there) the first pair of
// numbered names of which neither exists, so that at no moment, not even after a
// power cut, does a text file's name stand without its attribute file beside it:
// both files get their numbered names as second links (the attributes first,
// each flushed), then the text's old name goes and is flushed, then the
// attributes'. A file system
// without hard links renames the two instead. False when the pair cannot be
// moved (it is then whole under its old names or, the old ones gone, under the
// new ones).
bool moveOlderPair(const Path& folder) {
  Path text;
  Path attributes;
  pairName(text, folder, "KMT1", 0);
  pairName(attributes, folder, "KMT2", 0);
  const bool hasText = exists(text.text);
  const bool hasAttributes = exists(attributes.text);
  if (!hasText && !hasAttributes) return true;
  for (int n = 1; n <= kMostNumberedPairs; ++n) {
    Path numberedText;
    Path numberedAttributes;
    pairName(numberedText, folder, "KMT1", n);
    pairName(numberedAttributes, folder, "KMT2", n);
    if (exists(numberedText.text) || exists(numberedAttributes.text)) continue;
    if (hasAttributes && ::link(attributes.text, numberedAttributes.text) != 0) {
      if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV) return false;
      // No hard links here: renamed, and the text back should the attributes fail.
      if (hasText && !renameNoReplace(text.text, numberedText.text)) return false;
      if (!renameNoReplace(attributes.text, numberedAttributes.text)) {
        if (hasText) renameNoReplace(numberedText.text, text.text);
        return false;
      }
      return flushFolder(folder);
    }
    if ((hasAttributes && !flushFolder(folder)) || (hasText && ::link(text.text, numberedText.text) != 0) ||
        !flushFolder(folder)) {
      if (hasText) ::unlink(numberedText.text);
      if (hasAttributes) ::unlink(numberedAttributes.text);
      return false;
    }
    if (hasText && (::unlink(text.text) != 0 || !flushFolder(folder))) return false;
    return !hasAttributes || ::unlink(attributes.text) == 0;
  }
  return false;
}

// Holds the folder's lock while one editor puts its pair there, so that two
// editors ending together never interleave their files.
class FolderLock {
 public:
  explicit FolderLock(const char* folder) : fd_(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        locked_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {
        locked_ = errno == ENOLCK || errno == EINVAL;  // no locks here: go on without
        return;
      }
      const timespec pause{0, 20 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

// Writes the pair into one folder: both names created new (an older pair moved
// aside first), never through a link and never over a file.
bool dumpInto(const EditorState& state, const Path& folder, Path& textName) {
  if (folder.overflow) return false;
  FolderLock lock(folder.text);
  if (!lock.held()) return false;
  if (!moveOlderPair(folder)) return false;
  Path attributeName;
  pairName(textName, folder, "KMT1", 0);
  pairName(attributeName, folder, "KMT2", 0);
  char textTemp[kPathRoom + 128];
  char attributeTemp[kPathRoom + 128];
  unsigned char buffer[1536];
  SaveTarget text;
  text.path = textName.text;
  text.createOnly = true;
  text.tempName = textTemp;
  text.tempCapacity = sizeof textTemp;
  SaveTarget attributes;
  attributes.path = attributeName.text;
  attributes.createOnly = true;
  attributes.tempName = attributeTemp;
  attributes.tempCapacity = sizeof attributeTemp;
  return writeFormSafely(state, text, attributes, buffer, sizeof buffer);
}

bool sameFolder(const Path& a, const Path& b) {
  struct stat x {};
  struct stat y {};
  return ::stat(a.text, &x) == 0 && ::stat(b.text, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// Puts a folder under the links rule that the form's own names are under: a
// folder reached through a link planted by another user takes no dump, and the
// one that does is named without links. The walk needs a little memory, which
// the released reserve leaves; without it the folder is passed over.
void walkLinksOf(Path& folder) {
  if (folder.length == 0) return;
  try {
    std::string walked;
    const bool reached = followTrustedLinks(folder.text, walked) == LinkWalk::reached;
    folder = Path{};
    if (reached) folder.add(std::string_view(walked));
  } catch (const std::bad_alloc&) {
    folder = Path{};
  }
}

// Writes a modified form as the dump pair: into the current folder when it can
// take it, else the form's own folder, else the home folder; then one line for
// the error stream saying where it went (or that it went nowhere).
void dumpForm(EditorState& state) {
  if (!state.modified || state.firstLineHead == nullptr) return;
  Path folders[3];
  char here[kPathRoom];
  folders[0].add(::getcwd(here, sizeof here) != nullptr ? here : ".");
  const std::size_t slash = state.textFileName.rfind('/');
  if (slash == std::string::npos) folders[1].add(folders[0].text);
  else if (slash == 0) folders[1].add("/");
  else if (state.textFileName[0] == '/') folders[1].add(std::string_view(state.textFileName).substr(0, slash));
  else folders[1].add(folders[0].text).add("/").add(std::string_view(state.textFileName).substr(0, slash));
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') folders[2].add(home);
  walkLinksOf(folders[1]);
  walkLinksOf(folders[2]);

  Path written;
  for (int i = 0; i < 3; ++i) {
    if (folders[i].length == 0) continue;
    bool tried = false;
    for (int j = 0; j < i; ++j) tried = tried || sameFolder(folders[i], folders[j]);
    if (tried) continue;
    if (dumpInto(state, folders[i], written)) {
      state.modified = false;
      Path message;
      message.add("kelmet: the unsaved form was written to ").add(folders[i].text).add("/KMT1.ABR and ")
          .add(folders[i].text).add("/KMT2.ABR; to reopen it: kelmet ");
      addQuoted(message, written.text);
      message.add("\n");
      state.console->writeError(message.text);
      return;
    }
  }
  state.console->writeError("kelmet: the unsaved form could not be written anywhere: its changes are lost\n");
}

}  // namespace

void dumpOnOutOfMemory(EditorState& state) {
  if (state.inEmergency) {
    // Already on the way out (a failure inside the emergency path itself).
    state.console->writeError(texts::kAbnormalEnd);
    endProgramThrough(*state.console, 3);
  }
  state.inEmergency = true;  // a hang-up during the key wait now just ends the wait
  showBoxText(state, state.layout.outOfMemoryBox(), texts::kOutOfMemory);
  beep(state);
  readKey(state);
  state.memoryReserve.reset();
  dumpForm(state);
  state.console->writeError(texts::kAbnormalEnd);
  endProgramThrough(*state.console, 3);
}

void dumpOnHangUp(EditorState& state, int signal) {
  if (!state.inEmergency) {
    state.inEmergency = true;
    dumpForm(state);
  }
  endProgramThrough(*state.console, 128 + signal);
}

void installEmergencyExits(EditorState& state) {
  state.emergencyExits.outOfMemory = dumpOnOutOfMemory;
  state.emergencyExits.hangUp = dumpOnHangUp;
}

}  // namespace kelmet
