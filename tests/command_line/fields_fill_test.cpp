// --fields and --fill of the built program: the fields of two filled copies of the
// sample as JSON and as one CSV table, every refusal of --fill (which must leave
// no file behind and the template as it was), and the round trip.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "kelmet/tasks/json_reader.h"
#include "tests/command_line/kelmet_runner.h"

namespace kelmet::testing {
namespace {

namespace fs = std::filesystem;

// The sample's text with `bytes` written over line `line` (from 1) at `column`
// (from 0); the fields written to stay inside their cells, so the attribute file
// still fits.
std::string overwritten(std::string text, int line, std::size_t column, const std::string& bytes) {
  std::size_t start = 0;
  for (int i = 1; i < line; ++i) start = text.find("\r\n", start) + 2;
  text.replace(start + column, bytes.size(), bytes);
  return text;
}

// Two filled copies: a.txt and b.txt beside their attribute files.
void fillCopies(const ScratchDirectory& dir) {
  copySample(dir, "a");
  copySample(dir, "b");
  std::string a = readFile(dir / "a.txt");
  a = overwritten(a, 4, 9, "Ivanov");
  a = overwritten(a, 4, 44, "Ann, \"Jr\"");
  a = overwritten(a, 7, 11, "\xac");  // м
  a = overwritten(a, 11, 13, "12");
  a = overwritten(a, 14, 9, std::string("+7\0" "123", 6));
  writeFile(dir / "a.txt", a);
  std::string b = readFile(dir / "b.txt");
  b = overwritten(b, 4, 9, "  Petrov \"Jr\"");
  b = overwritten(b, 14, 9, "+7 123");
  writeFile(dir / "b.txt", b);
}

const std::vector<std::string> kSampleLabels = {
    "Фамилия:",         "Имя:",          "Отчество:",       "Дата рождения:",    "Дата рождения: 2",
    "Дата рождения: 3", "Пол (м/ж):",    "Гражданство:",    "Место работы:",     "Должность:",
    "Стаж работы:",     "Адрес:",        "Телефон:",        "Эл. почта:",        "Дата заполнения:",
    "Дата заполнения: 2", "Дата заполнения: 3", "Подпись:"};

// The sample's fields at an open line end that have cells, with their widths: in
// the table they keep the spaces at their end.
const std::map<std::string, std::size_t> kOpenWidths = {
    {"Имя:", 20}, {"Отчество:", 28}, {"Гражданство:", 20}, {"Эл. почта:", 24}};

TEST(FieldsExport, JsonOfTwoFilledCopies) {
  ScratchDirectory dir;
  fillCopies(dir);
  const RunResult result = runKelmet(dir, {"--fields", "a.txt", "b.txt"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.rfind("[\n{\"file\": \"a.txt\", \"fields\": [\n", 0), 0u) << result.out;
  const std::string expected[] = {
      "  {\"line\": 4, \"column\": 10, \"width\": 28, \"label\": \"Фамилия:\", \"value\": \"Ivanov\"}",
      "  {\"line\": 4, \"column\": 45, \"width\": 20, \"label\": \"Имя:\", \"value\": \"Ann, \\\"Jr\\\"\"}",
      "  {\"line\": 7, \"column\": 12, \"width\": 1, \"label\": \"Пол (м/ж):\", \"value\": \"м\"}",
      "  {\"line\": 9, \"column\": 15, \"width\": 0, \"label\": \"Место работы:\", \"value\": \"\"}",
      "  {\"line\": 11, \"column\": 14, \"width\": 2, \"label\": \"Стаж работы:\", \"value\": \"12\"}",
      "  {\"line\": 14, \"column\": 10, \"width\": 16, \"label\": \"Телефон:\", \"value\": \"+7\\u0000123\"}",
      "  {\"line\": 4, \"column\": 10, \"width\": 28, \"label\": \"Фамилия:\", \"value\": \"  Petrov \\\"Jr\\\"\"}",
      "  {\"line\": 14, \"column\": 10, \"width\": 16, \"label\": \"Телефон:\", \"value\": \"+7 123\"}",
  };
  for (const std::string& line : expected) EXPECT_NE(result.out.find(line + ",\n"), std::string::npos) << line;

  std::string error;
  const auto json = parseJson(result.out, error);
  ASSERT_TRUE(json) << error;
  ASSERT_EQ(json->items.size(), 2u);
  EXPECT_EQ(json->items[1].member("file")->text, "b.txt");
  for (const JsonValue& form : json->items) {
    const auto& fields = form.member("fields")->items;
    ASSERT_EQ(fields.size(), kSampleLabels.size());
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].member("label")->text, kSampleLabels[i]);
  }
}

// The characters of UTF-8 text.
std::size_t glyphs(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Code 0 is the symbol for null, a value at an open line end keeps its spaces,
// a value with a comma or a quote is quoted.
TEST(FieldsExport, CsvOfTwoFilledCopiesAndAnotherForm) {
  ScratchDirectory dir;
  fillCopies(dir);
  // A third form with a label of its own and one the sample has.
  writeFile(dir / "c.txt", "Extra: x\r\n\x80\xa4\xe0\xa5\xe1: y");  // Адрес: y
  writeFile(dir / "c.kmt", std::string("\x1f\x04\x00\x1f\x04\x00", 6));
  const RunResult result = runKelmet(dir, {"--fields", "--csv", "a.txt", "b.txt", "c.txt"});
  ASSERT_EQ(result.status, 0) << result.err;

  std::string header = "file";
  for (const std::string& label : kSampleLabels) header += "," + label;
  header += ",Extra:\r\n";
  // A row of values as the table holds them: the sample's fields at an open line
  // end padded to their width, a value with a comma or a quote quoted.
  auto row = [&](const std::string& file, const std::map<std::string, std::string>& values, bool sample = true) {
    std::string line = file;
    for (const std::string& label : kSampleLabels) {
      std::string value = values.count(label) ? values.at(label) : "";
      if (sample && kOpenWidths.count(label)) value.resize(kOpenWidths.at(label) + value.size() - glyphs(value), ' ');
      if (value.find_first_of(",\"") != std::string::npos) {
        std::string quoted = "\"";
        for (const char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        value = quoted + "\"";
      }
      line += "," + value;
    }
    return line + "," + (values.count("Extra:") ? values.at("Extra:") : "") + "\r\n";
  };
  EXPECT_EQ(result.out, header +
                            row("a.txt", {{"Фамилия:", "Ivanov"},
                                          {"Имя:", "Ann, \"Jr\""},
                                          {"Пол (м/ж):", "м"},
                                          {"Стаж работы:", "12"},
                                          {"Телефон:", "+7\u2400" "123"}}) +
                            // A quote without a comma is quoted too.
                            row("b.txt", {{"Фамилия:", "  Petrov \"Jr\""}, {"Телефон:", "+7 123"}}) +
                            row("c.txt", {{"Extra:", "x"}, {"Адрес:", "y"}}, false));
}

struct FillRefusal {
  const char* name;
  std::string input;
  const char* error;  // the whole message after "kelmet: "
};

void PrintTo(const FillRefusal& c, std::ostream* out) { *out << c.name; }

const FillRefusal kRefusals[] = {
    {"TooWide", R"({"Пол (м/ж):": "мж"})", "field \"Пол (м/ж):\": the value is 2 characters wide, the field 1"},
    {"OutsideTheCodePage", R"({"Фамилия:": "Gr€n"})",
     "field \"Фамилия:\": the value holds a character that code page 866 lacks"},
    {"UnknownLabel", R"({"Фамилия:": "ok", "Фамилия": "x"})",
     "field \"Фамилия\": the form has no field with this label"},
    {"LineBreakInAValue", R"({"Фамилия:": "a\r\nb"})", "field \"Фамилия:\": the value would end its line (CR before LF)"},
    {"NotAString", R"({"Стаж работы:": 12})", "standard input: field \"Стаж работы:\": the value is not a string"},
    {"FieldWithoutValue", R"({"file": "a", "fields": [{"label": "Фамилия:"}]})",
     "standard input: every field needs a \"label\" and a \"value\", both strings"},
    {"LabelTwiceInFields",
     R"([{"fields": [{"label": "Имя:", "value": "a"}, {"label": "Имя:", "value": "b"}]}])",
     "field \"Имя:\": the label is given twice"},
    {"WidthNotAWholeNumber", R"({"fields": [{"label": "Подпись:", "value": "a", "width": 1.5}]})",
     "standard input: field \"Подпись:\": the width is not a whole number of cells"},
    {"WidthBelowZero", R"({"fields": [{"label": "Подпись:", "value": "a", "width": -1}]})",
     "standard input: field \"Подпись:\": the width is not a whole number of cells"},
    {"WidthPastTheCounters", R"({"fields": [{"label": "Подпись:", "value": "a", "width": 2147483647}]})",
     "field \"Подпись:\": the form would grow past 2147483647 bytes"},
    {"TwoForms", R"([{"fields": []}, {"fields": []}])", "standard input: an array must hold the fields of exactly one form"},
    {"NotAnObject", R"("Фамилия")", "standard input: the input is not an object of labels and values"},
    {"NotJson", "{\"Фамилия:\" = 1}", "standard input: line 1, column 13: ':' is expected after a member name"},
    {"NoInput", "", "standard input: line 1, column 1: the text ends where a value should be"},
    {"TooDeep", std::string(1000, '['), "standard input: line 1, column 65: nested too deeply"},
    // 16 MiB, and 64 bytes more for each byte of the template's text.
    {"TooLarge", std::string(kJsonLargest + 64 * 468 + 1, ' '),
     "standard input: the input is larger than 16807168 bytes"},
};

class FillRefusals : public ::testing::TestWithParam<FillRefusal> {};

TEST_P(FillRefusals, NameTheCauseAndWriteNothing) {
  ScratchDirectory dir;
  copySample(dir, "t");
  RunOptions options;
  options.stdinPipe = true;
  options.stdinBytes = GetParam().input;
  const RunResult result = runKelmet(dir, {"--fill", "t.txt", "o.txt"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, std::string("kelmet: ") + GetParam().error + "\n");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"t.kmt", "t.txt"}));
  EXPECT_EQ(readFile(dir / "t.txt"), readFile(kSampleText));
  EXPECT_EQ(readFile(dir / "t.kmt"), readFile(kSampleAttributes));
}

INSTANTIATE_TEST_SUITE_P(, FillRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Names for the output that reach a file of the template are refused before
// anything is read.
TEST(FillOutput, NeverATemplateFile) {
  ScratchDirectory dir;
  copySample(dir, "t");
  fs::create_symlink("t.txt", dir / "link.txt");
  fs::create_hard_link(dir / "t.txt", dir / "hard.txt");
  fs::create_directory(dir / "sub");
  const struct {
    const char* out;
    const char* named;  // the name the message gives
  } cases[] = {
      {"t.txt", "t.txt"},         {"./t.txt", "./t.txt"},  {"sub/../t.txt", "sub/../t.txt"},
      {"t", "t.kmt"},             {"link.txt", "link.txt"}, {"hard.txt", "hard.txt"},
  };
  const std::string before = readFile(dir / "t.txt") + readFile(dir / "t.kmt");
  for (const auto& c : cases) {
    RunOptions options;
    options.stdinPipe = true;
    options.stdinBytes = R"({"Фамилия:": "x"})";
    const RunResult result = runKelmet(dir, {"--fill", "t.txt", c.out}, options);
    EXPECT_EQ(result.status, 1) << c.out;
    EXPECT_EQ(result.err, std::string("kelmet: ") + c.named + ": is a file of the template t.txt, which is never changed\n");
  }
  EXPECT_EQ(readFile(dir / "t.txt") + readFile(dir / "t.kmt"), before);
}

TEST(FillOutput, AFolderThatDoesNotExistIsAFailedSave) {
  ScratchDirectory dir;
  copySample(dir, "t");
  RunOptions options;
  options.stdinPipe = true;
  options.stdinBytes = "{}";
  const RunResult result = runKelmet(dir, {"--fill", "t.txt", "none/o.txt"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kelmet: none/o.txt: cannot be written: No such file or directory\n");
}

// An output name through a link that another user planted in a shared folder
// (at the file or one folder up) is refused with the links rule as the reason.
TEST(FillOutput, APlantedLinkIsRefusedWithItsOwnReason) {
  ScratchDirectory dir;
  copySample(dir, "t");
  fs::create_directory(dir / "victim");
  writeFile(dir / "victim/o.txt", "precious");
  fs::create_directory(dir / "shared");
  fs::permissions(dir / "shared", fs::perms::all | fs::perms::sticky_bit);
  fs::create_symlink(dir / "victim/o.txt", dir / "shared/o.txt");
  fs::create_symlink(dir / "victim", dir / "shared/d");
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user (lchown)";
  for (const char* link : {"shared/o.txt", "shared/d"}) ASSERT_EQ(lchown((dir / link).c_str(), 54321, 54321), 0);
  for (const std::string out : {"shared/o.txt", "shared/d/o.txt", "shared/d/new.txt"}) {
    RunOptions options;
    options.stdinPipe = true;
    options.stdinBytes = "{}";
    const RunResult result = runKelmet(dir, {"--fill", "t.txt", out}, options);
    EXPECT_EQ(result.status, 1) << out;
    EXPECT_EQ(result.err, "kelmet: " + out +
                              ": cannot be written: a symbolic link in a shared folder that belongs to another user "
                              "(not followed)\n");
  }
  EXPECT_EQ(readFile(dir / "victim/o.txt"), "precious");
  EXPECT_EQ(ScratchDirectory::namesIn(dir / "victim"), std::vector<std::string>{"o.txt"});
}

TEST(Fill, TypesTheValuesPaddedAndReplacesAnOldOutput) {
  ScratchDirectory dir;
  copySample(dir, "t");
  writeFile(dir / "o.txt", "old");
  RunOptions options;
  options.stdinPipe = true;
  options.stdinBytes = R"({"Фамилия:": "Иванов", "Пол (м/ж):": "м", "Дата рождения: 3": "1990", "Место работы:": "ООО ☺"})";
  const RunResult result = runKelmet(dir, {"--fill", "t.txt", "o.txt"}, options);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out + result.err, "");
  const std::string text = runKelmet(dir, {"--text", "o.txt"}).out;
  EXPECT_NE(text.find("\nФамилия: Иванов" + std::string(22, ' ') + "  Имя: "), std::string::npos) << text;
  EXPECT_NE(text.find("\nПол (м/ж): м   Гражданство: "), std::string::npos) << text;
  EXPECT_NE(text.find("\nДата рождения:   .  .1990 г.\n"), std::string::npos) << text;
  // The field at the open end of its line grows, as typing there would.
  EXPECT_NE(text.find("\nМесто работы: ООО ☺\n"), std::string::npos) << text;
  EXPECT_EQ(readFile(dir / "t.txt"), readFile(kSampleText));
  EXPECT_EQ(readFile(dir / "t.kmt"), readFile(kSampleAttributes));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"o.kmt", "o.txt", "t.kmt", "t.txt"}));
}

// The fields of a filled form, fed to --fill of the blank form, give the filled
// form back byte for byte; with the array --fields writes, with one form object
// and after a byte order mark.
// Values with spaces at their end in fields at an open line end (which grow from
// no cells in the blank form) come back with them, by the width written beside.
TEST(Fill, RoundTripThroughTheProgram) {
  ScratchDirectory dir;
  fillCopies(dir);
  copySample(dir, "blank");
  RunOptions fill;
  fill.stdinPipe = true;
  fill.stdinBytes = R"({"Подпись:": "ab  ", "Место работы:": "   ", "Должность:": " x "})";
  ASSERT_EQ(runKelmet(dir, {"--fill", "blank.txt", "c.txt"}, fill).status, 0);
  const std::string signature = "\x8f\xae\xa4\xaf\xa8\xe1\xec: ab  ";  // Подпись: ab
  const std::string c = readFile(dir / "c.txt");
  ASSERT_EQ(c.substr(c.size() - signature.size()), signature);
  for (const char* filled : {"a", "b", "c"}) {
    const std::string fields = runKelmet(dir, {"--fields", std::string(filled) + ".txt"}).out;
    std::string error;
    const auto json = parseJson(fields, error);
    ASSERT_TRUE(json) << error;
    // Also after a byte order mark, as some editors write one.
    for (const std::string& input : {fields, fields.substr(2, fields.size() - 5), "\xEF\xBB\xBF" + fields}) {
      RunOptions options;
      options.stdinPipe = true;
      options.stdinBytes = input;
      const RunResult result = runKelmet(dir, {"--fill", "blank.txt", "out.txt"}, options);
      ASSERT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(readFile(dir / "out.txt"), readFile(dir / (std::string(filled) + ".txt")));
      EXPECT_EQ(readFile(dir / "out.kmt"), readFile(dir / (std::string(filled) + ".kmt")));
    }
  }
}

}  // namespace
}  // namespace kelmet::testing
