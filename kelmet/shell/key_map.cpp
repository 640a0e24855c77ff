// The key map, a table from KeyCode to command, and the typing rule that types
// every other key with a character code (and F5, which types character 0).
#include "kelmet/shell/key_map.h"

#include <iterator>

#include "kelmet/commands/editing.h"
#include "kelmet/commands/marking.h"
#include "kelmet/commands/motion.h"
#include "kelmet/commands/search.h"
#include "kelmet/commands/selection.h"
#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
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
  state.selecting = true;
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
};
static_assert(std::size(kKeyMap) == 37, "the key map has 37 entries");

}  // namespace

void dispatchKey(EditorState& state, KeyCode key) {
  for (const KeyBinding& binding : kKeyMap) {
    if (binding.key == key) {
      binding.command(state);
      return;
    }
  }
  // Outside the map: a key with a character is typed, F5 types character 0, any
  // other extended key (F1, F4, F9, F10, Alt combinations) is dropped silently.
  if (state.lastChar != 0 || key == keys::kF5) typeCharacter(state);
}

void typeCharacter(EditorState& state) {
  locateCursor(state);
  markModified(state);
  insertCell(state, state.insertMode ? Insertion::typed : Insertion::overwrite, state.lastChar);
  cursorRight(state);
  followCursorHorizontally(state);
}

}  // namespace kelmet
