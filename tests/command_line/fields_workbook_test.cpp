// --fields --xlsx of the built program, read back by openpyxl (a reader written
// elsewhere): the same rows as --csv, every value a text cell, the header bold
// and frozen, the columns' widths; a value longer than a cell holds; the refusal
// of a terminal, for the workbook written and for the one read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "kelmet/tasks/json_reader.h"
#include "tests/command_line/table_records.h"
#include "tests/command_line/kelmet_runner.h"

namespace kelmet::testing {
namespace {

const std::string kPython = "/usr/bin/python3";

// Prints the workbook's sheet as JSON: its rows (an empty cell as ""; the text
// with every _xHHHH_ run decoded, as spreadsheets read it), the data
// types of the cells that hold a value, whether every header cell and no other is
// bold, the freeze pane and each column's width.
const char* const kReadBack = R"(
import json, sys, openpyxl
from openpyxl.utils import get_column_letter
from openpyxl.utils.escape import unescape
sheet = openpyxl.load_workbook(sys.argv[1]).active
rows, types, header_bold, body_bold, formats = [], set(), True, False, set()
for r, row in enumerate(sheet.iter_rows()):
    rows.append(["" if c.value is None else unescape(c.value) if isinstance(c.value, str) else c.value
                 for c in row])
    for c in row:
        if c.value is None:
            continue
        types.add(c.data_type)
        formats.add(c.number_format)
        if r == 0:
            header_bold = header_bold and bool(c.font.b)
        else:
            body_bold = body_bold or bool(c.font.b)
widths = [sheet.column_dimensions[get_column_letter(i + 1)].width for i in range(sheet.max_column)]
print(json.dumps({"rows": rows, "types": sorted(types), "formats": sorted(formats), "headerBold": header_bold,
                  "bodyBold": body_bold, "freeze": sheet.freeze_panes, "widths": widths}))
)";

bool haveOpenpyxl() {
  if (::access(kPython.c_str(), X_OK) != 0) return false;
  ScratchDirectory dir;
  RunOptions options;
  options.program = kPython;
  return zorvan::testing::runProgram(dir.path(), {"-c", "import openpyxl"}, options).status == 0;
}

// The workbook dir/name read back, as parsed JSON.
JsonValue readBack(const ScratchDirectory& dir, const std::string& name) {
  writeFile(dir / "read_back.py", kReadBack);
  RunOptions options;
  options.program = kPython;
  const RunResult result = zorvan::testing::runProgram(dir.path(), {"read_back.py", name}, options);
  EXPECT_EQ(result.status, 0) << result.err;
  std::string error;
  const std::optional<JsonValue> value = parseJson(result.out, error);
  EXPECT_TRUE(value) << error << "\n" << result.out;
  return value ? *value : JsonValue{};
}

std::vector<std::vector<std::string>> sheetRows(const JsonValue& sheet) {
  std::vector<std::vector<std::string>> rows;
  for (const JsonValue& row : sheet.member("rows")->items) {
    rows.emplace_back();
    for (const JsonValue& cell : row.items) rows.back().push_back(cell.kind == JsonValue::Kind::string ? cell.text : "?");
  }
  return rows;
}

// The second copy's name holds what a workbook's strings escape: a control
// character, and a run that reads like an escaped character.
const std::string kSecond = "b_x0041_\x01.txt";

// Fills copies of the sample through --fill: values a spreadsheet would take for
// a number, a formula or a date, and one longer than the widest column.
void fillCopies(const ScratchDirectory& dir) {
  copySample(dir, "blank");
  const std::string values[] = {
      R"({"Фамилия:": "0012345", "Имя:": "=1+1", "Стаж работы:": "12", "Телефон:": "+7 123"})",
      R"({"Фамилия:": "Петров, \"мл.\"", "Дата рождения:": "01", "Место работы:": ")" + std::string(70, 'w') +
          R"(", "Эл. почта:": "1e5"})",
  };
  for (int i = 0; i < 2; ++i) {
    RunOptions options;
    options.stdinPipe = true;
    options.stdinBytes = values[i];
    const RunResult result = runKelmet(dir, {"--fill", "blank.txt", i == 0 ? "a.txt" : kSecond}, options);
    ASSERT_EQ(result.status, 0) << result.err;
  }
}

TEST(FieldsWorkbook, HoldsTheCsvTableAsTextCellsUnderABoldFrozenHeader) {
  if (!haveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl cannot be imported by " << kPython;
  ScratchDirectory dir;
  fillCopies(dir);
  const RunResult csv = runKelmet(dir, {"--fields", "--csv", "a.txt", kSecond});
  ASSERT_EQ(csv.status, 0) << csv.err;
  RunOptions options;
  options.stdoutFile = dir / "forms.xlsx";
  const RunResult xlsx = runKelmet(dir, {"--fields", "--xlsx", "a.txt", kSecond}, options);
  ASSERT_EQ(xlsx.status, 0) << xlsx.err;
  EXPECT_EQ(xlsx.err, "");

  const JsonValue sheet = readBack(dir, "forms.xlsx");
  ASSERT_NE(sheet.member("rows"), nullptr);
  // openpyxl leaves out the empty cells at a row's end: compare padded rows.
  std::vector<std::vector<std::string>> expected = csvRecords(csv.out);
  std::vector<std::vector<std::string>> rows = sheetRows(sheet);
  ASSERT_EQ(rows.size(), 3u);
  for (auto& row : rows) row.resize(expected[0].size());
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(rows[1][1], "0012345");
  EXPECT_EQ(rows[1][2], "=1+1" + std::string(16, ' '));  // at an open line end: its spaces kept
  EXPECT_EQ(rows[2][0], kSecond);
  EXPECT_EQ(rows[2][1], "Петров, \"мл.\"");

  const std::vector<JsonValue>& types = sheet.member("types")->items;
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0].text, "s");  // no number, formula, date or boolean
  const std::vector<JsonValue>& formats = sheet.member("formats")->items;
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0].text, "@");  // and typed into later, still text
  EXPECT_TRUE(sheet.member("headerBold")->boolean);
  EXPECT_FALSE(sheet.member("bodyBold")->boolean);
  EXPECT_EQ(sheet.member("freeze")->text, "A2");

  const std::vector<JsonValue>& widths = sheet.member("widths")->items;
  ASSERT_EQ(widths.size(), expected[0].size());
  for (std::size_t column = 0; column < widths.size(); ++column) {
    std::size_t longest = 0;
    for (const auto& record : expected) {
      const std::string& value = record[column];
      longest = std::max<std::size_t>(
          longest, std::count_if(value.begin(), value.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    }
    const double width = std::stod(widths[column].text);
    EXPECT_GE(width, static_cast<double>(std::min<std::size_t>(longest, 60))) << expected[0][column];
    EXPECT_LE(width, static_cast<double>(std::min<std::size_t>(longest, 60) + 2)) << expected[0][column];
  }
}

TEST(FieldsWorkbook, AValueLongerThanACellHoldsIsLeftOutAndSaid) {
  if (!haveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl cannot be imported by " << kPython;
  ScratchDirectory dir;
  // No attribute file: every cell is a field's, so each line is one long field.
  writeFile(dir / "long.txt", "short\r\n" + std::string(32768, 'x'));
  RunOptions options;
  options.stdoutFile = dir / "long.xlsx";
  const RunResult xlsx = runKelmet(dir, {"--fields", "--xlsx", "long.txt"}, options);
  EXPECT_EQ(xlsx.status, 1);
  EXPECT_EQ(xlsx.err,
            "kelmet: row 2 (long.txt), column 3 \"2:1\": the value is 32768 characters long, a workbook's cell holds at most 32767; "
            "it is left out\n");
  const std::vector<std::vector<std::string>> rows = sheetRows(readBack(dir, "long.xlsx"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"file", "1:1", "2:1"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"long.txt", "short", ""}));
}

// A workbook is neither shown on a terminal nor read from one.
TEST(FieldsWorkbook, IsRefusedOnATerminalEitherWay) {
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script (util-linux) is not installed";
  ScratchDirectory dir;
  copySample(dir, "form");
  const std::pair<std::string, std::string> cases[] = {
      {" --fields --xlsx form.txt", "kelmet: the workbook is not shown on a terminal"},
      {" --fill --xlsx form.txt .", "kelmet: the workbook is read from the standard input, not from a terminal"},
  };
  for (const auto& [args, said] : cases) {
    const RunResult result = runOnATerminal(dir, kKelmetProgram + args);
    EXPECT_EQ(result.status, 1) << args;
    EXPECT_NE(result.out.find(said), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("PK"), std::string::npos);  // no zip archive on the screen
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"form.kmt", "form.txt"}));
}

}  // namespace
}  // namespace kelmet::testing
