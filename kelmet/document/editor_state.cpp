// Construction and tear-down of the state record, and creation of the empty store.
#include "kelmet/document/editor_state.h"

#include "kelmet/document/line_chunk.h"

namespace kelmet {

EditorState::~EditorState() {
  // The program never frees its store; a state that goes out of scope (in the
  // tests) gives everything back: the chunk pool returns its slabs by itself.
  for (ClipBlock* block = document.cutBufferHead; block != nullptr;) {
    ClipBlock* older = block->older;
    freeClipBlock(*this, block);
    block = older;
  }
}

void createStore(EditorState& state) {
  DocumentState& document = state.document;
  newSpareChunk(state);
  ClipBlock* first = newClipBlock(state);
  first->older = nullptr;
  document.cutBufferHead = first;
  document.cutBufferFill = 0;

  startFirstLine(state);
}

void startFirstLine(EditorState& state) {
  DocumentState& document = state.document;
  LineChunk* head = takeSpareChunk(document);
  clearLineHead(head);
  document.firstLineHead = head;
  state.view.topLineHead = head;
  document.currentLineHead = head;
  document.currentChunk = head;
  document.lastLineHead = nullptr;
  document.lineCount = 1;
  document.charCount = 0;
  newSpareChunk(state);
}

void noteEdit(EditorState& state) {
  markModified(state.document);
  requestFullRedraw(state.view);
}

}  // namespace kelmet
