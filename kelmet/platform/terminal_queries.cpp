// The Linux console by its device, and the reading of the terminal's answers to
// the start-up questions.
#include "kelmet/platform/terminal_queries.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kelmet {

namespace {

constexpr char kEsc = 0x1B;
// An answer longer than this is none of ours.
constexpr std::size_t kLongestAnswer = 64;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A DECRQSS answer's text after "P": "1$r" (xterm's "valid"; some terminals
// send "0$r"), then the setting as it would be sent: the style number and " q".
std::optional<int> cursorStyleOf(std::string_view text) {
  if (text.size() < 3 || (text[0] != '0' && text[0] != '1') || text.substr(1, 2) != "$r") return std::nullopt;
  text.remove_prefix(3);
  if (!text.ends_with(" q")) return std::nullopt;
  text.remove_suffix(2);
  if (text.size() > 1 || (text.size() == 1 && !isDigit(text[0]))) return std::nullopt;
  const int style = text.empty() ? 0 : text[0] - '0';
  if (style > 6) return std::nullopt;
  return style;
}

}  // namespace

bool isLinuxVirtualConsole(int fd) {
  char type = 0;
  if (ioctl(fd, KDGKBTYPE, &type) == 0) return true;
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) == 4 && minor(st.st_rdev) < 64;
}

bool isTerminal(int fd) { return isatty(fd) != 0; }

std::optional<std::string_view> streamThatIsNoTerminal(int inFd, int outFd) {
  if (!isTerminal(inFd)) return "the standard input";
  if (!isTerminal(outFd)) return "the standard output";
  return std::nullopt;
}

std::size_t AnswerReader::readAnswer(std::string_view s) {
  constexpr std::size_t kNone = std::string_view::npos;
  if (s.size() < 2) return 0;
  if (s[1] == '[') {
    if (s.size() < 3) return 0;
    if (s[2] != '?') return kNone;
    std::size_t i = 3;
    while (i < s.size() && (isDigit(s[i]) || s[i] == ';')) ++i;
    if (i >= s.size()) return i > kLongestAnswer ? kNone : 0;
    if (s[i] == 'u' && i > 3) {
      answers_.kittyKeyboard = true;
      return i + 1;
    }
    if (s[i] == 'c') {
      answers_.deviceAttributes = true;
      return i + 1;
    }
    return kNone;
  }
  if (s[1] == 'P') {
    const std::size_t end = s.find("\x1b\\", 2);
    if (end == std::string_view::npos) return s.size() > kLongestAnswer ? kNone : 0;
    if (const auto style = cursorStyleOf(s.substr(2, end - 2))) answers_.cursorStyle = style;
    return end + 2;  // an answer that reports nothing usable is still no key
  }
  return kNone;
}

void AnswerReader::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t at = 0;
  while (at < pending_.size()) {
    if (complete()) {  // the last answer came: everything after it is input
      typed_.append(pending_, at);
      at = pending_.size();
      break;
    }
    if (pending_[at] != kEsc) {
      typed_ += pending_[at++];
      continue;
    }
    const std::size_t used = readAnswer(std::string_view(pending_).substr(at));
    if (used == 0) break;
    if (used == std::string_view::npos) {
      typed_ += pending_[at++];  // no answer: a key's Esc, for the decoder
      continue;
    }
    at += used;
  }
  pending_.erase(0, at);
}

void AnswerReader::finish() {
  typed_ += pending_;
  pending_.clear();
}

std::string AnswerReader::takeTyped() {
  std::string out;
  out.swap(typed_);
  return out;
}

std::string cursorStyleSequence(const TerminalAnswers& answers) {
  return "\x1b[" + std::to_string(answers.cursorStyle.value_or(0)) + " q";
}

}  // namespace kelmet
