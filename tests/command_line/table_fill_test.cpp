// --fill --csv of the built program: the round trip of two filled copies of the
// sample through their CSV table, the template's text where a cell is empty, and
// every refusal, after which no file is written at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "kelmet/platform/cp866.h"
#include "tests/command_line/kelmet_runner.h"
#include "tests/command_line/table_records.h"

namespace kelmet::testing {
namespace {

// Feeds CSV tables to the built program through a pipe and compares the files it writes, byte for
// byte, with forms filled one at a time. The round trip starts in fillCopies, exports two forms
// with --fields --csv, rewrites that table with withSeparator, replaced and utf16 the way
// spreadsheets would, and fills it into a fresh folder. The refusal tests send faulty tables
// instead and check both the message and that the folder holds just what it held before. Tables go
// in by standard input, while template and folder names are arguments, with relative ones meant
// from the scratch folder.
RunResult runWithInput(const ScratchDirectory& dir, const std::vector<std::string>& args, const std::string& input) {
  RunOptions options;
  options.stdinPipe = true;
  options.stdinBytes = input;
  return runKelmet(dir, args, options);
}

// blank.txt (the sample) and two copies filled through --fill: a.txt and b.txt.
void fillCopies(const ScratchDirectory& dir) {
  copySample(dir, "blank");
  // The school's name holds both a comma and quotes, so the exported table must quote the cell and
  // double the quotes inside it.
  const RunResult a = runWithInput(
      dir, {"--fill", "blank.txt", "a.txt"},
      R"({"Фамилия:": "Иванова", "Имя:": "Анна", "Пол (м/ж):": "ж", "Место работы:": "школа № 5, \"Ромашка\""})");
  // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
  // and fails at its own next check.
  ASSERT_EQ(a.status, 0) << a.err;
  // "07", "01" and "=1+1" are values that would change if anything on the way read them as a
  // number or a formula.
  const RunResult b = runWithInput(dir, {"--fill", "blank.txt", "b.txt"},
                                   R"({"Фамилия:": "Петров", "Имя:": "Олег, мл.", "Стаж работы:": "07",
                                       "Телефон:": "=1+1", "Дата рождения:": "01"})");
  ASSERT_EQ(b.status, 0) << b.err;
}

// The search goes on after the inserted text, so turning one quote into two does not find its own
// result again. An empty `from` would match everywhere and the loop would never end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The records written with another separator, quoted where needed.
std::string withSeparator(const std::vector<std::vector<std::string>>& records, char separator) {
  std::string out;
  for (const auto& record : records) {
    for (std::size_t i = 0; i < record.size(); ++i) {
      if (i > 0) out += separator;
      // Quotes depend on the separator in use: "Олег, мл." needs them between commas but stays
      // bare between semicolons or tabs. A cell with a quote or a line end is quoted under any
      // separator.
      if (record[i].find_first_of(std::string(1, separator) + "\"\r\n") == std::string::npos) {
        out += record[i];
        continue;
      }
      // Inner quotes are doubled before the outer ones go on, so a"b becomes "a""b".
      out += '"' + replaced(record[i], "\"", "\"\"") + '"';
    }
    out += "\r\n";
  }
  return out;
}

// UTF-8 text as UTF-16 with its byte order mark.
std::string utf16(const std::string& text, bool bigEndian) {
  // The mark is U+FEFF in the byte order of the text that follows, which is how a reader tells the
  // two orders apart.
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  auto unit = [&](unsigned u) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    // The strings are built from a list of characters, so zero bytes survive: "f" is 00 66 in
    // big-endian order and 66 00 in little-endian.
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  };
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const long c = decodeUtf8(text, i, length);
    // EXPECT, as an ASSERT does not compile in a function that returns a value.
    EXPECT_GE(c, 0);
    if (c >= 0x10000) {
      // Characters past U+FFFF take two units. For U+1F600 the rest after subtracting 0x10000 is
      // 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
      unit(0xD800 + ((static_cast<unsigned>(c) - 0x10000) >> 10));
      unit(0xDC00 + ((static_cast<unsigned>(c) - 0x10000) & 0x3FF));
    } else {
      unit(static_cast<unsigned>(c));
    }
    i += length;
  }
  return out;
}

// The table as written, and as spreadsheets save it: with a byte order mark and
// LF line ends, separated by semicolons (in a Russian setting) or tabs, as
// UTF-16 ("Unicode text"), with blank lines or lines of separators after it.
TEST(TableFill, GivesBackTheFormsOfItsTableByteForByte) {
  ScratchDirectory dir;
  fillCopies(dir);
  const RunResult table = runKelmet(dir, {"--fields", "--csv", "a.txt", "b.txt"});
  ASSERT_EQ(table.status, 0) << table.err;
  // The table is parsed once and written anew for the other separators, since replacing commas in
  // the text would also hit those inside cells.
  const auto records = csvRecords(table.out);
  const std::string tabs = withSeparator(records, '\t');
  // All eight hold the same records, so one set of expected files serves for each. The last two
  // end in rows with nothing in their cells, which must not count as forms with an empty file
  // name.
  const std::string tables[] = {table.out,
                                "\xEF\xBB\xBF" + replaced(table.out, "\r\n", "\n"),
                                withSeparator(records, ';'),
                                tabs,
                                utf16(tabs, false),
                                utf16(table.out, true),
                                table.out + "\r\n\r\n",
                                withSeparator(records, ';') + ";;;\r\n;;;\r\n"};
  for (const std::string& input : tables) {
    // Twelve bytes reach past the separator after "file" even in UTF-16: two for the mark and ten
    // for five characters.
    SCOPED_TRACE(input.substr(0, 12));
    // A new folder each time, because the fill refuses names that exist already.
    ScratchDirectory out;
    const RunResult fill = runWithInput(dir, {"--fill", "--csv", "blank.txt", out.path()}, input);
    ASSERT_EQ(fill.status, 0) << fill.err;
    EXPECT_EQ(fill.err, "");
    // The exact list also shows that no temporary file stays behind.
    EXPECT_EQ(out.names(), (std::vector<std::string>{"a.kmt", "a.txt", "b.kmt", "b.txt"}));
    for (const std::string name : {"a.txt", "a.kmt", "b.txt", "b.kmt"})
      EXPECT_EQ(readFile(out / name), readFile(dir / name)) << name;
  }
  EXPECT_EQ(readFile(dir / "blank.txt"), readFile(kSampleText));  // the template as it was
}

// A table in an 8-bit code page is named with its first byte that is not UTF-8
// and the command that converts it.
TEST(TableFill, SaysHowToConvertATableThatIsNotUtf8) {
  ScratchDirectory dir;
  copySample(dir, "blank");
  // "file," fills five columns, so the first bad byte is in column 6, also in the table with a
  // byte order mark, which is not counted. The UTF-16 tables hold zero bytes and so need their
  // lengths, 10 and 5, given. Their literals are split after \xFE where an "f" follows, which
  // would otherwise be read as a further hex digit.
  const struct {
    const char* name;
    std::string table;
    std::string said;
  } cases[] = {
      // file,Фамилия: / a.txt,Иванова in Windows-1251 and in code page 866
      {"Windows-1251", "file,\xD4\xE0\xEC\xE8\xEB\xE8\xFF:\r\na.txt,\xC8\xE2\xE0\xED\xEE\xE2\xE0\r\n",
       "kelmet: table: line 1, column 6: the table is not UTF-8 text; it reads as Windows-1251 (convert it with "
       "iconv -f CP1251 -t UTF-8)\n"},
      {"code page 866", "\xEF\xBB\xBF" "file,\x94\xA0\xAC\xA8\xAB\xA8\xEF:\r\na.txt,\x88\xA2\xA0\xAD\xAE\xA2\xA0\r\n",
       "kelmet: table: line 1, column 6: the table is not UTF-8 text; it reads as code page 866 (convert it with "
       "iconv -f CP866 -t UTF-8)\n"},
      {"neither", "file,Фамилия:\r\nb.txt,\xD0\r\n", "kelmet: table: line 2, column 7: the table is not UTF-8 text\n"},
      {"broken UTF-16", std::string("\xFF\xFE" "f\0i\0\n\0\x00\xDC", 10),
       "kelmet: table: line 2: the UTF-16 table holds half of a character (a lone surrogate)\n"},
      {"odd UTF-16", std::string("\xFE\xFF\0f\0", 5), "kelmet: table: the UTF-16 table ends inside a character\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The target is the scratch folder itself, so a form written by any of the cases would show in
    // the list of names checked after the loop.
    const RunResult fill = runWithInput(dir, {"--fill", "--csv", "blank.txt", "."}, c.table);
    EXPECT_EQ(fill.status, 1);
    EXPECT_EQ(fill.err, c.said + "kelmet: no form was written\n");
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"blank.kmt", "blank.txt"}));
}

// The template is the filled a.txt, not the blank one: only with text already in the field can
// keeping it be told from clearing it.
TEST(TableFill, AnEmptyCellKeepsTheTemplatesText) {
  ScratchDirectory dir;
  fillCopies(dir);
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
  const RunResult fill =
      runWithInput(dir, {"--fill", "--csv", "a.txt", "out"}, "file,Фамилия:,Имя:\r\nc.txt,,Ольга\r\n");
  ASSERT_EQ(fill.status, 0) << fill.err;
  // The row is read back through the program's own export. "Ольга" comes from the table, "Иванова"
  // stays because its cell was empty, and "ж" and the school stay because the table has no column
  // for them.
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
  // Last and with a default, so that rows may leave it out. The one that sets it uses a template
  // inside the output folder.
  std::string templateForm = "blank.txt";
};

// The header is table row 1 and kGoodRow row 2, which is why most of the faults below are reported
// in row 3. Both strings must stay above kRefusals, whose initializer joins them when the program
// starts.
const std::string kHeader = "file,Фамилия:,Пол (м/ж):\r\n";
// A row that could be filled comes before the faulty one, so a fill that wrote row by row would
// leave ok.txt behind and fail the test.
const std::string kGoodRow = "ok.txt,Иванова,ж\r\n";

const RefusalCase kRefusals[] = {
    {"AbsoluteName", kHeader + kGoodRow + "/tmp/x.txt,,\r\n", {},
     "kelmet: table row 3, column 1: the file name \"/tmp/x.txt\" is absolute"},
    {"NameWithAFolder", kHeader + kGoodRow + "sub/x.txt,,\r\n", {},
     "kelmet: table row 3, column 1: the file name \"sub/x.txt\" has a folder part"},
    {"DotDot", kHeader + kGoodRow + "..,,\r\n", {}, "kelmet: table row 3, column 1: the file name \"..\" names a folder"},
    {"EmptyName", kHeader + kGoodRow + ",Петров,\r\n", {}, "kelmet: table row 3, column 1: the file name is empty"},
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
  // Even the .kmt names get the sample's text, as it is enough here that the file exists and can
  // be compared afterwards.
  for (const std::string& name : c.present) writeFile(dir / ("out/" + name), readFile(kSampleText));
  const RunResult fill = runWithInput(dir, {"--fill", "--csv", c.templateForm, "out"}, c.table);
  EXPECT_EQ(fill.status, 1);
  // The added line end makes the message match up to its end, while other complaints may stand
  // around it.
  EXPECT_NE(fill.err.find(c.said + "\n"), std::string::npos) << fill.err;
  EXPECT_NE(fill.err.find("kelmet: no form was written\n"), std::string::npos) << fill.err;
  std::vector<std::string> present = c.present;
  // The names are compared in order with the folder's sorted list, so a case may give its files in
  // any order.
  std::sort(present.begin(), present.end());
  EXPECT_EQ(ScratchDirectory::namesIn(dir / "out"), present);
  // The list of names would not show a file that was overwritten in place, so the contents are
  // compared too.
  for (const std::string& name : c.present) EXPECT_EQ(readFile(dir / ("out/" + name)), readFile(kSampleText));
}

INSTANTIATE_TEST_SUITE_P(, TableFillRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// One fault each in the header, a file name and a value: the check must go on past the first, and
// the unknown column must not keep the later rows from being checked. Comparing the whole stream
// also fixes the order, by table row, and that the closing line comes once.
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
  // The complaint about the folder or the template is the whole error output, without the "no form
  // was written" line that follows faults in the table.
  EXPECT_EQ(runWithInput(dir, {"--fill", "--csv", "blank.txt", "nothere"}, table).err,
            "kelmet: nothere: No such file or directory\n");
  // A name that exists but is a file gets a message of its own.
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
  // Mode 0555 lets the folder be opened and listed but takes no new files. Root passes over these
  // bits, hence the skip above.
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0555), 0);
  const RunResult fill = runWithInput(dir, {"--fill", "--csv", "blank.txt", "out"}, kHeader + kGoodRow);
  ::chmod((dir / "out").c_str(), 0755);
  EXPECT_EQ(fill.status, 1);
  // The folder alone is named, with no table row, so the refusal is not put down to the form that
  // was to be written.
  EXPECT_EQ(fill.err, "kelmet: out: Permission denied\n");
  EXPECT_EQ(ScratchDirectory::namesIn(dir / "out"), std::vector<std::string>{});
}

}  // namespace
}  // namespace kelmet::testing
