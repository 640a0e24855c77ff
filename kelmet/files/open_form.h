// Opening a form's two files at start-up: which files the editor accepts (regular
// files only, symbolic links only where they may be trusted, an attribute file
// that exists must be readable, sizes the counters can hold), a new form where
// the text file does not exist yet, whether the user may write the pair, and the
// reason line for every refusal.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "kelmet/platform/descriptors.h"

namespace kelmet {

struct FormOpening {
  int text = -1;        // the text file, open for reading; -1 for a new form or a refusal
  int attributes = -1;  // the attribute file, open for reading; -1 when it does not exist
  bool isNew = false;   // the text file does not exist yet, its folder does
  // The user may not write the text or the attribute file (or create the one
  // that does not exist yet): a save of this form would be refused.
  bool readOnly = false;
  // Set by loadForm: most bytes above 127 of the text form UTF-8 sequences.
  bool looksLikeUtf8 = false;
  struct stat textStat {};
  struct stat attributeStat {};
  // Where the files are: each folder held open (for the editor's saves).
  FilePlace textPlace;
  FilePlace attributePlace;
  // Empty when the form may be loaded; otherwise the reason, "NAME: why".
  std::string refusal;

  explicit operator bool() const { return refusal.empty(); }
  FormOpening() = default;
  FormOpening(FormOpening&& other) noexcept;
  FormOpening& operator=(FormOpening&& other) noexcept;
  FormOpening(const FormOpening&) = delete;
  FormOpening& operator=(const FormOpening&) = delete;
  ~FormOpening();  // closes what is still open
};

// The most cells, lines or bytes a form may have: the counters are 32-bit.
inline constexpr std::int64_t kCounterLimit = 2147483647;

// Opens both files of the form named textFileName (as typed). Never blocks: a
// FIFO or a device is refused without waiting for it. sizeLimit is the largest
// text file accepted.
FormOpening openForm(const std::string& textFileName, const std::string& attributeFileName,
                     std::int64_t sizeLimit = kCounterLimit);

// The line the program leaves on the standard error stream for a refusal.
std::string refusalLine(const std::string& refusal);
// The refusal of a text file larger than limit bytes.
std::string tooLarge(const std::string& name, std::int64_t limit);

}  // namespace kelmet
