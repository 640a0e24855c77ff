// The fill of one template as it is read (kelmet --fill): one pass down the
// template's lines names every field as the field export does, types each value
// into its field as its line goes by and writes the line into the output pair at
// once. The checks need of the form only the places of the fields asked for and
// its size, so they are made when the pass is over; a fault refuses the whole
// form, and the safe save then replaces nothing. Memory grows with the longest
// line and the number of different labels, not with the form. The same pass
// fills a form held in the store (fillForm).
#pragma once

#include <string>
#include <vector>

#include "kelmet/files/safe_write.h"
#include "kelmet/tasks/form_fill.h"

namespace kelmet {

struct EditorState;
class FormLines;

class StreamedFill final : public FormBytes {
 public:
  // The lines are those of the template (its reader opened); the values and
  // widths stay alive.
  StreamedFill(FormLines& form, const FieldValues& values, const FieldWidths& widths);

  // The pass, writing the filled form; false when a value is refused, the
  // template cannot be read or memory ran out (error() and outOfMemory() say).
  bool write(BlockWriter& text, BlockWriter& attributes) override;
  // The same pass without writing anything: whether the values fit the form.
  bool check();
  // The same pass giving each value's bytes for its field instead, in reading
  // order, valid while this lives.
  bool typed(std::vector<FieldChange>& changes);

  // Whether a pass ran to its end (the save may fail before it starts).
  bool passed() const { return passed_; }
  const std::string& error() const { return error_; }
  bool outOfMemory() const { return outOfMemory_; }

 private:
  bool pass(BlockWriter* text, BlockWriter* attributes, std::vector<FieldChange>* changes);

  FormLines& form_;
  std::vector<GivenValue> given_;
  LabelTable table_;
  FieldPlaces places_;
  bool passed_ = false;
  bool outOfMemory_ = false;
  std::string error_;
};

// Puts each value into the field with its label, as typing it in overwrite mode
// at the field's start would, and fills the rest of the field with spaces: the
// pass of StreamedFill over the store's lines, with its checks and the widths of
// widths. On an error the form is not changed at all.
bool fillForm(EditorState& state, const FieldValues& values, std::string& error,
              const FieldWidths* widths = nullptr);

}  // namespace kelmet
