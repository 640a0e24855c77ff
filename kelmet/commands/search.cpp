// Search and replace-all over the line store. The search scans the chunk chains
// from the window's top line; a replace run makes every match line the top line,
// so each search goes on from the last match and the run is linear in the form.
#include "kelmet/commands/search.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "kelmet/document/counter_room.h"
#include "kelmet/document/cursor.h"
#include "kelmet/document/deletion.h"
#include "kelmet/document/editor_state.h"
#include "kelmet/document/history.h"
#include "kelmet/document/insertion.h"
#include "kelmet/document/line_walk.h"
#include "kelmet/io/keyboard.h"

namespace kelmet {

namespace {

// Whether the search text stands at `at`, whose character is already known to be
// its first: no cell of it may lie past the line's end or (skipHeaders) be a
// header cell.
bool matchesAt(LinePosition at, const std::uint8_t* pattern, int length, bool skipHeaders) {
  for (int k = 0;;) {
    if (skipHeaders && hasHeaderBit(at.attribute())) return false;
    if (++k == length) return true;
    at.advance();
    if (at.atEnd() || at.character() != pattern[k]) return false;
  }
}

// Looks for the search text on one line. firstColumn: the first column a match
// may start at (cells before it take part in no match, so the scan starts there:
// a replace run on one long line goes on from its last match). Returns the
// match's first column, or none.
std::optional<TextColumn> findOnLine(LineChunk* head, const std::uint8_t* pattern, int length, TextColumn firstColumn,
                                     bool skipHeaders) {
  LinePosition at = LinePosition::at(head, firstColumn);
  while (!at.atEnd()) {
    // Candidates first: the first search character in the rest of the chunk.
    const std::span<const std::uint8_t> rest = at.restOfChunk();
    const void* hit = std::memchr(rest.data(), pattern[0], rest.size());
    if (hit == nullptr) {
      at.skip(static_cast<int>(rest.size()));
      continue;
    }
    at.skip(static_cast<int>(static_cast<const std::uint8_t*>(hit) - rest.data()));
    if (matchesAt(at, pattern, length, skipHeaders)) return at.column;
    at.advance();
  }
  return std::nullopt;
}

// Replace runs with an empty replacement: deleting in a bounded field closes it up
// with spaces, so when the field holds only spaces from the cursor on, the match
// would come back forever and the deletion would change nothing.
bool deletionChangesNothing(EditorState& state) {
  locateCursor(state);
  LinePosition at = cursorPosition(state.document);
  if (at.atEnd() || !hasBoundedBit(at.attribute())) return false;
  const std::uint8_t field = at.attribute();
  for (; !at.atEnd() && at.attribute() == field; at.advance())
    if (at.character() != ' ') return false;
  return true;
}

}  // namespace

bool searchForward(EditorState& state) {
  DocumentState& document = state.document;
  ViewState& view = state.view;
  SessionState& session = state.session;
  const int length = session.searchLength;
  if (length > 0) {
    const std::uint8_t* pattern = session.promptText.data() + kSearchFieldStart;
    const bool skipHeaders = !document.layoutMode;
    LineChunk* head = view.topLineHead;
    LineNumber line = view.topLine;
    // Lines above the cursor's line cannot hold a match.
    while (line < document.cursorLine && nextLineOf(head) != nullptr) {
      head = nextLineOf(head);
      ++line;
    }
    for (; head != nullptr; head = nextLineOf(head), ++line) {
      TextColumn firstColumn = 0;
      if (line == document.cursorLine) firstColumn = document.cursorColumn + (session.replaceAll ? 0 : 1);
      if (line < document.cursorLine) continue;
      if (const std::optional<TextColumn> column = findOnLine(head, pattern, length, firstColumn, skipHeaders)) {
        document.cursorLine = line;
        document.cursorColumn = *column;
        view.cursorRow = kWindowTopRow;
        view.topLineHead = head;
        followCursorHorizontally(state);
        return true;
      }
    }
  }
  beep(session);
  return false;
}

void runSearch(EditorState& state) {
  DocumentState& document = state.document;
  SessionState& session = state.session;
  for (;;) {
    if (!searchForward(state) || !session.replaceAll) break;
    const int replaceLength = session.replaceLength;
    state.view.topLine = document.cursorLine;
    if (replaceLength == 0 && deletionChangesNothing(state)) {
      document.cursorColumn += 1;
      followCursorHorizontally(state);
      continue;
    }
    // A replacement that would take the form past the counters ends the run.
    const std::int64_t growth = replaceLength - session.searchLength;
    if (growth > 0 && !roomFor(document, growth, 0, std::int64_t{document.cursorColumn.value()} + replaceLength)) {
      beep(session);
      break;
    }
    // The match line is the window's top line now.
    locateCursor(state);
    // Inside a bounded field every deletion and insertion stays in the field;
    // in the line's open last run the match's cells go and the new ones come in.
    CursorChange change(state, replacementReach(document, session.searchLength));
    LinePosition now = LinePosition::start(document.currentLineHead);
    for (int i = 0; i < session.searchLength; ++i) {
      locateCursor(state);
      now = deleteUnderCursor(state);
    }
    locateCursor(state);
    for (int i = replaceLength - 1; i >= 0; --i)
      now = insertCell(state, Insertion::typed, session.promptText[kReplaceFieldStart + i]);
    change.done(now);
    document.cursorColumn += replaceLength;
  }
  // The cursor stands after the last replacement; keep it inside the window.
  followCursorHorizontally(state);
  requestFullRedraw(state.view);
}

}  // namespace kelmet
