// Reading the template once for its copies, and writing each copy.
#include "kelmet/tasks/template_copies.h"

#include <new>

#include "kelmet/files/form_format.h"
#include "kelmet/tasks/form_reader.h"

namespace kelmet {

namespace {

// A template of up to this many bytes is held; a larger one is read again for
// each copy.
constexpr std::int64_t kHeldBytes = std::int64_t{4} << 20;

}  // namespace

// Finds the fields and, for a small template, keeps its lines in the same pass. The form's address
// is kept because write() rewinds and reads it again when the lines are not held.
bool TemplateCopies::read(FormReader& form, const LabelTable& labels) {
  form_ = &form;
  places_.start(labels);
  held_ = form.stamp().size <= kHeldBytes;
  lines_.clear();
  if (!form.rewind(true)) {
    error_ = form.error();
    return false;
  }
  LineCells cells;
  while (form.next(cells)) {
    places_.line(form.lineNumber(), cells);
    if (held_) lines_.push_back(cells);
  }
  // next() returns false both at the end and at a fault; only the error text tells them apart.
  error_ = form.error();
  bytes_ = form.bytesRead();
  return error_.empty();
}

bool TemplateCopies::write(const std::vector<FieldChange>& changes, BlockWriter& text, BlockWriter& attributes) {
  std::size_t next = 0;  // the next change
  auto writeLine = [&](std::int32_t number, const LineCells& line) {
    const LineCells* written = &line;
    if (next < changes.size() && changes[next].place->line == number) {
      // The change is made on a copy, as a held line must stay as the template has it for the next
      // row's form.
      work_ = line;
      for (; next < changes.size() && changes[next].place->line == number; ++next)
        overwriteLine(work_, changes[next].place->column, changes[next].bytes);
      written = &work_;
    }
    encodeLine(written->characters, written->attributes, written->endAttribute, number == 1, text, attributes);
  };
  if (held_) {
    for (std::size_t i = 0; i < lines_.size(); ++i) writeLine(static_cast<std::int32_t>(i + 1), lines_[i]);
    return true;
  }
  if (!form_->rewind(true)) {
    error_ = form_->error();
    return false;
  }
  LineCells cells;
  while (form_->next(cells)) writeLine(form_->lineNumber(), cells);
  error_ = form_->error();
  return error_.empty();
}

bool TemplateCopy::write(BlockWriter& text, BlockWriter& attributes) {
  try {
    return copies_.write(changes_, text, attributes);
  } catch (const std::bad_alloc&) {
    // The flag lets the caller tell exhausted memory from a template that could not be read again,
    // since both return false.
    outOfMemory_ = true;
    return false;
  }
}

}  // namespace kelmet
