// Start-up: the usage screen and its exit status, and where the cursor starts.
#include <gtest/gtest.h>

#include <filesystem>

#include "kelmet/io/key_code.h"
#include "kelmet/io/texts.h"
#include "tests/support/editor_harness.h"

namespace kelmet::testing {
namespace {

struct UsageCase {
  const char* name;
  std::optional<std::string> argument;
  KeyCode key;
  int status;
  const char* reason;
  // The screen's height and the banner's row on it; where the line saying why
  // starts under the usage line, and what it shows when not the whole line.
  int rows = 25;
  int bannerRow = 12;
  int reasonColumn = 19;
  const char* reasonShown = nullptr;
  // googletest finds this by argument-dependent lookup and prints the case name in failure
  // messages instead of raw bytes.
  friend void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }
};

// A folder name long enough that the line saying why is wider than the screen.
const std::string kLongFolder(60, 'f');

class UsageScreen : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageScreen, ShowsUsageWaitsForKeyAndEndsWithItsCode) {
  const UsageCase& c = GetParam();
  EditorHarness h;
  h.console.rows = c.rows;
  std::filesystem::create_directory(h.dir + "/folder");
  h.console.press(c.key);
  EXPECT_EQ(h.start(c.argument), c.status);

  // A light grey screen with the banner and, under it, the usage line and the
  // line saying why.
  for (int row = 1; row <= c.rows; ++row)
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(h.console.at(column, row).colour, 0x70);
  const std::string banner = texts::kBanner;
  const std::string usage = texts::kUsage;
  EXPECT_EQ(h.console.rowText(c.bannerRow).substr(18, banner.size()), banner);
  EXPECT_EQ(h.console.rowText(c.bannerRow + 1).substr(18, usage.size()), usage);
  const std::string why = c.reasonShown != nullptr ? c.reasonShown : "kelmet: " + std::string(c.reason);
  const std::string reasonRow = h.console.rowText(c.bannerRow + 2);
  EXPECT_EQ(reasonRow.substr(c.reasonColumn - 1), why + std::string(81 - c.reasonColumn - why.size(), '\0'));
  EXPECT_EQ(reasonRow.substr(0, c.reasonColumn - 1), std::string(c.reasonColumn - 1, '\0'));
  EXPECT_EQ(h.console.rowText(1), std::string(80, '\0'));
  // Once the terminal is back: the usage line, then why.
  EXPECT_EQ(h.console.errors, usage + "\nkelmet: " + c.reason + "\n");
  // Nothing else: no file created, the cursor shape untouched.
  EXPECT_EQ(h.console.shapeFirst, -1);
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(h.dir)) entries += entry.path().filename() != "folder";
  EXPECT_EQ(entries, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UsageScreen,
    ::testing::Values(
        UsageCase{"NoArgument", std::nullopt, 'q', 'q', "no form named on the command line"},
        UsageCase{"MissingFolder", std::string("a/b.txt"), 'q', 'q', "a/b.txt: No such file or directory"},
        UsageCase{"Folder", std::string("folder"), 'x', 'x', "folder: Is a directory"},
        UsageCase{"ShiftedKeyGivesItsCharacter", std::nullopt, 0x141, 'A', "no form named on the command line"},
        UsageCase{"ExtendedKeyGivesZero", std::string("folder/"), keys::kF1, 0, "folder/: Is a directory"},
        UsageCase{"TheSmallestScreen", std::string("folder"), 'x', 'x', "folder: Is a directory", 16, 8},
        // Too wide for the banner's column: moved left; wider than the screen: its end.
        UsageCase{"ALongerLine", std::string(30, 'f') + "/b.txt", 'q', 'q',
                  "ffffffffffffffffffffffffffffff/b.txt: No such file or directory", 25, 12, 10},
        UsageCase{"ALineWiderThanTheScreen", kLongFolder + "/b.txt", 'q', 'q',
                  "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff/b.txt: No such file or directory",
                  25, 12, 1, "...ffffffffffffffffffffffffffffffffffffffffffff/b.txt: No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CursorCase {
  const char* name;
  // Each form line holds its text, one attribute digit per character, and a number for the line.
  std::vector<FormLine> form;
  int line;
  int column;
  int tones;
  friend void PrintTo(const CursorCase& c, std::ostream* out) { *out << c.name; }
};

class StartPosition : public ::testing::TestWithParam<CursorCase> {};

TEST_P(StartPosition, CursorStartsOnTheFirstField) {
  const CursorCase& c = GetParam();
  EditorHarness h;
  h.writeForm(c.form);
  EXPECT_FALSE(h.start());
  EXPECT_EQ(h.state.document.cursorLine, c.line);
  EXPECT_EQ(h.state.document.cursorColumn, c.column);
  EXPECT_EQ(h.console.cursorColumn, c.column + 1);
  EXPECT_EQ(h.console.cursorRow, c.line + 1);
  EXPECT_EQ(h.console.tones, c.tones);
  // Insert mode with the underline cursor, fill mode, nothing modified.
  EXPECT_TRUE(h.state.document.insertMode);
  EXPECT_EQ(h.console.shapeFirst, 6);
  EXPECT_EQ(h.console.shapeLast, 7);
  EXPECT_FALSE(h.state.document.layoutMode);
  EXPECT_FALSE(h.state.document.modified);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, StartPosition,
    ::testing::Values(
        CursorCase{"ColumnCellFirst", {{"_____Name:", "1111122222", 2}}, 1, 0, 0},
        CursorCase{"HeaderCellFirst", {{"Name:_____", "3333300000", 0}}, 1, 5, 0},
        CursorCase{"FirstFieldOnALaterLine", {{"Title", "22222", 2}, {"Age:__", "333300", 0}}, 2, 4, 0},
        CursorCase{"HeaderOnlyForm", {{"Title", "22222", 2}, {"Text", "2222", 2}}, 1, 0, 1},
        CursorCase{"EmptyFile", {{"", "", 0}}, 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartUp, FormWithoutAttributeFileIsAllColumnCells) {
  EditorHarness h;
  writeFile(h.textPath, "Name:\r\nAge:");
  EXPECT_FALSE(h.start());
  EXPECT_EQ(h.state.document.cursorColumn, 0);
  EXPECT_EQ(h.console.at(1, 2).colour, 0x1F);
  EXPECT_EQ(h.state.session.attributeFileName, "form.kmt");
  EXPECT_EQ(h.state.session.textFileName, "form.txt");
  EXPECT_NE(h.state.session.memoryReserve, nullptr);
}

// The bundled sample opens on its first field, under labels drawn as headers.
TEST(StartUp, BundledSampleForm) {
  EditorHarness h;
  h.writeSample();
  EXPECT_FALSE(h.start(std::string("anketa.txt")));
  EXPECT_EQ(h.state.document.cursorLine, 4);
  EXPECT_EQ(h.state.document.cursorColumn, 9);
  EXPECT_EQ(h.console.rowText(5).substr(0, 9), cp866("Фамилия: "));
  EXPECT_EQ(h.console.at(1, 5).colour, 0x50);
  EXPECT_EQ(h.console.at(10, 5).colour, 0x1F);
  EXPECT_EQ(h.console.rowText(2).substr(37, 6), cp866("АНКЕТА"));
  EXPECT_EQ(h.console.tones, 0);
}

}  // namespace
}  // namespace kelmet::testing
