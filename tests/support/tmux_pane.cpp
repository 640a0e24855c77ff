// The tmux pane of the end-to-end tests.
#include "tests/support/tmux_pane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/support/editor_harness.h"

namespace kelmet::testing {

// Builds shell command lines and runs them through runShell, which waits for each and returns its
// output. The pane's methods add the private socket by way of tmux(), so start() has to come
// before keys are sent or the screen is read. The program in the pane runs on its own, which is
// why results are polled for.
std::string shellQuote(const std::string& text) {
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so it closes the word, adds an escaped quote
  // and opens the word again.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string runShell(const std::string& command) {
  std::string out;
  // A failed popen gives an empty string, the same as a command that printed nothing; the exit
  // status is dropped.
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

bool haveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

TmuxPane::TmuxPane(const std::string& dir) : dir_(dir), socket_(dir + "/tmux.sock") {}

TmuxPane::~TmuxPane() { kill(); }

void TmuxPane::start(const std::string& script) {
  // Run inside GNU screen, the pane would inherit its STY, and the editor would
  // take the pane for a screen window.
  const std::string shell = "unset STY; " + script + "; exec sleep 60";
  // Quoted twice: the inner layer is for the sh inside the pane, the outer for the shell that runs
  // tmux.
  runShell("cd " + shellQuote(dir_) + " && LANG=C.UTF-8 LC_ALL=C.UTF-8 " +
           tmux("-f /dev/null new-session -d -x 80 -y 25 " + shellQuote("sh -c " + shellQuote(shell))));
}

// The names stay unquoted so that the shell splits them into one argument per key.
void TmuxPane::keys(const std::string& names) { runShell(tmux("send-keys -t 0 " + names)); }

// With -l the text "Left" is typed as four letters, not pressed as a key.
void TmuxPane::text(const std::string& utf8) { runShell(tmux("send-keys -t 0 -l " + shellQuote(utf8))); }

void TmuxPane::paste(const std::string& utf8) {
  // The -- lets the text begin with a dash.
  runShell(tmux("set-buffer -b kelmet-test -- " + shellQuote(utf8)));
  runShell(tmux("paste-buffer -p -r -d -b kelmet-test -t 0"));
}

std::string TmuxPane::format(const std::string& text) {
  return runShell(tmux("display-message -p -t 0 " + shellQuote(text)));
}

std::string TmuxPane::screen() { return runShell(tmux("capture-pane -p -t 0")); }

// Errors are discarded because the destructor calls this again after an explicit kill.
void TmuxPane::kill() { runShell(tmux("kill-server") + " 2>/dev/null"); }

std::optional<std::string> TmuxPane::waitFor(const std::string& text) {
  std::string shown;
  for (int i = 0; i < 250; ++i) {
    shown = screen();
    if (shown.find(text) != std::string::npos) return shown;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "the screen never showed \"" << text << "\":\n" << shown;
  return std::nullopt;
}

std::optional<std::string> TmuxPane::waitForFile(const std::string& name) {
  for (int i = 0; i < 250; ++i) {
    // An empty file counts as not there yet, since a shell redirection creates the file before
    // anything is written.
    if (auto bytes = readFile(dir_ + "/" + name); bytes && !bytes->empty()) return bytes;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Unlike waitFor, this reports no failure itself; the caller has to check the result.
  return std::nullopt;
}

std::string TmuxPane::tmux(const std::string& args) const {
  return "tmux -S " + shellQuote(socket_) + " " + args;
}

}  // namespace kelmet::testing
