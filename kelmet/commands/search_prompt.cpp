// The search prompt: a two-row box over the lower text window whose text is also
// the store of the search and replace fields. It reads keys itself until a search
// run or Esc closes it.
#include <cstdint>
#include <string_view>

#include "kelmet/commands/search.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/io/key_code.h"
#include "kelmet/io/keyboard.h"
#include "kelmet/io/screen.h"

namespace kelmet {

namespace {

// The box: the prompt text behind one blank cell, shown as two rows of the
// prompt's row length; both fields start at the same screen column.
inline constexpr int kFieldColumn = ScreenLayout{}.searchPromptBox().left + 1 + kSearchFieldStart;

std::uint8_t* activeFieldText(EditorState& state) {
  return state.promptText.data() + kSearchFieldStart + kPromptRowLength * state.activeField;
}
std::int16_t& activeFieldLength(EditorState& state) {
  return state.activeField == 0 ? state.searchLength : state.replaceLength;
}

void drawPrompt(EditorState& state) {
  if (activeFieldLength(state) < state.fieldCursor || state.fieldCursor == kPromptFieldWidth) state.fieldCursor -= 1;
  const BoxPlace box = state.layout.searchPromptBox();
  placeCursor(state, kFieldColumn + state.fieldCursor, box.top + state.activeField);
  showBoxText(state, box,
          std::string_view(reinterpret_cast<const char*>(state.promptText.data()), kPromptLength));
}

// Del in the field: the text after the cursor closes up, an empty place at its end.
void deleteInField(EditorState& state) {
  std::uint8_t* field = activeFieldText(state);
  std::int16_t& length = activeFieldLength(state);
  const int p = state.fieldCursor;
  if (p < length) {
    for (int i = p; i + 1 < length; ++i) field[i] = field[i + 1];
    field[length - 1] = '_';
    length -= 1;
  } else {
    field[p] = '_';
  }
}

void typeInField(EditorState& state, std::uint8_t character) {
  std::uint8_t* field = activeFieldText(state);
  std::int16_t& length = activeFieldLength(state);
  const int p = state.fieldCursor;
  if (p == length) {
    length += 1;
  } else if (state.insertMode && length < kPromptFieldWidth) {
    for (int i = length; i > p; --i) field[i] = field[i - 1];
    length += 1;
  }
  field[p] = character;
  state.fieldCursor += 1;
}

}  // namespace

void searchCommand(EditorState& state) {
  for (;;) {
    drawPrompt(state);
    const KeyCode key = readKey(state);
    // A line end in a pasted text runs no search or replacement: only the
    // characters of a paste go into the field.
    if (state.keyPasted && key == keys::kEnter) continue;
    switch (key) {
      case keys::kBackspace:
        if (state.fieldCursor == 0) break;
        state.fieldCursor -= 1;
        deleteInField(state);
        break;
      case keys::kDel:
        deleteInField(state);
        break;
      case keys::kEnter:
        state.replaceAll = state.activeField == 1;
        runSearch(state);
        return;
      case keys::kF3:
        state.replaceAll = false;
        runSearch(state);
        return;
      case keys::kF4:
        state.replaceAll = true;
        runSearch(state);
        return;
      case keys::kEsc:
        requestFullRedraw(state);
        return;
      case keys::kUp:
        state.activeField = 0;
        state.fieldCursor = 0;
        break;
      case keys::kDown:
        state.activeField = 1;
        state.fieldCursor = 0;
        break;
      case keys::kLeft:
        if (state.fieldCursor > 0) state.fieldCursor -= 1;
        break;
      case keys::kRight:
        state.fieldCursor += 1;
        break;
      case keys::kHome:
        state.fieldCursor = 0;
        break;
      case keys::kEnd:
        state.fieldCursor = activeFieldLength(state);
        break;
      case keys::kIns:
        toggleInsertMode(state);
        break;
      default:
        if (state.lastChar != 0) typeInField(state, state.lastChar);
        break;
    }
  }
}

}  // namespace kelmet
