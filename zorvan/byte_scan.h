// Fast scans over a block of bytes for the merging pass: for its bulk copy of
// lines outside push groups, where "push" could start (in any letter case) and
// how many LF bytes come before it, in one walk; the length of a line's
// indentation; the length of an operand word; and the test for a push
// mnemonic. Thirty-two bytes at a time where the processor has AVX2 (chosen
// when the program runs), sixteen with SSE2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zorvan {

// What a scan found: the first position whose four bytes spell "push" in any
// mix of letter cases (the block's end when there is none; an occurrence that
// would run past the end is not found), and the number of LF bytes before it.
struct PushScan {
  const char* spelling;
  std::uint64_t lineFeeds;
};

namespace scan_detail {

inline char folded(char byte) { return static_cast<char>(byte | 0x20); }

// The bytes from `at` on, one at a time, with the LFs counted so far.
inline PushScan scanRest(const char* at, const char* end, std::uint64_t lines) {
  for (; end - at >= 4; ++at) {
    if (folded(at[0]) == 'p' && folded(at[1]) == 'u' && folded(at[2]) == 's' && folded(at[3]) == 'h')
      return {at, lines};
    lines += at[0] == '\n';
  }
  for (; at < end; ++at) lines += *at == '\n';
  return {end, lines};
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2,popcnt"))) inline PushScan scanWide(const char* at, const char* end) {
  const __m256i caseBit = _mm256_set1_epi8(0x20);
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i p = _mm256_set1_epi8('p'), u = _mm256_set1_epi8('u'), s = _mm256_set1_epi8('s'),
                h = _mm256_set1_epi8('h');
  std::uint64_t lines = 0;
  while (end - at >= 35) {
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i third = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
    const __m256i fourth = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 3));
    const __m256i match = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(raw, caseBit), p),
                         _mm256_cmpeq_epi8(_mm256_or_si256(second, caseBit), u)),
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(third, caseBit), s),
                         _mm256_cmpeq_epi8(_mm256_or_si256(fourth, caseBit), h)));
    const auto found = static_cast<std::uint32_t>(_mm256_movemask_epi8(match));
    const auto feeds = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(raw, lf)));
    if (found != 0) {
      const int first = __builtin_ctz(found);
      const std::uint32_t before = first == 0 ? 0u : feeds & (0xFFFFFFFFu >> (32 - first));
      return {at + first, lines + static_cast<std::uint64_t>(__builtin_popcount(before))};
    }
    lines += static_cast<std::uint64_t>(__builtin_popcount(feeds));
    at += 32;
  }
  return scanRest(at, end, lines);
}
#endif

inline PushScan scanNarrow(const char* at, const char* end) {
  std::uint64_t lines = 0;
#if defined(__SSE2__)
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i p = _mm_set1_epi8('p'), u = _mm_set1_epi8('u'), s = _mm_set1_epi8('s'), h = _mm_set1_epi8('h');
  while (end - at >= 19) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    auto load = [&](int offset) {
      return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offset)), caseBit);
    };
    const __m128i match = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(raw, caseBit), p),
                                                      _mm_cmpeq_epi8(load(1), u)),
                                        _mm_and_si128(_mm_cmpeq_epi8(load(2), s), _mm_cmpeq_epi8(load(3), h)));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(match));
    const auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(raw, lf)));
    if (found != 0) {
      const int first = __builtin_ctz(found);
      return {at + first, lines + static_cast<std::uint64_t>(__builtin_popcount(feeds & ((1u << first) - 1)))};
    }
    lines += static_cast<std::uint64_t>(__builtin_popcount(feeds));
    at += 16;
  }
#endif
  return scanRest(at, end, lines);
}

}  // namespace scan_detail

// The number of blanks (spaces and tabs) that [from, from + count) starts with:
// a line's indentation, sixteen bytes at a time where they are there.
inline std::size_t countBlanks(const char* from, std::size_t count) {
  std::size_t blanks = 0;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
  while (count - blanks >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + blanks));
    const auto blank = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, space), _mm_cmpeq_epi8(block, tab))));
    if (blank != 0xFFFFu) return blanks + static_cast<std::size_t>(__builtin_ctz(~blank));
    blanks += 16;
  }
#endif
  while (blanks < count && (from[blanks] == ' ' || from[blanks] == '\t')) ++blanks;
  return blanks;
}

// The number of bytes that [from, from + count) starts with before the first
// that can end an operand word: a space, a tab, ";", LF or CR. Sixteen bytes
// at a time where they are there.
inline std::size_t countWordBytes(const char* from, std::size_t count) {
  std::size_t length = 0;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), semicolon = _mm_set1_epi8(';'),
                lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  while (count - length >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + length));
    const __m128i ends = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, space), _mm_cmpeq_epi8(block, tab)),
        _mm_or_si128(_mm_cmpeq_epi8(block, semicolon), _mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr))));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(ends));
    if (found != 0) return length + static_cast<std::size_t>(__builtin_ctz(found));
    length += 16;
  }
#endif
  for (; length < count; ++length) {
    const char byte = from[length];
    if (byte == ' ' || byte == '\t' || byte == ';' || byte == '\n' || byte == '\r') break;
  }
  return length;
}

// Whether the five bytes at `window` are one of the four push mnemonics:
// "push" or "PUSH" and a blank after it. "PUSH" with a tab counts only when
// a byte follows the tab (`byteFollows`).
inline bool isPushMnemonic(const char* window, bool byteFollows) {
  std::uint32_t letters, lower, upper;
  std::memcpy(&letters, window, 4);
  std::memcpy(&lower, "push", 4);
  std::memcpy(&upper, "PUSH", 4);
  if (letters == lower) return window[4] == ' ' || window[4] == '\t';
  return letters == upper && (window[4] == ' ' || (window[4] == '\t' && byteFollows));
}

// Whether this processor runs the wide scan.
inline bool hasWideScan() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

// Scans [from, end) for the first "push" spelling, counting the LFs before it.
// `wide` (hasWideScan()) picks the wide scan.
inline PushScan scanForPush(const char* from, const char* end, bool wide) {
#if defined(__x86_64__) || defined(__i386__)
  if (wide) return scan_detail::scanWide(from, end);
#else
  (void)wide;
#endif
  return scan_detail::scanNarrow(from, end);
}

}  // namespace zorvan
