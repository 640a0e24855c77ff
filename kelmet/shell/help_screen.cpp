// The help screen: the rows of the key help table group by group, what the
// colours mean and how to leave, on pages of the text window's rows, in the
// frame colours. It is composed in the window rows of the screen image, which the
// next full redraw rebuilds from the form.
#include "kelmet/shell/help_screen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/io/key_code.h"
#include "kelmet/io/keyboard.h"
#include "kelmet/io/screen.h"
#include "kelmet/platform/console.h"
#include "kelmet/platform/cp866.h"
#include "kelmet/shell/key_help.h"

namespace kelmet {

namespace {

constexpr int kFirstRow = imageRowOf(kWindowTopRow);  // image rows of the text window
// A title row and a footer row on each page, the body between them.
int bodyRows(const EditorState& state) { return state.view.layout.windowRows() - 2; }
constexpr int kNameWidth = 24;
constexpr std::size_t kTextWidth = kScreenColumns - 2;  // a blank cell at either side
constexpr std::uint8_t kHeadingColour = 0x74;  // red on grey

struct HelpLine {
  std::string text;  // code page 866
  std::uint8_t colour = kFrameColour;
};

// Appends `lead` followed by `text`, breaking the text at spaces onto lines
// indented under the text's column so that no line runs past the window.
void addWrapped(std::vector<HelpLine>& lines, std::string lead, const std::string& text) {
  const std::size_t indent = std::min<std::size_t>(2 + kNameWidth, lead.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t room = kTextWidth > lead.size() ? kTextWidth - lead.size() : 1;
    if (text.size() - at <= room) {
      lines.push_back({lead + text.substr(at)});
      return;
    }
    std::size_t cut = text.rfind(' ', at + room);
    if (cut == std::string::npos || cut <= at) cut = at + room;  // one word longer than the room
    lines.push_back({lead + text.substr(at, cut - at)});
    at = cut;
    while (at < text.size() && text[at] == ' ') ++at;
    lead.assign(indent, ' ');
  }
}

std::vector<HelpLine> helpLines() {
  std::vector<HelpLine> lines;
  bool first = true;
  KeyGroup group{};
  for (const KeyHelp& row : keyHelp()) {
    if (first || row.group != group) {
      lines.push_back({utf8ToCp866(keyGroupTitle(row.group)), kHeadingColour});
      group = row.group;
      first = false;
    }
    // Padded in screen cells (code page 866 bytes), not in UTF-8 bytes.
    std::string names = utf8ToCp866(row.shown != nullptr ? row.shown : row.names);
    names.resize(std::max<std::size_t>(names.size() + 1, kNameWidth), ' ');
    addWrapped(lines, "  " + names, utf8ToCp866(row.help));
  }
  lines.push_back({});
  lines.push_back({utf8ToCp866("Цвета"), kHeadingColour});
  lines.push_back({utf8ToCp866("  графа (поле для заполнения)"), 0x1F});
  lines.push_back({utf8ToCp866("  заголовок (постоянный текст бланка)"), 0x50});
  lines.push_back({utf8ToCp866("  выделенная графа"), 0x31});
  lines.push_back({utf8ToCp866("  выделенный заголовок"), 0x62});
  return lines;
}

void drawPage(EditorState& state, const std::vector<HelpLine>& lines, int page, int pages) {
  auto put = [&](int row, const std::string& text, std::uint8_t colour) {
    ScreenCell* cells = &state.view.screen[(kFirstRow + row) * kScreenColumns];
    for (int x = 0; x < kScreenColumns; ++x)
      cells[x] = {x >= 1 && x - 1 < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[x - 1]) : std::uint8_t{0},
                  kFrameColour};
    // A coloured line shows its colour behind its text only.
    for (int x = 1; x <= static_cast<int>(text.size()) && x < kScreenColumns; ++x) cells[x].colour = colour;
  };
  std::string title = utf8ToCp866("KELMET - клавиши");
  if (pages > 1) title += "  (" + std::to_string(page + 1) + "/" + std::to_string(pages) + ")";
  put(0, title, kHeadingColour);
  const int body = bodyRows(state);
  for (int i = 0; i < body; ++i) {
    const std::size_t at = static_cast<std::size_t>(page * body + i);
    if (at < lines.size())
      put(1 + i, lines[at].text, lines[at].colour);
    else
      put(1 + i, "", kFrameColour);
  }
  put(state.view.layout.windowRows() - 1,
      utf8ToCp866(pages > 1 ? "PgDn, PgUp - страницы; любая другая клавиша - возврат" : "Любая клавиша - возврат"),
      kFrameColour);
  showFrame(state);
}

}  // namespace

void helpCommand(EditorState& state) {
  SessionState& session = state.session;
  const std::vector<HelpLine> lines = helpLines();
  const std::size_t body = static_cast<std::size_t>(bodyRows(state));
  const int pages = static_cast<int>((lines.size() + body - 1) / body);
  int page = 0;
  // No cursor blinks in the middle of the help text.
  session.console->setCursorShape(kHiddenCursorLine, 0);
  for (;;) {
    drawPage(state, lines, page, pages);
    const KeyCode key = readKey(state);
    if (key == keys::kPgDn && page + 1 < pages) {
      ++page;
    } else if (key == keys::kPgUp && page > 0) {
      --page;
    } else if (key != keys::kPgDn && key != keys::kPgUp) {
      if (session.keyPasted) {
        while (session.pasting) readKey(state);  // a paste closes the help whole
      }
      break;
    }
  }
  showTypingCursor(state);
  requestFullRedraw(state.view);
}

}  // namespace kelmet
