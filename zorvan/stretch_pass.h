// The merging pass over one stretch of an input that lies in memory whole, into
// a buffer of its own: the share of the work one thread does. A stretch starts
// where a line starts that is not a push line (or at the input's start) and
// ends where the next one starts (or at the input's end), so that no push
// group crosses from one stretch into the next and the stretches' outputs,
// written one after the other, are the output of the whole input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zorvan/byte_scan.h"
#include "zorvan/byte_streams.h"

namespace zorvan {

// Where a stretch's output goes whenever its buffer fills.
class StretchParts {
 public:
  virtual ~StretchParts() = default;
  // The buffer's first `size` bytes are the stretch's next output, with
  // `lines` lines of the stretch done so far; the buffer is filled again from
  // its start once this returns. False: the stretch stops, nothing more of
  // it is wanted.
  virtual bool takePart(const char* bytes, std::size_t size, std::uint64_t lines) = 0;
};

// A stretch's buffer is this much longer than its capacity: a short piece is
// copied whole past the bytes in use.
inline constexpr std::size_t kStretchSlack = 32;

struct StretchResult {
  std::size_t size = 0;     // output left in the buffer at the end
  std::uint64_t lines = 0;  // lines of the stretch, all of them when not stopped
  bool stopped = false;     // takePart said to stop
};

// Runs the pass over the lines that start in [from, to) of `input`'s whole
// input: `to` is the input's size or the start of a line that is not a push
// line, which ends a group the stretch leaves open. Its output fills `buffer`
// (`capacity` + kStretchSlack bytes), going to `parts` whenever it holds
// `capacity` bytes. The stretch's input is let go (InputStream::doneWith) as
// the pass leaves it behind, every few megabytes and at the end. `width`:
// how many bytes the pass looks at in one step, no more than bestScan().
StretchResult runStretchPass(InputStream& input, std::size_t from, std::size_t to, char* buffer,
                             std::size_t capacity, StretchParts& parts, ScanWidth width);

// The start of the first line that begins in [from, limit) after a LF in the
// same range and is not a push line (at `from` itself only when it is 0);
// kNoStretchStart when there is none.
inline constexpr std::size_t kNoStretchStart = static_cast<std::size_t>(-1);
std::size_t findStretchStart(std::string_view input, std::size_t from, std::size_t limit);

}  // namespace zorvan
