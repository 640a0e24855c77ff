// Text that arrives from the terminal is typed, never run as a command: the
// glyphs of the control bytes, typed or pasted; a bracketed paste with its line
// ends and tabs; characters that code page 866 lacks. Keys come through the
// terminal backend's key decoder, as the terminal sends them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/io/key_code.h"
#include "kelmet/platform/cp866.h"
#include "tests/support/editor_harness.h"

namespace kelmet::testing {
namespace {

// A label and an open field, then a second line with a label and a field.
const std::vector<FormLine> kForm = {{"Name:_____", "3333300000", 0}, {"Tel:__", "333300", 0}};

std::string utf8Glyph(std::uint8_t byte) {
  std::string text;
  appendUtf8(text, cp866Glyph(byte));
  return text;
}

std::vector<std::string> texts(const EditorState& state) {
  std::vector<std::string> lines;
  for (const FormLine& line : readForm(state)) lines.push_back(line.text);
  return lines;
}

// Starts the editor on kForm with the cursor in the first field (line 1,
// column 5), in layout mode when asked.
void startOnTheForm(EditorHarness& h, bool layout) {
  h.writeForm(kForm);
  if (layout) h.console.press(keys::kF6);
  ASSERT_FALSE(h.start());
  ASSERT_EQ(h.state.document.cursorColumn, 5);
}

// Every glyph of a control byte (↓ is Ctrl+Y's code, ← Esc's, ♪ Enter's ...)
// types its byte in both modes and runs no command.
TEST(TypedGlyphs, EveryControlByteGlyphTypesItsByte) {
  std::vector<std::uint8_t> bytes;
  for (int b = 1; b < 0x20; ++b) bytes.push_back(static_cast<std::uint8_t>(b));
  bytes.push_back(0x7F);
  for (bool layout : {false, true}) {
    for (std::uint8_t byte : bytes) {
      SCOPED_TRACE(::testing::Message() << (layout ? "layout " : "fill ") << "byte " << int(byte));
      EditorHarness h;
      startOnTheForm(h, layout);
      h.console.terminal(utf8Glyph(byte));
      EXPECT_FALSE(h.resume());
      EXPECT_EQ(texts(h.state), (std::vector<std::string>{"Name:" + std::string(1, char(byte)) + "_____", "Tel:__"}));
      EXPECT_EQ(h.state.document.cursorLine, 1);
      EXPECT_EQ(h.state.document.cursorColumn, 6);
      EXPECT_EQ(h.console.tones, 0);
    }
  }
}

// The real keys, as the terminal sends them, still run their commands.
TEST(TypedGlyphs, TheRealControlKeysStillRunTheirCommands) {
  struct {
    const char* name;
    bool layout;
    std::string bytes;
    std::optional<int> status;
    std::vector<std::string> lines;
    int line, column;
  } cases[] = {
      {"Ctrl+Y deletes the line", true, "\x19", {}, {"Tel:__"}, 1, 0},
      {"Enter splits the line", true, "\r", {}, {"Name:", "_____", "Tel:__"}, 2, 0},
      {"Backspace deletes", true, "\x7f", {}, {"Name _____", "Tel:__"}, 1, 4},
      {"Esc leaves", true, "\x1b", 27, {"Name:_____", "Tel:__"}, 1, 5},
      {"Enter goes to the next line's field", false, "\r", {}, {"Name:_____", "Tel:__"}, 2, 4},
      {"Tab goes to the next field", false, "\t", {}, {"Name:_____", "Tel:__"}, 2, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness h;
    startOnTheForm(h, c.layout);
    h.console.terminal(c.bytes);
    EXPECT_EQ(h.resume(), c.status);
    EXPECT_EQ(texts(h.state), c.lines);
    EXPECT_EQ(h.state.document.cursorLine, c.line);
    EXPECT_EQ(h.state.document.cursorColumn, c.column);
  }
}

TEST(TypedGlyphs, ACharacterTheCodePageLacksBeepsOnceAndTypesNothing) {
  EditorHarness h;
  startOnTheForm(h, false);
  h.console.terminal("€");
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.console.tones, 1);
  h.console.terminal("«a");
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.console.tones, 2);
  EXPECT_EQ(texts(h.state)[0], "Name:a_____");
}

// A paste is typed; its line ends act as Enter and its tab as Tab in the current
// mode; it is drawn once, at its end; the exit prompt never opens.
TEST(BracketedPasteTyping, LineEndsActAsEnterInTheMode) {
  struct {
    bool layout;
    std::vector<std::string> lines;
    int line, column;
  } cases[] = {
      {true, {"Name:ab", "cd", "e\x1b\x19\x0d_____", "Tel:__"}, 4, 4},
      {false, {"Name:ab_____", "Tel:cd__"}, 2, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout ? "layout mode" : "fill mode");
    EditorHarness h;
    startOnTheForm(h, c.layout);
    const int copiesBefore = h.console.frames;
    h.console.paste(c.layout ? "ab\r\ncd\ne\x1b↓♪\t" : "ab\ncd");
    EXPECT_FALSE(h.resume());
    EXPECT_EQ(texts(h.state), c.lines);
    EXPECT_EQ(h.state.document.cursorLine, c.line);
    EXPECT_EQ(h.state.document.cursorColumn, c.column);
    // The frame drawn on resuming, then one for the whole paste.
    EXPECT_EQ(h.console.frames - copiesBefore, 2);
    EXPECT_EQ(h.console.tones, 0);
    EXPECT_FALSE(h.state.session.pasting);
  }
}

// A paste is one step of the history, however many lines it types: one undo
// takes it all back and puts the cursor where the paste began; the typing
// before it stays a step of its own.
TEST(BracketedPasteTyping, OneUndoTakesTheWholePasteBack) {
  EditorHarness h;
  startOnTheForm(h, true);
  h.console.terminal("x");
  h.console.paste("ab\r\ncd\ne");
  EXPECT_FALSE(h.resume());
  const std::vector<std::string> pasted = {"Name:xab", "cd", "e_____", "Tel:__"};
  ASSERT_EQ(texts(h.state), pasted);
  h.console.press(keys::kAltBackspace);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(texts(h.state), (std::vector<std::string>{"Name:x_____", "Tel:__"}));
  EXPECT_EQ(h.state.document.cursorLine, 1);
  EXPECT_EQ(h.state.document.cursorColumn, 6);
  h.console.press(keys::kAltBackspace);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(texts(h.state), (std::vector<std::string>{"Name:_____", "Tel:__"}));
  EXPECT_FALSE(h.state.document.modified);
  h.console.press(keys::kF4);
  h.console.press(keys::kF4);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(texts(h.state), pasted);
  EXPECT_EQ(h.console.tones, 0);
}

// Whatever a paste leaves out or has refused, it beeps once.
TEST(BracketedPasteTyping, OneBeepForThePaste) {
  struct {
    const char* name;
    const char* text;
    std::string firstLine;
  } cases[] = {
      {"characters the code page lacks", "a€b«c", "Name:abc_____"},
      {"line ends with no field left", "x\n\n\n", "Name:x_____"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness h;
    h.writeForm({kForm[0]});
    ASSERT_FALSE(h.start());
    h.console.paste(c.text);
    EXPECT_FALSE(h.resume());
    EXPECT_EQ(texts(h.state)[0], c.firstLine);
    EXPECT_EQ(h.console.tones, 1);
  }
}

// A paste into the exit prompt closes it and types nothing; into the search
// prompt it fills the field, and its line end runs no search.
TEST(BracketedPasteTyping, PromptsTakeNoCommandFromAPaste) {
  EditorHarness h;
  startOnTheForm(h, false);
  h.console.type("z");
  h.console.press(keys::kEsc);
  h.console.paste("xyz");
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(texts(h.state)[0], "Name:z_____");
  EXPECT_TRUE(h.state.document.modified);

  h.console.press(keys::kF3);
  h.console.paste("ab\ncd");
  h.console.press(keys::kEsc);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.state.session.promptText.data()) + 10, 6), "abcd__");
  EXPECT_EQ(h.state.document.cursorColumn, 6);  // no search moved the cursor
}

}  // namespace
}  // namespace kelmet::testing
