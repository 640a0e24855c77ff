// SessionState: one run of the editor around the form: the console it talks to,
// the keyboard and the mouse, the search prompt, the files the form came from and
// what they were on disk, the notice in the info line, the memory reserve and
// emergency exits, and the hooks through which tests steer a run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "kelmet/document/emergency_exits.h"
#include "kelmet/document/form_position.h"
#include "kelmet/document/prompt_text.h"
#include "kelmet/platform/descriptors.h"
#include "kelmet/platform/input_event.h"

namespace kelmet {

class Console;

// The steps of a save's commit, in their order.
enum class SaveStep {
  newFilesOnDisk = 1,  // both new files are complete and flushed
  journalWritten,      // the journal that can finish the commit is on the disk
  textInPlace,         // the text file is replaced
  attributesInPlace,   // the attribute file is replaced
  journalRemoved,      // the save is done
};

inline constexpr int kMemoryReserveBytes = 2000;

// What a file is on disk, as far as telling a later change goes: where it lies,
// its size and modification time, or that it is absent (all fields zero).
struct FileIdentity {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t seconds = 0;  // modification time
  std::int64_t nanoseconds = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Who a save belongs to (see kelmet/files/save_owner.h): the boot, the pid and
// the moment the process started.
struct SaveOwner {
  char bootId[40] = {};          // as the kernel gives it, without the line end; empty when unknown
  std::int64_t pid = 0;
  std::uint64_t startTime = 0;   // clock ticks after boot; 0 when unknown
};

// The journal of another editor's save under way that names the form, as the
// look at the folders that found the form locked saw it: its folder held and its
// name there, what it was, and who owns it.
struct LockingJournal {
  FilePlace place;  // not held: none is known
  FileIdentity identity;
  SaveOwner owner;
};

// What a form file on disk was when the editor last read or wrote it.
struct FileStamp {
  bool known = false;  // false: never looked at, nothing to compare
  FileIdentity file;
};

// The hooks through which tests reach what a real run reaches only by chance.
struct TestHooks {
  // When >= 0, the number of chunk/clip-block allocations that still succeed;
  // the next one fails. -1: never fail on purpose.
  std::int64_t allocationsBeforeFailure = -1;
  // Called at each step of a save's commit, so that a test can kill the process
  // exactly there.
  void (*saveStepHook)(SaveStep step) = nullptr;
  // Loading in shares, one per thread: when above 0, the smallest share in bytes
  // and the most threads (0: a share of at least 2 MiB, a thread per core), so
  // that a small form is read in shares too.
  std::int64_t loadShareBytes = 0;
  int loadThreads = 0;
};

// The search prompt as it stands before anything is typed into it.
constexpr std::array<std::uint8_t, kPromptLength> startingPromptText() {
  std::array<std::uint8_t, kPromptLength> text{};
  for (int i = 0; i < kPromptLength; ++i) text[i] = static_cast<std::uint8_t>(texts::kPromptStart[i]);
  return text;
}

struct SessionState {
  // The console: keys, mouse, speaker and screen (nullptr in a state no editor runs on).
  Console* console = nullptr;

  // Keyboard.
  std::uint8_t lastChar = 0;
  // The last key read came from a pasted text; a paste is under way (its keys
  // are typed without drawing each); a beep was asked for during it (the paste
  // beeps once, at its end).
  bool keyPasted = false;
  bool pasting = false;
  bool pasteBeepPending = false;
  // The key being acted on has beeped (or asked for the paste's beep) already.
  bool keyBeeped = false;

  // Mouse: the last report read, and the press a left drag selects from.
  MouseReport mouse{};
  bool mouseDragging = false;
  FormPosition mouseAnchor;

  // Search prompt; the prompt text is also the store of both fields.
  std::array<std::uint8_t, kPromptLength> promptText = startingPromptText();
  std::int16_t searchLength = 0;
  std::int16_t replaceLength = 0;
  std::int16_t activeField = 0;
  std::int16_t fieldCursor = 0;
  bool replaceAll = false;

  // Files: the argument as typed and the attribute file's name built from it;
  // the argument in code page 866, as the info line shows it.
  std::string textFileName;
  std::string infoLineName;
  std::string attributeFileName;
  // Where the two files live: their folders held open since the form was opened
  // (not held in a state that no editor opened), so that every save writes into
  // the folders the form came from.
  FilePlace textPlace;
  FilePlace attributePlace;
  // Neither file existed when the form was opened, and no save has created them:
  // the first save creates both and never replaces a file that appeared meanwhile.
  bool formIsNew = false;
  // The user may not write the form's files: the first edit beeps once.
  bool beepOnFirstEdit = false;
  // Another editor was saving the form when it was opened: what was read may be
  // half written, so nothing may change it until that save is over (the form is
  // then read anew).
  bool formLocked = false;
  // The journal that keeps it locked: each key looks only at it until it is gone
  // or its editor has ended, and only then at all the form's journals again.
  LockingJournal lockingJournal;
  // A notice (why a save failed, a note at start) stands in the info line in
  // place of the name and the size until the next key.
  bool noticeShown = false;
  // Both files as they were on disk when loaded or last saved.
  FileStamp textStamp;
  FileStamp attributeStamp;
  // Why the last save failed (an errno value), 0 after a save that succeeded.
  int saveError = 0;
  // Shows the progress of a long load or save (percent, or -1 for a plain tick);
  // set by the shell. Progress appears only after this many milliseconds.
  void (*showProgress)(void* state, int percent) = nullptr;
  int progressQuietMilliseconds = 500;

  // The memory reserve released by outOfMemory before it writes the dump.
  std::unique_ptr<char[]> memoryReserve;
  // Set while the emergency dump runs, so that a failure inside it cannot recurse.
  bool inEmergency = false;
  // What memory running out and the terminal going away lead to (the shell
  // installs the emergency dump).
  EmergencyExits emergencyExits;

  // What the tests steer (nothing in a real run).
  TestHooks testHooks;
};

}  // namespace kelmet
