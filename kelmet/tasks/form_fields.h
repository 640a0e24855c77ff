// The fields of a form as data: where each field is, how wide, its label and
// its cells. A field is a longest stretch of column cells on a line; a line whose
// end is open (its end-of-line attribute has no header bit) ends in a field that
// can grow, which has no cells when the line ends in a label or is empty.
//
// The label rule: the header text between the previous field of the line (or the
// line's start) and the field, shown as the editor's glyphs (code 0 a space) and
// trimmed of spaces at both ends. A label that holds no letter and no digit (the
// dots between the fields of a date, or nothing) is named after the nearest
// earlier label of its line that holds one; when there is none, it stays as it
// is, and when nothing is left of it, it is "LINE:COLUMN" of the field (both
// from 1). Equal labels on one form are told apart by a numeric
// suffix: the second is "LABEL 2", the third "LABEL 3", and so on (skipping any
// already taken). "file" counts as taken from the start: it names the file column
// of the CSV table, so a field labelled "file" is "file 2".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kelmet {

struct EditorState;
struct GlyphTable;
struct LineCells;

struct FormField {
  std::int32_t line = 1;    // from 1
  std::int32_t column = 0;  // from 0 (shown from 1)
  bool grows = false;       // the field reaches the open end of its line
  std::string label;        // UTF-8, unique on the form
  std::string cells;        // the field's characters, code page 866
};

// The names given on one form so far. Memory grows with the different labels,
// not with repeats: a numbered name is known from its label's next number.
class LabelNames {
 public:
  LabelNames();
  // Sets `name` to the label rule's unique name for the label cells (code page
  // 866, not yet trimmed) of the field at line and column.
  void unique(std::string_view cells, std::int32_t line, std::int32_t column, std::string& name);

 private:
  bool taken(const std::string& name) const;
  void nextName(std::pair<const std::string, long>& numbered, std::string& name);
  const GlyphTable& glyphs_;    // the labels' glyphs, fetched once
  bool givenNumbered_ = false;  // a given name ends in a digit (only such can look numbered)
  std::string label_;           // the label being named, kept for its room

  std::unordered_set<std::string> given_;            // names given as their label stood
  std::unordered_map<std::string, long> nextNumber_;  // per label given numbers: the next to try
  // The trimmed cells (code page 866) of each numbered label, to its entry above
  // (which stays where it is); cells of one label may differ in code 0 and space.
  std::unordered_map<std::string, std::pair<const std::string, long>*> numberedCells_;
  std::string cellsKey_;  // the cells being looked up, kept for its room
};

// Puts the fields of one line (numbered from 1) into `fields` from index `count`
// on, reusing the records there, and moves `count` past them. Without names the
// labels are left as they were (for a reader that needs only the values); without
// cells the cells are left empty (for one that needs only the labels).
void lineFields(std::int32_t line, const LineCells& cells, LabelNames* names, std::vector<FormField>& fields,
                std::size_t& count, bool withCells = true);

std::vector<FormField> formFields(const EditorState& state);

// The end of the stretch of cells from `from` (a cell of the line) that are all
// labels or all field cells, as the cell at `from` is.
std::size_t sameKindEnd(const LineCells& cells, std::size_t from);

// A field's cells without the spaces at their end: what its value shows.
std::string_view valueCells(const FormField& field);
// A field's cells as a table holds them, which has no width beside a value: a
// field at an open line end whole (the spaces at its end come back only so), any
// other without the spaces at its end (the template gives its width back).
std::string_view tableCells(const FormField& field);

// A field's value as UTF-8: each cell as the glyph the editor shows, except that
// code 0 is U+0000 (so that it comes back as code 0), without the spaces at its end.
std::string fieldValue(const FormField& field);

// UTF-8 text of code page 866 bytes, every byte as its glyph (code 0 a space).
std::string glyphText(std::string_view bytes);

}  // namespace kelmet
