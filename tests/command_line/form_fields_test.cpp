// Where the fields of a form are and what they are called: the label rule on
// small one-purpose forms.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "kelmet/document/editor_state.h"
#include "kelmet/tasks/form_fields.h"
#include "tests/support/form_builder.h"

namespace kelmet::testing {
namespace {

struct Expected {
  std::string label;
  std::int32_t line;
  std::int32_t column;
  std::size_t width;
  bool grows;
};

struct LabelCase {
  const char* name;
  std::vector<FormLine> form;  // attribute digits: 3 a bounded label, 2 a label, 1 a bounded field, 0 a field
  std::vector<Expected> fields;
};

void PrintTo(const LabelCase& c, std::ostream* out) { *out << c.name; }

const LabelCase kLabelCases[] = {
    {"LabelBeforeAClosedField", {{"Name: ab.", "333333112", 2}}, {{"Name:", 1, 6, 2, false}}},
    {"FieldAtTheLineStartIsNamedByPosition", {{"ab Total", "11333333", 2}, {"xy", "00", 0}},
     {{"1:1", 1, 0, 2, false}, {"2:1", 2, 0, 2, true}}},
    {"LabelOnlyBetweenTheFields", {{"A: x B: yy", "3331333300", 0}},
     {{"A:", 1, 3, 1, false}, {"B:", 1, 8, 2, true}}},
    {"OpenEndAfterALabelIsAFieldWithoutCells", {{"Address: ", "333333333", 0}}, {{"Address:", 1, 9, 0, true}}},
    {"ClosedEndAfterALabelIsNoField", {{"Title", "22222", 2}}, {}},
    {"EmptyOpenLineIsAField", {{"", "", 0}, {"", "", 2}}, {{"1:1", 1, 0, 0, true}}},
    {"AllSpaceLabelCountsAsNone", {{"   x", "3331", 2}}, {{"1:4", 1, 3, 1, false}}},
    {"EqualLabelsGetNumbers", {{"A: 1 A: 2", "333133331", 2}}, {{"A:", 1, 3, 1, false}, {"A: 2", 1, 8, 1, false}}},
    // A label without a letter or a digit is named after the nearest earlier one
    // of its line that has one (or stays as it is when there is none).
    {"DotsOfADateAreNamedAfterTheLabelBefore", {{"Date: 01.01.", "333333113113", 2}, {". x", "331", 2}},
     {{"Date:", 1, 6, 2, false}, {"Date: 2", 1, 9, 2, false}, {".", 2, 2, 1, false}}},
    {"NearestMeaningfulLabelNamesTheRest", {{"No 1: x A: y - z", "3333331333313331", 2}},
     {{"No 1:", 1, 6, 1, false}, {"A:", 1, 11, 1, false}, {"A: 2", 1, 15, 1, false}}},
    {"EmptyLabelBetweenFieldsIsNamedAfterTheLabelBefore", {{"Tel: 12 34", "3333311300", 0}},
     {{"Tel:", 1, 5, 2, false}, {"Tel: 2", 1, 8, 2, true}}},
    {"NumberedNameAlreadyTaken", {{"x1x1x 21", "31313331", 2}, {"x 21", "3331", 2}},
     {{"x", 1, 1, 1, false}, {"x 2", 1, 3, 1, false}, {"x 2 2", 1, 7, 1, false}, {"x 2 3", 2, 3, 1, false}}},
    {"FileIsTheTablesColumnSoTheLabelIsNumbered", {{"file x file y", "3333313333331", 2}},
     {{"file 2", 1, 5, 1, false}, {"file 3", 1, 12, 1, false}}},
    {"CodeZeroInALabelIsASpaceAndTrimmedLikeOne", {{std::string("\0a\0b\0x", 6), "333331", 2}},
     {{"a b", 1, 5, 1, false}}},
    {"LabelGlyphsAndInnerSpacesStay", {{"\x01 a\x7f  b:  _", "33333333331", 2}},
     {{"\u263a a\u2302  b:", 1, 10, 1, false}}},
};

class Labels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(Labels, FollowTheLabelRule) {
  EditorState state;
  buildForm(state, GetParam().form);
  const std::vector<FormField> fields = formFields(state);
  ASSERT_EQ(fields.size(), GetParam().fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Expected& want = GetParam().fields[i];
    SCOPED_TRACE(want.label);
    EXPECT_EQ(fields[i].label, want.label);
    EXPECT_EQ(fields[i].line, want.line);
    EXPECT_EQ(fields[i].column, want.column);
    EXPECT_EQ(fields[i].cells.size(), want.width);
    EXPECT_EQ(fields[i].grows, want.grows);
  }
}

INSTANTIATE_TEST_SUITE_P(, Labels, ::testing::ValuesIn(kLabelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The names given against the rule as it reads, kept the plain way: every name
// given so far in a set. Labels from a few texts that collide with numbered names
// in every way (a label that looks numbered, one with a leading zero, "file").
TEST(LabelNames, GiveTheNamesTheRuleSays) {
  static const std::string kTexts[] = {"A", "A 2", "A 3", "A 2 2", "A 02", " A ", "B 1", "B", "file", "file 2", "A 10", ""};
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    LabelNames names;
    std::set<std::string> taken = {"file"};
    std::map<std::string, int> next;
    for (int i = 0; i < 60; ++i) {
      const std::string text = kTexts[random() % std::size(kTexts)];
      std::string label = text.substr(text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
      label.erase(label.find_last_not_of(' ') + 1);
      if (label.empty()) label = "1:" + std::to_string(i + 1);
      std::string want = label;
      if (taken.count(want) != 0) {
        int& n = next.try_emplace(label, 2).first->second;
        do want = label + " " + std::to_string(n++);
        while (taken.count(want) != 0);
      }
      taken.insert(want);
      std::string name;
      names.unique(text, 1, i, name);
      ASSERT_EQ(name, want) << "round " << round << ", label " << i;
    }
  }
}

// Cells that show alike (code 0 is a space) are one label, numbered in one
// sequence however its cells stood before; a number given as a label is skipped.
TEST(LabelNames, NameLabelsThatShowAlikeAsOne) {
  const struct {
    std::string cells;
    std::string name;
  } steps[] = {
      {"\x80 \x81", "\u0410 \u0411"},
      {std::string("\x80\0\x81", 3), "\u0410 \u0411 2"},
      {std::string(" \x80 \x81\0", 5), "\u0410 \u0411 3"},
      {std::string("\x80\0\x81", 3), "\u0410 \u0411 4"},
      {"\x80 \x81 5", "\u0410 \u0411 5"},
      {"\x80 \x81", "\u0410 \u0411 6"},
      {"", "1:7"},
      {"  ", "1:8"},
  };
  LabelNames names;
  std::int32_t column = 0;
  for (const auto& step : steps) {
    std::string name = "left over";
    names.unique(step.cells, 1, column++, name);
    EXPECT_EQ(name, step.name) << "step " << column;
  }
}

// A value loses only the spaces at its end; code 0 stays apart from the space.
TEST(FieldValue, KeepsEverythingButTheTrailingSpaces) {
  const struct {
    std::string cells;
    std::string value;
  } cases[] = {
      {"  ab  ", "  ab"},
      {"      ", ""},
      {std::string("a\0 ", 3), std::string("a\0", 2)},
      {"\x01\xb0\x80 x", "\u263a\u2591\u0410 x"},
  };
  for (const auto& c : cases) {
    FormField field;
    field.cells = c.cells;
    EXPECT_EQ(fieldValue(field), c.value) << c.cells;
  }
}

}  // namespace
}  // namespace kelmet::testing
