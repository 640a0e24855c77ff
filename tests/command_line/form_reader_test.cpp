// The exports' line reader against the editor's loading: for random texts and
// attribute files (runs that fall short of a line, reach past it or stop at a
// chunk's end, garbage, files that end early), every line reads with the cells
// and attributes the loaded line store holds, and again after a rewind; and the
// table's check that a form is the same at its second reading.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_cells.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"
#include "kelmet/tasks/fields_output.h"
#include "kelmet/tasks/form_reader.h"
#include "kelmet/tasks/output_buffer.h"
#include "tests/command_line/kelmet_runner.h"

namespace kelmet::testing {
namespace {

struct ReadLine {
  std::string characters;
  std::string attributes;
  int endAttribute;
  bool operator==(const ReadLine&) const = default;
};

std::vector<ReadLine> loadedLines(const std::string& name) {
  EditorState state;
  state.session.textFileName = name;
  state.session.attributeFileName = attributeFileNameFor(name);
  FormOpening form = openForm(name, state.session.attributeFileName, state.document.counterLimit);
  EXPECT_TRUE(form) << form.refusal;
  createStore(state);
  EXPECT_TRUE(loadForm(state, form));
  std::vector<ReadLine> lines;
  forEachLine(state, [&](std::int32_t, const LineCells& cells) {
    lines.push_back({cells.characters, cells.attributes, cells.endAttribute});
  });
  return lines;
}

std::vector<ReadLine> readLines(FormReader& reader, std::int64_t& bytes) {
  std::vector<ReadLine> lines;
  LineCells cells;
  while (reader.next(cells)) {
    EXPECT_EQ(reader.lineNumber(), static_cast<std::int32_t>(lines.size() + 1));
    lines.push_back({cells.characters, cells.attributes, cells.endAttribute});
  }
  EXPECT_EQ(reader.error(), "");
  bytes = reader.bytesRead();
  return lines;
}

// Lines of lengths around the chunk size, of bytes that CR and LF are common in.
std::string randomText(std::mt19937& random) {
  std::string text;
  const int lines = 1 + static_cast<int>(random() % 6);
  for (int line = 0; line < lines; ++line) {
    if (line > 0) text += "\r\n";
    static const int kLengths[] = {0, 1, 34, 35, 36, 69, 70, 71, 140};
    const int length = random() % 2 == 0 ? kLengths[random() % 9] : static_cast<int>(random() % 120);
    for (int i = 0; i < length; ++i) {
      static const char kBytes[] = {'a', ' ', '\r', '\n', '\0', '\x8f'};
      text.push_back(random() % 3 == 0 ? kBytes[random() % 6] : static_cast<char>(random() % 256));
    }
  }
  return text;
}

// Runs that mostly fit the line lengths given, and some that do not.
std::string randomAttributes(std::mt19937& random, const std::vector<ReadLine>& lines) {
  std::string bytes;
  for (const ReadLine& line : lines) {
    std::size_t covered = 0;
    // The line's cells, any number, or a chunk's end (where a short file's
    // end-of-line byte is lost when the line goes on).
    const auto pick = random() % 6;
    const std::size_t target = pick == 0 ? random() % 150 : pick == 1 ? 35 * (1 + random() % 3) : line.characters.size();
    while (covered < target) {
      const std::size_t n = std::min<std::size_t>(1 + random() % 63, target - covered);
      bytes.push_back(static_cast<char>(n << 2 | random() % 4));
      covered += n;
    }
    if (random() % 8 == 0) bytes.push_back(static_cast<char>(random() % 256));
    bytes.push_back(static_cast<char>(random() % 4));
  }
  if (random() % 5 == 0) bytes.resize(random() % (bytes.size() + 1));
  if (random() % 5 == 0) bytes += "\x17\x01";  // past the last line
  return bytes;
}

TEST(FormReader, ReadsEveryLineAsTheEditorLoadsIt) {
  std::mt19937 random(20261220);
  ScratchDirectory dir;
  for (int round = 0; round < 200; ++round) {
    const std::string text = randomText(random);
    writeFile(dir / "f.txt", text);
    writeFile(dir / "f.kmt", "");
    writeFile(dir / "f.kmt", randomAttributes(random, loadedLines(dir / "f.txt")));
    const std::vector<ReadLine> loaded = loadedLines(dir / "f.txt");

    FormReader reader;
    ASSERT_TRUE(reader.open(dir / "f.txt", kCounterLimit)) << reader.error();
    std::int64_t bytes = 0;
    ASSERT_EQ(readLines(reader, bytes), loaded) << "round " << round;
    EXPECT_EQ(bytes, static_cast<std::int64_t>(text.size()));
    ASSERT_TRUE(reader.rewind());
    ASSERT_EQ(readLines(reader, bytes), loaded) << "round " << round << " after the rewind";
  }
}

// A CR LF split by the reader's 64 KiB blocks still ends the line; a CR as the
// last byte of a block or of the file without a LF after it is a cell.
TEST(FormReader, LineEndsAcrossItsReadBlocks) {
  ScratchDirectory dir;
  const std::size_t block = 1 << 16;
  for (const std::string& text : {std::string(block - 1, 'a') + "\r\nb", std::string(block - 1, 'a') + "\rb",
                                   std::string(block, 'a') + "\r", std::string(block - 2, 'a') + "\r\r\n"}) {
    writeFile(dir / "f.txt", text);
    FormReader reader;
    ASSERT_TRUE(reader.open(dir / "f.txt", kCounterLimit)) << reader.error();
    std::int64_t bytes = 0;
    const std::vector<ReadLine> lines = readLines(reader, bytes);
    EXPECT_EQ(lines, loadedLines(dir / "f.txt")) << text.substr(block - 3);
  }
}

TEST(FormReader, RefusesWhatTheEditorRefuses) {
  ScratchDirectory dir;
  FormReader reader;
  EXPECT_FALSE(reader.open(dir / "missing.txt", kCounterLimit));
  EXPECT_EQ(reader.error(), dir / "missing.txt" + ": No such file or directory");
  writeFile(dir / "big.txt", std::string(100, 'x'));
  FormReader small;
  EXPECT_FALSE(small.open(dir / "big.txt", 99));
  EXPECT_EQ(small.error(), tooLarge(dir / "big.txt", 99));
}

// The table reads each form twice; a form that changed between the two readings
// is named, and its row still ends its line, without values.
TEST(FieldsTable, AFormThatChangedBetweenItsReadingsIsAnError) {
  ScratchDirectory dir;
  writeFile(dir / "a.txt", "A: x");
  writeFile(dir / "a.kmt", std::string("\x0f\x04\x00", 3));  // "A: " a bounded label, "x" a field
  FieldsCsv table;
  FormReader first;
  ASSERT_TRUE(first.open(dir / "a.txt", kCounterLimit));
  ASSERT_TRUE(table.addLabels(first));
  writeFile(dir / "a.txt", "Bb: yz");
  const int sink = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(sink, 0);
  {
    OutputBuffer out(sink);
    table.writeHeader(out);
    FormReader second;
    ASSERT_TRUE(second.open(dir / "a.txt", kCounterLimit));
    std::string error;
    EXPECT_FALSE(table.writeRow(second, "a.txt", out, error));
    EXPECT_EQ(error, "a.txt: changed while it was read");
    ASSERT_TRUE(out.flush());
  }
  ::close(sink);
  EXPECT_EQ(readFile(dir / "out"), "file,A:\r\na.txt,\r\n");
}

}  // namespace
}  // namespace kelmet::testing
