// The built program's options: what each prints where, its exit status, that none
// of them opens the screen, and "--" ending the options.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "tests/command_line/kelmet_runner.h"
#include "tests/support/tmux_pane.h"

namespace kelmet::testing {
namespace {

// Runs the built program with one argument list at a time and checks its exit status and both
// output streams. The rows of kOptionCases become separately named tests, each in a scratch folder
// of its own, so no row depends on another's files. Rows are matched by regular expression against
// whole streams, and a search for the escape byte shows that the screen stayed closed. Later tests
// cover a failed write of the help, its line width and, in a real terminal under tmux, a form
// whose name starts with a dash.
struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* outPattern;  // regular expressions the whole stream must match
  // A row with status 2 gives just the complaint here, as the test appends kUsage to it. An empty
  // pattern, here or in outPattern, demands an empty stream.
  const char* errPattern;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OptionCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

// The first line starts with "Usage: " and further ones with seven spaces, the same width, so the
// commands line up. Since [^\n]* cannot cross a line end, any other text after the complaint fails
// the match.
const std::string kUsage = "Usage: kelmet [^\\n]*\\n(       kelmet [^\\n]*\\n)*";

// In these patterns [^]* matches any characters, line ends included, which "." would not do. The
// names become test names, so they must be unique and made of letters, digits or underscores.
// Status 2 stands for a wrong command line and 1 for a task that failed on its files.
// FieldsGoOnPastAMissingForm expects both: the error for the first name and still the record of
// the second.
const OptionCase kOptionCases[] = {
    {"Help", {"--help"}, 0, "Usage: kelmet [^]*--fill[^]*--version[^]*", ""},
    {"ShortHelp", {"-h"}, 0, "Usage: kelmet [^]*--fill[^]*--version[^]*", ""},
    {"HelpWinsOverTheRest", {"form.txt", "--text", "-h"}, 0, "Usage: kelmet [^]*", ""},
    {"Version", {"--version"}, 0, "kelmet [0-9]+\\.[0-9]+\\.[0-9]+\\n", ""},
    {"UnknownLongOption", {"--bogus"}, 2, "", "kelmet: unknown option '--bogus'\\n"},
    {"UnknownShortOption", {"-x", "form.txt"}, 2, "", "kelmet: unknown option '-x'\\n"},
    {"UnknownOptionAfterAName", {"form.txt", "--nope"}, 2, "", "kelmet: unknown option '--nope'\\n"},
    {"OptionWithAValue", {"--help=all"}, 2, "", "kelmet: unknown option '--help=all'\\n"},
    {"TwoFormsToEdit", {"a.txt", "b.txt"}, 2, "", "kelmet: extra operand 'b.txt'[^\\n]*\\n"},
    {"TwoFormsToEditAfterTheOptionsEnd", {"--", "a.txt", "-b"}, 2, "", "kelmet: extra operand '-b'[^\\n]*\\n"},
    {"TwoTasks", {"--text", "--html", "form.txt"}, 2, "", "kelmet: [^\\n]*--html[^\\n]*\\n"},
    {"CsvWithoutFields", {"--csv", "form.txt"}, 2, "", "kelmet: [^\\n]*--csv[^\\n]*\\n"},
    {"TextWithoutForm", {"--text"}, 2, "", "kelmet: --text [^\\n]*\\n"},
    {"TextWithTwoForms", {"--text", "a", "b"}, 2, "", "kelmet: --text [^\\n]*\\n"},
    {"HtmlWithoutForm", {"--html"}, 2, "", "kelmet: --html [^\\n]*\\n"},
    {"FieldsWithoutForm", {"--fields", "--csv"}, 2, "", "kelmet: --fields [^\\n]*\\n"},
    {"FillWithOneName", {"--fill", "form.txt"}, 2, "", "kelmet: --fill [^\\n]*\\n"},
    {"FillWithThreeNames", {"--fill", "a", "b", "c"}, 2, "", "kelmet: --fill [^\\n]*\\n"},
    {"FromTextWithOneName", {"--from-text", "a.utf8"}, 2, "", "kelmet: --from-text [^\\n]*\\n"},
    {"FromTextAndFill", {"--from-text", "a", "b", "--fill"}, 2, "", "kelmet: [^\\n]*--fill[^\\n]*\\n"},
    {"XlsxWithoutFields", {"--xlsx", "form.txt"}, 2, "", "kelmet: --xlsx goes only with --fields or --fill\\n"},
    {"XlsxWithText", {"--text", "--xlsx", "a"}, 2, "", "kelmet: --xlsx goes only with --fields or --fill\\n"},
    {"ApproximateWithoutFromText", {"--fill", "--approximate", "a", "b"}, 2, "",
     "kelmet: --approximate goes only with --from-text\\n"},
    {"ApproximateWithOneName", {"--approximate", "--from-text", "a"}, 2, "",
     "kelmet: --from-text --approximate needs a text file and an output name\\n"},
    {"FillXlsxWithOneName", {"--fill", "--xlsx", "form.txt"}, 2, "", "kelmet: --fill --xlsx needs a template and a folder\\n"},
    {"CsvAndXlsx", {"--fields", "--csv", "--xlsx", "a"}, 2, "", "kelmet: --csv and --xlsx [^\\n]*\\n"},
    {"CsvWithText", {"--text", "--csv", "a"}, 2, "", "kelmet: --csv goes only with --fields or --fill\\n"},
    {"FillCsvWithOneName", {"--fill", "--csv", "form.txt"}, 2, "", "kelmet: --fill --csv needs a template and a folder\\n"},
    {"FillCsvWithThreeNames", {"--csv", "--fill", "a", "b", "c"}, 2, "", "kelmet: --fill --csv [^\\n]*\\n"},
    {"FillCsvIntoAMissingFolder", {"--fill", "--csv", "form.txt", "nothere"}, 1, "",
     "kelmet: nothere: No such file or directory\\n"},
    {"Text", {"--text", "form.txt"}, 0, "[^]*\u0410\u041d\u041a\u0415\u0422\u0410\n[^]*", ""},
    {"TextOfAFormNamedLikeAnOption", {"--text", "--", "-f.txt"}, 0, "[^]*\u0410\u041d\u041a\u0415\u0422\u0410\n[^]*", ""},
    {"Html", {"form.txt", "--html"}, 0, "<!DOCTYPE html>[^]*</html>\n", ""},
    {"Fields", {"--fields", "form.txt", "form.txt"}, 0, "\\[\n\\{\"file\": \"form.txt\"[^]*\\]\n", ""},
    {"FieldsCsv", {"--csv", "--fields", "form.txt"}, 0, "file,[^]*\r\nform.txt,[^]*\r\n", ""},
    {"TextOfAMissingForm", {"--text", "nothere.txt"}, 1, "", "kelmet: nothere.txt: No such file or directory\\n"},
    {"HtmlOfAFolder", {"--html", "."}, 1, "", "kelmet: \\.: Is a directory\\n"},
    {"FieldsGoOnPastAMissingForm", {"--fields", "nothere.txt", "form.txt"}, 1, "\\[\n\\{\"file\": \"form.txt\"[^]*",
     "kelmet: nothere.txt: No such file or directory\\n"},
    {"FillOfAMissingTemplate", {"--fill", "nothere.txt", "out.txt"}, 1, "", "kelmet: nothere.txt: No such file or directory\\n"},
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, PrintAndEndWithoutTheScreen) {
  const OptionCase& c = GetParam();
  ScratchDirectory dir;
  copySample(dir, "form");
  // Gives the row that reads "-f.txt" after "--" a real form to open.
  copySample(dir, "-f");
  const RunResult result = runKelmet(dir, c.args);
  EXPECT_EQ(result.status, c.status);
  // For "--bogus" the whole error stream must be the unknown option line followed by the usage
  // lines. With status 1 the complaint stands alone, so usage text there would fail.
  const std::string errPattern = c.status == 2 ? c.errPattern + kUsage : c.errPattern;
  EXPECT_TRUE(std::regex_match(result.out, std::regex(c.outPattern))) << result.out;
  EXPECT_TRUE(std::regex_match(result.err, std::regex(errPattern))) << result.err;
  // Nothing was drawn: no escape sequence reached either stream.
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
}

// With the empty prefix a test is called Options.PrintAndEndWithoutTheScreen/Help, which is the
// name to filter by.
INSTANTIATE_TEST_SUITE_P(, Options, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OptionOutput, AFailedWriteOfTheHelpIsAFailure) {
  ScratchDirectory dir;
  RunOptions options;
  // Writes to /dev/full fail with "no space left on device". Buffered output may meet that error
  // only when it is flushed, so status 1 requires the flush to be checked too.
  options.stdoutFile = "/dev/full";
  EXPECT_EQ(runKelmet(dir, {"--help"}, options).status, 1);
}

TEST(OptionOutput, TheHelpFitsAnEightyColumnTerminal) {
  ScratchDirectory dir;
  const RunResult result = runKelmet(dir, {"--help"});
  std::istringstream lines(result.out);
  // getline drops the line end, so 79 bytes of text pass and 80 fail. The count is of bytes, which
  // equals columns only while the help is ASCII.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

// A form whose name starts with "-" opens after "--" (and as ./-x).
TEST(OptionEnd, AFormNamedLikeAnOptionOpensAfterTheDoubleDash) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  for (const std::string form : {"-- -x.txt", "./-x.txt"}) {
    SCOPED_TRACE(form);
    // A folder (and so a tmux server) of its own for each run: a new server on
    // the socket of one that is still shutting down fails to start.
    ScratchDirectory dir;
    copySample(dir, "-x");
    TmuxPane pane(dir.path());
    // The form goes in unquoted so that the shell splits "-- -x.txt" into two arguments. The shell
    // writes the status file only after the editor has ended, so waiting for that file also waits
    // for the exit.
    pane.start(shellQuote(kKelmetProgram) + " " + form + "; echo $? > status");
    // Keys are sent only once the form is drawn, which shows that the editor is up.
    ASSERT_TRUE(pane.waitFor("АНКЕТА"));
    pane.keys("F9");  // does nothing but take the help hint away, so that the name shows
    ASSERT_TRUE(pane.waitFor("-x.txt"));
    pane.keys("Escape");
    EXPECT_EQ(pane.waitForFile("status"), "27\n");
  }
}

}  // namespace
}  // namespace kelmet::testing
