// The built kelmet in a real terminal (tmux at 80x25): a form designed from an
// empty file with F6, typed labels, Shift+arrow selections and F7/F8, then
// filled, cut and pasted, searched and replaced, saved, and opened again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/editor_harness.h"

namespace kelmet::testing {
namespace {

namespace fs = std::filesystem;

const std::string kKelmet = std::string(KELMET_BINARY_DIR) + "/kelmet/kelmet";

std::string quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string run(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// A private tmux server with one 80x25 pane in `dir`, running `script`.
class Pane {
 public:
  explicit Pane(const std::string& dir) : dir_(dir), socket_(dir + "/tmux.sock") {}
  ~Pane() { run(tmux("kill-server") + " 2>/dev/null"); }
  void start(const std::string& script) {
    run("cd " + quote(dir_) + " && LANG=C.UTF-8 LC_ALL=C.UTF-8 " +
        tmux("-f /dev/null new-session -d -x 80 -y 25 " + quote("sh -c " + quote(script + "; exec sleep 60"))));
  }
  void keys(const std::string& args) { run(tmux("send-keys -t 0 " + args)); }
  void text(const std::string& utf8) { run(tmux("send-keys -t 0 -l " + quote(utf8))); }
  std::string screen() { return run(tmux("capture-pane -p -t 0")); }
  // Waits up to five seconds for the text on the screen; the last screen.
  std::string waitFor(const std::string& text) {
    std::string shown;
    for (int i = 0; i < 250; ++i) {
      shown = screen();
      if (shown.find(text) != std::string::npos) return shown;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the screen never showed \"" << text << "\":\n" << shown;
    return shown;
  }
  std::optional<std::string> waitForFile(const std::string& name) {
    for (int i = 0; i < 250; ++i) {
      if (auto bytes = readFile(dir_ + "/" + name); bytes && !bytes->empty()) return bytes;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

 private:
  std::string tmux(const std::string& args) const { return "tmux -S " + quote(socket_) + " " + args; }
  std::string dir_, socket_;
};

// The info line's line:column field, as the editor shows it.
std::string position(int line, int column) { return std::to_string(line) + ":" + std::to_string(column); }

TEST(TerminalDesign, DesignFillEditSaveAndReopen) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  if (!fs::exists(kKelmet)) GTEST_SKIP() << "kelmet is not built";
  EditorHarness h;  // for its temporary folder
  writeFile(h.dir + "/form.txt", "");
  Pane pane(h.dir);
  pane.start(quote(kKelmet) + " form.txt; echo $? > status");
  pane.waitFor("Esc-Выход");

  // Layout mode: two labels, each selected back to column 0 with Shift+Left and
  // marked with F7; a header space closes the age field after two columns.
  pane.keys("F6");
  pane.waitFor("F7-Заголовок  F8-Графа");
  pane.text("Name:");
  pane.keys("Enter");
  pane.text("Age:");
  pane.waitFor(position(2, 5));
  pane.keys("S-Left S-Left S-Left S-Left F7");
  pane.keys("End Right Right F7");  // column 6 becomes a header space
  pane.keys("Up End S-Left S-Left S-Left S-Left S-Left F7");
  pane.waitFor(position(1, 1));

  // Fill mode: F6 from the label goes to the field after it.
  pane.keys("F6");
  std::string screen = pane.waitFor(position(1, 6));
  EXPECT_EQ(screen.find("F7-Заголовок"), std::string::npos) << screen;
  pane.text("Ivan");
  pane.keys("Enter");
  pane.text("42");
  pane.waitFor("Age:42");

  // Cut "42" (Shift+Home back to the field's start), paste it back; copy "Ivan"
  // with Ctrl+Ins and paste the copy behind it.
  pane.keys("S-Home S-DC");
  screen = pane.waitFor(position(2, 5));
  EXPECT_EQ(screen.find("Age:42"), std::string::npos) << screen;
  pane.keys("S-IC");
  pane.waitFor("Age:42");
  pane.keys("Up Home S-End C-IC End S-IC");
  pane.waitFor("Name:IvanIvan");

  // Replace every "Ivan" after the cursor by "Petr".
  pane.keys("Home F3");
  pane.waitFor("F3-Поиск");
  pane.text("Ivan");
  pane.keys("Down");
  pane.text("Petr");
  pane.keys("F4");
  pane.waitFor("Name:PetrPetr");

  pane.keys("F2");
  pane.keys("Escape");
  EXPECT_EQ(pane.waitForFile("status"), "27\n");
  EXPECT_EQ(readFile(h.dir + "/form.txt"), std::string("Name:PetrPetr\r\nAge:42 "));
  const std::vector<FormLine> saved{{"Name:PetrPetr", "3333300000000", 0}, {"Age:42 ", "3333113", 0}};
  EXPECT_EQ(readFile(h.dir + "/form.kmt"), formAttributes(saved));

  // Opened again, the form is shown as saved and the cursor is in its first field.
  Pane again(h.dir);
  again.start(quote(kKelmet) + " form.txt");
  screen = again.waitFor("Name:PetrPetr");
  EXPECT_NE(screen.find("Age:42"), std::string::npos) << screen;
  EXPECT_NE(screen.find(position(1, 6)), std::string::npos) << screen;
}

}  // namespace
}  // namespace kelmet::testing
