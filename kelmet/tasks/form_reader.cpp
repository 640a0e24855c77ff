// Reading a form line by line: the text split at CR LF as loading splits it, and
// the attribute file's runs laid over each line as loading lays them over the
// line's chunks (35 cells each, the last one with the end-of-line slot after its
// cells), so that runs that fall short of a line or reach past it leave the same
// attributes as in the editor.
#include "kelmet/tasks/form_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "kelmet/document/line_chunk.h"
#include "kelmet/files/form_files.h"
#include "kelmet/files/open_form.h"

namespace kelmet {

namespace {

constexpr std::size_t kBlockBytes = 1 << 16;
constexpr char kCR = 0x0D;
constexpr char kLF = 0x0A;
constexpr std::int64_t kChunkCells = kChunkCapacity;

}  // namespace

// One of the two files with its read block.
struct FormReader::Input {
  int fd = -1;
  std::unique_ptr<char[]> block{new char[kBlockBytes]};
  const char* position = nullptr;
  const char* end = nullptr;
  bool ended = false;

  ~Input() {
    if (fd >= 0) ::close(fd);
  }
  // Reads the next block when the last one is used up; false on a read error.
  // At the end of the file `ended` is set and position == end.
  bool fill(std::int64_t* counted) {
    if (position != end || ended) return true;
    for (;;) {
      const ssize_t n = ::read(fd, block.get(), kBlockBytes);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      position = block.get();
      end = position + n;
      if (n == 0) ended = true;
      if (counted != nullptr) *counted += n;
      return true;
    }
  }
  void restart() {
    position = end = nullptr;
    ended = false;
  }
};

FormReader::FormReader() = default;
FormReader::~FormReader() = default;

bool FormReader::open(const std::string& name, std::int64_t sizeLimit, bool withAttributes) {
  name_ = name;
  withAttributes_ = withAttributes;
  attributeName_ = findAttributeFile(name);
  sizeLimit_ = sizeLimit;
  FormOpening form = openForm(name, attributeName_, sizeLimit);
  if (form && form.isNew) form.refusal = name + ": " + std::strerror(ENOENT);
  if (!form) {
    error_ = form.refusal;
    return false;
  }
  const struct stat& t = form.textStat;
  stamp_ = FormStamp{static_cast<std::int64_t>(t.st_dev), static_cast<std::int64_t>(t.st_ino), t.st_size,
                     t.st_mtim.tv_sec, t.st_mtim.tv_nsec};
  if (form.attributes >= 0) {
    const struct stat& a = form.attributeStat;
    stamp_.attributeDevice = static_cast<std::int64_t>(a.st_dev);
    stamp_.attributeInode = static_cast<std::int64_t>(a.st_ino);
    stamp_.attributeSize = a.st_size;
    stamp_.attributeSeconds = a.st_mtim.tv_sec;
    stamp_.attributeNanoseconds = a.st_mtim.tv_nsec;
  }
  text_ = std::make_unique<Input>();
  text_->fd = std::exchange(form.text, -1);
  if (form.attributes >= 0) {
    attributes_ = std::make_unique<Input>();
    attributes_->fd = std::exchange(form.attributes, -1);
  }
  return rewind();
}

bool FormReader::rewind(bool withAttributes) {
  withAttributes_ = withAttributes;
  return rewind();
}

bool FormReader::rewind() {
  for (Input* input : {text_.get(), attributes_.get()}) {
    if (input == nullptr) continue;
    if (::lseek(input->fd, 0, SEEK_SET) != 0) {
      error_ = (input == text_.get() ? name_ : attributeName_) + ": " + std::strerror(errno);
      return false;
    }
    input->restart();
  }
  bytesRead_ = 0;
  lineNumber_ = 0;
  textEnded_ = false;
  attributesEnded_ = attributes_ == nullptr || !withAttributes_;
  return true;
}

bool FormReader::next(LineCells& line) {
  if (textEnded_ || !error_.empty()) return false;
  if (!readLineText(line.characters)) return false;
  ++lineNumber_;
  return layAttributes(line);
}

// The cells up to the next CR LF (or the end of the file, which ends the last line).
bool FormReader::readLineText(std::string& characters) {
  characters.clear();
  Input& in = *text_;
  auto refill = [&]() {
    if (!in.fill(&bytesRead_)) {
      error_ = name_ + ": " + std::strerror(errno);
      return false;
    }
    if (bytesRead_ > sizeLimit_) {
      error_ = tooLarge(name_, sizeLimit_);
      return false;
    }
    return true;
  };
  // A block is read only when the last one is used up (or the file ended).
  for (;;) {
    if (in.position == in.end && !refill()) return false;
    if (in.ended) {
      textEnded_ = true;
      return true;
    }
    const auto* cr = static_cast<const char*>(std::memchr(in.position, kCR, static_cast<std::size_t>(in.end - in.position)));
    if (cr == nullptr) {
      characters.append(in.position, in.end);
      in.position = in.end;
      continue;
    }
    characters.append(in.position, cr);
    in.position = cr + 1;
    // What follows the CR tells whether it ends the line.
    if (in.position == in.end && !refill()) return false;
    if (in.ended) {
      characters.push_back(kCR);
      textEnded_ = true;
      return true;
    }
    if (*in.position == kLF) {
      ++in.position;
      return true;
    }
    characters.push_back(kCR);
  }
}

// The runs of one line as loading lays them: cells from the line's start, in
// slots of 35 per chunk; a run goes on into the next chunk only when the line has
// one, and in the last chunk the slot after the last cell is the end-of-line
// slot. The end-of-line byte lands in the slot reached, which is a cell when the
// runs fell short, the end slot when they covered the line, and nothing when they
// stopped at a chunk's end with more chunks to come or reached past the end slot.
bool FormReader::layAttributes(LineCells& line) {
  const auto n = static_cast<std::int64_t>(line.characters.size());
  line.endAttribute = 0;
  if (!withAttributes_) {
    line.attributes.clear();
    return true;
  }
  // The cells the runs reach are written once; the rest are cleared at the end.
  line.attributes.resize(line.characters.size());
  std::int64_t at = 0;
  auto clearRest = [&]() {
    const std::int64_t from = std::min(at, n);
    if (from < n) std::memset(line.attributes.data() + from, 0, static_cast<std::size_t>(n - from));
  };
  if (attributesEnded_) {
    clearRest();
    return true;
  }
  const std::int64_t chunks = n == 0 ? 1 : (n + kChunkCells - 1) / kChunkCells;
  const std::int64_t slots = chunks * kChunkCells;  // the slots runs can reach
  bool atChunkEnd = false;  // the last run stopped at a chunk's end
  Input& in = *attributes_;
  for (;;) {
    if (!in.fill(nullptr)) {
      error_ = attributeName_ + ": " + std::strerror(errno);
      return false;
    }
    if (in.ended) {
      attributesEnded_ = true;
      clearRest();
      return true;
    }
    const auto byte = static_cast<std::uint8_t>(*in.position++);
    const int count = byte >> 2;
    const auto attribute = static_cast<char>(byte & 3);
    if (count == 0) {
      clearRest();
      if (at < n && !atChunkEnd)
        line.attributes[static_cast<std::size_t>(at)] = attribute;
      else if (at == n)
        line.endAttribute = static_cast<std::uint8_t>(attribute);
      if (textEnded_) attributesEnded_ = true;  // the rest of the file is ignored
      return true;
    }
    const std::int64_t stop = std::min(at + count, slots);
    if (at < n) std::memset(line.attributes.data() + at, attribute, static_cast<std::size_t>(std::min(stop, n) - at));
    if (at <= n && n < stop) line.endAttribute = static_cast<std::uint8_t>(attribute);
    at = stop;
    atChunkEnd = at % kChunkCells == 0 && at > 0;
  }
}

}  // namespace kelmet
