// The text and HTML exports of the built program: the bundled sample, every kind
// of byte as its glyph, the line structure, and a page that is safe to open.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/command_line/html_checker.h"
#include "tests/command_line/kelmet_runner.h"

namespace kelmet::testing {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string rightTrimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

TEST(TextExport, TheSampleInUtf8WithLf) {
  ScratchDirectory dir;
  copySample(dir, "anketa");
  const RunResult result = runKelmet(dir, {"--text", "anketa.txt"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.find('\r'), std::string::npos);
  ASSERT_EQ(result.out.back(), '\n');
  const std::vector<std::string> lines = linesOf(result.out);
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], spaces(37) + "АНКЕТА");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "Фамилия: " + spaces(28) + "  Имя: " + spaces(20));
  EXPECT_EQ(lines[5], "Дата рождения:   .  .     г.");
  EXPECT_EQ(lines[8], "Место работы: ");
  EXPECT_EQ(lines[15], "Дата заполнения:   .  .            Подпись: ");
}

TEST(TextExport, EveryByteIsTheGlyphTheEditorShows) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));  // CR here is followed by 0x0E
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {std::string("\0\x01\x02\x03\x0a\x0d\x1a\x1b\x7f", 9), " ☺☻♥◙♪→←⌂\n"},
      {"\x80\xaf\xe0\xef\xf0\xf1\xfc\xff", "АпряЁё№\u00a0\n"},
      {"\xb0\xb3\xc5\xcd\xdb\xdf", "░│┼═█▀\n"},
      {"a\r\nb", "a\nb\n"},
      {"a\rb\nc\r", "a♪b◙c♪\n"},
      {"a\r\r\n", "a♪\n\n"},
      {"", "\n"},
      {"a\r\n", "a\n\n"},
  };
  for (const auto& c : cases) {
    ScratchDirectory dir;
    writeFile(dir / "f.txt", c.bytes);
    const RunResult result = runKelmet(dir, {"--text", "f.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.text) << c.bytes;
  }
  // All 256 bytes in one line: 256 characters, none of them a control character.
  ScratchDirectory dir;
  writeFile(dir / "all.txt", all);
  const RunResult result = runKelmet(dir, {"--text", "all.txt"});
  ASSERT_EQ(result.status, 0);
  std::size_t characters = 0;
  for (std::size_t i = 0; i + 1 < result.out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(result.out[i]);
    EXPECT_GE(byte, 0x20) << "at " << i;
    if ((byte & 0xC0) != 0x80) ++characters;
  }
  EXPECT_EQ(characters, 256u);
  EXPECT_EQ(result.out.back(), '\n');
}

TEST(TextExport, AFailedWriteIsAFailureThatSaysSo) {
  ScratchDirectory dir;
  copySample(dir, "anketa");
  RunOptions options;
  options.stdoutFile = "/dev/full";
  const RunResult result = runKelmet(dir, {"--text", "anketa.txt"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kelmet: standard output: No space left on device\n");
}

const std::pair<std::string, std::string> kLabelColours = {"#000000", "#aa00aa"};  // black on magenta
const std::pair<std::string, std::string> kFieldColours = {"#ffffff", "#0000aa"};  // bright white on blue

TEST(HtmlExport, TheSampleLooksLikeTheEditorsWindow) {
  ScratchDirectory dir;
  copySample(dir, "anketa");
  const RunResult html = runKelmet(dir, {"--html", "anketa.txt"});
  ASSERT_EQ(html.status, 0) << html.err;
  std::string error;
  const auto page = readHtmlPage(html.out, error);
  ASSERT_TRUE(page) << error;
  EXPECT_EQ(page->title, U"anketa.txt");
  // The page says its language, for screen readers, hyphenation and checkers.
  EXPECT_NE(html.out.find("\n<html lang=\"ru\">\n"), std::string::npos);
  EXPECT_EQ(page->colours.at("label"), kLabelColours);
  EXPECT_EQ(page->colours.at("field"), kFieldColours);

  // A title row, then every line of the form as the text export has it, each
  // filled to the window's 80 columns.
  const std::vector<std::string> lines = linesOf(runKelmet(dir, {"--text", "anketa.txt"}).out);
  ASSERT_EQ(page->rows.size(), 1 + lines.size());
  EXPECT_NE(page->text(0).find("anketa.txt"), std::string::npos);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(page->rows[i + 1].size(), 80u) << i;
    EXPECT_EQ(rightTrimmed(page->text(i + 1)), rightTrimmed(lines[i])) << i;
  }
  // Line 4: "Фамилия: " a label, its 28 cells a field, "  Имя: " a label, then the
  // open field to the end of the window.
  const auto& row = page->rows[4];
  for (std::size_t x = 0; x < 80; ++x) {
    const bool label = x < 9 || (x >= 37 && x < 44);
    EXPECT_EQ(row[x].cls, label ? "label" : "field") << x;
  }
  // Past the end of a line closed by a label the window shows label colour.
  EXPECT_EQ(page->rows[1][79].cls, "label");
}

TEST(HtmlExport, EveryCharacterIsEscaped) {
  ScratchDirectory dir;
  // A label <b>&"' followed by a field of PC symbols, code 0, a block and a cross.
  writeFile(dir / "a&<b>.txt", std::string("<b>&\"'\x01\0\x7f\xdb\xc5", 11));
  writeFile(dir / "a&<b>.kmt", std::string("\x1b\x14\x00", 3));
  const RunResult html = runKelmet(dir, {"--html", "a&<b>.txt"});
  ASSERT_EQ(html.status, 0) << html.err;
  std::string error;
  const auto page = readHtmlPage(html.out, error);
  ASSERT_TRUE(page) << error << "\n" << html.out;
  EXPECT_EQ(page->title, U"a&<b>.txt");
  ASSERT_EQ(page->rows.size(), 2u);
  EXPECT_EQ(rightTrimmed(page->text(1)), "<b>&\"'☺ ⌂█┼");
  EXPECT_EQ(page->rows[1][5].cls, "label");
  EXPECT_EQ(page->rows[1][6].cls, "field");
  EXPECT_EQ(page->rows[1][79].cls, "field");  // the open line end
}

TEST(HtmlExport, LinesLongerThanTheWindowWidenEveryRow) {
  ScratchDirectory dir;
  writeFile(dir / "wide.txt", std::string(100, 'x') + "\r\nshort");
  const RunResult html = runKelmet(dir, {"--html", "wide.txt"});
  std::string error;
  const auto page = readHtmlPage(html.out, error);
  ASSERT_TRUE(page) << error;
  ASSERT_EQ(page->rows.size(), 3u);
  for (const auto& row : page->rows) EXPECT_EQ(row.size(), 100u);
}

TEST(HtmlExport, ControlBytesOfTheFileNameShowAsTheEditorsGlyphs) {
  ScratchDirectory dir;
  // Start of heading, a line end and DEL in the name: none may reach the page as
  // a control character, and the title row stays one row.
  const std::string name = "c\x01\n\x7f.txt";
  writeFile(dir / name, "x");
  const RunResult html = runKelmet(dir, {"--html", name});
  ASSERT_EQ(html.status, 0) << html.err;
  std::string error;
  const auto page = readHtmlPage(html.out, error);
  ASSERT_TRUE(page) << error << "\n" << html.out;
  EXPECT_EQ(page->title, U"c\u263a\u25d9\u2302.txt");
  ASSERT_EQ(page->rows.size(), 2u);
  const std::string shown = " c☺◙⌂.txt";
  EXPECT_EQ(page->text(0).substr(0, shown.size()), shown);
  EXPECT_EQ(page->rows[0].size(), 80u);
  EXPECT_EQ(rightTrimmed(page->text(1)), "x");
}

TEST(HtmlExport, AFontWithEveryGlyphComesBeforeMonospace) {
  ScratchDirectory dir;
  copySample(dir, "anketa");
  const RunResult html = runKelmet(dir, {"--html", "anketa.txt"});
  ASSERT_EQ(html.status, 0) << html.err;
  EXPECT_NE(html.out.find("font-family: \"DejaVu Sans Mono\", monospace;"), std::string::npos) << html.out;
}

TEST(FieldsExport, AFileNameHoldingCrOrLfIsQuotedInTheTable) {
  ScratchDirectory dir;
  for (const std::string name : {"a\rb.txt", "c\nd.txt"}) {
    writeFile(dir / name, "x");
    const RunResult csv = runKelmet(dir, {"--fields", "--csv", name});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, "file,1:1\r\n\"" + name + "\",x\r\n");
  }
}

}  // namespace
}  // namespace kelmet::testing
