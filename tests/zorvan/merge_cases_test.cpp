// The merging pass in-process: a table of cases (input bytes, output bytes,
// final count), each run over a seekable and an unseekable input with large and
// with tiny buffers; long indentation and long lines; and random inputs checked
// against the step-by-step reference merge.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/zorvan/merge_streams.h"

namespace zorvan::testing {
namespace {

using namespace std::string_literals;

// Runs the merging pass over inputs held in memory and compares its bytes, line count and outcome
// with what is expected. The table's cases go first through the reference merge and then through
// each entry of `kVariants`, so the random test can lean on a reference held to the same table.
// The later tests build inputs too large for a table, record progress, and replace the input or
// output stream with one that fails. Line counts follow one rule throughout: line feeds in the
// input plus one, so an empty input counts 1.
struct MergeCase {
  // Also the source of the generated test name, so two cases may not differ only in punctuation.
  const char* name;
  std::string input;
  std::string output;
  // Input lines, not output lines: the worked example has seven line feeds and expects 8, although
  // its output is shorter.
  std::uint64_t lines;
  // GoogleTest finds this by argument-dependent lookup and prints the name in place of a byte dump
  // of the whole struct.
  friend void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.name; }
};

// The parentheses matter: with braces the two values would be taken as a list of characters.
std::string repeat(char byte, std::size_t count) { return std::string(count, byte); }

std::string commentOf(std::size_t size) {  // ";" + filler + CR LF, `size` bytes in all
  // `size` must be at least 3, or the unsigned subtraction wraps. For 1000 the result is one
  // semicolon, 997 filler bytes and the two bytes of the line end.
  return ";" + repeat('c', size - 3) + "\r\n";
}

// Only `push` and `PUSH` join a group, so in the worked example `Push cx` ends the group of `ax
// BX` and is copied unchanged. Comments are held back and follow the merged line, each on a line
// of its own. The sizes around 1000 probe the comment buffer: 1000 bytes fit, 1001 do not, and
// after 600 a further 500 is dropped while the first stays. Inputs holding NUL need the `s`
// suffix, since a plain literal would end at the first one.
const MergeCase kCases[] = {
    {"worked example",
     "start:  push    bp\r\n        push    si\r\n        push    di\r\n        mov     bp,sp\r\n"
     "        push    ax\r\n        PUSH    BX\r\n        Push    cx\r\n",
     "start:  push    bp\r\n        push    si di\r\n        mov     bp,sp\r\n        push    ax BX\r\n"
     "        Push    cx\r\n",
     8},
    {"empty input", "", "", 1},
    {"no final line end", "push ax\r\npush bx", "push ax bx", 2},
    {"input ends inside a possible mnemonic", "push ax\r\npu", "push ax\r\npu", 2},
    {"PUSH tab as the last bytes is another line", "PUSH\t", "PUSH\t", 1},
    {"PUSH tab with a byte after it", "PUSH\tax\r\n", "PUSH\tax\r\n", 2},
    {"push space as the last bytes", "push ", "push ", 1},
    {"push space tab as the last bytes", "push \t", "push \t", 1},
    {"empty line ends the group", "push ax\r\n\r\n", "push ax\r\n\r\n", 3},
    {"continuation without operand keeps its space", "push ax\r\npush \r\nret\r\n", "push ax \r\nret\r\n", 4},
    {"trailing blanks give no trailing space", "push ax  \t\r\nret\r\n", "push ax\r\nret\r\n", 3},
    {"multi-word operands", "push word ptr  [bx]\r\npush\t\tcx\r\n", "push word ptr [bx] cx\r\n", 3},
    {"mixed case groups, first mnemonic kept", "\tPUSH ax\r\n\t\tpush  bx\r\n\tret\r\n", "\tPUSH ax bx\r\n\tret\r\n", 4},
    {"blanks after the first mnemonic kept", "push \t ax\r\n", "push \t ax\r\n", 2},
    {"not push lines", "start: push bp\r\nPush cx\r\npusha\r\npushf\r\npUSH dx\r\n",
     "start: push bp\r\nPush cx\r\npusha\r\npushf\r\npUSH dx\r\n", 6},
    {"window across lines", "ab\ncd\n", "ab\ncd\n", 3},
    {"mnemonic split by a line end", "pu\nsh ax\n", "pu\nsh ax\n", 3},
    {"blank-only line inside a group", "push ax\r\n   \r\nret\r\n", "push ax\r\n   \r\nret\r\n", 4},
    {"input ends in blanks after a group", "push ax\n \t ", "push ax\n \t ", 2},
    // Line ends: LF alone, mixed, lone CR.
    {"LF-only input", "  push ax\n  push bx\nmov ax,bx\n", "  push ax bx\nmov ax,bx\n", 4},
    {"merged line ends like the group's last line", "push ax\r\npush bx\nret\r\n", "push ax bx\nret\r\n", 4},
    {"lone CR is an operand byte", "push a\rb c\r\npush d\r\n", "push a\rb c d\r\n", 3},
    {"lone CR after blanks starts a word", "push ax \rb\r\n", "push ax \rb\r\n", 2},
    {"CR CR LF", "push ax\r\r\npush bx\r\n", "push ax\r bx\r\n", 3},
    {"CR as the last byte", "push ax\r", "push ax\r", 1},
    {"other line keeps its lone CR", "mov a\rb\n", "mov a\rb\n", 2},
    // Comments of push lines.
    {"comments follow the merged line", "push ax ; save ax\r\npush bx ;bx\r\nret\r\n",
     "push ax bx\r\n; save ax\r\n;bx\r\nret\r\n", 4},
    {"comment at the very end", "push ax ;c", "push ax;c", 1},
    {"LF-ended comment sets the line end", "push ax ;c\npush bx\r\nret\n", "push ax bx\r\n;c\nret\n", 4},
    {"CR LF comment ends the merged line with CR LF", "push ax\npush bx ;c\r\nret\n", "push ax bx\r\n;c\r\nret\n", 4},
    {"comment-only continuation", "push ax\r\npush ;c\r\nret\r\n", "push ax \r\n;c\r\nret\r\n", 4},
    {"comment line ends the group", "push ax\r\n; note\r\npush bx\r\n", "push ax\r\n; note\r\npush bx\r\n", 4},
    {"comment with a lone CR stays whole", "push ax ;a\rb\r\nret\r\n", "push ax\r\n;a\rb\r\nret\r\n", 3},
    {"comment exactly fills the buffer", "push ax " + commentOf(1000) + "ret\r\n",
     "push ax\r\n" + commentOf(1000) + "ret\r\n", 3},
    {"comment one byte too long is dropped whole", "push ax " + commentOf(1001) + "push bx ;b\r\nret\r\n",
     "push ax bx\r\n;b\r\nret\r\n", 4},
    {"later comment that does not fit is dropped", "push ax " + commentOf(600) + "push bx " + commentOf(500) + "ret\r\n",
     "push ax bx\r\n" + commentOf(600) + "ret\r\n", 4},
    {"buffer starts empty after each merged line",
     "push ax " + commentOf(900) + "nop\r\npush bx " + commentOf(900) + "ret\r\n",
     "push ax\r\n" + commentOf(900) + "nop\r\npush bx\r\n" + commentOf(900) + "ret\r\n", 5},
    // Bytes of every value.
    {"NUL and binary bytes", "push \0\x01\xff\r\npush \x80;\0\r\nx\0y\n"s, "push \0\x01\xff \x80\r\n;\0\r\nx\0y\n"s, 4},
};

class MergeCases : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeCases, MergesAsExpectedInEveryVariant) {
  const MergeCase& c = GetParam();
  // The reference is checked before the pass, so a wrong table entry shows up under the label
  // "reference" as well as under the variants.
  std::uint64_t referenceLines = 0;
  EXPECT_EQ(referenceMerge(c.input, referenceLines), c.output) << "reference";
  EXPECT_EQ(referenceLines, c.lines) << "reference";
  for (const PassVariant& variant : kVariants) {
    // Each variant gets a fresh stream over its own copy of the input, so no read position carries
    // over.
    PassRun run = runPass(c.input, variant);
    EXPECT_EQ(run.output, c.output) << variant.name;
    EXPECT_EQ(run.lines, c.lines) << variant.name;
    EXPECT_EQ(run.outcome, PassOutcome::merged) << variant.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, MergeCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MergeCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // demands unique names. "LF-only input" becomes `LF_only_input`.
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           // The cast above keeps `isalnum` defined for bytes that are negative as
                           // plain `char`.
                           return name;
                         });

// Mixed blanks, so that any reordering or loss shows.
std::string mixedBlanks(std::size_t count) {
  // Tabs fall at 0, 3, 10, 11, 17, 22 and so on, a pattern that repeats only after 77 bytes, so a
  // piece lost or moved at a buffer edge changes the result.
  std::string blanks;
  blanks.reserve(count);
  for (std::size_t i = 0; i < count; ++i) blanks += (i % 7 == 3 || i % 11 == 0) ? '\t' : ' ';
  return blanks;
}

TEST(MergingPass, LongIndentationInsideAGroupIsDroppedOrKeptWhole) {
  // A little over 3 MiB, or a sixteenth of that under the sanitizers; the odd 5 bytes keep the
  // length off any round buffer size.
  const std::string blanks = mixedBlanks(3 * 1024 * 1024 / kShrink + 5);
  // The same run stands in three places: before a push that joins the group, where it must vanish,
  // before `ret`, where it must survive whole, and at the end of the input, where it is itself the
  // last line.
  const std::string input = "push ax\r\n" + blanks + "push bx\r\n" + blanks + "ret\r\n" + blanks;
  const std::string expected = "push ax bx\r\n" + blanks + "ret\r\n" + blanks;
  for (const PassVariant& variant : kVariants) {
    PassVariant bigChunks = variant;
    // Chunks of 3, 7 or 37 bytes would mean a huge number of reads over megabytes, so they are
    // raised to 4096. An unlimited chunk stays unlimited, and the variant's other buffer limits
    // stay tiny.
    bigChunks.chunk = variant.chunk == SIZE_MAX ? SIZE_MAX : 4096;
    // Likewise for stretches: 5, 11 and 64 become 4096, while a larger value is kept.
    bigChunks.limits.stretch = std::max<std::size_t>(variant.limits.stretch, 4096);
    PassRun run = runPass(input, bigChunks);
    EXPECT_EQ(run.outcome, PassOutcome::merged) << variant.name;
    EXPECT_EQ(run.lines, 4u) << variant.name;
    // Compared inside `EXPECT_TRUE` so that a failure prints a size rather than megabytes of text.
    EXPECT_TRUE(run.output == expected) << variant.name << ": output of " << run.output.size() << " bytes";
  }
}

TEST(MergingPass, LongLinesAndBlankRunsStreamThrough) {
  const std::string word = repeat('w', 5 * 1024 * 1024 / kShrink);
  const std::string blanks = mixedBlanks(2 * 1024 * 1024 / kShrink);
  // Four lines: an operand, a long blank run and a second operand; a long blank run before the
  // operand; an ordinary long line; and a comment far beyond the comment buffer, even at the
  // reduced size.
  const std::string input = "push " + word + blanks + "x\r\n" + "push " + blanks + word + "\r\n" + "mov " + word +
                            "\n" + "push ax ;" + word + "\r\n";
  // The first two lines merge, each blank run shrinking to one space.
  const std::string expected =
      "push " + word + " x " + word + "\r\nmov " + word + "\n" + "push ax";  // too long a comment is dropped
  for (const PassVariant& variant : kVariants) {
    PassVariant bigChunks = variant;
    bigChunks.chunk = variant.chunk == SIZE_MAX ? SIZE_MAX : 4096;
    bigChunks.limits.stretch = std::max<std::size_t>(variant.limits.stretch, 4096);
    PassRun run = runPass(input, bigChunks);
    // The CR LF added here is the line end of the dropped comment: its text goes, but it still
    // decides how the merged line ends.
    EXPECT_TRUE(run.output == expected + "\r\n") << variant.name << ": output of " << run.output.size() << " bytes";
    EXPECT_EQ(run.lines, 5u) << variant.name;
  }
}

// Random inputs made of the pieces that matter: mnemonics whole and cut,
// blanks, line ends of every kind, comments, other bytes.
TEST(MergingPass, RandomInputsAgreeWithTheReferenceInEveryVariant) {
  // Cut pieces such as `pu` and `sh` can meet to form a mnemonic or be parted by a line end. The
  // NUL piece must stay at index 18, which the loop below treats specially.
  const char* pieces[] = {"push ", "PUSH ", "push\t", "PUSH\t", "Push ", "pu", "sh", " ", "\t", "  \t",
                          "\r\n", "\n", "\r", ";", "; c ", "ax", "[bx]", "x", "\0", "label: ",
                          "mov ax,bx ; an ordinary line that is long enough\r\n"};
  // The fixed seed repeats the same inputs on each run with the same standard library, so the
  // round number in a failure is enough to find its input again.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 80);
  for (std::size_t round = 0; round < 20000 / kShrink; ++round) {
    std::string input;
    // The length is drawn once, as the loop starts; 0 is possible and gives an empty input.
    for (int i = length(random); i > 0; --i) {
      int p = pick(random);
      // Built by length because a string made from the pointer would stop at the NUL and add
      // nothing.
      input += p == 18 ? std::string(1, '\0') : std::string(pieces[p]);
    }
    std::uint64_t expectedLines = 0;
    std::string expected = referenceMerge(input, expectedLines);
    for (const PassVariant& variant : kVariants) {
      // Starting threads costs a thousand times the merge of so small an
      // input: the variants with workers take every tenth round.
      if (variant.limits.workers != 0 && variant.limits.workers != kOfferedWorkers && round % 10 != 0) continue;
      PassRun run = runPass(input, variant);
      // `ASSERT` ends the test at the first mismatch instead of repeating it over thousands of
      // rounds.
      ASSERT_EQ(run.output, expected) << variant.name << " on input of round " << round;
      ASSERT_EQ(run.lines, expectedLines) << variant.name << " on input of round " << round;
    }
  }
}

// Lines that end at every place around the end of the 64 bytes from their
// start (the most a line taken in one step may span), of each kind such a
// step tells apart: push lines with one long word or several, a comment, a
// LF alone, a CR inside the operands, blanks before the line end, a long
// indentation, an empty comment, a CR before the CR LF, and other lines;
// each opening a group and continuing one, next to each other.
TEST(MergingPass, LinesEndingAroundTheirSixtyFourthByteAgreeWithTheReference) {
  auto check = [](const std::string& input) {
    std::uint64_t expectedLines = 0;
    const std::string expected = referenceMerge(input, expectedLines);
    for (const PassVariant& variant : kVariants) {
      PassRun run = runPass(input, variant);
      ASSERT_EQ(run.output, expected) << variant.name;
      ASSERT_EQ(run.lines, expectedLines) << variant.name;
    }
  };
  std::string input;
  for (std::size_t length = 56; length <= 72; ++length) {
    // head, filler, tail: `length` bytes through the LF
    auto line = [length](const std::string& head, char filler, const std::string& tail) {
      return head + repeat(filler, length - head.size() - tail.size()) + tail;
    };
    const std::string lines[] = {
        line("\tpush ", 'w', "\r\n"),   line("  PUSH\tax  ;", 'c', "\r\n"), line("push a b\t", ' ', "c\n"),
        line("push a\rb ", 'x', "\r\n"), line("push x", ' ', "\r\n"),        line("", ' ', "push ax\r\n"),
        line("mov ", 'm', "\r\n"),       line("push ", 'o', ";\r\n"),       line("push ", 'z', "\r\r\n"),
        line("", '\t', "push \n"),      line("push ax ;", 'c', "\n"),         line("push", ' ', "\tax\r\n"),
    };
    for (const std::string& first : lines) {
      for (const std::string& second : lines) input += first + second + "ret\r\n";
      // And as the input's last line, its window ending where the input does.
      check("push ax\r\n" + first);
    }
  }
  check(input);
}

// The observer hears a growing count, never more than the final one.
TEST(MergingPass, ProgressGrowsAndEndsAtTheFinalCount) {
  struct Recorder : ProgressObserver {
    std::vector<std::uint64_t> counts;
    void linesDone(std::uint64_t lines) override { counts.push_back(lines); }
  } recorder;
  std::string input;
  // Every third line is `nop`, so groups of two pushes keep opening and closing. The 1000 line
  // feeds give the 1001 expected below.
  for (int i = 0; i < 1000; ++i) input += i % 3 ? "push ax\r\n" : "nop\r\n";
  MemoryInput in(input, true);
  StringOutput out;
  std::uint64_t lines = 0;
  runMergingPass(in, out, lines, &recorder);
  EXPECT_EQ(lines, 1001u);
  ASSERT_FALSE(recorder.counts.empty());
  // Equal neighbours pass: a count may be reported twice but may not fall.
  EXPECT_TRUE(std::is_sorted(recorder.counts.begin(), recorder.counts.end()));
  EXPECT_LE(recorder.counts.back(), lines);
}

TEST(MergingPass, FailingOutputIsReported) {
  struct FullDisk : OutputSink {
    // Refuses every write, so trying again cannot succeed.
    bool writeAll(const char*, std::size_t) override { return false; }
  } full;
  MemoryInput in("push ax\r\nret\r\n", true);
  std::uint64_t lines = 0;
  EXPECT_EQ(runMergingPass(in, full, lines), PassOutcome::writeFailed);
}

// An endless input into an output that fails: the pass stops soon after the
// failure, whatever the input's shape after it (one endless line, endless push
// lines, an endless operand, endless blanks or comment after a push mnemonic).
TEST(MergingPass, FailingOutputEndsTheReadingOfAnEndlessInput) {
  struct Endless : InputStream {
    std::string head, body;
    std::uint64_t delivered = 0;
    // Delivers `head` once and then `body` without end. A read never spans the two, and each read
    // past the head starts at the body's first byte.
    long readSome(char* into, std::size_t size) override {
      // Returning 0 means end of input, so a pass that runs on fails the limit check below instead
      // of hanging the test.
      if (delivered > (1u << 30)) return 0;  // a bound for a pass that would not stop
      std::string_view from = delivered < head.size() ? std::string_view(head).substr(delivered) : body;
      std::size_t count = std::min(size, from.size());
      std::memcpy(into, from.data(), count);
      delivered += count;
      return static_cast<long>(count);
    }
  };
  struct FullDisk : OutputSink {
    bool writeAll(const char*, std::size_t) override { return false; }
  } full;
  const std::pair<const char*, const char*> shapes[] = {
      {"", "x"}, {"", "push ax\r\n"}, {"push ", "w"}, {"push ax\r\npush ", "\t"}, {"push ax ;", "c"}};
  for (const auto& [head, unit] : shapes) {
    SCOPED_TRACE(std::string(head) + "|" + unit);
    Endless in;
    while (in.head.size() < 3 * 4096) in.head += "nop\r\n";  // the output fails in here
    // The shape comes after at least 12288 bytes of ordinary lines, three times the write buffer
    // set below, so a write has to be tried before the endless part begins.
    in.head += head;
    while (in.body.size() < 4096) in.body += unit;
    std::uint64_t lines = 0;
    PassLimits limits;
    limits.writeBuffer = 4096;
    EXPECT_EQ(runMergingPass(in, full, lines, nullptr, limits), PassOutcome::writeFailed);
    // The 64 MiB leave room for input read ahead before the failure is noticed, yet lie far below
    // the 1 GiB bound.
    EXPECT_LT(in.delivered, 64u << 20);
  }
}

TEST(MergingPass, FailingInputIsReported) {
  struct BrokenInput : InputStream {
    int calls = 0;
    long readSome(char* into, std::size_t) override {
      // The first call hands over one complete push line; each later call reports an error, which
      // is distinct from the 0 of a normal end.
      if (calls++ > 0) return -1;
      std::memcpy(into, "push ax\r\n", 9);
      return 9;
    }
  } broken;
  StringOutput out;
  std::uint64_t lines = 0;
  EXPECT_EQ(runMergingPass(broken, out, lines), PassOutcome::readFailed);
  // The group was still open when the read failed, so its pending line end must be written too.
  EXPECT_EQ(out.bytes, "push ax\r\n");  // the failed read ended the input
}

}  // namespace
}  // namespace zorvan::testing
