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
inline constexpr ScreenColumn kFieldColumn = ScreenLayout{}.searchPromptBox().left + (1 + kSearchFieldStart);

std::uint8_t* activeFieldText(SessionState& session) {
  return session.promptText.data() + kSearchFieldStart + kPromptRowLength * session.activeField;
}
std::int16_t& activeFieldLength(SessionState& session) {
  return session.activeField == 0 ? session.searchLength : session.replaceLength;
}

void drawPrompt(EditorState& state) {
  SessionState& session = state.session;
  if (activeFieldLength(session) < session.fieldCursor || session.fieldCursor == kPromptFieldWidth)
    session.fieldCursor -= 1;
  const BoxPlace box = state.view.layout.searchPromptBox();
  placeCursor(state.view, kFieldColumn + session.fieldCursor, box.top + session.activeField);
  showBoxText(state, box,
          std::string_view(reinterpret_cast<const char*>(session.promptText.data()), kPromptLength));
}

// Del in the field: the text after the cursor closes up, an empty place at its end.
void deleteInField(EditorState& state) {
  SessionState& session = state.session;
  std::uint8_t* field = activeFieldText(session);
  std::int16_t& length = activeFieldLength(session);
  const int p = session.fieldCursor;
  if (p < length) {
    for (int i = p; i + 1 < length; ++i) field[i] = field[i + 1];
    field[length - 1] = '_';
    length -= 1;
  } else {
    field[p] = '_';
  }
}

void typeInField(EditorState& state, std::uint8_t character) {
  SessionState& session = state.session;
  std::uint8_t* field = activeFieldText(session);
  std::int16_t& length = activeFieldLength(session);
  const int p = session.fieldCursor;
  if (p == length) {
    length += 1;
  } else if (state.document.insertMode && length < kPromptFieldWidth) {
    for (int i = length; i > p; --i) field[i] = field[i - 1];
    length += 1;
  }
  field[p] = character;
  session.fieldCursor += 1;
}

}  // namespace

void searchCommand(EditorState& state) {
  SessionState& session = state.session;
  for (;;) {
    drawPrompt(state);
    const KeyCode key = readKey(state);
    // A line end in a pasted text runs no search or replacement: only the
    // characters of a paste go into the field.
    if (session.keyPasted && key == keys::kEnter) continue;
    switch (key) {
      case keys::kBackspace:
        if (session.fieldCursor == 0) break;
        session.fieldCursor -= 1;
        deleteInField(state);
        break;
      case keys::kDel:
        deleteInField(state);
        break;
      case keys::kEnter:
        session.replaceAll = session.activeField == 1;
        runSearch(state);
        return;
      case keys::kF3:
        session.replaceAll = false;
        runSearch(state);
        return;
      case keys::kF4:
        session.replaceAll = true;
        runSearch(state);
        return;
      case keys::kEsc:
        requestFullRedraw(state.view);
        return;
      case keys::kUp:
        session.activeField = 0;
        session.fieldCursor = 0;
        break;
      case keys::kDown:
        session.activeField = 1;
        session.fieldCursor = 0;
        break;
      case keys::kLeft:
        if (session.fieldCursor > 0) session.fieldCursor -= 1;
        break;
      case keys::kRight:
        session.fieldCursor += 1;
        break;
      case keys::kHome:
        session.fieldCursor = 0;
        break;
      case keys::kEnd:
        session.fieldCursor = activeFieldLength(session);
        break;
      case keys::kIns:
        toggleInsertMode(state);
        break;
      default:
        if (session.lastChar != 0) typeInField(state, session.lastChar);
        break;
    }
  }
}

}  // namespace kelmet
