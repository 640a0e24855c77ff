// Writing the fields of forms for other programs: JSON, one object per form, and
// CSV (RFC 4180), one table with a row per form.
#pragma once

#include <string>
#include <vector>

#include "kelmet/tasks/form_fields.h"

namespace kelmet {

struct FormFields {
  std::string fileName;  // as named on the command line
  std::vector<FormField> fields;
};

// One form as a JSON object: {"file": NAME, "fields": [{"line", "column" (from
// 1), "width", "label", "value"}, ...]}, laid out one field a line.
std::string fieldsJson(const FormFields& form);

// A CSV table: a header row ("file", then every label in the order it first
// appears), then one row per form with its values (empty where a form lacks the
// label). Rows end with CR LF; a field holding a comma, a quote, CR or LF is quoted.
std::string fieldsCsv(const std::vector<FormFields>& forms);

// Text as the contents of a JSON string, quotes included; bytes that are not
// UTF-8 become U+FFFD.
std::string jsonString(std::string_view text);

}  // namespace kelmet
