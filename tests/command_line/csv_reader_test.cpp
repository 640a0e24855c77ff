// The CSV reader on a table of texts, whole and in pieces: what records each
// gives, or where and why it stops.
#include "kelmet/tasks/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/csv_check.h"

namespace kelmet {
namespace {

using Records = std::vector<std::vector<std::string>>;

// One row of the table: a text and the outcome expected of it. Both outcome fields are compared
// for every row, so a faulty text must also list the records completed before its fault; the
// record that holds the fault is left out.
struct CsvCase {
  const char* name;
  // A std::string and not a C string, so that a row can hold a NUL by giving the length, as
  // std::string("a\0b", 3) does.
  std::string text;
  Records records;      // every record read before the end or the fault
  std::string error;    // empty: the text is read to its end
};

// Positions in the errors count from 1, in characters and not bytes: in Имя,"x"y the stray y is
// column 8, though it is the 11th byte. Records of empty fields only count once something follows
// them, so the same ",\r\n" is a record before "x and none at the end of the text.
const CsvCase kCases[] = {
    {"empty text", "", {}, ""},
    {"one field, no line end", "a", {{"a"}}, ""},
    {"CR LF and LF line ends", "a,b\r\nc,d\ne,f\r\n", {{"a", "b"}, {"c", "d"}, {"e", "f"}}, ""},
    {"no record after the last line end", "a\r\n", {{"a"}}, ""},
    {"empty fields", ",,\r\n,\r\nx", {{"", "", ""}, {"", ""}, {"x"}}, ""},
    {"blank lines at the end are no records", "a\r\n\r\n\n\r\n", {{"a"}}, ""},
    {"nor are records of empty fields at the end", "a,b\r\n,\r\n\"\",\r\n\r\n", {{"a", "b"}}, ""},
    {"empty records before a fault are records", "a\r\n,\r\n\"x", {{"a"}, {"", ""}},
     "line 3, column 1: the quoted field is never closed"},
    {"semicolons after a file header", "file;Имя:\r\na.txt;x,y\r\n", {{"file", "Имя:"}, {"a.txt", "x,y"}}, ""},
    {"tabs after a file header", "file\tA\r\nb\t\"q\tr\"\r\n", {{"file", "A"}, {"b", "q\tr"}}, ""},
    {"a quoted file header", "\xEF\xBB\xBF\"file\";A\r\nx;\"\"", {{"file", "A"}, {"x", ""}}, ""},
    {"semicolons without a file header are data", "name;A", {{"name;A"}}, ""},
    {"the separator named in a fault", "file;\"a\"b", {},
     "line 1, column 9: a closing quote must be followed by a semicolon or the line's end"},
    {"the byte order mark is no column", "\xEF\xBB\xBF\"ab\"c", {},
     "line 1, column 5: a closing quote must be followed by a comma or the line's end"},
    {"an empty line is one empty field", "a\r\n\r\nb", {{"a"}, {""}, {"b"}}, ""},
    {"quoted comma and quotes", "\"a,b\",\"say \"\"hi\"\"\"\r\n", {{"a,b", "say \"hi\""}}, ""},
    {"quoted line ends kept as written", "\"1\r\n2\n3\r4\",x", {{"1\r\n2\n3\r4", "x"}}, ""},
    {"quoted empty field", "\"\",\"\"\"\"", {{"", "\""}}, ""},
    {"spaces are data", " a , b ", {{" a ", " b "}}, ""},
    {"byte order mark skipped", "\xEF\xBB\xBFms,b", {{"ms", "b"}}, ""},
    {"byte order mark only at the start", "a\r\n\xEF\xBB\xBF", {{"a"}, {"\xEF\xBB\xBF"}}, ""},
    {"UTF-8 and bytes pass through", "Имя:,\x01\xFF\r\n", {{"Имя:", "\x01\xFF"}}, ""},
    {"a NUL is data", std::string("a\0b", 3), {{std::string("a\0b", 3)}}, ""},
    {"records may differ in length", "a,b\r\nc", {{"a", "b"}, {"c"}}, ""},
    {"unclosed quote", "a\r\n\"b,c\r\n", {{"a"}}, "line 2, column 1: the quoted field is never closed"},
    {"text after a closing quote", "\"ab\"c,d", {}, "line 1, column 5: a closing quote must be followed by a comma or the line's end"},
    {"quote inside a plain field", "ab\"c\"", {}, "line 1, column 3: a quote inside a field that does not start with one"},
    {"lone CR outside quotes", "a\rb", {}, "line 1, column 2: a CR outside quotes must be followed by LF"},
    {"lone CR at the end", "a,b\r", {}, "line 1, column 4: a CR outside quotes must be followed by LF"},
    {"columns count characters", "Имя,\"x\"y", {}, "line 1, column 8: a closing quote must be followed by a comma or the line's end"},
    {"lines counted through quoted line ends", "\"a\nb\",\"c\"d", {}, "line 2, column 7: a closing quote must be followed by a comma or the line's end"},
};

// The checks are all EXPECT, so a failing row is reported by its name and the rows after it still
// run.
TEST(CsvReader, CasesTable) {
  for (const CsvCase& c : kCases) {
    CsvReader reader(c.text);
    Records records;
    std::vector<std::string> fields;
    // next() returns false both at the end and at a fault; only error() tells the two apart.
    while (reader.next(fields)) {
      records.push_back(fields);
      // record() counts from 1, so after the first push both sides are 1.
      EXPECT_EQ(reader.record(), records.size()) << c.name;
    }
    EXPECT_EQ(records, c.records) << c.name;
    EXPECT_EQ(reader.error(), c.error) << c.name;
    // The last successful next() left a record here, so the failing call must have cleared it; a
    // partly read record must not show either, as in "a,b\r".
    EXPECT_TRUE(fields.empty()) << c.name;
    // The reader stays at its end or its fault, and reads the same again.
    EXPECT_FALSE(reader.next(fields)) << c.name;
    EXPECT_EQ(reader.error(), c.error) << c.name;
    // The same text in pieces of every size gives the same records.
    for (std::size_t size = 1; size <= c.text.size(); ++size) {
      // Size 1 parts every pair of neighbouring bytes: CR from LF, the two quotes of a doubled
      // quote, the bytes of the byte order mark and of a Cyrillic letter. The largest size gives
      // the text as one piece, and an empty text skips the loop.
      fuzzing::CsvPieces pieces(c.text, size);
      CsvReader streamed(pieces);
      // Declared inside the loop so that each size starts from no records.
      Records again;
      while (streamed.next(fields)) again.push_back(fields);
      EXPECT_EQ(again, c.records) << c.name << ", pieces of " << size;
      // Line and column must come out the same wherever the pieces were cut.
      EXPECT_EQ(streamed.error(), c.error) << c.name << ", pieces of " << size;
    }
  }
}

}  // namespace
}  // namespace kelmet
