// Which attribute files --fill of the built program reads and writes: the name
// cut at the last dot (a copy with two dots never shares its original's layout),
// and a pair copied from DOS with its attribute file in capitals, as template
// and as output.
#include <gtest/gtest.h>

#include "tests/command_line/kelmet_runner.h"

namespace kelmet::testing {
namespace {

RunResult fill(const ScratchDirectory& dir, const std::string& templateForm, const std::string& out) {
  RunOptions options;
  options.stdinPipe = true;
  options.stdinBytes = R"({"Фамилия:": "Иванов"})";
  return runKelmet(dir, {"--fill", templateForm, out}, options);
}

// What --text shows of a filled form's surname line.
bool hasSurname(const ScratchDirectory& dir, const std::string& form) {
  return runKelmet(dir, {"--text", form}).out.find("\nФамилия: Иванов ") != std::string::npos;
}

TEST(FillNames, ACopyWithTwoDotsGetsItsOwnAttributeFile) {
  ScratchDirectory dir;
  copySample(dir, "anketa");
  const RunResult result = fill(dir, "anketa.txt", "anketa.copy.txt");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(hasSurname(dir, "anketa.copy.txt"));
  EXPECT_EQ(readFile(dir / "anketa.copy.kmt"), readFile(kSampleAttributes));
  EXPECT_EQ(readFile(dir / "anketa.txt"), readFile(kSampleText));
  EXPECT_EQ(readFile(dir / "anketa.kmt"), readFile(kSampleAttributes));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"anketa.copy.kmt", "anketa.copy.txt", "anketa.kmt", "anketa.txt"}));

  // The copy, filled in turn, is a template of its own: the original stays.
  const RunResult again = fill(dir, "anketa.copy.txt", "anketa.copy.txt.out");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(readFile(dir / "anketa.copy.txt.kmt"), readFile(kSampleAttributes));
  EXPECT_EQ(readFile(dir / "anketa.kmt"), readFile(kSampleAttributes));
}

TEST(FillNames, APairFromDosIsATemplateAndAnOutput) {
  ScratchDirectory dir;
  writeFile(dir / "ANKETA.TXT", readFile(kSampleText));
  writeFile(dir / "ANKETA.KMT", readFile(kSampleAttributes));
  writeFile(dir / "OUT.TXT", "old");
  writeFile(dir / "OUT.KMT", std::string(1, '\0'));
  // Without its attribute file the template would have no label "Фамилия:".
  const RunResult result = fill(dir, "ANKETA.TXT", "OUT.TXT");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(hasSurname(dir, "OUT.TXT"));
  EXPECT_EQ(readFile(dir / "OUT.KMT"), readFile(kSampleAttributes));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"ANKETA.KMT", "ANKETA.TXT", "OUT.KMT", "OUT.TXT"}));
  // --fields reads the same layout.
  EXPECT_NE(runKelmet(dir, {"--fields", "OUT.TXT"}).out.find(R"("label": "Фамилия:", "value": "Иванов")"),
            std::string::npos);
}

}  // namespace
}  // namespace kelmet::testing
