// The check the fill fuzz target runs on every input, also run over the kept
// inputs of fuzz/fill_regressions by the command-line test suite: the input as
// the values --fill reads, typed into a form of labels and fields of every kind.
// A refusal must say why and leave the form as it was; an accepted fill must put
// each value's code page 866 bytes, padded with spaces, into its field and change
// nothing else. Self-contained (no test framework), header only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_cells.h"
#include "kelmet/document/line_chunk.h"
#include "kelmet/tasks/form_fields.h"
#include "kelmet/tasks/form_fill.h"
#include "kelmet/tasks/template_fill.h"
#include "kelmet/platform/cp866.h"

namespace kelmet::fuzzing {

// The form: closed and growing fields, an empty growing one, equal labels.
struct FillLine {
  std::string text;
  std::string attrs;  // an attribute digit per cell
  std::uint8_t endOfLine;
};
inline const std::vector<FillLine> kFillForm = {
    {"Name: ____  Age: __", "3333331111333333300", 0},
    {"Date: __.__.____ y.", "3333331131131111222", 2},
    {"Note: ", "333333", 0},
    {"", "", 0},
};

// Builds the form in a fresh state with the store's own line-building steps.
inline void buildFillForm(EditorState& state) {
  createStore(state);
  for (std::size_t i = 0; i < kFillForm.size(); ++i) {
    if (i > 0) startNextLine(state);
    const FillLine& line = kFillForm[i];
    for (std::size_t c = 0; c < line.text.size(); ++c) {
      const CellAttribute attribute{static_cast<std::uint8_t>(line.attrs[c] - '0')};
      appendCell(state, static_cast<std::uint8_t>(line.text[c]), attribute);
      ++state.document.charCount;
    }
    setEndOfLine(state, line.endOfLine);
  }
}

inline std::vector<std::string> lineTexts(const EditorState& state) {
  std::vector<std::string> lines;
  forEachLine(state, [&](std::int32_t, const LineCells& cells) { lines.push_back(cells.characters + '|' + cells.attributes); });
  return lines;
}

// Empty when the check holds; otherwise what went wrong. The state must hold a
// form (buildFillForm) and a console for the out-of-memory path.
inline std::string checkFill(const std::uint8_t* data, std::size_t size, EditorState& state) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::vector<FormField> before = formFields(state);
  const std::vector<std::string> linesBefore = lineTexts(state);
  FieldValues values;
  std::string error;
  if (!readFieldValues(input, values, error) || !fillForm(state, values, error)) {
    if (error.empty()) return "a refusal without a reason";
    if (lineTexts(state) != linesBefore) return "a refused fill changed the form: " + error;
    return "";
  }
  const std::vector<FormField> after = formFields(state);
  if (after.size() != before.size()) return "the fill changed the fields";
  for (std::size_t i = 0; i < after.size(); ++i) {
    std::string want = before[i].cells;
    for (const auto& [label, value] : values) {
      if (label != before[i].label) continue;
      want.clear();
      for (std::size_t at = 0; at < value.size();) {
        std::size_t length = 1;
        want.push_back(static_cast<char>(unicodeToCp866(static_cast<char32_t>(decodeUtf8(value, at, length)))));
        at += length;
      }
      if (want.size() < before[i].cells.size()) want.resize(before[i].cells.size(), ' ');
    }
    if (after[i].label != before[i].label || after[i].cells != want) return "field " + before[i].label + " is wrong";
  }
  return "";
}

}  // namespace kelmet::fuzzing
