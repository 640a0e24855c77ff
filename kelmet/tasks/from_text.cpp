// Making a form pair from a UTF-8 text file (see from_text.h): reading the text
// within the counters' bound, the checks of the output's names, the save.
#include "kelmet/tasks/from_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "kelmet/document/editor_state.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"
#include "kelmet/platform/batch_console.h"
#include "kelmet/tasks/task_io.h"
#include "kelmet/tasks/text_form.h"

namespace kelmet {

namespace {

// A code page 866 byte takes at most three bytes of UTF-8 and a line break no
// more bytes in the text than in the form, so a text longer than this (and a
// byte order mark) holds more than the counters can.
constexpr std::int64_t kTextBytesPerFormByte = 3;
constexpr std::int64_t kByteOrderMarkBytes = 3;


// The whole text file, refused when it is more than `largest` bytes.
bool readText(const std::string& name, std::string& text, std::int64_t largest) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    sayError(name + ": " + std::strerror(errno));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    sayError(name + ": " + std::strerror(EISDIR));
    return false;
  }
  std::vector<char> block(1 << 16);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      sayError(name + ": " + std::strerror(error));
      return false;
    }
    if (n == 0) break;
    text.append(block.data(), static_cast<std::size_t>(n));
    if (static_cast<std::int64_t>(text.size()) > largest) {
      ::close(fd);
      sayError(tooLarge(name, largest));
      return false;
    }
  }
  ::close(fd);
  return true;
}

// Why OUT cannot take a new pair, or "" when it can: a name of the pair that
// exists already (even as a dangling link) is never replaced.
std::string outputRefusal(const std::string& out, const std::string& attributes) {
  if (out == attributes) return out + ": the attribute file would be the text file itself";
  for (const std::string& name : {out, attributes}) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0)
      return name + ": exists already (a form made from text never replaces a file)";
  }
  return "";
}

}  // namespace

int formFromText(const std::string& textName, const std::string& out, bool approximate) {
  BatchConsole console;
  EditorState state;
  useBatchConsole(state, console);
  state.session.textFileName = out;
  state.session.attributeFileName = attributeFileNameFor(out);
  if (const std::string refusal = outputRefusal(out, state.session.attributeFileName); !refusal.empty()) {
    sayError(refusal);
    return 1;
  }

  std::string text;
  TextReading reading;
  reading.approximate = approximate;
  bool read = false;
  try {
    if (!readText(textName, text, kTextBytesPerFormByte * state.document.counterLimit + kByteOrderMarkBytes)) return 1;
    read = readTextForm(state, text, reading);
  } catch (const std::bad_alloc&) {
    return notEnoughMemory(textName);
  }
  for (const TextReading::Approximation& a : reading.approximations)
    sayError(textName + ": line " + std::to_string(a.line) + ", column " + std::to_string(a.column) + ": " +
             characterName(a.character) + " written as \"" + std::string(a.plain) + "\"" +
             (a.times > 1 ? ", " + std::to_string(a.times) + " times in all" : std::string()));
  if (!read) {
    for (const std::string& fault : reading.faults) sayError(textName + ": " + fault);
    if (reading.faultCount > reading.faults.size())
      sayError(textName + ": and " + std::to_string(reading.faultCount - reading.faults.size()) +
               " more characters that a form cannot hold");
    sayError(textName + ": nothing was written");
    return 1;
  }
  text = std::string();

  // Both files are new to the editor: the save creates them and refuses a file
  // that appeared meanwhile, as a new form's first save does.
  state.session.textStamp.known = true;
  state.session.attributeStamp.known = true;
  state.document.modified = true;
  try {
    if (!saveForm(state, state.session.textFileName, state.session.attributeFileName)) {
      sayError(saveFailure(state, out, state.session.textFileName, state.session.attributeFileName));
      return 1;
    }
  } catch (const std::bad_alloc&) {
    return notEnoughMemory(textName);
  }
  return 0;
}

}  // namespace kelmet
