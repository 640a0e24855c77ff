// fault_editor: the editor as the program runs it (start-up with its recovery of
// an interrupted save, the load, the main loop, F2 and the emergency dump), on
// the scripted console instead of a terminal, so that a test can run it under
// the call injector and read what it told the user.
//
//   fault_editor save FORM   types "x" and presses F2
//   fault_editor dump FORM   types "x", then the terminal goes away (SIGHUP): the dump
//   fault_editor open FORM   starts and loads the form, nothing more
//
// It prints one line on the standard output: "saved", "unchanged" (open),
// "not saved: ERRNO-NAME: NOTICE" (F2 failed: the error the save kept and the
// info line's notice, in UTF-8), "box: TEXT" (a box waits for a key), or
// "ended N" (the program ended with status N, the usage screen for a form that
// cannot be opened included), followed by what the editor wrote on its error
// stream. Exit status: 0 saved (or opened), 1 not saved, 2 a box, 3 ended.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kelmet/document/editor_state.h"
#include "kelmet/io/key_code.h"
#include "kelmet/platform/cp866.h"
#include "kelmet/shell/editor.h"
#include "tests/support/scripted_console.h"

namespace {

std::string utf8Row(const kelmet::testing::ScriptedConsole& console, int row) {
  std::string text;
  for (const char c : console.rowText(row)) kelmet::appendUtf8(text, kelmet::cp866Glyph(static_cast<std::uint8_t>(c)));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  using kelmet::testing::ProgramEnded;
  using kelmet::testing::ScriptExhausted;
  if (argc != 3) {
    std::fputs("usage: fault_editor save|dump|open FORM\n", stderr);
    return 125;
  }
  const std::string mode = argv[1];
  kelmet::testing::ScriptedConsole console;
  kelmet::EditorState state;
  state.session.console = &console;
  if (mode == "save") {
    console.type("x");
    console.press(kelmet::keys::kF2);
  } else if (mode == "dump") {
    console.type("x");
    console.hangup(SIGHUP);
  } else if (mode != "open") {
    std::fputs("fault_editor: unknown mode\n", stderr);
    return 125;
  }

  int status = 0;
  std::string line;
  try {
    kelmet::runKelmet(state, std::string(argv[2]));
  } catch (const ProgramEnded& ended) {
    line = "ended " + std::to_string(ended.status);
    status = 3;
  } catch (const ScriptExhausted&) {
    if (!console.input.empty() || mode == "open") {
      line = mode == "open" ? "unchanged" : "script not used up";
    } else if (!state.document.modified) {
      line = "saved";
    } else if (state.session.saveError != 0) {
      line = std::string("not saved: ") + strerrorname_np(state.session.saveError) + ": " + utf8Row(console, 1).substr(0, 40);
      status = 1;
    } else {
      // Waiting for a key in a box (the one that says the file changed on disk):
      // the rows that hold it.
      line = "box:";
      for (int row = 2; row < console.rows; ++row)
        if (const std::string text = utf8Row(console, row); text.find_first_not_of(' ') != std::string::npos)
          line += " " + text.substr(text.find_first_not_of(' '));
      status = 2;
    }
  }
  std::printf("%s\n", line.c_str());
  std::fputs(console.errors.c_str(), stdout);
  return status;
}
