// The two ends the lower layers cannot handle themselves: memory ran out (the
// store or the cut buffer could not grow) and the terminal went away. Declared
// here so that the store and the key reading can report them; the emergency dump
// (files/emergency.cpp) defines them.
#pragma once

namespace kelmet {

struct EditorState;

// Box, beep, key wait, release of the reserve, dump, abnormal end with status 3.
[[noreturn]] void outOfMemory(EditorState& state);

// The terminal went away (SIGHUP, SIGTERM): dump a modified form without box or
// key wait, then end with 128 + signal.
[[noreturn]] void hangUp(EditorState& state, int signal);

}  // namespace kelmet
