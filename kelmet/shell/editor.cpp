// Start-up, the main loop, the exit prompt and F2: the order in which the editor
// prepares its screen and store, loads the form, and then renders, reads one key
// and dispatches it until the user leaves.
#include "kelmet/shell/editor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "kelmet/commands/motion.h"
#include "kelmet/commands/selection.h"
#include "kelmet/document/cursor.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_walk.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"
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

constexpr int kBannerCell = 898;      // row 11, column 18
constexpr int kUsageCell = 978;       // row 12, column 18
constexpr int kFileNameCell = 1;
constexpr int kSeparatorCell = 55;
constexpr int kKeyHintsCell = 1921;

// The argument arrives in the terminal's encoding (UTF-8); the info line shows it
// in code page 866, and only as much of it as fits before the end of row 0.
std::string infoLineName(const std::string& argument) {
  std::string name = utf8ToCp866(argument);
  if (name.size() > kScreenColumns - kFileNameCell) name.resize(kScreenColumns - kFileNameCell);
  return name;
}

}  // namespace

void refuseToStart(EditorState& state, const std::string& refusal) {
  for (ScreenCell& cell : state.screen) cell = {0, kFrameColour};
  writeText(state, kBannerCell, texts::kBanner);
  writeText(state, kUsageCell, texts::kUsage);
  copyToScreen(state, 1, 1, kScreenColumns, kScreenRows, 0);
  readKey(state);
  state.console->writeError(std::string(texts::kUsage) + "\n" + refusalLine(refusal));
  endProgramThrough(*state.console, state.lastChar);
}

void runKelmet(EditorState& state, const std::optional<std::string>& fileName) {
  for (ScreenCell& cell : state.screen) cell.colour = kFrameColour;
  writeText(state, kBannerCell, texts::kBanner);

  if (!fileName) refuseToStart(state, "no form named on the command line");
  const std::string attributeName = attributeFileNameFor(*fileName);
  FormOpening form = openForm(*fileName, attributeName, state.counterLimit);
  if (!form) refuseToStart(state, form.refusal);

  copyToScreen(state, 1, 1, kScreenColumns, kScreenRows, 0);
  toggleInsertMode(state);
  writeText(state, kFileNameCell, infoLineName(*fileName));
  state.screen[kSeparatorCell].character = ':';
  writeText(state, kKeyHintsCell, texts::kKeyHints);

  // The 2000-byte reserve that the out-of-memory path gives back before it writes
  // the dump (written once, so that it is real memory). Nothing else is allocated
  // yet, so a refusal here ends the program plainly.
  state.memoryReserve.reset(new (std::nothrow) char[kMemoryReserveBytes]);
  if (!state.memoryReserve) {
    state.console->writeError("kelmet: out of memory\n");
    endProgramThrough(*state.console, 3);
  }
  std::memset(state.memoryReserve.get(), 0, kMemoryReserveBytes);
  state.textFileName = *fileName;
  state.attributeFileName = attributeName;

  state.formIsNew = form.isNew;

  createStore(state);
  if (!loadForm(state, form)) refuseToStart(state, form.refusal);

  // Fill mode starts at line 1, column 0; on a header cell the cursor goes on to
  // the first field, as Tab would (with a beep when the form has none).
  state.cursorLine = 1;
  state.cursorColumn = 0;
  state.cursorRow = 2;
  state.topLine = 1;
  state.topLineHead = state.firstLineHead;
  state.leftColumn = 0;
  if (hasHeaderBit(LinePosition::start(state.firstLineHead).attribute())) {
    locateCursor(state);
    nextField(state, true);
  }
  mainLoop(state);
}

void drawFrame(EditorState& state) {
  state.cursorScreenColumn = static_cast<std::int16_t>(state.cursorColumn - state.leftColumn + 1);
  state.topLine = state.cursorLine - state.cursorRow + 2;
  if (state.selecting) {
    updateSelection(state);
    state.refreshRows = 25;
  }
  state.wasSelecting = state.selecting;
  state.selecting = false;
  if (state.refreshRows != 1) renderWindow(state);
  updateInfoLine(state);
  placeCursor(state, state.cursorScreenColumn, state.cursorRow);
  copyToScreen(state, 1, 1, kScreenColumns, state.refreshRows, 0);
  state.refreshRows = 1;
}

void mainLoop(EditorState& state) {
  for (;;) {
    drawFrame(state);
    const KeyCode key = readKey(state);
    dispatchKey(state, key);
  }
}

void exitCommand(EditorState& state) {
  if (!state.modified) endProgramThrough(*state.console, 27);

  writeText(state, kStagingCell + 1, texts::kExitPrompt);
  copyToScreen(state, 1, 22, 15, 23, kStagingCell);
  const KeyCode key = readKey(state);
  if (key == keys::kF2) {
    // Only a save that succeeded ends the program: a failed one would throw every
    // change away, so the editor beeps and goes back to the still modified form.
    if (saveForm(state, state.textFileName, state.attributeFileName)) endProgramThrough(*state.console, 0);
    beep(state);
  } else if (key == keys::kF9) {
    endProgramThrough(*state.console, 0);
  }
  state.refreshRows = 25;
}

void saveCommand(EditorState& state) {
  if (!saveForm(state, state.textFileName, state.attributeFileName)) beep(state);
  state.refreshRows = 25;
}

}  // namespace kelmet
