// The signal side of the terminal backend. Hangup, termination and interrupt
// signals are only recorded (the editor dumps a modified form outside the
// handler); a resize is only recorded; both wake the key wait through a
// self-pipe. Crash signals and a SIGQUIT sent from outside give the terminal
// back at once with async-signal-safe calls (a precomputed restore string and
// tcsetattr) and then die by the same signal. One terminal is active at a time, so this state is
// process-wide; uninstall clears all of it.
#pragma once

#include <termios.h>

#include <string_view>

namespace kelmet::terminal_signals {

// Installs the handlers. restoreBytes give the terminal back; modes, when not
// null, are set on inFd as the other half of that.
void install(int inFd, int outFd, const termios* modes, std::string_view restoreBytes);
// The bytes that give the terminal back, once start-up knows them better.
void replaceRestoreBytes(std::string_view restoreBytes);
// Puts back the handlers that were there before and forgets everything.
void uninstall();

// The read end of the self-pipe that a signal makes readable (-1 when none).
int wakeFd();
// Empties the self-pipe.
void drainWake();
// The hangup signal recorded (SIGHUP, SIGTERM or SIGINT), 0 when none; it stays recorded.
int hangupSignal();
// True once after each resize.
bool takeResize();

}  // namespace kelmet::terminal_signals
