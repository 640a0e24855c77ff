// F2 when the form's files on disk are not what the editor read or last wrote:
// another program (a second editor) changed them, so a box asks first: F2 writes
// anyway, any other key goes back to editing unsaved. Also a text file the user
// may not write, which is refused as a failed save with its reason.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "kelmet/io/key_code.h"
#include "tests/support/editor_harness.h"

namespace kelmet::testing {
namespace {

const std::vector<FormLine> kForm = {{"Name:_____", "3333300000", 0}};
const std::vector<FormLine> kTyped = {{"Name:Ivan_____", "33333000000000", 0}};

std::string boxOnScreen(const ScriptedConsole& console) {
  return console.rowText(22).substr(0, 32) + "|" + console.rowText(23).substr(0, 32);
}

struct Change {
  const char* name;
  void (*apply)(const EditorHarness& h);
};

TEST(DiskChanges, ASecondSaveAfterAnotherProgramWroteAsksFirst) {
  const Change changes[] = {
      {"the text file rewritten", [](const EditorHarness& h) { writeFile(h.textPath, "Name:Petr_"); }},
      {"the attribute file rewritten",
       [](const EditorHarness& h) { writeFile(h.attributePath, formAttributes({{"Name:_____", "2222200000", 0}})); }},
      {"the attribute file removed", [](const EditorHarness& h) { std::remove(h.attributePath.c_str()); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    EditorHarness h;
    h.writeForm(kForm);
    ASSERT_FALSE(h.start());
    h.console.type("Ivan");
    ASSERT_FALSE(h.resume());
    change.apply(h);
    const auto textBefore = readFile(h.textPath);
    const auto attributesBefore = readFile(h.attributePath);

    // Any key but F2 in the box: back to editing, nothing written.
    h.console.press({keys::kF2, keys::kEsc});
    EXPECT_FALSE(h.resume());
    EXPECT_TRUE(h.state.document.modified);
    EXPECT_EQ(readFile(h.textPath), textBefore);
    EXPECT_EQ(readFile(h.attributePath), attributesBefore);
    EXPECT_EQ(h.console.tones, 0);

    // The box as it waits for its key (the script runs out there).
    h.console.press(keys::kF2);
    EXPECT_FALSE(h.resume());
    EXPECT_EQ(boxOnScreen(h.console), " " + cp866("Файл изменён другой программой") + " | " +
                                          cp866("F2-Записать  другая-Не писать") + "  ");
    h.console.press({keys::kF2, keys::kF2});  // F2 in the box writes anyway
    EXPECT_FALSE(h.resume());
    EXPECT_FALSE(h.state.document.modified);
    EXPECT_EQ(readFile(h.textPath), formText(kTyped));
    EXPECT_EQ(readFile(h.attributePath), formAttributes(kTyped));

    // What the editor wrote itself is no change: the next save asks nothing.
    h.console.type("x");
    h.console.press({keys::kEsc, keys::kF2});
    EXPECT_EQ(h.resume(), 0);
  }
}

TEST(DiskChanges, AReadOnlyTextFileIsAFailedSaveWithItsReason) {
  EditorHarness h;
  h.writeForm(kForm);
  ASSERT_EQ(chmod(h.textPath.c_str(), 0444), 0);
  ASSERT_FALSE(h.start());
  h.console.type("Ivan");
  h.console.press(keys::kF2);
  EXPECT_FALSE(h.resume());
  EXPECT_TRUE(h.state.document.modified);
  EXPECT_EQ(h.console.tones, 2);  // the first edit of a read-only form, then the failed save
  EXPECT_EQ(h.console.rowText(1).substr(1, 18), cp866("Нет прав на запись"));
  EXPECT_EQ(readFile(h.textPath), formText(kForm));
  EXPECT_EQ(readFile(h.attributePath), formAttributes(kForm));
}

}  // namespace
}  // namespace kelmet::testing
