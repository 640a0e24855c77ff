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

constexpr KeyBinding kKeyMap[] = {
    {keys::kBackspace, backspaceCommand},
    {keys::kTab, tabCommand},
    {keys::kEnter, enterCommand},
    {keys::kCtrlY, deleteLineCommand},
    {keys::kEsc, exitCommand},
    {keys::kShiftDel, cutCommand},
    {keys::kShiftIns, pasteCommand},
    {keys::kShiftEnd, selecting<endCommand>},
    {keys::kShiftDown, selecting<downCommand>},
    {keys::kShiftPgDn, selecting<pageDownCommand>},
    {keys::kShiftLeft, selecting<leftCommand>},
    {keys::kShiftRight, selecting<rightCommand>},
    {keys::kShiftHome, selecting<homeCommand>},
    {keys::kShiftUp, selecting<upCommand>},
    {keys::kShiftPgUp, selecting<pageUpCommand>},
    {keys::kShiftTab, shiftTabCommand},
    {keys::kF2, saveCommand},
    {keys::kF3, searchCommand},
    {keys::kF6, toggleLayoutMode},
    {keys::kF7, markHeaderCommand},
    {keys::kF8, markColumnCommand},
    {keys::kHome, homeCommand},
    {keys::kUp, upCommand},
    {keys::kPgUp, pageUpCommand},
    {keys::kLeft, leftCommand},
    {keys::kRight, rightCommand},
    {keys::kEnd, endCommand},
    {keys::kDown, downCommand},
    {keys::kPgDn, pageDownCommand},
    {keys::kIns, toggleInsertMode},
    {keys::kDel, deleteCommand},
    {keys::kCtrlEnd, ctrlEndCommand},
    {keys::kCtrlPgDn, ctrlPageDownCommand},
    {keys::kCtrlHome, ctrlHomeCommand},
    {keys::kCtrlPgUp, ctrlPageUpCommand},
    {keys::kCtrlIns, copyCommand},
    {keys::kCtrlDel, deleteSelectionCommand},
    {keys::kAltBackspace, undoCommand},
    {keys::kF4, redoCommand},
    {keys::kF1, helpCommand},
    {keys::kMouse, mouseCommand},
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
  if (found == nullptr) return state.session.lastChar != 0 || key == keys::kF5;
  constexpr Command kChanging[] = {backspaceCommand,  deleteCommand,     deleteLineCommand, cutCommand,
                                   pasteCommand,      deleteSelectionCommand, markHeaderCommand,
                                   markColumnCommand, undoCommand,       redoCommand,       searchCommand,
                                   saveCommand};
  for (Command command : kChanging)
    if (found->command == command) return true;
  return found->command == enterCommand && state.document.layoutMode;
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
  const std::int64_t cells = overwrites ? 0 : 1 + paddingToCursor(document);
  if (!roomFor(document, cells, 0, std::int64_t{document.cursorColumn.value()} + 1)) {
    document.cursorLine = document.prevCursorLine;
    document.cursorColumn = document.prevCursorColumn;
    beep(state.session);
    return;
  }
  const Insertion mode = document.insertMode ? Insertion::typed : Insertion::overwrite;
  const bool loses = insertionLosesCharacter(state, mode);
  CursorChange change(state, insertionReach(state, mode));
  noteEdit(state);
  change.done(insertCell(state, mode, state.session.lastChar));
  cursorRight(state);
  followCursorHorizontally(state);
  // The field kept its width and lost its last character: the beep says so (once:
  // at the field's end the cursor may have been refused its move with a beep).
  if (loses) beepOncePerKey(state.session);
}

}  // namespace kelmet
