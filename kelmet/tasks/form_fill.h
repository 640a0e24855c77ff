// Filling a form's fields from values given by label: reading the values from
// JSON (an object of label to value, or the fields of one form as the field
// export writes them), checking every value against its field, and typing them in.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelmet/tasks/json_reader.h"

namespace kelmet {

struct EditorState;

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

// Puts each value into the field with its label, as typing it in overwrite mode
// at the field's start would, and fills the rest of the field with spaces. A
// value wider than its field (unless the field can grow), holding a character
// that code page 866 lacks, or making a line break (CR before LF) inside its line,
// and a label the form does not have, are errors: then error names the label and
// the form is not changed at all. A field at an open line end is filled with
// spaces to its width in widths when that is more than the value and its cells;
// a form that would grow past the counters is an error too.
bool fillForm(EditorState& state, const FieldValues& values, std::string& error,
              const FieldWidths* widths = nullptr);

}  // namespace kelmet
