// The cut buffer's blocks: allocation and appending one (attribute, character) pair.
#include "kelmet/document/cut_buffer.h"

#include <new>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/emergency_exits.h"

namespace kelmet {

ClipBlock* newClipBlock(EditorState& state) {
  ClipBlock* block = allocationAllowed(state.session) ? new (std::nothrow) ClipBlock : nullptr;
  // outOfMemory never returns, so callers can use the result without a null check.
  if (block == nullptr) outOfMemory(state);
  return block;
}

void freeClipBlock(EditorState&, ClipBlock* block) { delete block; }

void pushCutPair(EditorState& state, std::uint8_t character, CellAttribute attribute) {
  // The fill grows in twos from 0, so it meets 40 exactly after the 20th pair; the 21st opens the
  // new block.
  if (state.document.cutBufferFill == kClipBlockBytes) {
    ClipBlock* block = newClipBlock(state);
    // The new block's link is uninitialised: set it before the head moves, or the chain to the
    // older blocks is lost.
    block->older = state.document.cutBufferHead;
    state.document.cutBufferHead = block;
    state.document.cutBufferFill = 0;
  }
  state.document.cutBufferHead->pairs[state.document.cutBufferFill] = attribute.bits();
  state.document.cutBufferHead->pairs[state.document.cutBufferFill + 1] = character;
  state.document.cutBufferFill = static_cast<std::int16_t>(state.document.cutBufferFill + 2);
}

}  // namespace kelmet
