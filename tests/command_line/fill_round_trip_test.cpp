// The round trip over random forms: the fields of a filled form, written as JSON
// and read back, typed into the same form with every field blanked (and a field
// at an open line end cut short), give the filled form again cell for cell, the
// spaces at the end of such a field included.
#include <gtest/gtest.h>

#include <random>

#include "kelmet/document/editor_state.h"
#include "kelmet/tasks/fields_output.h"
#include "kelmet/tasks/form_fields.h"
#include "kelmet/tasks/form_fill.h"
#include "tests/support/form_builder.h"

namespace kelmet::testing {
namespace {

// A random form: lines of alternating label and field runs with the bounded bits
// a normalised form has. Labels come from a few short texts, so that equal ones
// (and ones that look like numbered ones) occur; field cells are any byte, spaces
// often, but never a CR right before a LF (which a loaded form cannot hold).
std::vector<FormLine> randomForm(std::mt19937& random) {
  static const std::string kLabels[] = {"", " ", "A", "A ", " A:", "A 2", ".", "\x8f\xae\xab:", "\"q\\\""};
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<FormLine> lines(static_cast<std::size_t>(1 + pick(6)));
  for (FormLine& line : lines) {
    bool header = pick(2) == 0;
    const int runs = pick(5);
    std::vector<std::pair<std::string, bool>> parts;
    for (int r = 0; r < runs; ++r, header = !header) {
      std::string text;
      if (header) {
        text = kLabels[pick(9)];
        if (text.empty()) text = "-";
      } else {
        const int width = 1 + pick(40);
        for (int i = 0; i < width; ++i) {
          char c = pick(3) == 0 ? ' ' : static_cast<char>(pick(256));
          if (c == '\n' && !text.empty() && text.back() == '\r') c = 'x';
          text.push_back(c);
        }
      }
      parts.emplace_back(text, header);
    }
    line.endOfLine = pick(2) == 0 ? 2 : 0;
    for (std::size_t r = 0; r < parts.size(); ++r) {
      const bool isHeader = parts[r].second;
      const bool followedByOther =
          r + 1 < parts.size() ? parts[r + 1].second != isHeader : (line.endOfLine == 2) != isHeader;
      const char digit = static_cast<char>('0' + (isHeader ? 2 : 0) + (followedByOther ? 1 : 0));
      line.text += parts[r].first;
      line.attrs += std::string(parts[r].first.size(), digit);
    }
    // A value at an open line end with spaces at its end, which it does not show.
    if (line.endOfLine == 0 && pick(2) == 0) {
      const std::size_t spaces = static_cast<std::size_t>(1 + pick(3));
      line.text += std::string(spaces, ' ');
      line.attrs += std::string(spaces, '0');
    }
    // A label ending in CR before a field starting with LF is not a loaded form either.
    for (std::size_t i = 1; i < line.text.size(); ++i)
      if (line.text[i - 1] == '\r' && line.text[i] == '\n') line.text[i] = 'y';
  }
  return lines;
}

// The blank form: every field cell a space, and the field at an open line end
// cut to any length (the blank form of a field that grows may have none).
std::vector<FormLine> blanked(std::vector<FormLine> lines, std::mt19937& random) {
  for (FormLine& line : lines) {
    for (std::size_t i = 0; i < line.text.size(); ++i)
      if (line.attrs[i] < '2') line.text[i] = ' ';
    if (line.endOfLine != 0) continue;
    std::size_t start = line.text.size();
    while (start > 0 && line.attrs[start - 1] < '2') --start;
    const std::size_t keep = start + random() % (line.text.size() - start + 1);
    line.text.resize(keep);
    line.attrs.resize(keep);
  }
  return lines;
}

TEST(FillRoundTrip, FieldsOfAFilledFormFillTheBlankFormBackToIt) {
  std::mt19937 random(20261220);
  for (int round = 0; round < 400; ++round) {
    const std::vector<FormLine> filled = randomForm(random);
    SCOPED_TRACE(describe(filled));
    // Lines spread over chunks of any size, as editing leaves them.
    const int chunkCells = 1 + static_cast<int>(random() % 35);
    EditorState source;
    buildForm(source, filled, chunkCells);
    const std::string json = fieldsJson(FormFields{"form.txt", formFields(source)});

    FieldValues values;
    FieldWidths widths;
    std::string error;
    ASSERT_TRUE(readFieldValues(json, values, error, kJsonLargest, &widths)) << error << "\n" << json;
    EditorState target;
    buildForm(target, blanked(filled, random), 36 - chunkCells);
    ASSERT_TRUE(fillForm(target, values, error, &widths)) << error << "\n" << json;
    ASSERT_EQ(readForm(target), filled) << json;
  }
}

}  // namespace
}  // namespace kelmet::testing
