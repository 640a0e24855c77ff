// Making a form pair from a UTF-8 text file (see from_text.h): the text read a
// block at a time within the counters' bound, the checks of the output's names,
// the save that writes the form as the text is read.
#include "kelmet/tasks/from_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"
#include "kelmet/files/safe_write.h"
#include "kelmet/tasks/task_io.h"
#include "kelmet/tasks/text_form.h"
#include "kelmet/tasks/text_position.h"

namespace kelmet {

namespace {

// A code page 866 byte takes at most three bytes of UTF-8 and a line break no
// more bytes in the text than in the form, so a text longer than this (and a
// byte order mark) holds more than the counters can.
constexpr std::int64_t kTextBytesPerFormByte = 3;

// The text file, read within a bound; error() says why it could not be.
class TextFile final : public TextSource {
 public:
  ~TextFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool open(const std::string& name, std::int64_t largest) {
    name_ = name;
    largest_ = largest;
    fd_ = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return failed(errno);
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) return failed(EISDIR);
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > largest) {
      error_ = tooLarge(name, largest);
      return false;
    }
    return true;
  }

  long read(char* into, std::size_t room) override {
    for (;;) {
      const ssize_t n = ::read(fd_, into, room);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failed(errno);
        return -1;
      }
      read_ += n;
      if (read_ > largest_) {
        error_ = tooLarge(name_, largest_);
        return -1;
      }
      return static_cast<long>(n);
    }
  }

  bool rewind() override {
    if (::lseek(fd_, 0, SEEK_SET) != 0) return false;
    read_ = 0;
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool failed(int error) {
    error_ = name_ + ": " + std::strerror(error);
    return false;
  }

  std::string name_;
  std::int64_t largest_ = 0;
  std::int64_t read_ = 0;
  int fd_ = -1;
  std::string error_;
};

// The form made from the text, as the save writes it (or only checked).
class TextFormBytes final : public FormBytes {
 public:
  TextFormBytes(TextFile& text, bool approximate) : text_(text), approximate_(approximate) {}

  bool write(BlockWriter& text, BlockWriter& attributes) override { return run(&text, &attributes); }
  bool check() { return run(nullptr, nullptr); }

  bool ran() const { return ran_; }
  bool made() const { return made_; }
  bool outOfMemory() const { return outOfMemory_; }
  const TextReading& reading() const { return reading_; }

 private:
  // The writer of the safe save allocates nothing and must see the reading end:
  // a failure to allocate is said as the task's end, not thrown through it.
  bool run(BlockWriter* text, BlockWriter* attributes) {
    reading_ = TextReading();
    reading_.approximate = approximate_;
    try {
      made_ = readTextForm(text_, reading_, kCounterLimit, text, attributes);
    } catch (const std::bad_alloc&) {
      outOfMemory_ = true;
      made_ = false;
    }
    ran_ = true;
    return made_;
  }

  TextFile& text_;
  bool approximate_;
  TextReading reading_;
  bool ran_ = false;
  bool made_ = false;
  bool outOfMemory_ = false;
};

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
  const std::string attributes = attributeFileNameFor(out);
  if (const std::string refusal = outputRefusal(out, attributes); !refusal.empty()) {
    sayError(refusal);
    return 1;
  }
  TextFile text;
  if (!text.open(textName, kTextBytesPerFormByte * kCounterLimit + static_cast<std::int64_t>(kByteOrderMark.size()))) {
    sayError(text.error());
    return 1;
  }
  TextFormBytes form(text, approximate);
  // Both files are new: the save creates them and refuses a file that appeared
  // meanwhile, as a new form's first save does.
  int saveError = 0;
  const bool saved = saveMadeForm(form, out, attributes, true, saveError);
  // A fault of the text comes first, also when the save stopped before the text
  // was read.
  if (!saved && !form.ran()) form.check();
  if (form.outOfMemory()) return notEnoughMemory(textName);
  const TextReading& reading = form.reading();
  if (reading.unread) {
    sayError(text.error());
    return 1;
  }
  for (const TextReading::Approximation& a : reading.approximations)
    sayError(textName + ": line " + std::to_string(a.line) + ", column " + std::to_string(a.column) + ": " +
             characterName(a.character) + " written as \"" + std::string(a.plain) + "\"" +
             (a.times > 1 ? ", " + std::to_string(a.times) + " times in all" : std::string()));
  if (!form.made()) {
    for (const std::string& fault : reading.faults) sayError(textName + ": " + fault);
    if (reading.faultCount > reading.faults.size())
      sayError(textName + ": and " + std::to_string(reading.faultCount - reading.faults.size()) +
               " more characters that a form cannot hold");
    sayError(textName + ": nothing was written");
    return 1;
  }
  if (!saved) {
    sayError(saveFailure(saveError, out, out, attributes));
    return 1;
  }
  return 0;
}

}  // namespace kelmet
