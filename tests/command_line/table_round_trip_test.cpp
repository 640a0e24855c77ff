// The round trip of the built program through tables, over 208 random filled
// forms of eight random templates: --fields --csv then --fill --csv of the
// template, --fields --xlsx then --fill --xlsx, and --fields --xlsx read by
// openpyxl into a CSV table (as a spreadsheet would save it) then --fill --csv,
// each give every form back byte for byte. The forms hold code 0, spaces at the
// end of fields that are bounded and of fields at an open line end (which grow
// past the template's width), and every byte's glyph.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "tests/command_line/kelmet_runner.h"

namespace kelmet::testing {
namespace {

const std::string kPython = "/usr/bin/python3";
constexpr int kTemplates = 8;
constexpr int kFormsPerTemplate = 26;

// One run of a line: its cells and whether they are labels.
struct Run {
  std::string cells;
  bool label;
};

struct Line {
  std::vector<Run> runs;
  bool openEnd;
};

using Form = std::vector<Line>;

// The text and attribute files of a form: lines joined by CR LF; per line the
// runs' bytes (count times 4 plus the attribute, counts up to 63), each run
// bounded when the other kind follows it (the line end counting as the label
// kind when closed), and a count 0 with the line end's attribute.
void writeForm(const std::string& path, const std::string& name, const Form& form) {
  std::string text;
  std::string runs;
  for (std::size_t n = 0; n < form.size(); ++n) {
    const Line& line = form[n];
    if (n > 0) text += "\r\n";
    for (std::size_t r = 0; r < line.runs.size(); ++r) {
      const Run& run = line.runs[r];
      const bool nextLabel = r + 1 < line.runs.size() ? line.runs[r + 1].label : !line.openEnd;
      const int attribute = (run.label ? 2 : 0) + (nextLabel != run.label ? 1 : 0);
      text += run.cells;
      for (std::size_t left = run.cells.size(); left > 0;) {
        const std::size_t count = std::min<std::size_t>(left, 63);
        runs.push_back(static_cast<char>(count * 4 + static_cast<std::size_t>(attribute)));
        left -= count;
      }
    }
    runs.push_back(static_cast<char>(line.openEnd ? 0 : 2));
  }
  writeFile(path + "/" + name + ".txt", text);
  writeFile(path + "/" + name + ".kmt", runs);
}

class Random {
 public:
  explicit Random(unsigned seed) : engine_(seed) {}
  int below(int n) { return static_cast<int>(engine_() % static_cast<unsigned>(n)); }
  // Any byte, spaces and code 0 often, never LF after CR (which would end a line).
  std::string cells(std::size_t n, char before) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
      const int kind = below(8);
      char c = kind == 0 ? ' ' : kind == 1 ? '\0' : static_cast<char>(below(256));
      const char previous = out.empty() ? before : out.back();
      if (previous == '\r' && c == '\n') c = 'n';
      out.push_back(c);
    }
    return out;
  }

 private:
  std::mt19937 engine_;
};

// A blank template: lines of label and field runs, the labels from texts that
// give equal, numbered and letterless names, code 0, quotes and commas.
Form randomTemplate(Random& random) {
  static const std::string kLabels[] = {"Имя:",  ".",   " ", "A, \"b\"", std::string("x\0y", 3), "_x0041_:",
                                        "=1+1", "№",   "file", "Дата: ", "\x01\x02", ";"};
  Form form(static_cast<std::size_t>(1 + random.below(6)));
  for (Line& line : form) {
    line.openEnd = random.below(2) == 0;
    bool label = random.below(3) != 0;
    const int runs = 1 + random.below(5);
    for (int r = 0; r < runs; ++r, label = !label) {
      if (label) {
        line.runs.push_back({kLabels[random.below(12)], true});
      } else {
        line.runs.push_back({std::string(static_cast<std::size_t>(1 + random.below(12)), ' '), false});
      }
    }
    // A field at the open line end may have no cells in the template.
    if (line.openEnd && !line.runs.back().label && random.below(3) == 0) line.runs.back().cells.clear();
    if (line.runs.back().cells.empty()) line.runs.pop_back();
    if (line.runs.empty()) line.runs.push_back({"-", true});
    // No label may end with CR where a field starting with LF follows.
    for (Run& run : line.runs)
      if (run.label && !run.cells.empty() && run.cells.back() == '\r') run.cells.back() = 'r';
  }
  return form;
}

// The template filled: every field's cells random, a field at the open line end
// as wide as the template's or wider, a bounded one as wide as it is.
Form filled(const Form& blank, Random& random) {
  Form form = blank;
  for (Line& line : form) {
    char before = '\0';
    for (std::size_t r = 0; r < line.runs.size(); ++r) {
      Run& run = line.runs[r];
      if (!run.label) {
        const bool grows = r + 1 == line.runs.size() && line.openEnd;
        const std::size_t width = run.cells.size() + (grows ? static_cast<std::size_t>(random.below(8)) : 0);
        run.cells = random.cells(width, before);
        if (grows && random.below(2) == 0) run.cells += std::string(static_cast<std::size_t>(1 + random.below(3)), ' ');
        // Nor may a field end with CR before a label starting with LF.
        if (!run.cells.empty() && run.cells.back() == '\r' && r + 1 < line.runs.size() &&
            line.runs[r + 1].cells.front() == '\n')
          run.cells.back() = 'r';
      }
      if (!run.cells.empty()) before = run.cells.back();
    }
    // An open line end with no field: a field without cells, which stays empty.
  }
  return form;
}

// Reads each workbook given as a spreadsheet does (each _xHHHH_ run as its
// character) and saves its first sheet as CSV beside it (table.xlsx as
// spreadsheet.csv).
const char* const kWorkbooksToCsv = R"(
import csv, os, sys, openpyxl
from openpyxl.utils.escape import unescape
for book in sys.argv[1:]:
    sheet = openpyxl.load_workbook(book).active
    with open(os.path.join(os.path.dirname(book), "spreadsheet.csv"), "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out, lineterminator="\r\n")
        for row in sheet.iter_rows(values_only=True):
            writer.writerow(["" if v is None else unescape(v) for v in row])
)";

// A scratch folder on a memory file system where there is one: the fills save
// some six hundred forms, each flushed to its disk, which a disk makes slow.
class MemoryScratch {
 public:
  MemoryScratch() {
    std::string pattern = "/dev/shm/kelmet-round-trip-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  MemoryScratch(const MemoryScratch&) = delete;
  MemoryScratch& operator=(const MemoryScratch&) = delete;
  ~MemoryScratch() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  std::string path() const { return path_.empty() ? fallback_.path() : path_; }
  std::string operator/(const std::string& name) const { return path() + "/" + name; }

 private:
  std::string path_;
  ScratchDirectory fallback_;
};

// Runs kelmet in a folder.
RunResult runIn(const std::string& folder, const std::vector<std::string>& args, const std::string& in = "",
                const std::string& out = "") {
  RunOptions options;
  options.program = kKelmetProgram;
  if (!in.empty()) options.stdinFile = in;
  if (!out.empty()) options.stdoutFile = out;
  return zorvan::testing::runProgram(folder, args, options);
}

TEST(TableRoundTrip, RandomFormsComeBackByteForByteThroughEveryTable) {
  MemoryScratch dir;
  RunOptions python;
  python.program = kPython;
  const bool openpyxl = ::access(kPython.c_str(), X_OK) == 0 &&
                        zorvan::testing::runProgram(dir.path(), {"-c", "import openpyxl"}, python).status == 0;
  Random random(2400);
  // Each template in its folder, its filled forms in filled/, their tables.
  std::vector<std::string> groups;
  std::vector<std::string> names;
  for (int f = 0; f < kFormsPerTemplate; ++f) names.push_back("f" + std::to_string(f) + ".txt");
  std::vector<std::string> books;
  for (int t = 0; t < kTemplates; ++t) {
    const std::string group = dir / ("t" + std::to_string(t));
    groups.push_back(group);
    ASSERT_EQ(::mkdir(group.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((group + "/filled").c_str(), 0755), 0);
    const Form blank = randomTemplate(random);
    writeForm(group, "blank", blank);
    for (int f = 0; f < kFormsPerTemplate; ++f) writeForm(group + "/filled", "f" + std::to_string(f), filled(blank, random));
    for (const std::string option : {"--csv", "--xlsx"}) {
      std::vector<std::string> args = {"--fields", option};
      args.insert(args.end(), names.begin(), names.end());
      const RunResult table = runIn(group + "/filled", args, "", group + "/table." + option.substr(2));
      ASSERT_EQ(table.status, 0) << table.err;
    }
    books.push_back(group + "/table.xlsx");
  }
  if (openpyxl) {
    writeFile(dir / "to_csv.py", kWorkbooksToCsv);
    std::vector<std::string> args = {dir / "to_csv.py"};
    args.insert(args.end(), books.begin(), books.end());
    const RunResult saved = zorvan::testing::runProgram(dir.path(), args, python);
    ASSERT_EQ(saved.status, 0) << saved.err;
  }

  int forms = 0;
  for (const std::string& group : groups) {
    SCOPED_TRACE(group);
    struct Path {
      const char* name;
      std::string option;
      std::string table;
    };
    std::vector<Path> paths = {{"CSV", "--csv", group + "/table.csv"}, {"workbook", "--xlsx", group + "/table.xlsx"}};
    if (openpyxl) paths.push_back({"workbook through openpyxl's CSV", "--csv", group + "/spreadsheet.csv"});
    for (const Path& path : paths) {
      SCOPED_TRACE(path.name);
      const std::string out = group + "/out";
      ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
      const RunResult fill = runIn(group + "/filled", {"--fill", path.option, "../blank.txt", out}, path.table);
      ASSERT_EQ(fill.status, 0) << fill.err;
      for (const std::string& name : names)
        for (const std::string& file : {name, name.substr(0, name.size() - 4) + ".kmt"})
          ASSERT_EQ(readFile(out + "/" + file), readFile(group + "/filled/" + file)) << file;
      std::filesystem::remove_all(out);
    }
    forms += kFormsPerTemplate;
  }
  EXPECT_GE(forms, 200);
  if (!openpyxl) GTEST_SKIP() << "the path through openpyxl was not taken: " << kPython << " cannot import openpyxl";
}

}  // namespace
}  // namespace kelmet::testing
