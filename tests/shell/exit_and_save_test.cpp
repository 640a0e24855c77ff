// Leaving the editor (Esc, the exit prompt and its statuses) and F2, with the
// modified marker; a save that fails never ends the program nor hides the marker.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "kelmet/io/key_code.h"
#include "kelmet/io/texts.h"
#include "tests/support/editor_harness.h"

namespace kelmet::testing {
namespace {

// The bounded field holds spaces, so that typing into it loses nothing (and does
// not beep).
const std::vector<FormLine> kForm = {
    {"Name:     Age:___", "33333111113333000", 0},
    {"Notes", "22222", 2},
};
// The form after typing "Ivan" into the first (bounded) field.
const std::vector<FormLine> kTyped = {
    {"Name:Ivan Age:___", "33333111113333000", 0},
    {"Notes", "22222", 2},
};

const std::string kMarker = texts::kModifiedMarker;

std::string markerCells(const ScriptedConsole& console) { return console.rowText(25).substr(12, 9); }

// A save that cannot succeed: the attribute file's place is taken by a folder.
// A save fails on an attribute file without any write permission (for root too),
// and the file on disk stays what the editor read.
void blockAttributeFile(const EditorHarness& h) { chmod(h.attributePath.c_str(), 0444); }
void unblockAttributeFile(const EditorHarness& h) { chmod(h.attributePath.c_str(), 0644); }

class ExitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.writeForm(kForm);
    ASSERT_FALSE(h.start());
  }
  EditorHarness h;
};

TEST_F(ExitTest, EscOnUnmodifiedFormEndsAtOnceWith27) {
  h.console.press(keys::kEsc);
  EXPECT_EQ(h.resume(), 27);
  EXPECT_EQ(h.console.rowText(23).substr(1, 14), std::string(14, '\0'));  // no box
}

// The script runs out while the prompt waits, so the display shows the box.
TEST_F(ExitTest, PromptBoxOverTheWindowsLowerLeftCorner) {
  h.console.type("Ivan");
  h.console.press(keys::kEsc);
  EXPECT_FALSE(h.resume());
  const std::string prompt = texts::kExitPrompt;
  EXPECT_EQ(h.console.at(1, 22), (ScreenCell{0, 0x70}));
  EXPECT_EQ(h.console.rowText(22).substr(1, 14), prompt.substr(0, 14));
  EXPECT_EQ(h.console.rowText(23).substr(0, 15), prompt.substr(14, 15));
  EXPECT_EQ(h.console.at(15, 23).colour, 0x70);
  EXPECT_EQ(h.console.at(16, 23).colour, 0x1F);
  EXPECT_EQ(h.console.at(1, 21).colour, 0x1F);
  EXPECT_EQ(h.console.cursorColumn, 10);  // the cursor stays after "Ivan"
}

TEST_F(ExitTest, AnyOtherKeyInThePromptReturnsToEditing) {
  h.console.type("Ivan");
  EXPECT_FALSE(h.resume());
  for (KeyCode key : {KeyCode(keys::kEsc), KeyCode('x'), KeyCode(keys::kF1), KeyCode(keys::kDown)}) {
    h.console.press({keys::kEsc, key});
    EXPECT_FALSE(h.resume());
    EXPECT_EQ(h.console.at(2, 22), (ScreenCell{0, 0x1F})) << key;  // the box is gone
    EXPECT_EQ(h.console.rowsRedrawn, 25);
    EXPECT_TRUE(h.state.document.modified);
    EXPECT_EQ(readForm(h.state), kTyped) << "the key is not dispatched: " << key;
    EXPECT_EQ(h.state.document.cursorColumn, 9);
    EXPECT_EQ(h.console.tones, 0);
  }
}

// What is no key (a resize, a mouse report) answers no question: the prompt
// stays open for the key that does.
TEST_F(ExitTest, AResizeOrAMouseReportInThePromptIsNoAnswer) {
  h.console.type("Ivan");
  EXPECT_FALSE(h.resume());
  ConsoleEvent resized;
  resized.kind = EventKind::resize;
  ConsoleEvent mouse;
  mouse.kind = EventKind::mouse;
  h.console.press(keys::kEsc);
  h.console.input.push_back(resized);
  h.console.input.push_back(mouse);
  h.console.press(keys::kF9);
  EXPECT_EQ(h.resume(), 0);
  EXPECT_EQ(readFile(h.textPath), formText(kForm));
}

TEST_F(ExitTest, F9EndsWithZeroAndLeavesTheFiles) {
  h.console.type("Ivan");
  h.console.press({keys::kEsc, keys::kF9});
  EXPECT_EQ(h.resume(), 0);
  EXPECT_EQ(readFile(h.textPath), formText(kForm));
  EXPECT_EQ(readFile(h.attributePath), formAttributes(kForm));
}

TEST_F(ExitTest, F2SavesBothFilesAndEndsWithZero) {
  h.console.type("Ivan");
  h.console.press({keys::kEsc, keys::kF2});
  EXPECT_EQ(h.resume(), 0);
  EXPECT_EQ(readFile(h.textPath), formText(kTyped));
  EXPECT_EQ(readFile(h.attributePath), formAttributes(kTyped));
}

TEST_F(ExitTest, F2WhoseSaveFailsBeepsAndKeepsEditing) {
  h.console.type("Ivan");
  h.console.press({keys::kEsc, keys::kF2});
  blockAttributeFile(h);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.console.tones, 1);
  EXPECT_TRUE(h.state.document.modified);
  EXPECT_EQ(markerCells(h.console), kMarker);
  EXPECT_EQ(h.console.at(2, 22).colour, 0x1F);  // the box is gone
  EXPECT_EQ(readFile(h.textPath), formText(kForm));

  // Once the save can succeed, the prompt ends the program.
  unblockAttributeFile(h);
  h.console.press({keys::kEsc, keys::kF2});
  EXPECT_EQ(h.resume(), 0);
  EXPECT_EQ(readFile(h.textPath), formText(kTyped));
}

TEST_F(ExitTest, F2WhileEditingSavesAndBlanksTheMarker) {
  EXPECT_EQ(markerCells(h.console), std::string(9, ' '));
  h.console.type("Ivan");
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(markerCells(h.console), kMarker);

  h.console.press(keys::kF2);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(markerCells(h.console), std::string(9, ' '));
  EXPECT_FALSE(h.state.document.modified);
  EXPECT_EQ(readFile(h.textPath), formText(kTyped));
  EXPECT_EQ(readFile(h.attributePath), formAttributes(kTyped));

  // Unmodified now: Esc ends at once.
  h.console.press(keys::kEsc);
  EXPECT_EQ(h.resume(), 27);
}

TEST_F(ExitTest, F2OnUnmodifiedFormWritesNothingButRedraws) {
  std::filesystem::remove(h.textPath);
  std::filesystem::remove(h.attributePath);
  h.console.press(keys::kF2);
  EXPECT_FALSE(h.resume());
  EXPECT_FALSE(std::filesystem::exists(h.textPath));
  EXPECT_FALSE(std::filesystem::exists(h.attributePath));
  EXPECT_EQ(h.console.rowsRedrawn, 25);
  EXPECT_EQ(markerCells(h.console), std::string(9, ' '));
  EXPECT_EQ(h.console.tones, 0);
}

TEST_F(ExitTest, F2WhoseSaveFailsShowsTheMarkerAgainAndBeeps) {
  h.console.type("Ivan");
  h.console.press(keys::kF2);
  blockAttributeFile(h);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(markerCells(h.console), kMarker);
  EXPECT_EQ(h.console.tones, 1);
  EXPECT_TRUE(h.state.document.modified);
  EXPECT_EQ(readFile(h.textPath), formText(kForm));
  // Why, in the info line in place of the name, until the next key.
  EXPECT_EQ(h.console.rowText(1).substr(1, 18), cp866("Нет прав на запись"));
  h.console.press(keys::kRight);
  EXPECT_FALSE(h.resume());
  EXPECT_EQ(h.console.rowText(1).substr(1, 8), "form.txt");
}

// The terminal going away while the editor waits for a key, in the loop or in the
// exit prompt: a modified form is dumped, an unmodified one just ends.
TEST_F(ExitTest, HangupDumpsAModifiedForm) {
  h.console.type("Ivan");
  h.console.press(keys::kEsc);
  h.console.hangup(1);
  EXPECT_EQ(h.resume(), 129);
  EXPECT_EQ(readFile(h.dir + "/KMT1.ABR"), formText(kTyped));
  EXPECT_EQ(readFile(h.dir + "/KMT2.ABR"), formAttributes(kTyped));
  EXPECT_EQ(readFile(h.textPath), formText(kForm));
}

TEST_F(ExitTest, HangupOnAnUnmodifiedFormWritesNothing) {
  h.console.hangup(15);
  EXPECT_EQ(h.resume(), 143);
  EXPECT_FALSE(std::filesystem::exists(h.dir + "/KMT1.ABR"));
}

}  // namespace
}  // namespace kelmet::testing
