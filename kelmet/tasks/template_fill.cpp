// One pass down the template: the fields named, the values typed in as each line
// goes by, the line written; the checks once the pass is over. And the same pass
// over a form held in the store.
#include "kelmet/tasks/template_fill.h"

#include <new>

#include "kelmet/document/editor_state.h"
#include "kelmet/document/line_cells.h"
#include "kelmet/document/line_walk.h"
#include "kelmet/files/form_format.h"
#include "kelmet/files/open_form.h"
#include "kelmet/tasks/form_reader.h"

namespace kelmet {

namespace {

std::vector<std::string_view> labelsOf(const FieldValues& values) {
  std::vector<std::string_view> labels;
  labels.reserve(values.size());
  for (const auto& [label, value] : values) labels.push_back(label);
  return labels;
}

}  // namespace

StreamedFill::StreamedFill(FormLines& form, const FieldValues& values, const FieldWidths& widths) : form_(form) {
  table_.build(labelsOf(values));
  given_ = givenValues(values, table_, &widths);
}

bool StreamedFill::write(BlockWriter& text, BlockWriter& attributes) { return pass(&text, &attributes, nullptr); }

bool StreamedFill::check() { return pass(nullptr, nullptr, nullptr); }

bool StreamedFill::typed(std::vector<FieldChange>& changes) { return pass(nullptr, nullptr, &changes); }

bool StreamedFill::pass(BlockWriter* text, BlockWriter* attributes, std::vector<FieldChange>* changes) {
  error_.clear();
  passed_ = false;
  // The writer of the safe save allocates nothing and must see the pass end: a
  // failure to allocate is said as the task's end, not thrown through it.
  try {
    if (!form_.rewind(true)) {
      error_ = form_.error();
      return false;
    }
    places_.start(table_);
    if (changes != nullptr) changes->clear();
    LineCells cells;
    // The values for the fields of the line being read: where, and their bytes.
    struct Typed {
      const FieldPlace* place;
      std::string bytes;
    };
    std::vector<Typed> typed;
    std::size_t typedCount = 0;
    std::int64_t grown = 0;  // the cells the values typed so far add
    bool first = true;
    while (form_.next(cells)) {
      typedCount = 0;
      places_.line(form_.lineNumber(), cells, [&](std::size_t index, const FormField& f, const FieldPlace& place) {
        GivenValue given = given_[index];
        given.place = &place;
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
        t.place = &place;
        ++typedCount;
      });
      if (changes != nullptr)
        for (std::size_t i = 0; i < typedCount; ++i) changes->push_back({typed[i].place, typed[i].bytes});
      if (text == nullptr) continue;
      for (std::size_t i = 0; i < typedCount; ++i) overwriteLine(cells, typed[i].place->column, typed[i].bytes);
      encodeLine(cells.characters, cells.attributes, cells.endAttribute, first, *text, *attributes);
      first = false;
    }
    if (!form_.error().empty()) {
      error_ = form_.error();
      return false;
    }
    places_.locate(given_);
    passed_ = true;
    return checkValues(given_, form_.bytesRead(), kCounterLimit, error_);
  } catch (const std::bad_alloc&) {
    outOfMemory_ = true;
    return false;
  }
}

namespace {

// The lines of a form in the store, as the pass reads them.
class StoreLines final : public FormLines {
 public:
  explicit StoreLines(const EditorState& state) : bytes_(state.document.charCount) {
    forEachLine(state, [&](std::int32_t, const LineCells& cells) { lines_.push_back(cells); });
  }
  bool rewind(bool) override {
    number_ = 0;
    return true;
  }
  bool next(LineCells& line) override {
    if (number_ == static_cast<std::int32_t>(lines_.size())) return false;
    line = lines_[static_cast<std::size_t>(number_++)];
    return true;
  }
  std::int32_t lineNumber() const override { return number_; }
  std::int64_t bytesRead() const override { return bytes_; }
  const std::string& error() const override { return error_; }

 private:
  std::vector<LineCells> lines_;
  std::int32_t number_ = 0;
  std::int64_t bytes_;
  std::string error_;  // a form in the store is never unreadable
};

}  // namespace

bool fillForm(EditorState& state, const FieldValues& values, std::string& error, const FieldWidths* widths) {
  StoreLines lines(state);
  const FieldWidths none;
  StreamedFill fill(lines, values, widths != nullptr ? *widths : none);
  std::vector<FieldChange> changes;
  if (!fill.typed(changes)) {
    if (fill.outOfMemory()) throw std::bad_alloc();
    error = fill.error();
    return false;
  }
  // In reading order, so that one walk down the lines finds every field's line.
  LineChunk* head = state.document.firstLineHead;
  std::int32_t line = 1;
  for (const FieldChange& change : changes) {
    for (; line < change.place->line; ++line) head = nextLineOf(head);
    overwriteCells(state, head, change.place->column, change.bytes);
  }
  return true;
}

}  // namespace kelmet
