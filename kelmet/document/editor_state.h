// EditorState: the editor's one state record. Every command is an operation on it.
// It owns the line store, the cut buffer and the screen image; a fresh state is a
// fresh editor (tests build as many as they like).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "kelmet/document/chunk_pool.h"
#include "kelmet/document/cut_buffer.h"
#include "kelmet/document/emergency_exits.h"
#include "kelmet/document/history.h"
#include "kelmet/document/line_chunk.h"
#include "kelmet/document/prompt_text.h"
#include "kelmet/document/screen_layout.h"
#include "kelmet/platform/descriptors.h"
#include "kelmet/platform/input_event.h"
#include "kelmet/platform/screen_image.h"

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

// A (line, column) position; lines from 1, columns from 0. Compared in reading order.
struct Mark {
  std::int32_t line = 0;
  std::int32_t column = 0;
  friend bool operator==(const Mark&, const Mark&) = default;
};
inline bool before(const Mark& a, const Mark& b) {
  return a.line < b.line || (a.line == b.line && a.column < b.column);
}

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

// What a form file on disk was when the editor last read or wrote it.
struct FileStamp {
  bool known = false;  // false: never looked at, nothing to compare
  FileIdentity file;
};

// What the next frame composes anew (refreshRows): all rows (the window is
// rebuilt; the PC's 25 stand for however many the screen has), or the info line
// alone.
inline constexpr std::int16_t kFullRedraw = kScreenRows;
inline constexpr std::int16_t kInfoLineOnly = 1;

// The hooks through which tests reach what a real run reaches only by chance.
struct TestHooks {
  // When >= 0, the number of chunk/clip-block allocations that still succeed;
  // the next one fails. -1: never fail on purpose.
  std::int64_t allocationsBeforeFailure = -1;
  // Called at each step of a save's commit, so that a test can kill the process
  // exactly there.
  void (*saveStepHook)(SaveStep step) = nullptr;
};

struct EditorState {
  EditorState();
  ~EditorState();  // frees the store and the cut buffer (the program itself never frees them)
  EditorState(const EditorState&) = delete;
  EditorState& operator=(const EditorState&) = delete;

  // Cursor and window.
  std::int32_t cursorLine = 1;
  std::int32_t cursorColumn = 0;
  std::int16_t cursorRow = kWindowTopRow;  // screen row of the cursor line, in the window
  std::int16_t cursorScreenColumn = 1;  // 1..80
  std::int32_t topLine = 1;
  LineChunk* topLineHead = nullptr;
  std::int32_t leftColumn = 0;

  // Counters.
  std::int32_t lineCount = 1;
  std::int32_t charCount = 0;  // size of the form as a text file
  // The largest value lineCount, charCount and a line's length may reach; an edit
  // that would pass it is refused. Tests make it small.
  std::int64_t counterLimit = 2147483647;

  // The store and the cursor's place in it (valid after locateCursor).
  LineChunk* firstLineHead = nullptr;
  LineChunk* currentLineHead = nullptr;
  LineChunk* currentChunk = nullptr;
  std::int32_t chunkRemainder = 0;
  std::int32_t chunkOffset = 0;
  LineChunk* spareChunk = nullptr;
  // Head of the form's last line, kept by split and join once it is known
  // (nullptr: not known yet; the first Ctrl-End finds it by walking).
  LineChunk* lastLineHead = nullptr;

  // Selection: selStart inclusive, selEnd exclusive, selStart never after selEnd.
  Mark selStart;
  Mark selEnd;

  std::int32_t prevCursorLine = 1;
  std::int32_t prevCursorColumn = 0;

  bool insertMode = false;  // turned on by the start-up toggle
  bool modified = false;
  bool layoutMode = false;
  bool selecting = false;
  bool wasSelecting = false;
  std::int16_t refreshRows = kFullRedraw;

  // Keyboard.
  std::uint8_t lastChar = 0;
  // The last key read came from a pasted text; a paste is under way (its keys
  // are typed without drawing each); a beep was asked for during it (the paste
  // beeps once, at its end).
  bool keyPasted = false;
  bool pasting = false;
  bool pasteBeepPending = false;

  // Cut buffer: newest block and the bytes used in it (0..40, even).
  ClipBlock* cutBufferHead = nullptr;
  std::int16_t cutBufferFill = 0;

  // Search prompt; the prompt text is also the store of both fields.
  std::array<std::uint8_t, kPromptLength> promptText{};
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
  // A notice (why a save failed, a note at start) stands in the info line in
  // place of the name and the size until the next key.
  bool noticeShown = false;

  // Mouse: the last report read, and the press a left drag selects from.
  MouseReport mouse{};
  bool mouseDragging = false;
  Mark mouseAnchor;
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

  // Where every chunk of the store comes from; destroyed with the state.
  ChunkPool chunkPool;

  // What the steps so far changed, for undo and redo.
  History history;

  ScreenImage screen{};
  // The screen's rows and where everything stands on them.
  ScreenLayout layout;
  // Where the next frame puts the cursor (1-based screen position).
  std::int16_t frameCursorColumn = 1;
  std::int16_t frameCursorRow = 1;
  Console* console = nullptr;

  // What the tests steer (nothing in a real run).
  TestHooks testHooks;
  // Set while the emergency dump runs, so that a failure inside it cannot recurse.
  bool inEmergency = false;
  // What memory running out and the terminal going away lead to (the shell
  // installs the emergency dump).
  EmergencyExits emergencyExits;
};

// Creates line 1 and the spare chunk and the first ClipBlock, as start-up does
// (newSpareChunk; first ClipBlock; spare becomes line 1; newSpareChunk).
void createStore(EditorState& state);

// Asks the next frame to render the window and copy the whole screen.
inline void requestFullRedraw(EditorState& state) { state.refreshRows = kFullRedraw; }

// Marks the form modified and asks for a full redraw, which also brings the
// modified marker onto the screen.
void markModified(EditorState& state);

}  // namespace kelmet
