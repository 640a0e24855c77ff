// The stretch pass for every x86-64 processor, the choice among the walks
// compiled for the wider scans, and the search for a stretch's start.
#include "zorvan/stretch_pass.h"

#include <cstring>

#include "zorvan/byte_scan.h"
#include "zorvan/stretch_walk.h"

namespace zorvan {

StretchResult runStretchPass(InputStream& input, std::size_t from, std::size_t to, char* buffer,
                             std::size_t capacity, StretchParts& parts, ScanWidth width) {
#if defined(__x86_64__) || defined(__i386__)
  if (width == ScanWidth::widest) return walkStretchWidest(input, from, to, buffer, capacity, parts);
  if (width == ScanWidth::wide) return walkStretchWide(input, from, to, buffer, capacity, parts);
#endif
  return walkStretch<ScanWidth::narrow>(input, from, to, buffer, capacity, parts);
}

std::size_t findStretchStart(std::string_view input, std::size_t from, std::size_t limit) {
  const char* const begin = input.data();
  const char* const end = begin + input.size();
  const char* line = begin + from;
  const char* const stop = begin + limit;
  // The search reads nothing before `from`, which may be let go already: a
  // line that starts right at `from` is left to the part before.
  if (from > 0) {
    const void* lf = std::memchr(line, '\n', static_cast<std::size_t>(stop - line));
    if (lf == nullptr) return kNoStretchStart;
    line = static_cast<const char*>(lf) + 1;
  }
  while (line < stop) {
    const char* word = line + countBlanks(line, static_cast<std::size_t>(end - line));
    const auto rest = static_cast<std::size_t>(end - word);
    if (!(rest >= 5 && isPushMnemonic(word, rest > 5))) return static_cast<std::size_t>(line - begin);
    if (word >= stop) return kNoStretchStart;
    const void* lf = std::memchr(word, '\n', static_cast<std::size_t>(stop - word));
    if (lf == nullptr) return kNoStretchStart;
    line = static_cast<const char*>(lf) + 1;
  }
  return kNoStretchStart;
}

}  // namespace zorvan
