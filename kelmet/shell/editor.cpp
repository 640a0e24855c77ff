// Start-up, the main loop, the exit prompt and F2: the order in which the editor
// prepares its screen and store, loads the form, and then renders, reads one key
// and dispatches it until the user leaves.
#include "kelmet/shell/editor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "kelmet/commands/motion.h"
#include "kelmet/commands/selection.h"
#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/history.h"
#include "kelmet/document/line_walk.h"
#include "kelmet/document/view_positions.h"
#include "kelmet/files/dump_record.h"
#include "kelmet/files/emergency.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"
#include "kelmet/files/save_recovery.h"
#include "kelmet/platform/console.h"
#include "kelmet/platform/cp866.h"
#include "kelmet/io/key_code.h"
#include "kelmet/shell/key_map.h"
#include "kelmet/io/keyboard.h"
#include "kelmet/io/screen.h"
#include "kelmet/shell/render.h"
#include "kelmet/io/texts.h"

namespace kelmet {

namespace {

// "NN%" for a progress display.
std::string percentText(int percent) { return std::to_string(percent) + "%"; }

// Loading: the percentage under the banner; Ctrl+C ends a long load.
void showLoadProgress(void* context, int percent) {
  EditorState& state = *static_cast<EditorState*>(context);
  if (percent >= 0) {
    writeText(state.view, state.view.layout.usageCell(), std::string(texts::kLoading) + percentText(percent) + " ");
    showFrame(state);
  }
  state.session.console->showProgress(true);
}

void showNotice(EditorState& state, std::string_view text) {
  blankCells(state.view, kFileNameCell, kNoticeCells);
  writeText(state.view, kFileNameCell, text.substr(0, kNoticeCells));
  state.session.noticeShown = true;
}

// The info line shows the file name again once a notice was read (the next
// update of the info line writes it).
void clearNotice(EditorState& state) {
  if (!state.session.noticeShown) return;
  blankCells(state.view, kFileNameCell, kNoticeCells);
  state.session.noticeShown = false;
}

// Saving: the percentage on the info line (the save is never broken off).
void showSaveProgress(void* context, int percent) {
  EditorState& state = *static_cast<EditorState*>(context);
  if (percent >= 0) {
    showNotice(state, std::string(texts::kSaving) + percentText(percent));
    showFrame(state, kInfoLineOnly);
  }
  state.session.console->showProgress(false);
}

const char* saveFailureNotice(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return texts::kNoPermission;
    case EEXIST: return texts::kFileAppeared;
    case ENOSPC:
    case EDQUOT: return texts::kNoSpace;
    case EFBIG: return texts::kTooLarge;
    default: return texts::kSaveFailed;
  }
}

// The box over a form whose files another program changed: F2 writes anyway,
// any other key goes back to editing without writing.
bool confirmOverwrite(EditorState& state) {
  // Each row: a space, the text, spaces to the box's width.
  const BoxPlace box = state.view.layout.changedOnDiskBox();
  const std::size_t width = static_cast<std::size_t>(box.width);
  std::string rows(2 * width, ' ');
  const std::string_view first = texts::kChangedOnDisk;
  const std::string_view second = texts::kChangedChoice;
  rows.replace(1, first.size(), first);
  rows.replace(width + 1, second.size(), second);
  showBox(state, box, rows);
  const KeyCode key = readKey(state);
  requestFullRedraw(state.view);
  return key == keys::kF2;
}

// F2, while editing and in the exit prompt: true once the form is on disk.
bool saveWithChecks(EditorState& state) {
  SessionState& session = state.session;
  if (state.document.modified && formChangedOnDisk(state) && !confirmOverwrite(state)) return false;
  session.showProgress = showSaveProgress;
  const bool saved = saveForm(state, session.textFileName, session.attributeFileName);
  clearNotice(state);
  if (!saved) {
    showNotice(state, saveFailureNotice(session.saveError));
    beep(session);
  }
  return saved;
}

// The usage screen's line saying why, as the standard error stream gets it:
// under the usage line in its column where it fits there, else as far right as
// it fits; wider than the screen it keeps its end ("...a/b.txt: No such file or
// directory"), where the reason stands.
void writeRefusal(ViewState& view, const std::string& line) {
  constexpr std::size_t kWidth = kScreenColumns;
  std::string shown = utf8ToCp866(line);
  if (shown.size() > kWidth) shown = "..." + shown.substr(shown.size() - (kWidth - 3));
  const int column = std::min(int{kStartTextColumn.value()}, static_cast<int>(kWidth - shown.size()) + 1);
  writeText(view, cellAt(static_cast<std::int16_t>(column), view.layout.refusalRow()), shown);
}

// Fill mode starts at line 1, column 0; on a header cell the cursor goes on to
// the first field, as Tab would (with a beep when the form has none).
void goToFirstField(EditorState& state) {
  placeCursorAtStart(state);
  if (hasHeaderBit(LinePosition::start(state.document.firstLineHead).attribute())) {
    locateCursor(state);
    nextField(state, true);
  }
}

// Whether a key may go on to its command while another editor's save of the
// form was under way at the opening. Until that save is over a key that would
// change the form beeps and changes nothing. Once it is over the form is read
// anew (nothing was edited meanwhile), the cursor starts at its first field and
// the info line says so; the key that found it over runs only when it changes
// nothing, so that the user sees the form before editing it. Each key looks only
// at the journal that keeps the form locked; once that is gone or its editor has
// ended, the start's look at all the form's journals runs again (it finds another
// editor's save, or finishes what a crash left).
bool keyAllowedWhileLocked(EditorState& state, KeyCode key) {
  SessionState& session = state.session;
  if (!session.formLocked) return true;
  bool saving = stillLocks(session.lockingJournal);
  if (!saving) {
    InterruptedSave seen = finishInterruptedSave(session.textFileName, session.attributeFileName);
    saving = seen.savingElsewhere;
    session.lockingJournal = std::move(seen.lockedBy);
  }
  if (!saving && reloadForm(state)) {
    session.formLocked = false;
    goToFirstField(state);
    showNotice(state, texts::kReadAgain);
    return !keyChangesForm(state, key);
  }
  if (!keyChangesForm(state, key)) return true;
  showNotice(state, texts::kSavedByAnother);
  beep(session);
  return false;
}

}  // namespace

void refuseToStart(EditorState& state, const std::string& refusal) {
  ViewState& view = state.view;
  SessionState& session = state.session;
  for (ScreenCell& cell : view.screen) cell = {0, kFrameColour};
  writeText(view, view.layout.bannerCell(), texts::kBanner);
  writeText(view, view.layout.usageCell(), texts::kUsage);
  std::string why = refusalLine(refusal);
  why.pop_back();  // its line end
  writeRefusal(view, why);
  showFrame(state);
  readKey(state);
  session.console->writeError(std::string(texts::kUsage) + "\n" + refusalLine(refusal));
  endProgramThrough(*session.console, session.lastChar);
}

void runKelmet(EditorState& state, const std::optional<std::string>& fileName) {
  ViewState& view = state.view;
  SessionState& session = state.session;
  // Memory running out and the terminal going away end in the emergency dump.
  installEmergencyExits(state);
  view.layout.rows = session.console->screenRows();
  for (ScreenCell& cell : view.screen) cell.colour = kFrameColour;
  writeText(view, view.layout.bannerCell(), texts::kBanner);

  if (!fileName) refuseToStart(state, "no form named on the command line");
  const std::string attributeName = findAttributeFile(*fileName);
  // A save that a crash interrupted is finished before the form is read.
  InterruptedSave recovered = finishInterruptedSave(*fileName, attributeName);
  if (!recovered.line.empty()) session.console->writeError(refusalLine(recovered.line));
  for (const std::string& line : recovered.leftAlone) session.console->writeError(refusalLine(line));
  FormOpening form = openForm(*fileName, attributeName, state.document.counterLimit);
  if (!form) refuseToStart(state, form.refusal);

  showFrame(state);
  toggleInsertMode(state);
  // The argument arrives in the terminal's encoding (UTF-8); the info line shows
  // it in code page 866 (updateInfoLine writes it, fitted before the size field).
  session.infoLineName = utf8ToCp866(*fileName);
  switch (recovered.outcome) {
    case InterruptedSave::Outcome::none: break;
    case InterruptedSave::Outcome::completed: showNotice(state, texts::kSaveCompleted); break;
    case InterruptedSave::Outcome::keptApart: showNotice(state, texts::kSaveKeptApart); break;
    case InterruptedSave::Outcome::notCompleted: showNotice(state, texts::kSaveNotCompleted); break;
  }
  view.screen[kSeparatorCell.value()].character = ':';
  writeText(view, view.layout.keyHintsCell(), texts::kKeyHints);

  // The 2000-byte reserve that the out-of-memory path gives back before it writes
  // the dump (written once, so that it is real memory). Nothing else is allocated
  // yet, so a refusal here ends the program plainly.
  session.memoryReserve.reset(new (std::nothrow) char[kMemoryReserveBytes]);
  if (!session.memoryReserve) {
    session.console->writeError("kelmet: out of memory\n");
    endProgramThrough(*session.console, 3);
  }
  std::memset(session.memoryReserve.get(), 0, kMemoryReserveBytes);
  session.textFileName = *fileName;
  session.attributeFileName = attributeName;

  session.formIsNew = form.isNew;
  // Saves go into the folders the form was opened from, held from now on.
  session.textPlace = std::move(form.textPlace);
  session.attributePlace = std::move(form.attributePlace);
  recordFilesOnDisk(state);

  createStore(state);
  session.showProgress = showLoadProgress;
  if (!loadForm(state, form)) refuseToStart(state, form.refusal);
  session.showProgress = nullptr;
  if (form.looksLikeUtf8) showNotice(state, texts::kLooksLikeUtf8);
  // Said until the first key, and with one beep at the first edit.
  session.beepOnFirstEdit = form.readOnly;
  if (form.readOnly) showNotice(state, texts::kReadOnly);
  // Unsaved work of an earlier run waits in a dump: said until the first key,
  // and again on the error stream once the terminal is back.
  if (const std::optional<FoundDump> dump = findNewerDump(session.textPlace, session.attributePlace)) {
    const std::string line = texts::kDumpWaiting + dump->command;
    showNotice(state, utf8ToCp866(line));
    session.console->writeError(refusalLine(line));
  }
  session.formLocked = recovered.savingElsewhere;
  session.lockingJournal = std::move(recovered.lockedBy);
  if (session.formLocked) showNotice(state, texts::kSavedByAnother);

  goToFirstField(state);
  // The key-hint line has no room for F1: where nothing else is said at start,
  // the info line names the help key until the first key.
  if (!session.noticeShown) showNotice(state, texts::kHelpHint);
  mainLoop(state);
}

void beginKey(EditorState& state) {
  DocumentState& document = state.document;
  ViewState& view = state.view;
  view.cursorScreenColumn = screenColumnOf(view, document.cursorColumn);
  view.topLine = topLineFor(document.cursorLine, view.cursorRow);
  if (document.selecting) {
    updateSelection(state);
    requestFullRedraw(view);
  }
  document.wasSelecting = document.selecting;
  document.selecting = false;
  // The position the coming key found, for the commands that restore it.
  document.prevCursorLine = document.cursorLine;
  document.prevCursorColumn = document.cursorColumn;
  state.session.keyBeeped = false;
}

namespace {

// Between two keys of a paste nothing is drawn (a large paste would otherwise
// repaint the window once per character); beginKey still records the position
// before each key. The paste's end draws it all.
void prepareWithoutDrawing(EditorState& state) { beginKey(state); }

}  // namespace

void drawFrame(EditorState& state) {
  ViewState& view = state.view;
  beginKey(state);
  if (view.refreshRows != kInfoLineOnly) renderWindow(state);
  updateInfoLine(state);
  placeCursor(view, view.cursorScreenColumn, view.cursorRow);
  showFrame(state, view.refreshRows == kInfoLineOnly ? kInfoLineOnly : kMaxScreenRows);
  view.refreshRows = kInfoLineOnly;
}

void mainLoop(EditorState& state) {
  SessionState& session = state.session;
  // A paste from the terminal is one step of the history, however many lines
  // it types: one undo takes it all back.
  bool inPasteStep = false;
  for (;;) {
    if (session.pasting)
      prepareWithoutDrawing(state);
    else
      drawFrame(state);
    const KeyCode key = readKey(state, true);
    if (key == keys::kResize) continue;  // no key: the next frame shows the new height
    if (inPasteStep != session.keyPasted) {
      if (inPasteStep)
        endStep(state);
      else
        beginStep(state, StepKind::single);
      inPasteStep = session.keyPasted;
    }
    clearNotice(state);
    if (keyAllowedWhileLocked(state, key)) dispatchKey(state, key);
    if (session.beepOnFirstEdit && state.document.modified) {
      session.beepOnFirstEdit = false;
      beep(session);
    }
    if (inPasteStep && !session.pasting) {
      endStep(state);
      inPasteStep = false;
    }
  }
}

void exitCommand(EditorState& state) {
  SessionState& session = state.session;
  if (!state.document.modified) endProgramThrough(*session.console, 27);

  showBoxText(state, state.view.layout.exitPromptBox(), texts::kExitPrompt);
  const KeyCode key = readKey(state);
  if (session.keyPasted) {
    // A paste answers no question: it closes the box like any key, and none of
    // it is typed into the form the user was about to leave.
    while (session.pasting) readKey(state);
  } else if (key == keys::kF2) {
    // Only a save that succeeded ends the program: a failed one would throw every
    // change away, so the editor beeps and goes back to the still modified form.
    if (saveWithChecks(state)) endProgramThrough(*session.console, 0);
  } else if (key == keys::kF9) {
    endProgramThrough(*session.console, 0);
  }
  requestFullRedraw(state.view);
}

void saveCommand(EditorState& state) {
  saveWithChecks(state);
  requestFullRedraw(state.view);
}

}  // namespace kelmet
