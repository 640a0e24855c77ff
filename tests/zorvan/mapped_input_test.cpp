// A regular input file read in place: the pass over the mapping writes what the
// streaming pass writes, and a file cut short while it is mapped ends the pass
// with a failed read and an output that is a true prefix of the result,
// instead of a bus error.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <vector>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "tests/zorvan/merge_streams.h"
#include "tests/zorvan/program_runner.h"
#include "zorvan/byte_streams.h"

namespace zorvan::testing {
namespace {

// A source of about `megabytes` MB with push groups, comments and other lines.
std::string source(std::size_t megabytes) {
  std::string text;
  for (int i = 0; text.size() < megabytes * 1024 * 1024; ++i) {
    text += "proc" + std::to_string(i) + ":\r\n\tpush ax ; keep\r\n\tPUSH\tbx\r\n        push word ptr [bx]\r\n";
    text += "\tmov  ax,bx\r\n\tpop bx\r\n\tret\r\n\r\n";
  }
  return text;
}

// Writes the file and opens it for reading and writing, at its start.
int openWritten(const std::string& name, const std::string& bytes) {
  writeFile(name, bytes);
  int fd = open(name.c_str(), O_RDWR);
  EXPECT_GE(fd, 0);
  return fd;
}

TEST(MappedInput, TheMappingIsMergedLikeTheStream) {
  ScratchDirectory dir;
  const std::string text = source(3 / kShrink + 1) + "push cx\r\npush dx";  // no line end at the end
  int fd = openWritten(dir / "in.asm", text);
  FdInputStream input(fd);
  ASSERT_TRUE(input.mapWhole(0));
  ASSERT_EQ(input.wholeInput().size(), text.size());
  StringOutput out;
  std::uint64_t lines = 0;
  EXPECT_EQ(runMergingPass(input, out, lines), PassOutcome::merged);
  std::uint64_t expectedLines = 0;
  EXPECT_TRUE(out.bytes == referenceMerge(text, expectedLines)) << "output differs";
  EXPECT_EQ(lines, expectedLines);
  EXPECT_FALSE(input.wholeInputChanged());
  close(fd);
}

TEST(MappedInput, FromTheCurrentOffsetOfAnOpenFile) {
  ScratchDirectory dir;
  const std::string skipped(5000, 'x');  // not a page boundary
  const std::string text = "push ax\r\npush bx\r\nret\r\n";
  int fd = openWritten(dir / "in.asm", skipped + text);
  lseek(fd, static_cast<off_t>(skipped.size()), SEEK_SET);
  FdInputStream input(fd);
  ASSERT_TRUE(input.mapWhole(0));
  StringOutput out;
  std::uint64_t lines = 0;
  EXPECT_EQ(runMergingPass(input, out, lines), PassOutcome::merged);
  EXPECT_EQ(out.bytes, "push ax bx\r\nret\r\n");
  EXPECT_EQ(lines, 4u);
  close(fd);
}

TEST(MappedInput, OnlyRegularFilesOfTheGivenSizeAreMapped) {
  ScratchDirectory dir;
  int fd = openWritten(dir / "small.asm", "push ax\r\n");
  FdInputStream small(fd);
  EXPECT_FALSE(small.mapWhole(1024));
  EXPECT_TRUE(small.wholeInput().empty());
  close(fd);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  FdInputStream piped(pipeEnds[0]);
  EXPECT_FALSE(piped.mapWhole(0));
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

// Cut short under the mapping: the bytes that are gone would raise a bus error.
// The pass ends with a failed read, writes nothing it read after the change,
// and the handler is gone with the mapping (the one before it is back).
TEST(MappedInput, AFileCutShortWhileMappedIsAFailedReadNotACrash) {
  ScratchDirectory dir;
  const std::string text = source(4 / kShrink + 1);
  for (std::size_t keep : {std::size_t{0}, std::size_t{4096}, text.size() / 2}) {
    SCOPED_TRACE(keep);
    int fd = openWritten(dir / "in.asm", text);
    struct sigaction before {};
    sigaction(SIGBUS, nullptr, &before);
    {
      FdInputStream input(fd);
      ASSERT_TRUE(input.mapWhole(0));
      ASSERT_EQ(ftruncate(fd, static_cast<off_t>(keep)), 0);
      StringOutput out;
      std::uint64_t lines = 0;
      EXPECT_EQ(runMergingPass(input, out, lines), PassOutcome::readFailed);
      EXPECT_TRUE(input.wholeInputChanged());
      std::uint64_t expectedLines = 0;
      const std::string expected = referenceMerge(text, expectedLines);
      EXPECT_LE(out.bytes.size(), keep);
      EXPECT_TRUE(expected.compare(0, out.bytes.size(), out.bytes) == 0) << "not a prefix of the result";
    }
    struct sigaction now {};
    sigaction(SIGBUS, nullptr, &now);
    EXPECT_EQ(now.sa_handler, before.sa_handler);  // the handler from before the mapping
    close(fd);
  }
}

// An output that fails after some bytes: the pass over the whole input ends
// with a failed write, its output a prefix of the result, whether the failure
// comes from the writer thread (a later buffer) or from the last write.
TEST(MappedInput, AFailingOutputEndsThePassWithAFailedWrite) {
  struct ShortDisk : OutputSink {
    std::size_t room;
    std::string bytes;
    bool writeAll(const char* from, std::size_t size) override {
      if (size > room - bytes.size()) return false;
      bytes.append(from, size);
      return true;
    }
  };
  const std::string text = source(6 / kShrink + 1);
  std::uint64_t expectedLines = 0;
  const std::string expected = referenceMerge(text, expectedLines);
  for (std::size_t room : {std::size_t{0}, expected.size() / 2, expected.size() - 1}) {
    SCOPED_TRACE(room);
    MemoryInput input(text, true, SIZE_MAX, true);
    ShortDisk out;
    out.room = room;
    std::uint64_t lines = 0;
    EXPECT_EQ(runMergingPass(input, out, lines), PassOutcome::writeFailed);
    EXPECT_LE(out.bytes.size(), room);
    EXPECT_TRUE(expected.compare(0, out.bytes.size(), out.bytes) == 0) << "not a prefix of the result";
  }
}

// The program itself: a mapped input, merged into a new file and to a pipe,
// gives the streaming program's bytes (the input through a pipe).
TEST(MappedInput, TheProgramMergesALargeFileAsItMergesAPipe) {
  ScratchDirectory dir;
  const std::string text = source(2);
  writeFile(dir / "in.asm", text);
  RunOptions options;
  RunResult mapped = runProgram(dir.path(), {"-q", "in.asm", "out.asm"}, options);
  ASSERT_EQ(mapped.status, 0) << mapped.err;
  options.stdinPipe = true;
  options.stdinBytes = text;
  RunResult piped = runProgram(dir.path(), {"-q", "-"}, options);
  ASSERT_EQ(piped.status, 0) << piped.err;
  std::uint64_t lines = 0;
  const std::string expected = referenceMerge(text, lines);
  EXPECT_TRUE(piped.out == expected);
  EXPECT_TRUE(readFile(dir / "out.asm") == expected);
}

std::string pushGroup(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += "\tpush ax ; c\r\n";
  return text;
}

// The input is let go piece by piece as the threads leave it behind, also
// where no stretch can start for many megabytes (one long push group, one
// long line): every byte, in no piece much longer than the release stride.
// (A part searched in vain for a stretch's start is let go at once, and again
// by the stretch that merges it.) Only whole pages leave memory: merged as one
// stretch, each piece starts a page or more before the one before it ends, so
// that the page between them goes too.
TEST(MappedInput, TheInputIsLetGoPieceByPiece) {
  struct Recorded final : InputStream {
    std::string bytes;
    std::mutex mutex;
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    long readSome(char*, std::size_t) override { return 0; }
    std::string_view wholeInput() override { return bytes; }
    void doneWith(std::size_t from, std::size_t to) override {
      std::lock_guard lock(mutex);
      pieces.emplace_back(from, to);
    }
  };
  const std::size_t size = 24 * 1024 * 1024 / kShrink;
  const std::pair<const char*, std::string> shapes[] = {
      {"a source", source(size / (1024 * 1024) + 1)},
      {"one push group", pushGroup(size / 14)},
      {"one line", std::string(size, 'x') + "\n"},
  };
  for (const auto& [name, text] : shapes) {
    for (unsigned workers : {0u, 3u}) {
      SCOPED_TRACE(std::string(name) + ", workers " + std::to_string(workers));
      Recorded input;
      input.bytes = text;
      StringOutput out;
      std::uint64_t lines = 0;
      PassLimits limits;
      limits.stretch = 256 * 1024;
      limits.workers = workers;
      ASSERT_EQ(runMergingPass(input, out, lines, nullptr, limits), PassOutcome::merged);
      std::sort(input.pieces.begin(), input.pieces.end());
      std::size_t covered = 0, longest = 0;
      for (const auto& [from, to] : input.pieces) {
        ASSERT_LE(from, covered) << "a gap";
        if (workers == 0 && from > 0) {
          EXPECT_LE(from + 4096, covered) << "a page left between two pieces";
        }
        covered = std::max(covered, to);
        longest = std::max(longest, to - from);
      }
      EXPECT_EQ(covered, text.size());
      EXPECT_LE(longest, std::size_t{9} << 20);
    }
  }
}

}  // namespace
}  // namespace zorvan::testing
