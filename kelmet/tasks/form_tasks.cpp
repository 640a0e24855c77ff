// Running the exports and the fill: loading a form without a screen, writing the
// standard output with its errors checked, reading the standard input within a
// bound, and keeping the fill's output away from its template.
#include "kelmet/tasks/form_tasks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "kelmet/document/editor_state.h"
#include "kelmet/tasks/fields_output.h"
#include "kelmet/files/form_files.h"
#include "kelmet/tasks/form_fill.h"
#include "kelmet/tasks/html_export.h"
#include "kelmet/tasks/json_reader.h"
#include "kelmet/files/open_form.h"
#include "kelmet/tasks/text_export.h"
#include "kelmet/platform/batch_console.h"
#include "kelmet/platform/write_all.h"

namespace kelmet {

namespace {

constexpr std::size_t kInputBytesPerFormByte = 64;

void sayError(const std::string& message) {
  writeAll(STDERR_FILENO, refusalLine(message));
}

// Loads the form named `name` into a fresh state, as start-up does; false (with
// the reason said) when it cannot be opened or read. A name that does not exist
// is no form to read here.
bool loadNamed(EditorState& state, BatchConsole& console, const std::string& name) {
  state.console = &console;
  state.textFileName = name;
  state.attributeFileName = attributeFileNameFor(name);
  FormOpening form = openForm(name, state.attributeFileName, state.counterLimit);
  if (form && form.isNew) form.refusal = name + ": " + std::strerror(ENOENT);
  if (form) {
    createStore(state);
    if (loadForm(state, form)) return true;
  }
  sayError(form.refusal);
  return false;
}

// Flushes the standard output; false (with the reason said) when it failed.
bool flushOutput() {
  std::cout.flush();
  if (std::cout) return true;
  sayError(std::string("standard output: ") + std::strerror(errno != 0 ? errno : EIO));
  return false;
}

int exportWith(const std::string& form, void (*write)(const EditorState&, const std::string&, std::ostream&)) {
  BatchConsole console;
  EditorState state;
  if (!loadNamed(state, console, form)) return 1;
  errno = 0;
  write(state, form, std::cout);
  return flushOutput() ? 0 : 1;
}

// The standard input, up to one byte more than `largest`.
bool readInput(std::string& text, std::size_t largest) {
  char block[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      sayError(std::string("standard input: ") + std::strerror(errno));
      return false;
    }
    if (n == 0) return true;
    text.append(block, static_cast<std::size_t>(n));
    if (text.size() > largest) return true;
  }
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

}  // namespace

int exportText(const std::string& form) {
  return exportWith(form, [](const EditorState& state, const std::string&, std::ostream& out) {
    writeFormText(state, out);
  });
}

int exportHtml(const std::string& form) { return exportWith(form, writeFormHtml); }

int exportFields(const std::vector<std::string>& forms, bool csv) {
  int status = 0;
  std::vector<FormFields> table;
  bool first = true;
  errno = 0;
  if (!csv) std::cout << '[';
  for (const std::string& name : forms) {
    BatchConsole console;
    EditorState state;
    if (!loadNamed(state, console, name)) {
      status = 1;
      continue;
    }
    FormFields form{name, formFields(state)};
    if (csv) {
      table.push_back(std::move(form));
    } else {
      std::cout << (first ? "\n" : ",\n") << fieldsJson(form);
      first = false;
    }
  }
  if (csv)
    std::cout << fieldsCsv(table);
  else
    std::cout << "\n]\n";
  return flushOutput() ? status : 1;
}

int fillTemplate(const std::string& templateForm, const std::string& out) {
  const std::string outAttributes = attributeFileNameFor(out);
  const std::string templateAttributes = attributeFileNameFor(templateForm);
  for (const std::string& written : {out, outAttributes})
    for (const std::string& kept : {templateForm, templateAttributes})
      if (sameFile(written, kept)) {
        sayError(written + ": is a file of the template " + templateForm + ", which is never changed");
        return 1;
      }

  BatchConsole console;
  EditorState state;
  if (!loadNamed(state, console, templateForm)) return 1;
  // What --fields writes for a form grows with the form: the bound on the input
  // does too, beyond a floor that any hand-written input fits in.
  const std::size_t largest = kJsonLargest + kInputBytesPerFormByte * static_cast<std::size_t>(state.charCount);
  std::string input;
  if (!readInput(input, largest)) return 1;
  FieldValues values;
  std::string error;
  if (!readFieldValues(input, values, error, largest)) {
    sayError("standard input: " + error);
    return 1;
  }
  if (!fillForm(state, values, error)) {
    sayError(error);
    return 1;
  }
  state.modified = true;
  if (!saveForm(state, out, outAttributes)) {
    sayError(out + ": cannot be written: " + std::strerror(state.saveError != 0 ? state.saveError : EIO));
    return 1;
  }
  return 0;
}

}  // namespace kelmet
