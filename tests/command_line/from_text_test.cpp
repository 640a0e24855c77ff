// A form made from plain text with the built program: the inverse of --text (the
// sample and random forms come back byte for byte, apart from the runs of "_"
// that become fields), the fields and their labels, the refusals that name the
// line and column, and an output that exists already.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <random>

#include "kelmet/document/editor_state.h"
#include "kelmet/tasks/text_form.h"
#include "tests/command_line/kelmet_runner.h"

namespace kelmet::testing {
namespace {

namespace fs = std::filesystem;

// Runs --from-text on `text` (written as in.utf8) into out.txt.
RunResult fromText(const ScratchDirectory& dir, const std::string& text) {
  writeFile(dir / "in.utf8", text);
  return runKelmet(dir, {"--from-text", "in.utf8", "out.txt"});
}

// The lines of a form's text file (split at CR LF).
std::vector<std::string> formLines(const std::string& bytes) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      lines.emplace_back();
      ++i;
    } else {
      lines.back() += bytes[i];
    }
  }
  return lines;
}

// Per line, the digit of every cell's attribute and then the end-of-line one,
// decoded from the attribute file's runs.
std::vector<std::string> attributeDigits(const std::string& kmt) {
  std::vector<std::string> lines(1);
  for (const char byte : kmt) {
    const auto b = static_cast<unsigned char>(byte);
    lines.back() += std::string(b >> 2, static_cast<char>('0' + (b & 3)));
    if ((b >> 2) == 0) {
      lines.back() += static_cast<char>('0' + (b & 3));
      lines.emplace_back();
    }
  }
  lines.pop_back();
  return lines;
}

// What a line of text should become: the runs of two or more "_" as field cells
// of spaces, every other cell a label, the line's end a label's, each run
// bounded when the other kind follows it.
std::pair<std::string, std::string> expectedLine(const std::string& line) {
  std::string text = line;
  std::string kinds(line.size(), '2');
  for (std::size_t i = 0; i < line.size();) {
    std::size_t end = i;
    while (end < line.size() && line[end] == '_') ++end;
    if (end - i >= 2) {
      text.replace(i, end - i, end - i, ' ');
      kinds.replace(i, end - i, end - i, '0');
    }
    i = std::max(end, i + 1);
  }
  std::string digits = kinds;
  for (std::size_t start = 0; start < kinds.size();) {
    std::size_t end = start;
    while (end < kinds.size() && kinds[end] == kinds[start]) ++end;
    const char next = end < kinds.size() ? kinds[end] : '2';
    if (next != kinds[start]) digits.replace(start, end - start, end - start, static_cast<char>(kinds[start] + 1));
    start = end;
  }
  return {text, digits + "2"};
}

TEST(FromText, TheSampleComesBackByteForByte) {
  ScratchDirectory dir;
  copySample(dir, "anketa");
  const RunResult text = runKelmet(dir, {"--text", "anketa.txt"});
  ASSERT_EQ(text.status, 0) << text.err;
  // With LF line ends as --text writes them, and with CR LF.
  std::string crlf;
  for (const char c : text.out) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& input : {text.out, crlf, "\xEF\xBB\xBF" + text.out}) {
    fs::remove(dir / "out.txt");
    fs::remove(dir / "out.kmt");
    const RunResult result = fromText(dir, input);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(dir / "out.txt"), readFile(kSampleText));
    // Every cell a label, every line's end closed.
    const std::vector<std::string> lines = formLines(readFile(kSampleText));
    const std::vector<std::string> digits = attributeDigits(readFile(dir / "out.kmt"));
    ASSERT_EQ(digits.size(), lines.size());
    for (std::size_t n = 0; n < lines.size(); ++n) EXPECT_EQ(digits[n], std::string(lines[n].size() + 1, '2'));
  }
}

// Random forms of any bytes but 0 (which --text shows as a space), underscores
// and line ends often: --text and then --from-text give the form's text back,
// except that each run of two or more "_" is now a field of spaces.
TEST(FromText, RandomFormsComeBackThroughTheirText) {
  std::mt19937 random(1866);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 60; ++round) {
    std::string form;
    const int length = pick(200);
    for (int i = 0; i < length; ++i) {
      const int kind = pick(8);
      form += kind == 0 ? '_' : kind == 1 ? '\r' : kind == 2 ? '\n' : static_cast<char>(1 + pick(255));
    }
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDirectory dir;
    writeFile(dir / "form.txt", form);
    const RunResult text = runKelmet(dir, {"--text", "form.txt"});
    ASSERT_EQ(text.status, 0) << text.err;
    const RunResult result = fromText(dir, text.out);
    ASSERT_EQ(result.status, 0) << result.err;

    std::string expectedText;
    std::vector<std::string> expectedDigits;
    for (const std::string& line : formLines(form)) {
      const auto [cells, digits] = expectedLine(line);
      expectedText += (expectedDigits.empty() ? "" : "\r\n") + cells;
      expectedDigits.push_back(digits);
    }
    EXPECT_EQ(readFile(dir / "out.txt"), expectedText);
    EXPECT_EQ(attributeDigits(readFile(dir / "out.kmt")), expectedDigits);
  }
}

TEST(FromText, RunsOfUnderscoresAreFieldsWithTheLabelsBeforeThem) {
  ScratchDirectory dir;
  const RunResult result = fromText(dir, "Фамилия: ________ Имя:____\nПол _ (м/ж)\n\n___\nИтог:__ руб.");
  ASSERT_EQ(result.status, 0) << result.err;
  const RunResult fields = runKelmet(dir, {"--fields", "out.txt"});
  ASSERT_EQ(fields.status, 0) << fields.err;
  EXPECT_EQ(fields.out,
            "[\n{\"file\": \"out.txt\", \"fields\": [\n"
            "  {\"line\": 1, \"column\": 10, \"width\": 8, \"label\": \"Фамилия:\", \"value\": \"\"},\n"
            "  {\"line\": 1, \"column\": 23, \"width\": 4, \"label\": \"Имя:\", \"value\": \"\"},\n"
            "  {\"line\": 4, \"column\": 1, \"width\": 3, \"label\": \"4:1\", \"value\": \"\"},\n"
            "  {\"line\": 5, \"column\": 6, \"width\": 2, \"label\": \"Итог:\", \"value\": \"\"}\n"
            "]}\n]\n");
  // A single "_" stays a label; the fields keep their width when filled.
  EXPECT_EQ(readFile(dir / "out.txt"),
            "\x94\xa0\xac\xa8\xab\xa8\xef:          \x88\xac\xef:    \r\n"
            "\x8f\xae\xab _ (\xac/\xa6)\r\n\r\n   \r\n\x88\xe2\xae\xa3:   \xe0\xe3\xa1.");
  RunOptions options;
  options.stdinPipe = true;
  options.stdinBytes = R"({"Имя:": "Ян", "Итог:": "12"})";
  const RunResult filled = runKelmet(dir, {"--fill", "out.txt", "filled.txt"}, options);
  ASSERT_EQ(filled.status, 0) << filled.err;
  const RunResult text = runKelmet(dir, {"--text", "filled.txt"});
  EXPECT_EQ(text.out, "Фамилия:          Имя:Ян  \nПол _ (м/ж)\n\n   \nИтог:12 руб.\n");
}

struct Refusal {
  const char* name;
  std::string text;
  const char* error;  // after "kelmet: in.utf8: "
};

void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

const Refusal kRefusals[] = {
    {"NotInTheCodePage", "Имя: __\nЦена: 5 €", "line 2, column 9: U+20AC \"€\" is not in code page 866"},
    {"ColumnsCountCharacters", "ёё\r\nАБ\r\n\u2500\u2557✓", "line 3, column 3: U+2713 \"✓\" is not in code page 866"},
    {"ControlCharactersAreNotEchoed", "a\u009b31m \u202e", "line 1, column 2: U+009B is not in code page 866"},
    {"Tab", "a\tb", "line 1, column 2: the control character U+0009 has no glyph in a form"},
    {"CrWithoutLf", "ab\rc\n", "line 1, column 3: the control character U+000D has no glyph in a form"},
    {"InvalidUtf8", "ok\n\x8f\xae", "line 2, column 1: the text is not valid UTF-8 here"},
    {"CutSequence", "ok\xd0", "line 1, column 3: the text is not valid UTF-8 here"},
};

class FromTextRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(FromTextRefusals, NameTheLineAndColumnAndWriteNothing) {
  ScratchDirectory dir;
  const RunResult result = fromText(dir, GetParam().text);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, std::string("kelmet: in.utf8: ") + GetParam().error + "; nothing was written\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"in.utf8"});
}

INSTANTIATE_TEST_SUITE_P(, FromTextRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Either file of the pair that exists (a dangling link too) is never replaced.
TEST(FromText, AnOutputThatExistsIsNeverReplaced) {
  const struct {
    const char* existing;
    const char* named;
  } cases[] = {{"out.txt", "out.txt"}, {"out.kmt", "out.kmt"}, {"link", "out.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing);
    ScratchDirectory dir;
    if (std::string(c.existing) == "link") fs::create_symlink("nowhere.txt", dir / "out.txt");
    else writeFile(dir / c.existing, "old");
    const std::vector<std::string> before = dir.names();
    const RunResult result = fromText(dir, "Имя: __\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              std::string("kelmet: ") + c.named + ": exists already (a form made from text never replaces a file)\n");
    EXPECT_EQ(dir.names().size(), before.size() + 1);  // in.utf8 only
    if (std::string(c.existing) != "link") {
      EXPECT_EQ(readFile(dir / c.existing), "old");
    }
  }
  ScratchDirectory dir;
  writeFile(dir / "in.utf8", "x");
  const RunResult same = runKelmet(dir, {"--from-text", "in.utf8", "x.kmt"});
  EXPECT_EQ(same.err, "kelmet: x.kmt: the attribute file would be the text file itself\n");
  const RunResult missing = runKelmet(dir, {"--from-text", "none.utf8", "new.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "kelmet: none.utf8: No such file or directory\n");
  const RunResult noFolder = runKelmet(dir, {"--from-text", "in.utf8", "none/new.txt"});
  EXPECT_EQ(noFolder.status, 1);
  EXPECT_EQ(noFolder.err, "kelmet: none/new.txt: cannot be written: No such file or directory\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"in.utf8"});
}

// The text is refused once the form it makes would pass the counters (made
// small here): the line breaks count as the two bytes they take in the file.
TEST(FromText, AFormPastTheCountersIsRefused) {
  const struct {
    std::string text;
    bool fits;
  } cases[] = {{"abcde\nabc", true}, {"abcde\nabc\n", true}, {"abcde\nabcd", false}, {"abcdefghij", true},
               {"abcdefghijk", false}, {std::string(7, '\n'), false}, {std::string(6, '\n'), true}};
  for (const auto& c : cases) {
    EditorState state;
    state.document.counterLimit = 10;
    std::string error;
    EXPECT_EQ(readTextForm(state, c.text, error), c.fits) << c.text;
    EXPECT_EQ(error, c.fits ? "" : "too large for the editor (more than 10 bytes)") << c.text;
    if (c.fits) {
      EXPECT_LE(state.document.charCount, 10);
    }
  }
}

}  // namespace
}  // namespace kelmet::testing
