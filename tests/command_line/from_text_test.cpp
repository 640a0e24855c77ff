// A form made from plain text with the built program: the inverse of --text (the
// sample and random forms come back byte for byte, apart from the runs of "_"
// that become fields), the fields and their labels, the refusals that name the
// line and column, and an output that exists already.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>
#include <utf8proc.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "kelmet/files/block_writer.h"
#include "kelmet/platform/cp866.h"
#include "kelmet/tasks/text_characters.h"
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
  std::vector<std::string> errors;  // each after "kelmet: in.utf8: "
};

void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

const Refusal kRefusals[] = {
    {"NotInTheCodePage", "Имя: __\nЦена: 5 €", {"line 2, column 9: U+20AC \"€\" is not in code page 866"}},
    {"ColumnsCountCharacters", "ёё\r\nАБ\r\n\u2500\u2557✓", {"line 3, column 3: U+2713 \"✓\" is not in code page 866"}},
    {"ControlCharactersAreNotEchoed", "a\u009b31m \u202e",
     {"line 1, column 2: U+009B is not in code page 866", "line 1, column 7: U+202E is not in code page 866"}},
    {"Tab", "a\tb", {"line 1, column 2: the control character U+0009 has no glyph in a form"}},
    {"CrWithoutLf", "ab\rc\n", {"line 1, column 3: the control character U+000D has no glyph in a form"}},
    {"EveryCharacterIsSaid", "“Цена”: __ €\n",
     {"line 1, column 1: U+201C \"“\" is not in code page 866", "line 1, column 6: U+201D \"”\" is not in code page 866",
      "line 1, column 12: U+20AC \"€\" is not in code page 866"}},
    // Composed first: "е" with a combining diaeresis is "ё", a lone combining mark is not.
    {"ColumnsOfTheComposedText", "е\u0308\u0308€", {"line 1, column 2: U+0308 is not in code page 866",
                                                     "line 1, column 3: U+20AC \"€\" is not in code page 866"}},
    {"InvalidUtf8", "ok\n\x8f\xae",
     {"line 2, column 1: the text is not valid UTF-8 here; it reads as code page 866 (convert it with "
      "iconv -f CP866 -t UTF-8)"}},
    {"Windows1251", "\xc8\xec\xff: __",
     {"line 1, column 1: the text is not valid UTF-8 here; it reads as Windows-1251 (convert it with "
      "iconv -f CP1251 -t UTF-8)"}},
    {"CutSequence", "ok ☺\xe2\x82", {"line 1, column 5: the text is not valid UTF-8 here"}},
};

class FromTextRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(FromTextRefusals, NameTheLineAndColumnAndWriteNothing) {
  ScratchDirectory dir;
  const RunResult result = fromText(dir, GetParam().text);
  EXPECT_EQ(result.status, 1);
  std::string said;
  for (const std::string& error : GetParam().errors) said += "kelmet: in.utf8: " + error + "\n";
  EXPECT_EQ(result.err, said + "kelmet: in.utf8: nothing was written\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"in.utf8"});
}

INSTANTIATE_TEST_SUITE_P(, FromTextRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Past twenty characters that a form cannot hold, the rest are counted.
TEST(FromText, SaysTwentyFaultsAndCountsTheRest) {
  ScratchDirectory dir;
  std::string text;
  for (int i = 0; i < 25; ++i) text += "€\n";
  const RunResult result = fromText(dir, text);
  EXPECT_EQ(result.status, 1);
  std::string said;
  for (int line = 1; line <= 20; ++line)
    said += "kelmet: in.utf8: line " + std::to_string(line) + ", column 1: U+20AC \"€\" is not in code page 866\n";
  EXPECT_EQ(result.err, said + "kelmet: in.utf8: and 5 more characters that a form cannot hold\n"
                               "kelmet: in.utf8: nothing was written\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"in.utf8"});
}

// Text as macOS and word processors write it: letters composed of a letter and
// a combining mark become the code page's letter; with --approximate the
// typographic characters become their plain counterparts, each named once.
TEST(FromText, ComposesLettersAndApproximatesTypography) {
  ScratchDirectory dir;
  const std::string text = "Фамилия и\u0306мя: ____\n“Цена” — «итог»…\u00a0‘x’ – y\n";
  writeFile(dir / "in.utf8", text);
  const RunResult plain = runKelmet(dir, {"--from-text", "in.utf8", "plain.txt"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.err.rfind("kelmet: in.utf8: line 2, column 1: U+201C \"“\" is not in code page 866\n", 0), 0u)
      << plain.err;
  const RunResult result = runKelmet(dir, {"--approximate", "--from-text", "in.utf8", "out.txt"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err,
            "kelmet: in.utf8: line 2, column 1: U+201C \"“\" written as \"\"\"\n"
            "kelmet: in.utf8: line 2, column 6: U+201D \"”\" written as \"\"\"\n"
            "kelmet: in.utf8: line 2, column 8: U+2014 \"—\" written as \"-\"\n"
            "kelmet: in.utf8: line 2, column 10: U+00AB \"«\" written as \"\"\"\n"
            "kelmet: in.utf8: line 2, column 15: U+00BB \"»\" written as \"\"\"\n"
            "kelmet: in.utf8: line 2, column 16: U+2026 \"…\" written as \"...\"\n"
            "kelmet: in.utf8: line 2, column 17: U+00A0 written as \" \"\n"
            "kelmet: in.utf8: line 2, column 18: U+2018 \"‘\" written as \"'\"\n"
            "kelmet: in.utf8: line 2, column 20: U+2019 \"’\" written as \"'\"\n"
            "kelmet: in.utf8: line 2, column 22: U+2013 \"–\" written as \"-\"\n");
  EXPECT_EQ(runKelmet(dir, {"--text", "out.txt"}).out, "Фамилия ймя:     \n\"Цена\" - \"итог\"... 'x' - y\n");
  EXPECT_EQ(readFile(dir / "out.txt").substr(8, 2), "\xa9\xac");  // й, one byte of code page 866
}

// The text is composed in pieces: cut anywhere a composition could reach across,
// a letter and its mark would stay apart. Long texts of letters with marks, with
// and without ASCII between them, compose as the whole does.
TEST(ComposedPieces, ComposeAsTheWholeText) {
  std::mt19937 random(2400);
  const std::string marks[] = {"\u0306", "\u0308", "\u0301\u0323", ""};
  const std::string letters[] = {"е", "и", "a", " ", "\u0430", "\u4e00"};
  for (int round = 0; round < 6; ++round) {
    std::string text;
    while (text.size() < 300000) {
      text += letters[round < 2 ? round : random() % 6];
      text += marks[random() % 4];
    }
    utf8proc_uint8_t* whole = utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str()));
    ASSERT_NE(whole, nullptr);
    // Cut where safeCut allows, as the form from text cuts its text.
    std::string pieces;
    std::string composed;
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
      std::size_t cut = safeCut(text, at, 1 << 14);
      if (cut == std::string::npos) cut = text.size();
      composePiece(std::string_view(text).substr(at, cut - at), composed);
      pieces += composed;
      at = cut;
    }
    EXPECT_EQ(pieces, reinterpret_cast<const char*>(whole)) << round;
    EXPECT_GT(count, 1u) << round;
    std::free(whole);
  }
}

// The characters whose pieces are not composed at all (those checkPiece knows
// at once, and every character of code page 866): each alone, and each after
// each, is what composing it gives (no composition changes or joins them), and a
// piece that holds another character is not taken for one of them.
TEST(ComposedPieces, TheCharactersLeftAsTheyAreComposeToThemselves) {
  std::vector<std::pair<char32_t, std::string>> kept;
  auto keep = [&](char32_t from, char32_t to) {
    for (char32_t c = from; c <= to; ++c) {
      std::string text;
      appendUtf8(text, c);
      kept.emplace_back(c, text);
    }
  };
  keep(0x01, 0x7F);
  keep(0x80, 0xBF);
  keep(0x400, 0x47F);
  keep(0x2500, 0x25BF);
  const std::size_t ranges = kept.size();
  for (int byte = 0; byte < 256; ++byte) keep(cp866Glyph(static_cast<std::uint8_t>(byte)), cp866Glyph(static_cast<std::uint8_t>(byte)));
  auto composesToItself = [](std::string_view piece) {
    bool itself = false;
    return checkPiece(piece, itself) == std::string_view::npos && itself;
  };
  std::string composed;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const auto& [a, aText] = kept[i];
    if (i < ranges) {
      ASSERT_TRUE(composesToItself(aText)) << std::hex << static_cast<long>(a);
    }
    for (const auto& [b, bText] : kept) {
      const std::string pair = aText + bText;
      composePiece(pair, composed);
      if (composed != pair) FAIL() << std::hex << "U+" << static_cast<long>(a) << " U+" << static_cast<long>(b);
    }
  }
  for (const char* other : {"\u0306", "\u00c0", "\u2126", "\u0480\u0483", "\u25c0", "\u4e00"})
    EXPECT_FALSE(composesToItself(std::string("\u0438") + other)) << other;
}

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

// A text read from memory, in blocks of at most 3 bytes (so that pieces and
// characters are cut at every place they can be).
class TextInMemory final : public TextSource {
 public:
  explicit TextInMemory(std::string text) : text_(std::move(text)) {}
  long read(char* into, std::size_t room) override {
    const std::size_t n = std::min({room, std::size_t{3}, text_.size() - at_});
    text_.copy(into, n, at_);
    at_ += n;
    return static_cast<long>(n);
  }
  bool rewind() override {
    at_ = 0;
    return true;
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

// The text is refused once the form it makes would pass the counters (made
// small here): the line breaks count as the two bytes they take in the file.
TEST(FromText, AFormPastTheCountersIsRefused) {
  const struct {
    std::string text;
    bool fits;
  } cases[] = {{"abcde\nabc", true}, {"abcde\nabc\n", true}, {"abcde\nabcd", false}, {"abcdefghij", true},
               {"abcdefghijk", false}, {std::string(7, '\n'), false}, {std::string(6, '\n'), true}};
  for (const auto& c : cases) {
    TextInMemory source(c.text);
    TextReading reading;
    const int fd = ::memfd_create("form", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    unsigned char buffer[64];
    BlockWriter text{fd, buffer, sizeof buffer / 2};
    BlockWriter attributes{fd, buffer + sizeof buffer / 2, sizeof buffer / 2};
    EXPECT_EQ(readTextForm(source, reading, 10, &text, &attributes), c.fits) << c.text;
    text.flush();
    EXPECT_EQ(reading.faults, c.fits ? std::vector<std::string>{}
                                     : std::vector<std::string>{"too large for the editor (more than 10 bytes)"})
        << c.text;
    EXPECT_LE(text.total, 10) << c.text;
    ::close(fd);
  }
}

}  // namespace
}  // namespace kelmet::testing
