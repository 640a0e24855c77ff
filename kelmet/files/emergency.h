// The emergency dump to KMT1.ABR / KMT2.ABR, behind the out-of-memory and hang-up
// ends declared in the document layer: the shell installs these handlers.
#pragma once

#include "kelmet/document/emergency_exits.h"

namespace kelmet {

inline constexpr char kDumpTextName[] = "KMT1.ABR";
inline constexpr char kDumpAttributeName[] = "KMT2.ABR";

struct EditorState;

// Box, beep, key wait, release of the reserve, dump, abnormal end with status 3.
[[noreturn]] void dumpOnOutOfMemory(EditorState& state);
// Dumps a modified form without box or key wait, then ends with 128 + signal.
[[noreturn]] void dumpOnHangUp(EditorState& state, int signal);

// Makes the two ends of the document layer run the handlers above.
void installEmergencyExits(EditorState& state);

}  // namespace kelmet
