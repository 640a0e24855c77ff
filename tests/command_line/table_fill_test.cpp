// --fill --csv of the built program: the round trip of two filled copies of the
// sample through their CSV table, the template's text where a cell is empty, and
// every refusal, after which no file is written at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tests/command_line/kelmet_runner.h"

namespace kelmet::testing {
namespace {

RunResult runWithInput(const ScratchDirectory& dir, const std::vector<std::string>& args, const std::string& input) {
  RunOptions options;
  options.stdinPipe = true;
  options.stdinBytes = input;
  return runKelmet(dir, args, options);
}

// blank.txt (the sample) and two copies filled through --fill: a.txt and b.txt.
void fillCopies(const ScratchDirectory& dir) {
  copySample(dir, "blank");
  const RunResult a = runWithInput(
      dir, {"--fill", "blank.txt", "a.txt"},
      R"({"Фамилия:": "Иванова", "Имя:": "Анна", "Пол (м/ж):": "ж", "Место работы:": "школа № 5, \"Ромашка\""})");
  ASSERT_EQ(a.status, 0) << a.err;
  const RunResult b = runWithInput(dir, {"--fill", "blank.txt", "b.txt"},
                                   R"({"Фамилия:": "Петров", "Имя:": "Олег, мл.", "Стаж работы:": "07",
                                       "Телефон:": "=1+1", "Дата рождения:": "01"})");
  ASSERT_EQ(b.status, 0) << b.err;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(TableFill, GivesBackTheFormsOfItsTableByteForByte) {
  ScratchDirectory dir;
  fillCopies(dir);
  const RunResult table = runKelmet(dir, {"--fields", "--csv", "a.txt", "b.txt"});
  ASSERT_EQ(table.status, 0) << table.err;
  // As written, and as a spreadsheet may save it: a byte order mark and LF line ends.
  const std::string tables[] = {table.out, "\xEF\xBB\xBF" + replaced(table.out, "\r\n", "\n")};
  for (const std::string& input : tables) {
    ScratchDirectory out;
    const RunResult fill = runWithInput(dir, {"--fill", "--csv", "blank.txt", out.path()}, input);
    ASSERT_EQ(fill.status, 0) << fill.err;
    EXPECT_EQ(fill.err, "");
    EXPECT_EQ(out.names(), (std::vector<std::string>{"a.kmt", "a.txt", "b.kmt", "b.txt"}));
    for (const std::string name : {"a.txt", "a.kmt", "b.txt", "b.kmt"})
      EXPECT_EQ(readFile(out / name), readFile(dir / name)) << name;
  }
  EXPECT_EQ(readFile(dir / "blank.txt"), readFile(kSampleText));  // the template as it was
}

TEST(TableFill, AnEmptyCellKeepsTheTemplatesText) {
  ScratchDirectory dir;
  fillCopies(dir);
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
  const RunResult fill =
      runWithInput(dir, {"--fill", "--csv", "a.txt", "out"}, "file,Фамилия:,Имя:\r\nc.txt,,Ольга\r\n");
  ASSERT_EQ(fill.status, 0) << fill.err;
  const RunResult fields = runKelmet(dir, {"--fields", "--csv", "out/c.txt"});
  ASSERT_EQ(fields.status, 0) << fields.err;
  // (The fields at an open line end keep their spaces in the table.)
  EXPECT_NE(fields.out.find("\r\nout/c.txt,Иванова,Ольга" + std::string(15, ' ') + "," + std::string(28, ' ') +
                            ",,,,ж," + std::string(20, ' ') + ",\"школа № 5, \"\"Ромашка\"\"\","),
            std::string::npos)
      << fields.out;
}

struct RefusalCase {
  const char* name;
  std::string table;
  std::vector<std::string> present;  // files in the folder before (copies of the sample's text)
  std::string said;                  // a line the refusal says
  std::string templateForm = "blank.txt";
};

const std::string kHeader = "file,Фамилия:,Пол (м/ж):\r\n";
const std::string kGoodRow = "ok.txt,Иванова,ж\r\n";

const RefusalCase kRefusals[] = {
    {"AbsoluteName", kHeader + kGoodRow + "/tmp/x.txt,,\r\n", {},
     "kelmet: table row 3, column 1: the file name \"/tmp/x.txt\" is absolute"},
    {"NameWithAFolder", kHeader + kGoodRow + "sub/x.txt,,\r\n", {},
     "kelmet: table row 3, column 1: the file name \"sub/x.txt\" has a folder part"},
    {"DotDot", kHeader + kGoodRow + "..,,\r\n", {}, "kelmet: table row 3, column 1: the file name \"..\" names a folder"},
    {"EmptyName", kHeader + kGoodRow + ",,\r\n", {}, "kelmet: table row 3, column 1: the file name is empty"},
    {"OwnAttributeFile", kHeader + kGoodRow + "x.kmt,,\r\n", {},
     "kelmet: table row 3, column 1: the file name \"x.kmt\" is also the name of its attribute file"},
    {"TextFileExists", kHeader + kGoodRow + "e.txt,,\r\n", {"e.txt"},
     "kelmet: table row 3, column 1: out/e.txt exists already"},
    {"AttributeFileExists", kHeader + kGoodRow + "f.txt,,\r\n", {"f.kmt"},
     "kelmet: table row 3, column 1: out/f.kmt exists already"},
    {"NameTwice", kHeader + kGoodRow + "ok.txt,,\r\n", {},
     "kelmet: table row 3, column 1: out/ok.txt is also a file of table row 2"},
    {"SharedAttributeFile", kHeader + kGoodRow + "ok.frm,,\r\n", {},
     "kelmet: table row 3, column 1: out/ok.kmt is also a file of table row 2"},
    {"TemplatesMissingAttributeFile", kHeader + kGoodRow + "lone.frm,,\r\n", {"lone.txt"},
     "kelmet: table row 3, column 1: out/lone.kmt is a file of the template", "out/lone.txt"},
    {"UnknownColumn", "file,Фамилия:,Nope:\r\n" + kGoodRow, {},
     "kelmet: table row 1, column 3 \"Nope:\": the template has no field with this label"},
    {"ColumnTwice", "file,Фамилия:,Фамилия:\r\n" + kGoodRow, {},
     "kelmet: table row 1, column 3 \"Фамилия:\": the label is named twice"},
    {"NoFileColumn", "name,Фамилия:,Пол (м/ж):\r\n" + kGoodRow, {},
     "kelmet: table row 1: the first column must be \"file\", the forms' file names"},
    {"ValueTooWide", kHeader + kGoodRow + "w.txt,,жен\r\n", {},
     "kelmet: table row 3 (w.txt): field \"Пол (м/ж):\": the value is 3 characters wide, the field 1"},
    {"CharacterNotInTheCodePage", kHeader + kGoodRow + "c.txt,€,\r\n", {},
     "kelmet: table row 3 (c.txt): field \"Фамилия:\": the value holds a character that code page 866 lacks"},
    {"CellsMissing", kHeader + kGoodRow + "m.txt,\r\n", {}, "kelmet: table row 3: 2 cells, the header row has 3"},
    {"BrokenCsv", kHeader + kGoodRow + "q.txt,\"open,\r\n", {},
     "kelmet: table: line 3, column 7: the quoted field is never closed"},
    {"NoHeader", "", {}, "kelmet: table: there is no header row"},
};

class TableFillRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TableFillRefusal, SaysWhereAndWritesNothing) {
  const RefusalCase& c = GetParam();
  ScratchDirectory dir;
  copySample(dir, "blank");
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
  for (const std::string& name : c.present) writeFile(dir / ("out/" + name), readFile(kSampleText));
  const RunResult fill = runWithInput(dir, {"--fill", "--csv", c.templateForm, "out"}, c.table);
  EXPECT_EQ(fill.status, 1);
  EXPECT_NE(fill.err.find(c.said + "\n"), std::string::npos) << fill.err;
  EXPECT_NE(fill.err.find("kelmet: no form was written\n"), std::string::npos) << fill.err;
  std::vector<std::string> present = c.present;
  std::sort(present.begin(), present.end());
  EXPECT_EQ(ScratchDirectory::namesIn(dir / "out"), present);
  for (const std::string& name : c.present) EXPECT_EQ(readFile(dir / ("out/" + name)), readFile(kSampleText));
}

INSTANTIATE_TEST_SUITE_P(, TableFillRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(TableFill, SaysEveryFaultOfTheTable) {
  ScratchDirectory dir;
  copySample(dir, "blank");
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
  const RunResult fill = runWithInput(dir, {"--fill", "--csv", "blank.txt", "out"},
                                      "file,Пол (м/ж):,Nope\r\n/a,,\r\nb.txt,жен,\r\n");
  EXPECT_EQ(fill.status, 1);
  EXPECT_EQ(fill.err,
            "kelmet: table row 1, column 3 \"Nope\": the template has no field with this label\n"
            "kelmet: table row 2, column 1: the file name \"/a\" is absolute\n"
            "kelmet: table row 3 (b.txt): field \"Пол (м/ж):\": the value is 3 characters wide, the field 1\n"
            "kelmet: no form was written\n");
}

TEST(TableFill, NeedsAFolderThatExists) {
  ScratchDirectory dir;
  copySample(dir, "blank");
  const std::string table = kHeader + kGoodRow;
  EXPECT_EQ(runWithInput(dir, {"--fill", "--csv", "blank.txt", "nothere"}, table).err,
            "kelmet: nothere: No such file or directory\n");
  EXPECT_EQ(runWithInput(dir, {"--fill", "--csv", "blank.txt", "blank.txt"}, table).err,
            "kelmet: blank.txt: Not a directory\n");
  EXPECT_EQ(runWithInput(dir, {"--fill", "--csv", "nothere.txt", "."}, table).err,
            "kelmet: nothere.txt: No such file or directory\n");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"blank.kmt", "blank.txt"}));
}

TEST(TableFill, RefusesAFolderTheUserMayNotWrite) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into any folder, so there is no folder to refuse";
  ScratchDirectory dir;
  copySample(dir, "blank");
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0555), 0);
  const RunResult fill = runWithInput(dir, {"--fill", "--csv", "blank.txt", "out"}, kHeader + kGoodRow);
  ::chmod((dir / "out").c_str(), 0755);
  EXPECT_EQ(fill.status, 1);
  EXPECT_EQ(fill.err, "kelmet: out: Permission denied\n");
  EXPECT_EQ(ScratchDirectory::namesIn(dir / "out"), std::vector<std::string>{});
}

}  // namespace
}  // namespace kelmet::testing
