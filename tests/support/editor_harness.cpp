// The editor harness: form files in a temporary folder and the editor run on them.
#include "tests/support/editor_harness.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "kelmet/shell/editor.h"

namespace kelmet::testing {

// Turns lists of form lines into the bytes of a text file and an attribute file, writes them into
// a temporary folder and runs the editor there. The constructor makes the folder and connects the
// scripted console to the state. Starting and resuming both step into the folder, run until the
// program ends or the key script runs out, and step back. The state lives in the harness between
// these calls, so resuming continues from what the last call left and needs a start before it.
std::string formText(const std::vector<FormLine>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i].text;
  }
  return text;
}

// Each run byte is the length times 4 plus the attribute: ten characters with "3333300000" give 23
// and 20, followed by the end-of-line attribute as a byte of its own. Runs stop at 63 because 63 *
// 4 + 3 = 255 just fills a byte, so 70 equal cells become runs of 63 and 7. Characters beyond the
// end of attrs count as attribute 0.
std::string formAttributes(const std::vector<FormLine>& lines) {
  std::string bytes;
  for (const FormLine& line : lines) {
    std::size_t i = 0;
    while (i < line.text.size()) {
      const char attribute = i < line.attrs.size() ? static_cast<char>(line.attrs[i] - '0') : 0;
      std::size_t run = 0;
      while (i + run < line.text.size() && run < 63 &&
             (i + run < line.attrs.size() ? line.attrs[i + run] - '0' : 0) == attribute)
        ++run;
      bytes.push_back(static_cast<char>(run * 4 + attribute));
      i += run;
    }
    bytes.push_back(static_cast<char>(line.endOfLine));
  }
  return bytes;
}

std::string cp866(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80 || i + 1 >= utf8.size()) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // Joins the low five bits of the lead byte with the low six of the next: D0 90 gives 0x410,
    // which becomes 0x80. Each non-ASCII lead is taken as the start of a two-byte sequence.
    const int code = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
    int byte = '?';
    if (code >= 0x410 && code <= 0x42F) byte = 0x80 + (code - 0x410);       // А-Я
    else if (code >= 0x430 && code <= 0x43F) byte = 0xA0 + (code - 0x430);  // а-п
    else if (code >= 0x440 && code <= 0x44F) byte = 0xE0 + (code - 0x440);  // р-я
    else if (code == 0x401) byte = 0xF0;                                     // Ё
    else if (code == 0x451) byte = 0xF1;                                     // ё
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

EditorHarness::EditorHarness() {
  // No dot in the folder's name, so that no rule for the attribute file's name
  // can cut the path inside it.
  std::string pattern = (std::filesystem::temp_directory_path() / "kelmet_editor_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir = pattern;
  textPath = dir + "/form.txt";
  attributePath = dir + "/form.kmt";
  state.session.console = &console;
}

EditorHarness::~EditorHarness() {
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

void EditorHarness::writeForm(const std::vector<FormLine>& lines) {
  writeFile(textPath, formText(lines));
  writeFile(attributePath, formAttributes(lines));
}

void EditorHarness::writeSample() {
  const std::string samples = std::string(KELMET_SOURCE_DIR) + "/samples/";
  for (const char* name : {"anketa.txt", "anketa.kmt"}) std::filesystem::copy_file(samples + name, dir + "/" + name);
}

namespace {

// Runs one piece of the editor in the harness folder; the status when it ended.
struct WorkingDirectory {
  explicit WorkingDirectory(const std::string& dir) : previous(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDirectory() { std::filesystem::current_path(previous); }
  std::filesystem::path previous;
};

template <typename Run>
std::optional<int> runInFolder(const std::string& dir, Run run) {
  // Restores the previous directory on every way out of this function, including an exception that
  // is not caught below.
  WorkingDirectory inFolder(dir);
  std::optional<int> status;
  try {
    run();
  } catch (const ProgramEnded& ended) {
    status = ended.status;
  } catch (const ScriptExhausted&) {
  }
  return status;
}

}  // namespace

std::optional<int> EditorHarness::start() { return start(std::string("form.txt")); }

std::optional<int> EditorHarness::start(const std::optional<std::string>& argument) {
  return runInFolder(dir, [&] { runKelmet(state, argument); });
}

std::optional<int> EditorHarness::resume() {
  return runInFolder(dir, [&] { mainLoop(state); });
}

}  // namespace kelmet::testing
