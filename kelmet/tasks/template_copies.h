// The template of a table fill, read once for all its copies: the places of the
// fields that the table's header names (found through one flat table of its
// labels), the template's size, and its lines, held when the template is small
// (else read again for each copy). A copy is the template with one row's values
// typed into their lines, written as the save writes a form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kelmet/document/line_cells.h"
#include "kelmet/files/safe_write.h"
#include "kelmet/tasks/form_fill.h"

namespace kelmet {

class FormReader;

class TemplateCopies {
 public:
  // Reads the template (opened in form, which must outlive this) once, finding
  // the fields of the labels of the table (which must outlive this too); false
  // with error() saying why when it cannot be read.
  bool read(FormReader& form, const LabelTable& labels);

  // The place of the field of the table's label at index, or null when the
  // template has none.
  const FieldPlace* place(std::size_t label) const { return places_.place(label); }
  // The template's text bytes.
  std::int64_t bytes() const { return bytes_; }
  const std::string& error() const { return error_; }

  // Writes the copy with the changes typed in (in reading order, as checkValues
  // gives them); false when the template could not be read again.
  bool write(const std::vector<FieldChange>& changes, BlockWriter& text, BlockWriter& attributes);

 private:
  FormReader* form_ = nullptr;
  FieldPlaces places_;
  std::vector<LineCells> lines_;  // the template's lines, when held
  bool held_ = false;
  std::int64_t bytes_ = 0;
  std::string error_;
  LineCells work_;  // a line being changed
};

// One copy of the template, as the bytes of a form to save.
class TemplateCopy final : public FormBytes {
 public:
  TemplateCopy(TemplateCopies& copies, const std::vector<FieldChange>& changes) : copies_(copies), changes_(changes) {}
  // The writer of the save allocates nothing: a failure to allocate is said as
  // the task's end (outOfMemory), not thrown through it.
  bool write(BlockWriter& text, BlockWriter& attributes) override;
  bool outOfMemory() const { return outOfMemory_; }

 private:
  TemplateCopies& copies_;
  const std::vector<FieldChange>& changes_;
  bool outOfMemory_ = false;
};

}  // namespace kelmet
