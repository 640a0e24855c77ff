// Construction and tear-down of the state record, and creation of the empty store.
#include "kelmet/document/editor_state.h"

#include <cstring>


namespace kelmet {

EditorState::EditorState() {
  std::memcpy(promptText.data(), texts::kPromptStart, kPromptLength);
}

EditorState::~EditorState() {
  // The program never frees its store; a state that goes out of scope (in the
  // tests) gives everything back: the chunk pool returns its slabs by itself.
  for (ClipBlock* block = cutBufferHead; block != nullptr;) {
    ClipBlock* older = block->older;
    freeClipBlock(*this, block);
    block = older;
  }
}

void createStore(EditorState& state) {
  newSpareChunk(state);
  ClipBlock* first = newClipBlock(state);
  first->older = nullptr;
  state.cutBufferHead = first;
  state.cutBufferFill = 0;

  LineChunk* head = takeSpareChunk(state);
  head->prevLine = nullptr;
  head->nextLine = nullptr;
  head->prevChunk = nullptr;
  head->attrs[0] = 0;
  state.firstLineHead = head;
  state.topLineHead = head;
  state.currentLineHead = head;
  state.currentChunk = head;
  newSpareChunk(state);
}

void markModified(EditorState& state) {
  state.modified = true;
  requestFullRedraw(state);
}

}  // namespace kelmet
