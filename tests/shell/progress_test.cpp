// The progress of a long load (a percentage under the banner) and of a long save
// (on the info line). The editor stays quiet for the first half second; the
// tests make that wait 0 and watch the screen at each step of the work.
#include <gtest/gtest.h>

#include <algorithm>

#include "kelmet/io/key_code.h"
#include "tests/support/editor_harness.h"

namespace kelmet::testing {
namespace {

// Keeps what the screen showed on a row at every progress step.
class WatchingConsole : public ScriptedConsole {
 public:
  int row = 13;
  std::vector<std::string> seen;
  std::vector<bool> breakable;
  void showProgress(bool allowBreak) override {
    seen.push_back(rowText(row));
    breakable.push_back(allowBreak);
  }
};

bool showsPercentages(const std::vector<std::string>& rows, std::size_t column, const std::string& word) {
  int shown = 0;
  bool ended = false;
  for (const std::string& row : rows) {
    if (row.compare(column, word.size(), word) != 0) continue;
    ++shown;
    ended = ended || row.compare(column + word.size(), 4, "100%") == 0;
  }
  return shown >= 3 && ended;
}

TEST(Progress, ALongLoadShowsItsPercentageUnderTheBannerAndMayBeBroken) {
  EditorHarness h;
  writeFile(h.textPath, std::string(2 << 20, 'x'));
  WatchingConsole console;
  h.state.session.console = &console;
  h.state.session.progressQuietMilliseconds = 0;
  ASSERT_FALSE(h.start());
  EXPECT_TRUE(showsPercentages(console.seen, 18, cp866("Чтение "))) << console.seen.size() << " steps";
  EXPECT_TRUE(std::all_of(console.breakable.begin(), console.breakable.end(), [](bool b) { return b; }));
}

TEST(Progress, ALongSaveShowsItsPercentageOnTheInfoLineAndIsNeverBroken) {
  EditorHarness h;
  writeFile(h.textPath, std::string(4 << 20, 'x'));
  WatchingConsole console;
  console.row = 1;
  h.state.session.console = &console;
  ASSERT_FALSE(h.start());
  console.seen.clear();
  console.breakable.clear();
  h.state.session.progressQuietMilliseconds = 0;
  console.type("a");
  console.press(keys::kF2);
  ASSERT_FALSE(h.resume());
  EXPECT_FALSE(h.state.document.modified);
  EXPECT_TRUE(showsPercentages(console.seen, 1, cp866("Запись "))) << console.seen.size() << " steps";
  EXPECT_TRUE(std::none_of(console.breakable.begin(), console.breakable.end(), [](bool b) { return b; }));
  EXPECT_EQ(console.rowText(1).substr(1, 8), "form.txt");  // the name is back afterwards
}

}  // namespace
}  // namespace kelmet::testing
