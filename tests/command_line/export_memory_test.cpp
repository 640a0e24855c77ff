// The exports of the built program on a form of over 200 MB: each reads the form
// a line at a time and writes as it goes, so its peak resident size stays below
// 64 MiB (measured from the finished program's resource usage, by a helper
// process whose own size does not count).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "tests/command_line/kelmet_runner.h"

namespace kelmet::testing {
namespace {

constexpr long kBoundKilobytes = 64 * 1024;
constexpr int kBlocks = 105;  // of 1000 lines of 2000 bytes: 210 MB

void writeWhole(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// A form of lines "Поле:" (a bounded label) followed by a field to the open line
// end, each line 2000 bytes with its CR LF; written block by block.
void writeLargeForm(const ScratchDirectory& dir) {
  const std::string label = "\x8f\xae\xab\xa5:";  // Поле:
  std::string line = label;
  for (std::size_t i = line.size(); i < 1998; ++i) line.push_back(static_cast<char>(i % 7 == 0 ? ' ' : 'a' + i % 26));
  std::string runs = "\x17";  // 5 cells of attribute 3
  const std::size_t fieldCells = line.size() - label.size();
  runs += std::string(fieldCells / 63, '\xfc');
  runs.push_back(static_cast<char>((fieldCells % 63) << 2));
  runs.push_back('\0');

  std::string textBlock;
  std::string attributeBlock;
  for (int i = 0; i < 1000; ++i) {
    textBlock += line + "\r\n";
    attributeBlock += runs;
  }
  const int text = ::open((dir / "big.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int attributes = ::open((dir / "big.kmt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(text, 0);
  ASSERT_GE(attributes, 0);
  for (int i = 0; i < kBlocks; ++i) {
    writeWhole(text, textBlock);
    writeWhole(attributes, attributeBlock);
  }
  writeWhole(text, label);  // the last line, without a line end after it
  writeWhole(attributes, "\x17\x00");
  ::close(text);
  ::close(attributes);
}

TEST(ExportMemory, EveryExportOfALargeFormStaysInABoundedSize) {
  ScratchDirectory dir;
  writeLargeForm(dir);
  ASSERT_GE(std::filesystem::file_size(dir / "big.txt"), 200'000'000u);
  const std::vector<std::vector<std::string>> tasks = {
      {"--text", "big.txt"}, {"--html", "big.txt"}, {"--fields", "big.txt"}, {"--fields", "--csv", "big.txt"}};
  for (const std::vector<std::string>& args : tasks) {
    RunOptions options;
    options.program = PEAK_MEMORY_PROGRAM;
    options.stdoutFile = "/dev/null";
    std::vector<std::string> command = {dir / "peak", kKelmetProgram};
    command.insert(command.end(), args.begin(), args.end());
    const RunResult result = zorvan::testing::runProgram(dir.path(), command, options);
    EXPECT_EQ(result.status, 0) << args[0];
    EXPECT_EQ(result.err, "") << args[0];
    const long peak = std::stol(readFile(dir / "peak"));
#ifndef KELMET_SANITIZED
    EXPECT_LT(peak, kBoundKilobytes) << args[0] << " " << args[1];
#endif
    std::cout << "[ info     ] peak resident size " << peak << " KiB for " << args[0] << " "
              << (args.size() > 2 ? args[1] : "") << " of 210 MB\n";
  }
}

}  // namespace
}  // namespace kelmet::testing
