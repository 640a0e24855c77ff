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
  return state.session.promptText.data() + kSearchFieldStart + kPromptRowLength * state.session.activeField;
}
std::int16_t& activeFieldLength(EditorState& state) {
  return state.session.activeField == 0 ? state.session.searchLength : state.session.replaceLength;
}

void drawPrompt(EditorState& state) {
  if (activeFieldLength(state) < state.session.fieldCursor || state.session.fieldCursor == kPromptFieldWidth) state.session.fieldCursor -= 1;
  const BoxPlace box = state.view.layout.searchPromptBox();
  placeCursor(state.view, kFieldColumn + state.session.fieldCursor, box.top + state.session.activeField);
  showBoxText(state, box,
          std::string_view(reinterpret_cast<const char*>(state.session.promptText.data()), kPromptLength));
}

// Del in the field: the text after the cursor closes up, an empty place at its end.
void deleteInField(EditorState& state) {
  std::uint8_t* field = activeFieldText(state);
  std::int16_t& length = activeFieldLength(state);
  const int p = state.session.fieldCursor;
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
  const int p = state.session.fieldCursor;
  if (p == length) {
    length += 1;
  } else if (state.document.insertMode && length < kPromptFieldWidth) {
    for (int i = length; i > p; --i) field[i] = field[i - 1];
    length += 1;
  }
  field[p] = character;
  state.session.fieldCursor += 1;
}

}  // namespace

void searchCommand(EditorState& state) {
  for (;;) {
    drawPrompt(state);
    const KeyCode key = readKey(state);
    // A line end in a pasted text runs no search or replacement: only the
    // characters of a paste go into the field.
    if (state.session.keyPasted && key == keys::kEnter) continue;
    switch (key) {
      case keys::kBackspace:
        if (state.session.fieldCursor == 0) break;
        state.session.fieldCursor -= 1;
        deleteInField(state);
        break;
      case keys::kDel:
        deleteInField(state);
        break;
      case keys::kEnter:
        state.session.replaceAll = state.session.activeField == 1;
        runSearch(state);
        return;
      case keys::kF3:
        state.session.replaceAll = false;
        runSearch(state);
        return;
      case keys::kF4:
        state.session.replaceAll = true;
        runSearch(state);
        return;
      case keys::kEsc:
        requestFullRedraw(state.view);
        return;
      case keys::kUp:
        state.session.activeField = 0;
        state.session.fieldCursor = 0;
        break;
      case keys::kDown:
        state.session.activeField = 1;
        state.session.fieldCursor = 0;
        break;
      case keys::kLeft:
        if (state.session.fieldCursor > 0) state.session.fieldCursor -= 1;
        break;
      case keys::kRight:
        state.session.fieldCursor += 1;
        break;
      case keys::kHome:
        state.session.fieldCursor = 0;
        break;
      case keys::kEnd:
        state.session.fieldCursor = activeFieldLength(state);
        break;
      case keys::kIns:
        toggleInsertMode(state);
        break;
      default:
        if (state.session.lastChar != 0) typeInField(state, state.session.lastChar);
        break;
    }
  }
}

}  // namespace kelmet
