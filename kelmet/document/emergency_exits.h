// The two ends the lower layers cannot handle themselves: memory ran out (the
// store or the cut buffer could not grow) and the terminal went away. The store
// and the key reading report them here; what follows (the box, the emergency
// dump) lives in higher layers, which the shell installs into the state record
// as the pair of handlers below when it starts the editor. Without handlers the
// program just ends with the status.
#pragma once

namespace kelmet {

struct EditorState;

namespace texts {
// The last line of every end after memory ran out.
inline constexpr char kAbnormalEnd[] = "Abnormal program termination\r\n";
}  // namespace texts

struct EmergencyExits {
  // Box, beep, key wait, release of the reserve, dump, abnormal end with status 3.
  void (*outOfMemory)(EditorState& state) = nullptr;
  // The terminal went away (SIGHUP, SIGTERM) or Ctrl+C broke off: dump a modified
  // form without box or key wait, then end with 128 + signal.
  void (*hangUp)(EditorState& state, int signal) = nullptr;
};

// Runs the installed handler; ends the program should it return or be missing.
[[noreturn]] void outOfMemory(EditorState& state);
[[noreturn]] void hangUp(EditorState& state, int signal);

}  // namespace kelmet
