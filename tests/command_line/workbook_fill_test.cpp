// --fill --xlsx of the built program: the forms of --fields --xlsx given back
// byte for byte, also after LibreOffice saved the workbook (where it is
// installed); a workbook that openpyxl wrote, with numbers in it; and every
// workbook that is not one refused with its reason, in a bounded size and with
// nothing written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "kelmet/tasks/json_reader.h"
#include "tests/command_line/kelmet_runner.h"
#include "tests/command_line/workbook_archive.h"

namespace kelmet::testing {
namespace {

const std::string kPython = "/usr/bin/python3";
const std::string kLibreOffice = "/usr/bin/soffice";
// Upper bound, in KiB, on the peak resident size that the refusal test reads back, so 65536 KiB or
// 64 MiB.
constexpr long kBoundKilobytes = 64 * 1024;

// Runs the script as script.py in the folder, replacing the one of an earlier call. Since
// script.py is the first argument to Python, args begin at sys.argv[1].
RunResult runPython(const ScratchDirectory& dir, const std::string& script, const std::vector<std::string>& args) {
  writeFile(dir / "script.py", script);
  RunOptions options;
  options.program = kPython;
  std::vector<std::string> command = {"script.py"};
  command.insert(command.end(), args.begin(), args.end());
  return zorvan::testing::runProgram(dir.path(), command, options);
}

// The interpreter is looked for first, then the import is tried in a scratch folder of its own. A
// failed import ends Python with a status other than 0, so the status alone gives the answer.
bool haveOpenpyxl() {
  if (::access(kPython.c_str(), X_OK) != 0) return false;
  ScratchDirectory dir;
  return runPython(dir, "import openpyxl\n", {}).status == 0;
}

// --fill --xlsx blank.txt FOLDER with the workbook at `workbook` as its input.
RunResult fillFromWorkbook(const ScratchDirectory& dir, const std::string& workbook, const std::string& folder) {
  RunOptions options;
  options.stdinFile = workbook;
  return runKelmet(dir, {"--fill", "--xlsx", "blank.txt", folder}, options);
}

// blank.txt (the sample) and copies filled through --fill with what a workbook
// must keep: code 0, spaces at the end of a field at an open line end, quotes
// and commas, a run that reads like an escaped character, text that looks like
// a number or a formula.
void fillCopies(const ScratchDirectory& dir) {
  // The template has to be in the folder before the loop, because each fill below reads blank.txt.
  copySample(dir, "blank");
  const std::pair<std::string, std::string> copies[] = {
      {"a.txt", R"({"Фамилия:": "0012345", "Имя:": "=1+1", "Адрес:": "ул. Ленина, 5  ", "Отчество:": "a\u0000b"})"},
      {"b.txt", R"({"Фамилия:": "Петров \"мл.\"", "Подпись:": "_x0041_ ☺ ", "Стаж работы:": "07"})"},
      {"c.txt", "{}"},
  };
  for (const auto& [name, values] : copies) {
    RunOptions options;
    options.stdinPipe = true;
    options.stdinBytes = values;
    const RunResult result = runKelmet(dir, {"--fill", "blank.txt", name}, options);
    // ASSERT_EQ returns from the function it stands in, so this helper has to return void.
    ASSERT_EQ(result.status, 0) << result.err;
  }
}

void expectCopiesIn(const ScratchDirectory& dir, const std::string& folder) {
  // The whole list of names is compared, so an extra file left in the folder fails the test as a
  // missing one does. Each form is a pair, the text in .txt and its attributes in .kmt, and both
  // must come back.
  EXPECT_EQ(ScratchDirectory::namesIn(dir / folder),
            (std::vector<std::string>{"a.kmt", "a.txt", "b.kmt", "b.txt", "c.kmt", "c.txt"}));
  for (const std::string name : {"a.txt", "a.kmt", "b.txt", "b.kmt", "c.txt", "c.kmt"})
    EXPECT_EQ(readFile(dir / (folder + "/" + name)), readFile(dir / name)) << name;
}

// The full circle without another program: the copies go into one workbook, and the fill makes
// them again from blank.txt and that workbook alone. The originals stay beside the out folder for
// the comparison.
TEST(WorkbookFill, GivesBackTheFormsOfItsWorkbookByteForByte) {
  ScratchDirectory dir;
  fillCopies(dir);
  RunOptions options;
  options.stdoutFile = dir / "forms.xlsx";
  ASSERT_EQ(runKelmet(dir, {"--fields", "--xlsx", "a.txt", "b.txt", "c.txt"}, options).status, 0);
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
  const RunResult fill = fillFromWorkbook(dir, dir / "forms.xlsx", "out");
  ASSERT_EQ(fill.status, 0) << fill.err;
  // A fill that succeeds says nothing on either stream.
  EXPECT_EQ(fill.out + fill.err, "");
  expectCopiesIn(dir, "out");
}

// The workbook opened and saved by LibreOffice Calc (headless), and its CSV
// export in a Russian setting's shape (semicolons), fill the same forms back.
TEST(WorkbookFill, ReadsWhatLibreOfficeSaved) {
  if (::access(kLibreOffice.c_str(), X_OK) != 0)
    GTEST_SKIP() << "LibreOffice is not installed (scripts/install-deps.sh installs libreoffice-calc-nogui where it can)";
  ScratchDirectory dir;
  fillCopies(dir);
  RunOptions options;
  options.stdoutFile = dir / "forms.xlsx";
  ASSERT_EQ(runKelmet(dir, {"--fields", "--xlsx", "a.txt", "b.txt", "c.txt"}, options).status, 0);
  // A profile inside the scratch folder keeps the run apart from the user's own LibreOffice
  // settings and from an instance that is already open. The / binds tighter than the +, so the
  // path is joined before the prefix is added.
  const std::string profile = "-env:UserInstallation=file://" + dir / "profile";
  RunOptions office;
  office.program = kLibreOffice;
  // The result has the same name as its source, forms.xlsx, so it goes to calc and the workbook
  // that kelmet wrote stays as it was.
  const RunResult saved = zorvan::testing::runProgram(
      dir.path(), {profile, "--headless", "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", "calc", "forms.xlsx"},
      office);
  ASSERT_EQ(saved.status, 0) << saved.err;
  // Field separator 59 (;), text delimiter 34 ("), character set 76 (UTF-8).
  const RunResult csv = zorvan::testing::runProgram(
      dir.path(), {profile, "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):59,34,76,1", "--outdir", "calc",
                   "calc/forms.xlsx"},
      office);
  ASSERT_EQ(csv.status, 0) << csv.err;
  // rfind with position 0 matches only at the very start. This proves that the export has
  // semicolons, so the --csv fill below must read that separator without an option that names it.
  EXPECT_EQ(readFile(dir / "calc/forms.csv").rfind("\"file\";", 0), 0u);  // every text cell quoted

  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
  const RunResult fill = fillFromWorkbook(dir, dir / "calc/forms.xlsx", "out");
  ASSERT_EQ(fill.status, 0) << fill.err;
  expectCopiesIn(dir, "out");
  // A second folder, so that the forms of the first fill cannot stand in for those of the second.
  ASSERT_EQ(::mkdir((dir / "out2").c_str(), 0755), 0);
  // Clears stdoutFile, which still names forms.xlsx; otherwise the output of the next run would go
  // into the workbook.
  options = {};
  options.stdinFile = dir / "calc/forms.csv";
  const RunResult fillCsv = runKelmet(dir, {"--fill", "--csv", "blank.txt", "out2"}, options);
  ASSERT_EQ(fillCsv.status, 0) << fillCsv.err;
  expectCopiesIn(dir, "out2");
}

// openpyxl writes its strings as shared strings and numbers as numbers: each
// cell is read as the text the workbook stores.
TEST(WorkbookFill, ReadsAWorkbookThatOpenpyxlWrote) {
  if (!haveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl cannot be imported by " << kPython;
  ScratchDirectory dir;
  copySample(dir, "blank");
  const RunResult written = runPython(dir, R"(
import sys, openpyxl
book = openpyxl.Workbook()
sheet = book.active
sheet.append(["file", "Фамилия:", "Стаж работы:", "Телефон:", "Подпись:"])
sheet.append(["a.txt", "Иванова", 12, 0.5, "x\u2400y"])
sheet.append(["b.txt", None, None, "+7 495", None])
book.save(sys.argv[1])
)", {"made.xlsx"});
  ASSERT_EQ(written.status, 0) << written.err;
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
  const RunResult fill = fillFromWorkbook(dir, dir / "made.xlsx", "out");
  ASSERT_EQ(fill.status, 0) << fill.err;
  // The filled forms are read back through --fields, whose JSON lists them in the order of the
  // arguments: item 0 is a.txt, item 1 is b.txt.
  const RunResult fields = runKelmet(dir, {"--fields", "out/a.txt", "out/b.txt"});
  ASSERT_EQ(fields.status, 0) << fields.err;
  std::string error;
  const auto json = parseJson(fields.out, error);
  ASSERT_TRUE(json) << error;
  // Finds a field's value by its label. A label that is not there gives "?", which keeps it apart
  // from a field that is present but empty, as the surname of b.txt must be.
  auto value = [&](std::size_t form, const std::string& label) {
    for (const JsonValue& field : json->items[form].member("fields")->items)
      if (field.member("label")->text == label) return field.member("value")->text;
    return std::string("?");
  };
  EXPECT_EQ(value(0, "Фамилия:"), "Иванова");
  EXPECT_EQ(value(0, "Стаж работы:"), "12");
  EXPECT_EQ(value(0, "Телефон:"), "0.5");
  // The length is given because the literal holds a zero byte, at which the string would otherwise
  // end.
  EXPECT_EQ(value(0, "Подпись:"), std::string("x\0y", 3));
  EXPECT_EQ(value(1, "Фамилия:"), "");
  EXPECT_EQ(value(1, "Телефон:"), "+7 495");
}

struct Refusal {
  const char* name;
  std::string archive;  // the workbook's bytes
  std::string said;     // the line before "no form was written", after "kelmet: workbook: "
};

// gtest finds this by argument lookup, so it must stay in the namespace of Refusal. It prints the
// case's name in place of the object's raw bytes.
void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

// The archive is written to a file and read back as bytes, so that a case can carry it after the
// scratch folder is gone. EXPECT_TRUE is used since ASSERT_TRUE cannot stand in a function that
// returns a value.
std::string archiveOf(const Parts& parts) {
  ScratchDirectory dir;
  EXPECT_TRUE(writeArchive(dir / "made.xlsx", parts));
  return readFile(dir / "made.xlsx");
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Ten million cells in rows of a thousand.
std::string tenMillionCells() { return repeated("<row>" + repeated("<c/>", 1000) + "</row>", 10000); }

// These 58 bytes count in the columns that the messages name; a change here moves the column
// expected for CellTooLong.
const std::string kHeaderRow = "<row r=\"1\"><c t=\"inlineStr\"><is><t>file</t></is></c></row>";
// Must equal the name that workbookParts gives the sheet, since withDeclaredSize finds the headers
// to change by it.
const std::string kSheetPart = "xl/worksheets/sheet1.xml";

// The columns in the messages count from 1 in the part's XML, and workbookParts puts 109 bytes
// before the rows. For TenMillionCells each row has 4011 bytes: 4194 full rows, one <row> and 304
// cells make 109 + 16822134 + 5 + 1216 = 16823464, so cell 4194305 starts at column 16823465. Any
// change to the wrapper's XML moves these numbers.
std::vector<Refusal> refusals() {
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;\">"
      "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;\">]><worksheet xmlns=\"" + kMainSpace +
      "\"><sheetData><row><c t=\"inlineStr\"><is><t>&lol3;</t></is></c></row></sheetData></worksheet>";
  Parts noSheets = workbookParts(kHeaderRow);
  // Index 1 is xl/workbook.xml in the order of workbookParts; its list of sheets is replaced by an
  // empty one.
  noSheets[1].second = "<workbook xmlns=\"" + kMainSpace + "\"><sheets/></workbook>";
  // ZipBomb declares 0xF0000000 bytes, which is 3840 MiB, while its real sheet is tiny.
  // SizeThatLies does the reverse: over a million bytes declared as 1000. In SharedStringMissing
  // the table holds one string, index 0, and the cell asks for 7; the column is that of the cell's
  // end tag, where its value is complete.
  return {
      {"NoZipArchive", "file,Фамилия:\r\n", "it is not a workbook (no zip archive)"},
      {"ZipWithoutAWorkbook", archiveOf({{"notes.txt", "x"}}), "it is not a workbook (_rels/.rels names no main part)"},
      {"NoWorksheet", archiveOf(noSheets), "xl/workbook.xml: the workbook has no worksheet"},
      {"ZipBomb", withDeclaredSize(archiveOf(workbookParts(kHeaderRow)), kSheetPart, 0xF0000000u),
       kSheetPart + ": the part unpacks to 3840 MiB, more than the 1024 MiB a workbook's part may have (a zip bomb?)"},
      {"SizeThatLies", withDeclaredSize(archiveOf(workbookParts(kHeaderRow + repeated("<row/>", 200000))), kSheetPart, 1000),
       kSheetPart + ": the part is damaged (its check sum does not match)"},
      {"TenMillionCells", archiveOf(workbookParts(tenMillionCells())),
       kSheetPart + ": line 1, column 16823465: the sheet has more than 4194304 cells, more than a table of forms may have"},
      {"EntitiesThatLaugh", archiveOf(workbookParts(laughs)),
       kSheetPart + ": line 1, column 37: the part declares a document type (with entities), which no workbook has"},
      {"ExternalEntity",
       archiveOf(workbookParts("<?xml version=\"1.0\"?><!DOCTYPE w SYSTEM \"file:///etc/passwd\"><worksheet/>")),
       kSheetPart + ": line 1, column 61: the part declares a document type (with entities), which no workbook has"},
      {"CellTooLong",
       archiveOf(workbookParts(kHeaderRow + "<row><c r=\"B2\" t=\"inlineStr\"><is><t>" + std::string(32768, 'x') +
                               "</t></is></c></row>")),
       kSheetPart + ": line 1, column 32981: row 2, column 2: the cell holds more than the 32767 characters a cell may"},
      {"SharedStringMissing", archiveOf(workbookParts("<row><c t=\"s\"><v>7</v></c></row>", {"file"})),
       kSheetPart + ": line 1, column 132: row 1, column 1: the cell names shared string 7, which the workbook does not have"},
      {"TagTooLong", archiveOf(workbookParts("<row r=\"1\" x=\"" + std::string(2 << 20, 'a') + "\"/>")),
       kSheetPart + ": a tag longer than 1 MiB, which no workbook writes"},
      {"BrokenXml", archiveOf(workbookParts("<row><c>")), kSheetPart + ": line 1, column 120: mismatched tag"},
  };
}

class WorkbookRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(WorkbookRefusal, SaysWhyInABoundedSizeAndWritesNothing) {
  const Refusal& c = GetParam();
  ScratchDirectory dir;
  copySample(dir, "blank");
  writeFile(dir / "in.xlsx", c.archive);
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
  RunOptions options;
  // The wrapper runs the command that follows its first argument and leaves the peak memory in the
  // file which that argument names. The status and messages checked below are kelmet's, passed
  // through it.
  options.program = PEAK_MEMORY_PROGRAM;
  options.stdinFile = dir / "in.xlsx";
  const RunResult result = zorvan::testing::runProgram(
      dir.path(), {dir / "peak", kKelmetProgram, "--fill", "--xlsx", "blank.txt", "out"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kelmet: workbook: " + c.said + "\nkelmet: no form was written\n");
  EXPECT_EQ(ScratchDirectory::namesIn(dir / "out"), std::vector<std::string>{});
  const long peak = std::stol(readFile(dir / "peak"));
#ifndef KELMET_SANITIZED
  // Left out under the sanitizers, whose own memory would count in the peak; the figure is still
  // printed below.
  EXPECT_LT(peak, kBoundKilobytes) << c.name;
#endif
  std::cout << "[ info     ] peak resident size " << peak << " KiB for " << c.name << "\n";
}

// refusals() runs while gtest registers the tests, so the archives are built before the first test
// starts. The case names become part of the test names, so they must be unique and hold no spaces
// or punctuation.
INSTANTIATE_TEST_SUITE_P(, WorkbookRefusal, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The gaps and the end of a sheet: a missing row is an empty one (and so a
// fault), cells come in their columns whatever the order of the XML, empty rows
// at the end are none.
TEST(WorkbookFill, ReadsRowsWhereTheSheetPutsThem) {
  ScratchDirectory dir;
  copySample(dir, "blank");
  // B1 stands before A1, yet "file" must head the first column. The name in A2 comes in two runs,
  // "a." and "txt", and the phonetic text x must not join it. B2 has a formula, of which the
  // stored value counts, and _x0410_ there is the Cyrillic letter А. Row 3 is absent; rows 9 and
  // 10 hold no text.
  const std::string sheet =
      "<row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>Фамилия:</t></is></c><c r=\"A1\" t=\"inlineStr\"><is><t>file</t>"
      "</is></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><r><t>a.</t></r><r><t>txt</t></r><rPh><t>x</t></rPh>"
      "</is></c><c r=\"B2\" t=\"str\"><f>A1</f><v>_x0410_</v></c></row><row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>"
      "b.txt</t></is></c></row><row r=\"9\" s=\"1\"/><row r=\"10\"><c r=\"A10\" s=\"2\"/></row>";
  writeArchive(dir / "in.xlsx", workbookParts(sheet));
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
  RunResult fill = fillFromWorkbook(dir, dir / "in.xlsx", "out");
  EXPECT_EQ(fill.status, 1);
  EXPECT_EQ(fill.err, "kelmet: table row 3, column 1: the file name is empty\nkelmet: no form was written\n");

  std::string closed = sheet;
  // Moving b.txt from row 4 to row 3 closes the gap. Rows 9 and 10 stay where they are, so the
  // second fill also shows that empty rows after the last form, and the gap before them, are no
  // fault.
  const std::string gap = "<row r=\"4\"><c r=\"A4\"";
  closed.replace(closed.find(gap), gap.size(), "<row r=\"3\"><c r=\"A3\"");
  writeArchive(dir / "in.xlsx", workbookParts(closed));
  // The same folder serves again, because the refused fill wrote no form into it.
  fill = fillFromWorkbook(dir, dir / "in.xlsx", "out");
  ASSERT_EQ(fill.status, 0) << fill.err;
  EXPECT_EQ(ScratchDirectory::namesIn(dir / "out"), (std::vector<std::string>{"a.kmt", "a.txt", "b.kmt", "b.txt"}));
  // The letter sought is the Cyrillic one that _x0410_ stands for, and the space after it is the
  // unfilled rest of the field.
  EXPECT_NE(runKelmet(dir, {"--text", "out/a.txt"}).out.find("Фамилия: А "), std::string::npos);
}

}  // namespace
}  // namespace kelmet::testing
