// A regular input file mapped into memory whole, so that the merging pass
// reads it in place instead of copying it into a buffer first. The mapping is
// read-only and the file's pages stay in the page cache: the process holds no
// copy of its own, and the parts the pass is done with are let go as it goes.
//
// A file that another program cuts short while it is mapped would end the
// program with a bus error at the first byte that is gone. While a mapping
// exists, a handler of that signal puts zero bytes in the mapping's place and
// notes the change; the pass asks cutShort() before it writes anything more
// and reports a failed read, so that what it wrote is always a true prefix of
// the result and a replaced output is left as it was. Only the program's own
// code reads the mapping (the system is never handed its bytes to write), so
// every read of a vanished byte comes to the handler.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvan {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the regular file open as `fd` from `offset` to the end of the `size`
  // bytes it holds. False, with nothing mapped, when it cannot be mapped or a
  // mapping exists already (the bus-error handler serves one at a time).
  bool map(int fd, std::uint64_t offset, std::uint64_t size);
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

  // The pass is done with the bytes [data() + from, data() + to): the pages
  // that lie inside them whole leave this process's memory (the page cache
  // keeps them). Any thread may call it; a page let go that is read again is
  // brought back from the page cache.
  void release(std::size_t from, std::size_t to) const;

  // Whether the file was found cut short under the mapping: its bytes can no
  // longer be trusted.
  bool cutShort() const;

 private:
  char* start_ = nullptr;  // the mapping, from a page boundary
  std::size_t length_ = 0;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace zorvan
