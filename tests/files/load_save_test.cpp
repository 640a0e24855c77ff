// Loading and saving byte for byte: the worked example, every byte value, the line
// break rule, run splitting, and attribute files that do not fit their text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"
#include "tests/files/files_fixture.h"
#include "tests/support/invariants.h"

namespace kelmet::testing {
namespace {

using namespace std::string_literals;

// Drives the real loader and saver on files in the fixture's folder and compares the resulting
// form and the written bytes with expected values. Most tests go through load(), which writes
// form.txt and perhaps form.kmt and reads them into the state; a few build the form in memory or
// call loadForm directly. save() then writes the form under other names, so the input files stay
// as they were. In an attribute file a byte holds a run length in its upper six bits and an
// attribute in its lower two; a length of zero closes the line, and the low bits become its
// end-of-line value.
class LoadSave : public FilesTest {
 protected:
  // Loads text (and attributes, when given) from form.txt / form.kmt.
  void load(EditorState& state, const std::string& text, const std::optional<std::string>& attributes) {
    writeFile(path("form.txt"), text);
    // Without attributes an earlier form.kmt is not removed, so a test that loads several times in
    // one folder has to mind the order or delete it.
    if (attributes) writeFile(path("form.kmt"), *attributes);
    // A fatal assertion in a helper leaves only the helper; the calling test runs on.
    ASSERT_TRUE(loadFiles(state, path("form.txt")));
  }
  // Saves a (modified) form as out.txt / out.kmt and returns both files' bytes.
  std::pair<std::string, std::string> save(EditorState& state) {
    // saveForm writes nothing for an unmodified form, so the flag is set first; a successful save
    // clears it.
    state.document.modified = true;
    EXPECT_TRUE(saveForm(state, path("out.txt"), path("out.kmt")));
    EXPECT_FALSE(state.document.modified);
    return {readFile(path("out.txt")).value_or("<none>"), readFile(path("out.kmt")).value_or("<none>")};
  }
};

TEST_F(LoadSave, WorkedExampleByteForByte) {
  const std::string text = "Name:_____\r\nTotal";
  const std::string attributes = "\x17\x14\x00\x16\x02"s;
  EditorState state;
  load(state, text, attributes);
  // A FormLine is the text, one attribute digit per cell, and the end-of-line value.
  const std::vector<FormLine> expected = {{"Name:_____", "3333300000", 0}, {"Total", "22222", 2}};
  EXPECT_EQ(readForm(state), expected);
  EXPECT_EQ(state.document.lineCount, 2);
  // CR LF counts as two characters: 10 + 2 + 5 = 17.
  EXPECT_EQ(state.document.charCount, 17);
  // Loading leaves the last line current, here the second.
  EXPECT_EQ(state.document.currentLineHead, state.document.firstLineHead->nextLine);
  EXPECT_TRUE(checkInvariants(state));
  EXPECT_EQ(save(state), std::make_pair(text, attributes));
}

TEST_F(LoadSave, OnlyCrLfBreaksALine) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::string block(65535, 'x');  // puts the CR LF across the reader's block boundary
  const Case cases[] = {
      {"", {""}},
      {"AB\rC\r\n", {"AB\rC", ""}},
      {"a\nb", {"a\nb"}},
      {"x\r", {"x\r"}},
      {"x\r\r\ny", {"x\r", "y"}},
      {"\r\r\r\n\n", {"\r\r", "\n"}},
      {"\r\n\r\n", {"", "", ""}},
      {block + "\r\ny", {block, "y"}},
      {block + "\r\rz", {block + "\r\rz"}},
  };
  for (const Case& c : cases) {
    EditorState state;
    load(state, c.text, std::nullopt);
    std::vector<FormLine> expected;
    // With no attribute file the cells and the line end all get 0.
    for (const std::string& line : c.lines) expected.push_back({line, std::string(line.size(), '0'), 0});
    EXPECT_EQ(readForm(state), expected) << describe(expected);
    EXPECT_EQ(state.document.charCount, static_cast<std::int32_t>(c.text.size()));
    EXPECT_EQ(state.document.lineCount, static_cast<std::int32_t>(c.lines.size()));
    EXPECT_TRUE(checkInvariants(state));
    EXPECT_EQ(save(state).first, c.text);
  }
}

TEST_F(LoadSave, ChunksFillTo35Cells) {
  EditorState state;
  load(state, std::string(35, 'a') + "\r\n" + std::string(36, 'b'), std::nullopt);
  const LineChunk* first = state.document.firstLineHead;
  EXPECT_EQ(first->count, 35);
  // A line that exactly fills its chunk gets no empty second one; the 36th cell is what opens it.
  EXPECT_EQ(first->nextChunk, nullptr);
  const LineChunk* second = first->nextLine;
  ASSERT_NE(second->nextChunk, nullptr);
  EXPECT_EQ(second->count, 35);
  EXPECT_EQ(second->nextChunk->count, 1);
}

TEST_F(LoadSave, EveryByteValueRoundTripsWithItsAttributes) {
  std::string text;
  for (int b = 0; b < 256; ++b) text.push_back(static_cast<char>(b));
  // The s suffix keeps the NUL inside the literal, which would otherwise cut the string short
  // there.
  text += "A\rB\r\nC\nD\r\nE\r\r\nF\0\x1a\xff"s + std::string(100, ' ') + "\r\n\r\n";
  // Attributes: runs of many lengths and all four values, some longer than 63.
  EditorState plain;
  // Loaded before form.kmt exists, to let the loader split the text into lines whose attributes
  // are then replaced.
  load(plain, text, std::nullopt);
  std::vector<FormLine> lines = readForm(plain);
  std::mt19937 random(7);
  for (FormLine& line : lines) {
    // The inner loop advances i and stops at the line's end, so a run of up to 140 cells can't
    // spill into the next line.
    for (std::size_t i = 0; i < line.attrs.size();) {
      const char attribute = static_cast<char>('0' + random() % 4);
      const std::size_t run = 1 + random() % 140;
      for (std::size_t k = 0; k < run && i < line.attrs.size(); ++k) line.attrs[i++] = attribute;
    }
    line.endOfLine = static_cast<std::uint8_t>(random() % 4);
  }
  const std::string attributes = formAttributes(lines);

  EditorState state;
  load(state, text, attributes);
  EXPECT_EQ(readForm(state), lines);
  EXPECT_EQ(state.document.charCount, static_cast<std::int32_t>(text.size()));
  EXPECT_TRUE(checkInvariants(state, false));
  EXPECT_EQ(save(state), std::make_pair(text, attributes));

  // Saved over its own files, the form is still the same bytes.
  state.document.modified = true;
  // The flag had to be set again, since the save to out.txt cleared it.
  ASSERT_TRUE(saveForm(state, path("form.txt"), path("form.kmt")));
  EXPECT_EQ(readFile(path("form.txt")), text);
  EXPECT_EQ(readFile(path("form.kmt")), attributes);
  // Exactly the two pairs remain: saving over existing files leaves no extra file behind.
  EXPECT_EQ(listing(), (std::vector<std::string>{"form.kmt", "form.txt", "out.kmt", "out.txt"}));
}

TEST_F(LoadSave, RunsSplitAt63AndCloseAtLineEnds) {
  struct Case {
    std::vector<FormLine> lines;
    int chunkCells;
    std::string attributes;
  };
  // A run holds at most 63 cells, the most six bits can count: 130 cells of 1 become 63 + 63 + 4,
  // that is fd fd 11. 126 cells give just two full runs, as a third of length zero would read as a
  // line end. An empty attribute string here stands for all 0.
  const Case cases[] = {
      {{{"", "", 0}}, 35, "\x00"s},
      {{{std::string(63, 'a'), "", 0}}, 35, "\xfc\x00"s},
      {{{std::string(64, 'a'), "", 0}}, 35, "\xfc\x04\x00"s},
      {{{std::string(126, 'a'), "", 0}}, 35, "\xfc\xfc\x00"s},
      {{{std::string(127, 'a'), "", 0}}, 35, "\xfc\xfc\x04\x00"s},
      {{{std::string(130, 'a'), std::string(130, '1'), 0}}, 35, "\xfd\xfd\x11\x00"s},
      {{{"aaaaa", "22222", 2}, {"", "", 0}}, 35, "\x16\x02\x00"s},
      // A run across chunk boundaries (chunks of 7 cells) is one run.
      {{{std::string(25, 'a'), std::string(20, '3') + "00000", 0}}, 7, "\x53\x14\x00"s},
      // The end-of-line byte is the end slot as it stands.
      {{{"ab", "33", 2}, {"c", "0", 3}}, 35, "\x0b\x02\x04\x03"s},
  };
  for (const Case& c : cases) {
    EditorState state;
    // Built in memory so that the chunk size can be chosen; the saved bytes must not depend on
    // where chunks end.
    buildForm(state, c.lines, c.chunkCells);
    const auto [text, attributes] = save(state);
    EXPECT_EQ(text, formText(c.lines)) << describe(c.lines);
    EXPECT_EQ(attributes, c.attributes) << describe(c.lines);
  }
}

TEST_F(LoadSave, UnmodifiedFormWritesNothing) {
  EditorState state;
  buildForm(state, {{"abc", "000", 0}});
  state.document.modified = false;
  // Having nothing to save counts as success.
  EXPECT_TRUE(saveForm(state, path("out.txt"), path("out.kmt")));
  EXPECT_TRUE(listing().empty());
}

TEST_F(LoadSave, AttributeFilesThatDoNotFitTheirText) {
  struct Case {
    const char* what;
    std::string text;
    std::string attributes;
    std::vector<FormLine> expected;
  };
  const std::string line35(35, 'x');
  const std::string line40(40, 'y');
  // Attributes fill a chunk's 35 cells and the end slot after the last cell. With "abcde" and 0f
  // 02, three cells get 3, the end byte puts 2 on the fourth, and the fifth stays 0. With 2a, ten
  // cells of 2, the sixth entry is the end slot, so the line end becomes 2 and the following 00
  // doesn't replace it. In a full single chunk the runs stop at cell 35, and the end byte 03 does
  // set the line end.
  const Case cases[] = {
      {"missing", "abc", "", {{"abc", "000", 0}}},
      {"short: ends inside line 1", "abcdef\r\nxy", "\x0b"s, {{"abcdef", "330000", 0}, {"xy", "00", 0}}},
      {"fewer cells: the end byte lands on the first uncovered cell", "abcde\r\nz", "\x0f\x02\x06\x00"s,
       {{"abcde", "33320", 0}, {"z", "2", 0}}},
      {"more cells within the chunk: the first extra one is the line end", "abcde", "\x2a\x00"s,
       {{"abcde", "22222", 2}}},
      {"a full chunk: runs past its 35 cells are dropped, the end byte stays", line35,
       "\xfe\xfe\x03\x05"s, {{line35, std::string(35, '2'), 3}}},
      {"two chunks: runs past the last chunk's 36 entries are dropped", line40, "\xfd\xfd\xfd\x00"s,
       {{line40, std::string(40, '1'), 1}}},
      {"more lines than the form", "ab", "\x0a\x02\x0b\x03\xff\xff\x02"s, {{"ab", "22", 2}}},
  };
  for (const Case& c : cases) {
    EditorState state;
    // An empty string in the table means that no attribute file is written, not an empty one.
    load(state, c.text, c.attributes.empty() ? std::nullopt : std::optional<std::string>(c.attributes));
    EXPECT_EQ(readForm(state), c.expected) << c.what;
    EXPECT_TRUE(checkInvariants(state, false)) << c.what;
    // Keeps a case from picking up the attribute file of the one before.
    std::remove(path("form.kmt").c_str());
  }
}

// A read error is no end of the file: a form read only in part would be saved
// over the whole one, so either file failing to read refuses the form.
TEST_F(LoadSave, ReadErrorRefusesTheForm) {
  ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
  writeFile(path("form.txt"), "abc");
  for (const bool textFails : {true, false}) {
    EditorState state;
    // The refusal names these session files, although the descriptors below are opened on other
    // paths.
    state.session.textFileName = "form.txt";
    state.session.attributeFileName = "form.kmt";
    // loadForm is called directly here, so the store is set up by hand first.
    createStore(state);
    FormOpening form;
    // Reading a folder fails with EISDIR.
    form.text = open(path(textFails ? "folder" : "form.txt").c_str(), O_RDONLY);
    // The attributes are unreadable in both rounds; when the text fails too, its error is the one
    // reported.
    form.attributes = open(path("folder").c_str(), O_RDONLY);
    EXPECT_FALSE(loadForm(state, form));
    EXPECT_EQ(form.refusal, textFails ? "form.txt: Is a directory" : "form.kmt: Is a directory");
  }
}

TEST_F(LoadSave, GarbageAttributesStayInsideTheStore) {
  // A fixed seed makes a failing round repeatable.
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    std::string text;
    const int lines = 1 + static_cast<int>(random() % 6);
    for (int l = 0; l < lines; ++l) {
      if (l > 0) text += "\r\n";
      // Up to 109 cells, so a line can span four chunks (35 * 3 = 105).
      text += std::string(random() % 110, 'a');
    }
    std::string attributes(random() % 2000, '\0');
    for (char& b : attributes) b = static_cast<char>(random());
    EditorState state;
    load(state, text, attributes);
    // Fatal, so that a damaged store is not walked by the save below.
    ASSERT_TRUE(checkInvariants(state, false)) << "round " << round;
    // Only the text is compared: runs that don't fit are dropped or shifted on loading, so the
    // attribute bytes need not come back the same.
    EXPECT_EQ(save(state).first, text);
  }
}

}  // namespace
}  // namespace kelmet::testing
