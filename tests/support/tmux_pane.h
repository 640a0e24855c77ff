// Driving a program in a real terminal for end-to-end tests: a private tmux
// server (its own socket in the test's temporary folder, so runs cannot collide)
// with one 80x25 pane. Keys go in with send-keys and the screen comes back with
// capture-pane.
//
//   TmuxPane pane(h.dir);
//   pane.start(shellQuote(kKelmet) + " form.txt; echo $? > status");
//   ASSERT_TRUE(pane.waitFor("Esc-"));
//   pane.keys("F2 Escape");
//   EXPECT_EQ(pane.waitForFile("status"), "27\n");
#pragma once

#include <optional>
#include <string>

namespace kelmet::testing {

// The text as one single-quoted word for sh.
std::string shellQuote(const std::string& text);

// Runs a shell command; its standard output.
std::string runShell(const std::string& command);

// Whether tmux can be run at all (tests skip without it).
bool haveTmux();

// One tmux server with one 80x25 pane whose working folder is `dir`. The pane
// runs `script` under a UTF-8 locale and then stays, so the screen left behind
// can be read; the destructor ends the server.
class TmuxPane {
 public:
  explicit TmuxPane(const std::string& dir);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  void start(const std::string& script);

  // Key names as send-keys takes them ("Left S-Home F2"), or literal UTF-8 text.
  void keys(const std::string& names);
  void text(const std::string& utf8);
  // Pastes UTF-8 text as the terminal does (bracketed when the program asked
  // for it), line ends as they stand.
  void paste(const std::string& utf8);

  std::string screen();
  // A tmux format of the pane ("#{mouse_sgr_flag}"): the terminal's own state.
  std::string format(const std::string& text);
  // Closes the terminal: the programs in the pane get SIGHUP.
  void kill();

  // Waits (up to five seconds) until the screen shows the text: that screen, or
  // nothing (with the failure reported, the last screen in its message) when it
  // never came.
  std::optional<std::string> waitFor(const std::string& text);

  // Waits (up to five seconds) for a non-empty file in the folder, which the
  // pane's script writes; its bytes, or nothing when it never came.
  std::optional<std::string> waitForFile(const std::string& name);

 private:
  std::string tmux(const std::string& args) const;
  std::string dir_;
  std::string socket_;
};

}  // namespace kelmet::testing
