// Filling a form's fields from values given by label: reading the values from
// JSON (an object of label to value, or the fields of one form as the field
// export writes them), the places of the fields the values go into, checking
// every value against its field, and the bytes each field gets. The checks need
// of the form only the places of the labels asked for, so a form can be filled
// as it is read, a line at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelmet/document/line_cells.h"
#include "kelmet/tasks/form_fields.h"
#include "kelmet/tasks/json_reader.h"
#include "kelmet/tasks/label_index.h"

namespace kelmet {

// Label and UTF-8 value, in the order given.
using FieldValues = std::vector<std::pair<std::string, std::string>>;
// The widths the field export wrote beside the values, by label: a field at an
// open line end is filled to at least this many cells, so that the spaces at the
// end of its value, which the value does not show, come back.
using FieldWidths = std::map<std::string, std::size_t>;

// Accepts {"LABEL": "VALUE", ...}, a form object {"file": ..., "fields": [{"label":
// ..., "value": ...}, ...]} or an array holding exactly one such form object.
// False with the reason in error when the text is none of these (or is not JSON,
// or names a label twice). The text may be at most `largest` bytes long. The
// "width" of a field of a form object, when given, must be a whole number; it goes
// into widths, when asked for.
bool readFieldValues(std::string_view json, FieldValues& values, std::string& error,
                     std::size_t largest = kJsonLargest, FieldWidths* widths = nullptr);

// Where a field is and what stands around it: what the checks need of it.
struct FieldPlace {
  std::int32_t line = 1;    // from 1
  std::int32_t column = 0;  // from 0
  std::size_t cells = 0;    // its width in the form
  bool grows = false;       // it reaches the open end of its line
  char before = 0;          // the cell before it on its line (0 at the line's start)
  char after = 0;           // the cell after it (0 at the line's end)
};

FieldPlace placeOf(const FormField& field, const LineCells& line);

// The labels asked for, looked up by their text in one flat table built once
// (see label_index.h): each label to the index of its first place in the list
// given.
class LabelTable {
 public:
  static constexpr std::size_t npos = LabelIndex::npos;
  void build(const std::vector<std::string_view>& labels);
  std::size_t find(std::string_view label) const {
    const std::size_t number = index_.find(label);
    return number == LabelIndex::npos ? npos : first_[number];
  }
  // Whether the label at index is a repeat of one before it.
  bool repeated(std::size_t index) const { return first_[numbers_[index]] != index; }
  // The number of labels in the list given.
  std::size_t size() const { return numbers_.size(); }

 private:
  LabelIndex index_;
  std::vector<std::size_t> first_;    // by the label's number, its first index
  std::vector<std::size_t> numbers_;  // by index, the label's number
};

// One value to fill in: its label and text, the place of its field (null when
// the form has none), the width given beside it (0: none), and whether its label
// was given before.
struct GivenValue {
  std::string_view label;
  std::string_view value;
  const FieldPlace* place = nullptr;
  std::size_t width = 0;
  bool repeated = false;
};

// The values as the checks take them, in the order given: each with the width
// given beside it (none without widths) and whether its label was given before;
// their places are set once the form was read (FieldPlaces::locate).
std::vector<GivenValue> givenValues(const FieldValues& values, const LabelTable& table, const FieldWidths* widths);

// The places of the fields of a table's labels, found line by line as a form is
// read: the walk names every field as the field export does, and keeps the
// place of each one whose label the table holds.
class FieldPlaces {
 public:
  // Forgets what an earlier walk found, for a walk from line 1; the table stays
  // alive while this is used.
  void start(const LabelTable& table);
  // Walks the fields of one line (numbered from 1), keeping the place of each one
  // asked for and calling found(index, field, place) with it, index being its
  // label's in the table.
  template <class Found>
  void line(std::int32_t number, const LineCells& cells, Found&& found) {
    forEachLineField(number, cells, &*names_, field_, [&](const FormField& f) {
      const std::size_t index = table_->find(f.label);
      if (index == LabelTable::npos) return;
      places_[index] = placeOf(f, cells);
      found_[index] = true;
      found(index, f, places_[index]);
    }, false);
  }
  void line(std::int32_t number, const LineCells& cells) {
    line(number, cells, [](std::size_t, const FormField&, const FieldPlace&) {});
  }
  // The place of the field of the label at index, or null when the walk found none.
  const FieldPlace* place(std::size_t index) const { return found_[index] ? &places_[index] : nullptr; }
  // Sets the place of each value to that of the field of its label.
  void locate(std::span<GivenValue> given) const;

 private:
  const LabelTable* table_ = nullptr;
  std::vector<FieldPlace> places_;  // by label index
  std::vector<bool> found_;
  std::optional<LabelNames> names_;
  FormField field_;
};

// The code page 866 bytes of a UTF-8 value, the symbol for null (as a table
// writes code 0) as code 0; false at the first character the code page lacks.
bool codePageBytes(std::string_view value, std::string& bytes);

// The cells a field takes with a value of `bytes` code page 866 bytes: its own,
// and a field at an open line end grows to the value and to the width given
// beside it. The value's bytes are padded with spaces to them.
std::size_t filledCells(const GivenValue& given, std::size_t bytes);

// A value's bytes for its field, padded to its cells.
struct FieldChange {
  const FieldPlace* place;
  std::string bytes;
};

// Checks the values in the order given: a label the form does not have (or given
// twice), a character that code page 866 lacks, a value wider than its field
// (unless the field can grow), a form that would grow past counterLimit bytes
// (from formBytes), and a value that would make a line break (CR before LF) in
// its line are errors, the first of which error names. True when all are well;
// changes (when asked for) then receive each value's bytes, in reading order.
bool checkValues(std::span<const GivenValue> values, std::int64_t formBytes, std::int64_t counterLimit,
                 std::string& error, std::vector<FieldChange>* changes = nullptr);

// Types the bytes into the line at the column, as overwrite mode does: a cell
// that exists keeps its attribute; past the line's end the line grows by cells
// with its end-of-line attribute.
void overwriteLine(LineCells& line, std::int32_t column, std::string_view bytes);

}  // namespace kelmet
