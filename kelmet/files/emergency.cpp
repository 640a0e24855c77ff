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
#include "kelmet/files/dump_record.h"
#include "kelmet/files/fixed_text.h"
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

// Names are built in fixed buffers: the dump may not allocate.
using Path = FixedText<kPathRoom>;

// A dump file's name in its folder: KMT1.ABR, KMT1-3.ABR.
struct DumpName {
  FixedText<24> name;
  const char* text() const { return name.text; }
  DumpName(const char* stem, int number) {
    name.add(stem);
    if (number > 0) name.add("-").addNumber(static_cast<std::uint64_t>(number));
    name.add(".ABR");
  }
};

// A folder the dump may go to: held open, and its name for the line that says
// where the dump went.
struct DumpFolder {
  HeldFolder held;
  Path path;
};

bool exists(FolderFd folder, const char* name) {
  struct stat st {};
  return ::fstatat(folder.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Gives an existing pair (or the half of one that is there) the first pair of
// numbered names of which neither exists, so that at no moment, not even after a
// power cut, does a text file's name stand without its attribute file beside it:
// both files get their numbered names as second links (the attributes first,
// each flushed), then the text's old name goes and is flushed, then the
// attributes'. A file system without hard links renames the two instead. False
// when the pair cannot be moved (it is then whole under its old names or, those
// gone, under the new ones).
bool moveOlderPair(FolderFd folder) {
  const DumpName text("KMT1", 0);
  const DumpName attributes("KMT2", 0);
  const bool hasText = exists(folder, text.text());
  const bool hasAttributes = exists(folder, attributes.text());
  if (!hasText && !hasAttributes) return true;
  for (int n = 1; n <= kMostNumberedPairs; ++n) {
    const DumpName numberedText("KMT1", n);
    const DumpName numberedAttributes("KMT2", n);
    if (exists(folder, numberedText.text()) || exists(folder, numberedAttributes.text())) continue;
    const int f = folder.get();
    if (hasAttributes && ::linkat(f, attributes.text(), f, numberedAttributes.text(), 0) != 0) {
      if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV) return false;
      // No hard links here: renamed, and the text back should the attributes fail.
      if (hasText && !renameNoReplace(folder, text.text(), folder, numberedText.text())) return false;
      if (!renameNoReplace(folder, attributes.text(), folder, numberedAttributes.text())) {
        if (hasText) renameNoReplace(folder, numberedText.text(), folder, text.text());
        return false;
      }
      return flushFolder(folder);
    }
    if ((hasAttributes && !flushFolder(folder)) || (hasText && ::linkat(f, text.text(), f, numberedText.text(), 0) != 0) ||
        !flushFolder(folder)) {
      if (hasText) ::unlinkat(f, numberedText.text(), 0);
      if (hasAttributes) ::unlinkat(f, numberedAttributes.text(), 0);
      return false;
    }
    if (hasText && (::unlinkat(f, text.text(), 0) != 0 || !flushFolder(folder))) return false;
    return !hasAttributes || ::unlinkat(f, attributes.text(), 0) == 0;
  }
  return false;
}

// Holds the folder's lock while one editor puts its pair there, so that two
// editors ending together never interleave their files.
class FolderLock {
 public:
  explicit FolderLock(FolderFd folder) : fd_(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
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
bool dumpInto(const EditorState& state, const DumpFolder& folder) {
  if (folder.path.overflow || !folder.held.valid()) return false;
  const FolderFd fd = folder.held.fd();
  FolderLock lock(fd);
  if (!lock.held()) return false;
  if (!moveOlderPair(fd)) return false;
  const DumpName textName("KMT1", 0);
  const DumpName attributeName("KMT2", 0);
  char textTemp[128];
  char attributeTemp[128];
  unsigned char buffer[1536];
  SaveTarget text;
  text.folder = fd;
  text.name = textName.text();
  text.tempFolder = fd;
  text.createOnly = true;
  text.tempName = textTemp;
  text.tempCapacity = sizeof textTemp;
  SaveTarget attributes;
  attributes.folder = fd;
  attributes.name = attributeName.text();
  attributes.tempFolder = fd;
  attributes.createOnly = true;
  attributes.tempName = attributeTemp;
  attributes.tempCapacity = sizeof attributeTemp;
  return writeFormSafely(state, text, attributes, buffer, sizeof buffer);
}

bool sameFolder(const DumpFolder& a, const DumpFolder& b) {
  return a.held.valid() && b.held.valid() && sameFolder(a.held.fd(), b.held.fd());
}

// Holds a folder walked under the links rule that the form's own names are
// under: a folder reached through a link planted by another user takes no dump,
// and the one that does is named without links. The walk needs a little memory,
// which the released reserve leaves; without it the folder is passed over.
void holdWalked(DumpFolder& folder) {
  if (folder.path.length == 0) return;
  try {
    std::string walked;
    const bool reached = openTrustedFolder(folder.path.text, folder.held, walked) == LinkWalk::reached;
    folder.path = Path{};
    if (reached && folder.held.valid()) folder.path.add(std::string_view(walked));
    else folder.held.reset();
  } catch (const std::bad_alloc&) {
    folder.path = Path{};
    folder.held.reset();
  }
}

// Writes a modified form as the dump pair: into the current folder when it can
// take it, else the form's own folder, else the home folder; then one line for
// the error stream saying where it went (or that it went nowhere).
void dumpForm(EditorState& state) {
  if (!state.document.modified || state.document.firstLineHead == nullptr) return;
  DumpFolder folders[3];
  char here[kPathRoom];
  const bool knowHere = ::getcwd(here, sizeof here) != nullptr;
  folders[0].path.add(knowHere ? here : ".");
  folders[0].held = HeldFolder(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  // The form's folder: the one the editor holds, else the one its name leads to.
  const SessionState& session = state.session;
  const std::string_view formPath = session.textPlace.valid() ? session.textPlace.path : session.textFileName;
  const std::size_t slash = formPath.rfind('/');
  if (slash == std::string::npos) folders[1].path.add(folders[0].path.text);
  else if (slash == 0) folders[1].path.add("/");
  else if (formPath[0] == '/') folders[1].path.add(formPath.substr(0, slash));
  else folders[1].path.add(folders[0].path.text).add("/").add(formPath.substr(0, slash));
  if (session.textPlace.valid()) folders[1].held = session.textPlace.folder.duplicate();
  else holdWalked(folders[1]);
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') folders[2].path.add(home);
  holdWalked(folders[2]);

  for (int i = 0; i < 3; ++i) {
    if (!folders[i].held.valid()) continue;
    bool tried = false;
    for (int j = 0; j < i; ++j) tried = tried || sameFolder(folders[i], folders[j]);
    if (tried) continue;
    if (dumpInto(state, folders[i])) {
      state.document.modified = false;
      Path written;
      written.add(folders[i].path.text).add("/KMT1.ABR");
      recordDump(state, folders[i].held.fd(), folders[i].path.text, "KMT1.ABR");
      Path message;
      message.add("kelmet: the unsaved form was written to ").add(folders[i].path.text).add("/KMT1.ABR and ")
          .add(folders[i].path.text).add("/KMT2.ABR; to reopen it: kelmet ");
      addQuoted(message, written.text);
      message.add("\n");
      state.session.console->writeError(message.text);
      return;
    }
  }
  state.session.console->writeError("kelmet: the unsaved form could not be written anywhere: its changes are lost\n");
}

}  // namespace

void dumpOnOutOfMemory(EditorState& state) {
  if (state.session.inEmergency) {
    // Already on the way out (a failure inside the emergency path itself).
    state.session.console->writeError(texts::kAbnormalEnd);
    endProgramThrough(*state.session.console, 3);
  }
  state.session.inEmergency = true;  // a hang-up during the key wait now just ends the wait
  showBoxText(state, state.view.layout.outOfMemoryBox(), texts::kOutOfMemory);
  beep(state.session);
  readKey(state);
  state.session.memoryReserve.reset();
  dumpForm(state);
  state.session.console->writeError(texts::kAbnormalEnd);
  endProgramThrough(*state.session.console, 3);
}

void dumpOnHangUp(EditorState& state, int signal) {
  if (!state.session.inEmergency) {
    state.session.inEmergency = true;
    dumpForm(state);
  }
  endProgramThrough(*state.session.console, 128 + signal);
}

void installEmergencyExits(EditorState& state) {
  state.session.emergencyExits.outOfMemory = dumpOnOutOfMemory;
  state.session.emergencyExits.hangUp = dumpOnHangUp;
}

}  // namespace kelmet
