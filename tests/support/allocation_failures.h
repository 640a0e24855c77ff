// Running out of memory at a chosen allocation, and at every allocation of a run
// in turn (the way SQLite tests its allocation failures). Wherever the editor
// runs out, it must end as its out-of-memory path does: the box, one beep, one
// key waited for, the memory reserve given back, the message on the error
// stream and status 3; for a modified form the emergency dump, which reloads as
// the form that was in memory, and nothing else written; a whole store behind it.
//
// The dump goes to the current folder: callers run in a scratch folder of their
// own, and no dump is left there afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kelmet/document/editor_state.h"
#include "tests/support/scripted_console.h"

namespace kelmet::testing {

// The out-of-memory box as the screen shows it (row 14, columns 31-42), and
// what it holds.
std::string outOfMemoryBox(const ScriptedConsole& console);
std::string expectedOutOfMemoryBox();

// The line on the error stream after a dump into folder.
std::string dumpMessage(const std::string& folder);

// Runs load (when given), marks the form modified, as the first edit does, and
// runs edit; with allocation number `allowed` + 1 failing, state.session.console set to
// console. Returns whether the program ended, and when it did, checks that it
// ended as above (with a dump when it ended in edit).
bool runsOutOfMemory(EditorState& state, ScriptedConsole& console, std::int64_t allowed,
                     const std::function<void()>& edit, const std::function<void()>& load = {});

// Runs load and edit on fresh states: once with nothing failing, then with
// allocation 1, 2, 3 ... failing until a run gets through. Every failing round
// is checked as runsOutOfMemory checks it; the round that gets through must
// leave a whole store holding what the first run left. Returns the number of
// failing rounds.
int failEveryAllocation(const std::function<void(EditorState&)>& load, const std::function<void(EditorState&)>& edit);

}  // namespace kelmet::testing
