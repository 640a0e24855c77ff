// What the terminal backend finds out about its terminal at start-up: whether it
// is a Linux virtual console (from the device, never from TERM), and what the
// terminal answers to three questions: the flags of the kitty keyboard protocol,
// its cursor style (DECRQSS for DECSCUSR), and last its primary device
// attributes, which every terminal answers, so that with that answer nothing
// more is to come. Nothing waits for the answers: they are picked out of the
// input whenever they arrive, and a terminal that answers nothing costs nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelmet {

// Whether the descriptor is a Linux virtual console: it answers the console's
// KDGKBTYPE ioctl, or it is a character device of major number 4 below the
// serial lines.
bool isLinuxVirtualConsole(int fd);

// Whether the descriptor is a terminal (the command-line tasks refuse to write a
// binary workbook onto one).
bool isTerminal(int fd);

// The standard stream that is no terminal, as the editor names it when it
// refuses to start ("the standard input"), or nothing when both are terminals.
std::optional<std::string_view> streamThatIsNoTerminal(int inFd = 0, int outFd = 1);

// The questions, in the order the terminal answers them.
inline constexpr std::string_view kTerminalQuestions = "\x1b[?u\x1bP$q q\x1b\\\x1b[c";
// How long after the questions their answers are looked for in the input, when
// the device attributes answer does not end the watch before (a terminal that
// answers nothing): what comes later is input.
inline constexpr int kDefaultAnswerWatch = 5000;

struct TerminalAnswers {
  bool kittyKeyboard = false;       // it speaks the kitty keyboard protocol
  std::optional<int> cursorStyle;   // its DECSCUSR cursor style (0-6)
  bool deviceAttributes = false;    // the last answer came: nothing more to wait for
};

// Picks the answers out of what the terminal sends; every other byte (keys
// typed meanwhile) is kept, in order, for the key decoder.
class AnswerReader {
 public:
  void feed(std::string_view bytes);
  // Nothing more will come, or not soon enough: an unfinished answer counts as
  // typed input.
  void finish();
  // Bytes held back because they may be the start of an answer.
  bool holding() const { return !pending_.empty(); }
  bool complete() const { return answers_.deviceAttributes; }
  const TerminalAnswers& answers() const { return answers_; }
  std::string takeTyped();

 private:
  // Reads one answer at the front of pending_: the bytes used, 0 when more must
  // come first, or npos when the front is no answer.
  std::size_t readAnswer(std::string_view s);

  std::string pending_;
  std::string typed_;
  TerminalAnswers answers_;
};

// The cursor style to give back on the way out: the one the terminal reported,
// else the terminal's default.
std::string cursorStyleSequence(const TerminalAnswers& answers);

}  // namespace kelmet
