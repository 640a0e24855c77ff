// Running the whole editor on a form's two files under the scripted console:
// the harness writes the files into a fresh temporary folder, starts runKelmet on
// them and lets a test queue keys and resume the main loop.
//
//   EditorHarness h;
//   h.writeForm({{"Name:_____", "3333300000", 0}});
//   h.console.press(keys::kRight);
//   EXPECT_FALSE(h.start());           // still running: the key script ran out
//   h.console.type("ab");
//   h.console.press({keys::kEsc, keys::kF9});
//   EXPECT_EQ(h.resume(), 0);          // the program ended with status 0
//
// The editor runs with the folder as its working directory (the previous one is
// restored when start() or resume() returns), so the default argument is the
// plain name "form.txt" and an emergency dump lands in the folder too.
//
// start() and resume() return the exit status once the program ends, or nothing
// when the editor waits for a key the script does not hold. Queue whole keys and
// let a script run out only in the main loop (not inside the exit or search
// prompt): resume() re-enters the loop at its top, which draws the frame again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "tests/support/form_builder.h"
#include "tests/support/scripted_console.h"

namespace kelmet::testing {

// The bytes of a form's two files: text (CR LF between lines) and run-length
// attributes, as the file formats define them.
std::string formText(const std::vector<FormLine>& lines);
std::string formAttributes(const std::vector<FormLine>& lines);

// Code page 866 bytes of a UTF-8 text made of ASCII and Russian letters, so that
// tests can spell the editor's Russian texts readably.
std::string cp866(std::string_view utf8);

// Reads a whole file; nothing when it does not exist.
std::optional<std::string> readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

class EditorHarness {
 public:
  EditorHarness();   // creates the temporary folder
  ~EditorHarness();  // removes it with everything in it

  // Writes <dir>/form.txt and <dir>/form.kmt for these lines.
  void writeForm(const std::vector<FormLine>& lines);
  // Copies the bundled sample form into the folder as anketa.txt and anketa.kmt
  // (start it with start(std::string("anketa.txt"))).
  void writeSample();

  // Runs runKelmet with the argument (default: "form.txt", the text file of
  // writeForm; nothing: no argument at all).
  std::optional<int> start();
  std::optional<int> start(const std::optional<std::string>& argument);
  // Continues the main loop with the keys queued since.
  std::optional<int> resume();

  // The folder, and the full paths of the two files of writeForm.
  std::string dir;
  std::string textPath;
  std::string attributePath;

  ScriptedConsole console;
  EditorState state;
};

}  // namespace kelmet::testing
