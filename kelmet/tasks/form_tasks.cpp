// Running the exports and the fill: reading a form line by line (for the fill,
// as its output is written), writing the standard output with its errors
// checked, reading the standard input within a bound, and keeping the fill's
// output away from its template.
#include "kelmet/tasks/form_tasks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"
#include "kelmet/tasks/fields_output.h"
#include "kelmet/tasks/form_fill.h"
#include "kelmet/tasks/form_reader.h"
#include "kelmet/tasks/from_text.h"
#include "kelmet/tasks/html_export.h"
#include "kelmet/tasks/template_fill.h"
#include "kelmet/tasks/json_reader.h"
#include "kelmet/tasks/output_buffer.h"
#include "kelmet/tasks/task_io.h"
#include "kelmet/tasks/text_export.h"
#include "kelmet/tasks/text_position.h"

namespace kelmet {

namespace {

constexpr std::size_t kInputBytesPerFormByte = 64;

// Opens a form for reading; false (with the reason said) when it cannot be.
bool openNamed(FormReader& reader, const std::string& name, bool withAttributes = true) {
  if (reader.open(name, kCounterLimit, withAttributes)) return true;
  sayError(reader.error());
  return false;
}

// Ends the output: writes what is left; false (with the reason said) when a
// write failed.
bool finishOutput(OutputBuffer& out) {
  if (out.flush()) return true;
  sayError(std::string("standard output: ") + std::strerror(out.error()));
  return false;
}

// A form that failed while being read: the reason said, the status 1.
int readFailure(const FormReader& reader, OutputBuffer& out) {
  sayError(reader.error());
  finishOutput(out);
  return 1;
}

// Whether two names reach the same file: by the path they resolve to, or by the
// file itself when both exist (hard links).
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  const auto pathA = std::filesystem::weakly_canonical(a, error);
  const auto pathB = std::filesystem::weakly_canonical(b, error);
  if (!error && pathA == pathB) return true;
  struct stat stA {};
  struct stat stB {};
  return ::stat(a.c_str(), &stA) == 0 && ::stat(b.c_str(), &stB) == 0 && stA.st_dev == stB.st_dev &&
         stA.st_ino == stB.st_ino;
}

// The table of the forms; `reading` is set to each form as it is read.
int writeFieldsTableOf(const std::vector<std::string>& forms, OutputBuffer& out, const std::string*& reading) {
  int status = 0;
  // The header needs the labels of every form: a first reading finds them.
  FieldsCsv table;
  std::vector<bool> readable;
  for (const std::string& name : forms) {
    reading = &name;
    FormReader reader;
    bool ok = openNamed(reader, name);
    if (ok && !table.addLabels(reader)) {
      sayError(reader.error());
      ok = false;
    }
    if (!ok) status = 1;
    readable.push_back(ok);
  }
  table.writeHeader(out);
  for (std::size_t i = 0; i < forms.size(); ++i) {
    if (!readable[i]) continue;
    reading = &forms[i];
    FormReader reader;
    std::string error;
    if (!openNamed(reader, forms[i])) {
      status = 1;
    } else if (!table.writeRow(reader, forms[i], out, error)) {
      sayError(error.empty() ? reader.error() : error);
      status = 1;
    }
  }
  return status;
}

// The fill of the template into OUT, with the values from the standard input:
// the template read once, as the output is written.
int fillStreamed(const std::string& templateForm, const std::string& out, const std::string& outAttributes) {
  FormReader form;
  if (!openNamed(form, templateForm)) return 1;
  // What --fields writes for a form grows with the form: the bound on the input
  // does too, beyond a floor that any hand-written input fits in.
  const std::size_t largest = kJsonLargest + kInputBytesPerFormByte * static_cast<std::size_t>(form.stamp().size);
  std::string input;
  if (!readStandardInput(input, largest)) return 1;
  FieldValues values;
  FieldWidths widths;
  std::string error;
  // A byte order mark before the JSON (as some editors write one) is skipped.
  std::string_view json = input;
  if (startsWithMark(json)) json.remove_prefix(kByteOrderMark.size());
  if (!readFieldValues(json, values, error, largest, &widths)) {
    sayError("standard input: " + error);
    return 1;
  }
  input = std::string();
  StreamedFill fill(form, values, widths);
  int saveError = 0;
  if (saveMadeForm(fill, out, outAttributes, false, saveError)) return 0;
  // A fault of the values comes first, also when the save stopped before the
  // template was read.
  if (!fill.passed() && !fill.outOfMemory() && fill.error().empty()) fill.check();
  if (fill.outOfMemory()) return notEnoughMemory(templateForm);
  if (!fill.error().empty()) {
    sayError(fill.error());
    return 1;
  }
  sayError(saveFailure(saveError, out, out, outAttributes));
  return 1;
}

}  // namespace

int exportText(const std::string& form) {
  try {
    FormReader reader;
    if (!openNamed(reader, form, false)) return 1;
    OutputBuffer out;
    if (!writeFormText(reader, out)) return readFailure(reader, out);
    return finishOutput(out) ? 0 : 1;
  } catch (const std::bad_alloc&) {
    return notEnoughMemory(form);
  }
}

int exportHtml(const std::string& form) {
  try {
    FormReader reader;
    if (!openNamed(reader, form, false)) return 1;
    OutputBuffer out;
    if (!writeFormHtml(reader, form, out)) return readFailure(reader, out);
    return finishOutput(out) ? 0 : 1;
  } catch (const std::bad_alloc&) {
    return notEnoughMemory(form);
  }
}

int writeFieldsTable(const std::vector<std::string>& forms, OutputBuffer& out) {
  const std::string* reading = nullptr;  // the form being read
  try {
    return writeFieldsTableOf(forms, out, reading);
  } catch (const std::bad_alloc&) {
    notEnoughMemory(reading != nullptr ? *reading : std::string("the table"));
    return kOutOfMemory;
  }
}

int exportFields(const std::vector<std::string>& forms, bool csv) {
  OutputBuffer out;
  if (csv) {
    const int status = writeFieldsTable(forms, out);
    // Out of memory, the rest of the table is not written.
    if (status == kOutOfMemory) return 1;
    return finishOutput(out) ? status : 1;
  }
  int status = 0;
  bool first = true;
  out.add('[');
  for (const std::string& name : forms) {
    try {
      FormReader reader;
      if (!openNamed(reader, name)) {
        status = 1;
        continue;
      }
      out.add(first ? "\n" : ",\n");
      first = false;
      if (!writeFieldsJson(reader, name, out)) {
        sayError(reader.error());
        status = 1;
      }
    } catch (const std::bad_alloc&) {
      return notEnoughMemory(name);
    }
  }
  out.add("\n]\n");
  return finishOutput(out) ? status : 1;
}

int fillTemplate(const std::string& templateForm, const std::string& out) {
  const std::string outAttributes = findAttributeFile(out);
  const std::string templateAttributes = findAttributeFile(templateForm);
  for (const std::string& written : {out, outAttributes})
    for (const std::string& kept : {templateForm, templateAttributes})
      if (sameFile(written, kept)) {
        sayError(written + ": is a file of the template " + templateForm + ", which is never changed");
        return 1;
      }

  try {
    return fillStreamed(templateForm, out, outAttributes);
  } catch (const std::bad_alloc&) {
    return notEnoughMemory(templateForm);
  }
}

int makeFormFromText(const std::string& textName, const std::string& out, bool approximate) {
  return formFromText(textName, out, approximate);
}

}  // namespace kelmet
