// Loading the form: the attribute file's name, opening the text file, reading the
// text file into the line store and laying the attribute file's runs over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "kelmet/document/editor_state.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"

namespace kelmet {

namespace {

constexpr std::size_t kReadBlockBytes = 1 << 16;
constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kLF = 0x0A;

// A read block from the heap, or a small one of the caller's when memory is short.
struct ReadBuffer {
  std::unique_ptr<unsigned char[]> large{new (std::nothrow) unsigned char[kReadBlockBytes]};
  unsigned char small[1024];
  unsigned char* data() { return large ? large.get() : small; }
  std::size_t size() const { return large ? kReadBlockBytes : sizeof small; }
};

struct DescriptorCloser {
  int fd;
  ~DescriptorCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads the text file block by block. Only the pair CR LF ends a line; every other
// byte, a CR elsewhere included, is a cell. False on a read error, or when the file
// grew past what the counters hold since it was opened.
bool loadText(EditorState& state, int fd) {
  ReadBuffer buffer;
  bool crPending = false;  // the last byte read was a CR not yet stored
  std::int64_t bytes = state.charCount;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (bytes + got > state.counterLimit) {
      errno = EFBIG;
      return false;
    }
    const std::size_t n = static_cast<std::size_t>(got);
    const unsigned char* p = buffer.data();
    const unsigned char* end = p + n;
    while (p < end) {
      if (crPending) {
        crPending = false;
        if (*p == kLF) {
          ++bytes;
          ++p;
          // The line's cells so far; starting the next line counts the CR LF.
          state.charCount = static_cast<std::int32_t>(bytes - 2);
          setEndOfLine(state, 0);
          startNextLine(state);
          continue;
        }
        appendCell(state, kCR, 0);
        if (*p == kCR) {
          ++bytes;
          ++p;
          crPending = true;
          continue;
        }
      }
      const void* cr = std::memchr(p, kCR, static_cast<std::size_t>(end - p));
      const unsigned char* stop = cr != nullptr ? static_cast<const unsigned char*>(cr) : end;
      appendCharacters(state, p, static_cast<std::size_t>(stop - p));
      bytes += stop - p;
      p = stop;
      if (p < end) {
        crPending = true;  // stored once the next byte tells what it is
        ++bytes;
        ++p;
      }
    }
  }
  if (crPending) appendCell(state, kCR, 0);
  state.charCount = static_cast<std::int32_t>(bytes);
  setEndOfLine(state, 0);
  state.lastLineHead = state.currentLineHead;
  return true;
}

// Lays the runs of the attribute file over the lines, from line 1 on. A byte is
// a run (count in its upper six bits, attribute in its lower two) or, with count
// 0, the end-of-line byte that closes a line. Runs that reach past a line, and
// everything after the end-of-line byte of the last line, are ignored.
// False on a read error.
bool loadAttributes(EditorState& state, int fd) {
  ReadBuffer buffer;
  AttributeOverlay overlay(state.firstLineHead);
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;  // the end of the file: what it did not reach keeps 0
    for (ssize_t i = 0; i < n; ++i) {
      const std::uint8_t byte = buffer.data()[i];
      const int count = byte >> 2;
      const std::uint8_t attribute = byte & 3;
      if (count != 0)
        overlay.fill(count, attribute);
      else if (!overlay.endLine(attribute))
        return true;
    }
  }
}

}  // namespace

std::string attributeFileNameFor(const std::string& textFileName) {
  const std::size_t slash = textFileName.rfind('/');
  const std::size_t component = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = textFileName.find('.', component);
  return textFileName.substr(0, dot) + ".kmt";
}

bool loadForm(EditorState& state, FormOpening& form) {
  if (form.text >= 0) {
    // Closed on every way out, also when running out of memory ends the program
    // from inside (the tests' console ends it by throwing).
    DescriptorCloser text{std::exchange(form.text, -1)};
    if (!loadText(state, text.fd)) {
      form.refusal = errno == EFBIG ? tooLarge(state.textFileName, state.counterLimit)
                                    : state.textFileName + ": " + std::strerror(errno);
      return false;
    }
  } else {
    setEndOfLine(state, 0);
    state.lastLineHead = state.currentLineHead;
  }
  if (form.attributes >= 0) {
    DescriptorCloser attributes{std::exchange(form.attributes, -1)};
    if (!loadAttributes(state, attributes.fd)) {
      form.refusal = state.attributeFileName + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace kelmet
