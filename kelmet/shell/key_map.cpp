// The key map, a table from KeyCode to command, and the typing rule that types
// every other key with a character code (and F5, which types character 0).
#include "kelmet/shell/key_map.h"

#include <iterator>

#include "kelmet/commands/editing.h"
#include "kelmet/commands/marking.h"
#include "kelmet/commands/motion.h"
#include "kelmet/commands/mouse.h"
#include "kelmet/shell/help_screen.h"
#include "kelmet/commands/search.h"
#include "kelmet/commands/selection.h"
#include "kelmet/commands/undo.h"
#include "kelmet/document/counter_room.h"
#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/history.h"
#include "kelmet/document/insertion.h"
#include "kelmet/shell/editor.h"
#include "kelmet/io/keyboard.h"
#include "kelmet/io/screen.h"

namespace kelmet {

namespace {

// Shift with keypad 1-4 and 6-9: the motion of the key with `selecting` set, so
// that the next loop iteration extends the selection to the new cursor position.
template <Command motion>
void selecting(EditorState& state) {
  state.document.selecting = true;
  motion(state);
}

// Each key, its command, and how that command may change the form.
constexpr KeyBinding kKeyMap[] = {
    {keys::kBackspace, backspaceCommand, FormChange::cells},
    {keys::kTab, tabCommand, FormChange::cursor},
    {keys::kEnter, enterCommand, FormChange::lines},
    {keys::kCtrlY, deleteLineCommand, FormChange::lines},
    {keys::kEsc, exitCommand, FormChange::nothing},
    {keys::kShiftDel, cutCommand, FormChange::lines},
    {keys::kShiftIns, pasteCommand, FormChange::lines},
    {keys::kShiftEnd, selecting<endCommand>, FormChange::cursor},
    {keys::kShiftDown, selecting<downCommand>, FormChange::cursor},
    {keys::kShiftPgDn, selecting<pageDownCommand>, FormChange::cursor},
    {keys::kShiftLeft, selecting<leftCommand>, FormChange::cursor},
    {keys::kShiftRight, selecting<rightCommand>, FormChange::cursor},
    {keys::kShiftHome, selecting<homeCommand>, FormChange::cursor},
    {keys::kShiftUp, selecting<upCommand>, FormChange::cursor},
    {keys::kShiftPgUp, selecting<pageUpCommand>, FormChange::cursor},
    {keys::kShiftTab, shiftTabCommand, FormChange::cursor},
    {keys::kF2, saveCommand, FormChange::nothing},
    {keys::kF3, searchCommand, FormChange::lines},
    {keys::kF6, toggleLayoutMode, FormChange::cursor},
    {keys::kF7, markHeaderCommand, FormChange::lines},
    {keys::kF8, markColumnCommand, FormChange::lines},
    {keys::kHome, homeCommand, FormChange::cursor},
    {keys::kUp, upCommand, FormChange::cursor},
    {keys::kPgUp, pageUpCommand, FormChange::cursor},
    {keys::kLeft, leftCommand, FormChange::cursor},
    {keys::kRight, rightCommand, FormChange::cursor},
    {keys::kEnd, endCommand, FormChange::cursor},
    {keys::kDown, downCommand, FormChange::cursor},
    {keys::kPgDn, pageDownCommand, FormChange::cursor},
    {keys::kIns, toggleInsertMode, FormChange::nothing},
    {keys::kDel, deleteCommand, FormChange::cells},
    {keys::kCtrlEnd, ctrlEndCommand, FormChange::cursor},
    {keys::kCtrlPgDn, ctrlPageDownCommand, FormChange::cursor},
    {keys::kCtrlHome, ctrlHomeCommand, FormChange::cursor},
    {keys::kCtrlPgUp, ctrlPageUpCommand, FormChange::cursor},
    {keys::kCtrlIns, copyCommand, FormChange::cursor},
    {keys::kCtrlDel, deleteSelectionCommand, FormChange::lines},
    {keys::kAltBackspace, undoCommand, FormChange::history},
    {keys::kF4, redoCommand, FormChange::history},
    {keys::kF1, helpCommand, FormChange::nothing},
    {keys::kMouse, mouseCommand, FormChange::cursor},
};
static_assert(std::size(kKeyMap) == 41, "the key map has 41 entries");

// Which keys continue the step of the key before: typing, Del and Backspace.
StepKind stepKindOf(const SessionState& session, KeyCode key, bool bound) {
  if (key == keys::kDel) return StepKind::deleting;
  if (key == keys::kBackspace) return StepKind::backspacing;
  if (!bound && (session.lastChar != 0 || key == keys::kF5)) return StepKind::typing;
  return StepKind::single;
}

const KeyBinding* bindingOf(KeyCode key) {
  const KeyBinding* found = nullptr;
  for (const KeyBinding& binding : kKeyMap)
    if (binding.key == key) found = &binding;
  return found;
}

}  // namespace

std::span<const KeyBinding> keyMap() { return kKeyMap; }

bool keyChangesForm(const EditorState& state, KeyCode key) {
  const KeyBinding* found = bindingOf(key);
  const bool typing = state.session.lastChar != 0 || key == keys::kF5;
  const FormChange change = found != nullptr ? found->change : (typing ? kTypingChange : FormChange::nothing);
  if (key == keys::kF2) return true;                                    // writes the files
  if (key == keys::kEnter && !state.document.layoutMode) return false;  // fill mode: moves the cursor
  return change >= FormChange::cells;
}

// Every key is one step of the history (or continues the step before).
void dispatchKey(EditorState& state, KeyCode key) {
  const KeyBinding* found = bindingOf(key);
  StepScope step(state, stepKindOf(state.session, key, found != nullptr));
  if (found != nullptr) {
    found->command(state);
  } else if (state.session.lastChar != 0 || key == keys::kF5) {
    // Outside the map: a key with a character is typed, F5 types character 0, any
    // other extended key (F9, F10, Alt combinations) is dropped silently.
    typeCharacter(state);
  }
}

void typeCharacter(EditorState& state) {
  DocumentState& document = state.document;
  locateCursor(state);
  // A character that would take the form's size or the line's length past the
  // counters is refused like a motion that cannot be made.
  const bool overwrites = !document.insertMode && document.cursorOnCell();
  const std::int64_t cells = overwrites ? 0 : 1 + document.freeColumnsToCursor();
  if (!roomFor(document, cells, 0, std::int64_t{document.cursorColumn.value()} + 1)) {
    document.cursorLine = document.prevCursorLine;
    document.cursorColumn = document.prevCursorColumn;
    beep(state.session);
    return;
  }
  const Insertion mode = document.insertMode ? Insertion::typed : Insertion::overwrite;
  CursorChange change(state, insertionReach(state, mode));
  noteEdit(state);
  bool loses = false;
  change.done(insertCell(state, mode, state.session.lastChar, &loses));
  cursorRight(state);
  followCursorHorizontally(state);
  // The field kept its width and lost its last character: the beep says so (once:
  // at the field's end the cursor may have been refused its move with a beep).
  if (loses) beepOncePerKey(state.session);
}

}  // namespace kelmet
