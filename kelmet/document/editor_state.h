// EditorState: the editor's one state record. Every command is an operation on it.
// It hands out three parts, so that what a command touches shows in what it asks
// for: the document (the form, the cursor in it, the cut buffer, the history),
// the view (the window onto the form and the screen image) and the session (the
// console, keys and mouse, prompts, files and test hooks). It owns the line store,
// the cut buffer and the screen image; a fresh state is a fresh editor (tests
// build as many as they like).
#pragma once

#include "kelmet/document/document_state.h"
#include "kelmet/document/session_state.h"
#include "kelmet/document/view_state.h"

namespace kelmet {

struct EditorState {
  EditorState() = default;
  ~EditorState();  // frees the store and the cut buffer (the program itself never frees them)
  EditorState(const EditorState&) = delete;
  EditorState& operator=(const EditorState&) = delete;

  DocumentState document;
  ViewState view;
  SessionState session;
};

// Creates line 1 and the spare chunk and the first ClipBlock, as start-up does
// (newSpareChunk; first ClipBlock; spare becomes line 1; newSpareChunk).
void createStore(EditorState& state);

// Makes the spare chunk line 1 of an empty store (an empty line, the first, top
// and current one, and the only one), linked fully before the next spare is
// allocated.
void startFirstLine(EditorState& state);

// An edit changed the form: it is modified, and the next frame redraws the whole
// screen, which brings the change and the modified marker onto it.
void noteEdit(EditorState& state);

}  // namespace kelmet
