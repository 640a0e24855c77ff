// The parts of a workbook (an Office Open XML package): named byte streams in a
// zip archive, read through Debian's libminizip from the archive's bytes in
// memory. A part is read a block at a time and never unpacked past a bound, so a
// zip bomb (a small archive of huge parts) is refused unread, and a part whose
// bytes do not match its check sum is refused as damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelmet {

// The largest a part may be unpacked: a sheet's XML as large as a CSV table.
inline constexpr std::uint64_t kPartLargest = std::uint64_t{1} << 30;

// Named parts read from their start, one open at a time.
class WorkbookParts {
 public:
  virtual ~WorkbookParts() = default;
  // Opens the part named (closing the one open before); false, with the reason
  // in error, when there is none or it cannot be read.
  virtual bool open(const std::string& name, std::string& error) = 0;
  // Up to `size` bytes of the open part into buffer: how many, 0 at its end, -1
  // at a fault (error says it).
  virtual long read(char* buffer, std::size_t size, std::string& error) = 0;
  // Whether the package has the part.
  virtual bool has(const std::string& name) = 0;
};

// The parts of a zip archive held in memory (which must outlive this).
class ZipParts : public WorkbookParts {
 public:
  ZipParts() = default;
  ZipParts(const ZipParts&) = delete;
  ZipParts& operator=(const ZipParts&) = delete;
  ~ZipParts() override;
  // False, with the reason in error, when the bytes are not a zip archive.
  bool load(std::string_view archive, std::string& error);
  bool open(const std::string& name, std::string& error) override;
  long read(char* buffer, std::size_t size, std::string& error) override;
  bool has(const std::string& name) override;

  // The archive's bytes as libminizip's file functions read them.
  struct Memory {
    std::string_view bytes;
    std::uint64_t at = 0;
  };

 private:
  bool closeOpen(std::string& error);

  Memory memory_;
  void* zip_ = nullptr;
  bool partOpen_ = false;
  std::string partName_;
  std::uint64_t left_ = 0;  // of the open part's size as the archive gives it
};

}  // namespace kelmet
