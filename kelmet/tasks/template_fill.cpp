// One pass down the template: the fields named, the values typed in as each line
// goes by, the line written; the checks once the pass is over.
#include "kelmet/tasks/template_fill.h"

#include <new>

#include "kelmet/document/line_cells.h"
#include "kelmet/files/form_format.h"
#include "kelmet/files/open_form.h"
#include "kelmet/tasks/form_fields.h"
#include "kelmet/tasks/form_reader.h"

namespace kelmet {

StreamedFill::StreamedFill(FormReader& form, const FieldValues& values, const FieldWidths& widths)
    : form_(form), values_(values), given_(values.size()), places_(values.size()), found_(values.size(), false) {
  std::vector<std::string_view> labels;
  labels.reserve(values.size());
  for (const auto& [label, value] : values) labels.push_back(label);
  table_.build(labels);
  for (std::size_t i = 0; i < values.size(); ++i) {
    given_[i].label = values[i].first;
    given_[i].value = values[i].second;
    given_[i].repeated = table_.repeated(i);
    if (const auto width = widths.find(values[i].first); width != widths.end()) given_[i].width = width->second;
  }
}

bool StreamedFill::write(BlockWriter& text, BlockWriter& attributes) { return pass(&text, &attributes); }

bool StreamedFill::check() { return pass(nullptr, nullptr); }

bool StreamedFill::pass(BlockWriter* text, BlockWriter* attributes) {
  error_.clear();
  passed_ = false;
  // The writer of the safe save allocates nothing and must see the pass end: a
  // failure to allocate is said as the task's end, not thrown through it.
  try {
    if (!form_.rewind(true)) {
      error_ = form_.error();
      return false;
    }
    found_.assign(values_.size(), false);
    LineCells cells;
    LabelNames names;
    FormField field;
    // The values for the fields of the line being read: where, and their bytes.
    struct Typed {
      std::int32_t column;
      std::string bytes;
    };
    std::vector<Typed> typed;
    std::size_t typedCount = 0;
    std::int64_t grown = 0;  // the cells the values typed so far add
    bool first = true;
    while (form_.next(cells)) {
      typedCount = 0;
      forEachLineField(form_.lineNumber(), cells, &names, field, [&](const FormField& f) {
        const std::size_t index = table_.find(f.label);
        if (index == LabelTable::npos) return;
        places_[index] = placeOf(f, cells);
        found_[index] = true;
        GivenValue given = given_[index];
        given.place = &places_[index];
        if (typedCount == typed.size()) typed.emplace_back();
        Typed& t = typed[typedCount];
        // A value that does not fit is refused by the checks below; it is not
        // typed (nor one that would take the form past the counters).
        if (!codePageBytes(given.value, t.bytes) || (t.bytes.size() > f.width && !f.grows)) return;
        const std::size_t filled = filledCells(given, t.bytes.size());
        const auto growth = static_cast<std::int64_t>(filled - f.width);
        if (form_.bytesRead() + grown + growth > kCounterLimit) return;
        grown += growth;
        t.bytes.resize(filled, ' ');
        t.column = f.column;
        ++typedCount;
      }, false);
      if (text == nullptr) continue;
      for (std::size_t i = 0; i < typedCount; ++i) overwriteLine(cells, typed[i].column, typed[i].bytes);
      encodeLine(cells.characters, cells.attributes, cells.endAttribute, first, *text, *attributes);
      first = false;
    }
    if (!form_.error().empty()) {
      error_ = form_.error();
      return false;
    }
    for (std::size_t i = 0; i < given_.size(); ++i) {
      const std::size_t index = table_.find(values_[i].first);
      given_[i].place = found_[index] ? &places_[index] : nullptr;
    }
    passed_ = true;
    return checkValues(given_, form_.bytesRead(), kCounterLimit, error_);
  } catch (const std::bad_alloc&) {
    outOfMemory_ = true;
    return false;
  }
}

}  // namespace kelmet
