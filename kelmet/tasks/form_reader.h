// Reading a form for the exports without building the line store: the text file
// and the attribute file side by side, one line at a time, each line with the
// attributes the editor would give its cells after loading it (also where the
// attribute file and the text disagree). Memory grows with the longest line only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kelmet/document/line_cells.h"

namespace kelmet {

// What the two files of a form were on disk when it was opened, to tell a second
// reading of a form that changed meanwhile.
struct FormStamp {
  std::int64_t device = 0, inode = 0, size = 0, seconds = 0, nanoseconds = 0;
  std::int64_t attributeDevice = 0, attributeInode = 0, attributeSize = 0, attributeSeconds = 0,
               attributeNanoseconds = 0;
  bool operator==(const FormStamp&) const = default;
};

// A form's lines as the fill reads them, one at a time from line 1: from the
// form's files (FormReader), or from a form held in the store.
class FormLines {
 public:
  virtual bool rewind(bool withAttributes) = 0;
  virtual bool next(LineCells& line) = 0;
  virtual std::int32_t lineNumber() const = 0;
  virtual std::int64_t bytesRead() const = 0;
  virtual const std::string& error() const = 0;

 protected:
  ~FormLines() = default;
};

class FormReader final : public FormLines {
 public:
  FormReader();
  ~FormReader();
  FormReader(const FormReader&) = delete;
  FormReader& operator=(const FormReader&) = delete;

  // Opens the form named `name` as the editor would (the same refusals, a name
  // that does not exist included); false with error() saying why. Without
  // attributes the lines come without them (and end-of-line attribute 0), and
  // the attribute file is left unread.
  bool open(const std::string& name, std::int64_t sizeLimit, bool withAttributes = true);
  // The next line into `line`, numbered from 1 in lineNumber(); false after the
  // last line, or on a read error (then error() is not empty).
  bool next(LineCells& line) override;
  // Back to line 1, for a second pass over the same form (with or without the
  // attributes this time).
  bool rewind();
  bool rewind(bool withAttributes) override;

  std::int32_t lineNumber() const override { return lineNumber_; }
  // The bytes of the text file read so far (its size once every line was read).
  std::int64_t bytesRead() const override { return bytesRead_; }
  const std::string& error() const override { return error_; }
  // The name of the form's attribute file, as found beside its text file.
  const std::string& attributeName() const { return attributeName_; }
  const FormStamp& stamp() const { return stamp_; }

 private:
  struct Input;
  bool readLineText(std::string& characters);
  bool layAttributes(LineCells& line);

  std::unique_ptr<Input> text_;
  std::unique_ptr<Input> attributes_;
  std::string name_;
  std::string attributeName_;
  std::int64_t sizeLimit_ = 0;
  bool withAttributes_ = true;
  std::int64_t bytesRead_ = 0;
  std::int32_t lineNumber_ = 0;
  bool textEnded_ = false;        // the last line was given
  bool attributesEnded_ = false;  // the end-of-line byte of the form's last line was read, or the file ended
  std::string error_;
  FormStamp stamp_;
};

}  // namespace kelmet
