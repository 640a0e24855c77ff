// The fill of one template as it is read (kelmet --fill): one pass down the
// template's lines names every field as the field export does, types each value
// into its field as its line goes by and writes the line into the output pair at
// once. The checks need of the form only the places of the fields asked for and
// its size, so they are made when the pass is over; a fault refuses the whole
// form, and the safe save then replaces nothing. Memory grows with the longest
// line and the number of different labels, not with the form.
#pragma once

#include <string>
#include <vector>

#include "kelmet/files/safe_write.h"
#include "kelmet/tasks/form_fill.h"

namespace kelmet {

class FormReader;

class StreamedFill final : public FormBytes {
 public:
  // The reader holds the template, opened; the values and widths stay alive.
  StreamedFill(FormReader& form, const FieldValues& values, const FieldWidths& widths);

  // The pass, writing the filled form; false when a value is refused, the
  // template cannot be read or memory ran out (error() and outOfMemory() say).
  bool write(BlockWriter& text, BlockWriter& attributes) override;
  // The same pass without writing anything: whether the values fit the form.
  bool check();

  // Whether a pass ran to its end (the save may fail before it starts).
  bool passed() const { return passed_; }
  const std::string& error() const { return error_; }
  bool outOfMemory() const { return outOfMemory_; }

 private:
  bool pass(BlockWriter* text, BlockWriter* attributes);

  FormReader& form_;
  const FieldValues& values_;
  std::vector<GivenValue> given_;
  LabelTable table_;
  std::vector<FieldPlace> places_;  // by value, where its label's field was found
  std::vector<bool> found_;
  bool passed_ = false;
  bool outOfMemory_ = false;
  std::string error_;
};

}  // namespace kelmet
