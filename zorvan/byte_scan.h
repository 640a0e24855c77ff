// Fast scans over a block of bytes for the merging pass's bulk copy of lines
// outside push groups: where "push" could start (in any letter case) and how
// many LF bytes a block holds. Sixteen bytes at a time where SSE2 exists.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvan {

// The first position in [from, end) whose four bytes spell "push" in any mix of
// letter cases, or `end` when there is none (an occurrence that would run past
// `end` is not found).
inline const char* findPushSpelling(const char* from, const char* end) {
  auto folded = [](char byte) { return static_cast<char>(byte | 0x20); };
  const char* at = from;
#if defined(__SSE2__)
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i p = _mm_set1_epi8('p'), u = _mm_set1_epi8('u'), s = _mm_set1_epi8('s'), h = _mm_set1_epi8('h');
  while (end - at >= 19) {
    auto load = [&](int offset) {
      return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offset)), caseBit);
    };
    __m128i match = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load(0), p), _mm_cmpeq_epi8(load(1), u)),
                                  _mm_and_si128(_mm_cmpeq_epi8(load(2), s), _mm_cmpeq_epi8(load(3), h)));
    int mask = _mm_movemask_epi8(match);
    if (mask != 0) return at + __builtin_ctz(static_cast<unsigned>(mask));
    at += 16;
  }
#endif
  for (; end - at >= 4; ++at) {
    if (folded(at[0]) == 'p' && folded(at[1]) == 'u' && folded(at[2]) == 's' && folded(at[3]) == 'h') return at;
  }
  return end;
}

// The number of LF bytes in [from, from + count).
inline std::uint64_t countLineFeeds(const char* from, std::size_t count) {
  std::uint64_t lines = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Per-lane counters (a match is -1, so subtracting counts it), summed every
  // 255 blocks before a lane can overflow.
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= count) {
    __m128i lanes = zero;
    for (int blocks = 0; blocks < 255 && i + 16 <= count; ++blocks, i += 16) {
      __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, lf));
    }
    __m128i sums = _mm_sad_epu8(lanes, zero);
    lines += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; i < count; ++i) lines += from[i] == '\n';
  return lines;
}

}  // namespace zorvan
