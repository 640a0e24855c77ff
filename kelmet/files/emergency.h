// The out-of-memory path and the emergency dump to KMT1.ABR / KMT2.ABR.
#pragma once

namespace kelmet {

struct EditorState;

inline constexpr char kDumpTextName[] = "KMT1.ABR";
inline constexpr char kDumpAttributeName[] = "KMT2.ABR";

// Box, beep, key wait, release of the reserve, dump, abnormal end with status 3.
[[noreturn]] void outOfMemory(EditorState& state);

// The terminal went away (SIGHUP, SIGTERM): dump a modified form without box or
// key wait, then end with 128 + signal.
[[noreturn]] void hangUp(EditorState& state, int signal);

}  // namespace kelmet
