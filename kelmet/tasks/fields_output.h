// Writing the fields of forms for other programs: JSON, one object per form, and
// CSV (RFC 4180), one table with a row per form. Both write as they read, a line
// of the form at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kelmet/tasks/form_fields.h"
#include "kelmet/tasks/form_reader.h"
#include "kelmet/tasks/label_index.h"

namespace kelmet {

class OutputBuffer;

struct FormFields {
  std::string fileName;  // as named on the command line
  std::vector<FormField> fields;
};

// One field as a JSON object: {"line", "column" (from 1), "width", "label", "value"}.
void appendFieldJson(std::string& out, const FormField& field);

// One form as a JSON object: {"file": NAME, "fields": [FIELD, ...]}, laid out one
// field a line.
std::string fieldsJson(const FormFields& form);
// The same from a form being read; false on a read error (the reader says why).
bool writeFieldsJson(FormReader& form, const std::string& fileName, OutputBuffer& out);

// A CSV table: a header row ("file", then every label in the order it first
// appears), then one row per form with its values (empty where a form lacks the
// label). Rows end with CR LF; a field holding a comma, a quote, CR or LF is
// quoted. The header needs every label first, so each form is read twice: once
// for its labels, once for its row.
class FieldsCsv {
 public:
  // The first reading: the form's labels join the header. False on a read error.
  bool addLabels(FormReader& form);
  void writeHeader(OutputBuffer& out) const;
  // The second reading, in the same order: the form's row. False on a read
  // error, or when the form no longer has the labels the first reading found.
  bool writeRow(FormReader& form, const std::string& fileName, OutputBuffer& out, std::string& error) const;

 private:
  LabelIndex labels_;  // the header's labels, each numbered by its column (less the file column)
  // How a form's labels stand to the header, per form read in order: its fields
  // are the header's first columns, or its labels come in the header's order (so
  // that its row can be written as it is read), or neither.
  struct Layout {
    enum Kind { asHeader, inOrder, other } kind = asHeader;
    std::size_t fields = 0;
    FormStamp stamp;  // the files as the first reading found them
  };
  std::vector<Layout> layouts_;
  mutable std::size_t nextRow_ = 0;
};

// Text as the contents of a JSON string, quotes included; bytes that are not
// UTF-8 become U+FFFD.
std::string jsonString(std::string_view text);

}  // namespace kelmet
