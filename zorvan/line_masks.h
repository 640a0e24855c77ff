// The 64 bytes from a line's start as bit masks, one bit a byte: its blanks,
// its LFs, and its semicolons and CRs, the bytes at which the one-step walk
// through a line (stretch_walk.h) finds the end of the indentation, of the
// blanks after a mnemonic, of each operand word and of the line. Made sixteen,
// thirty-two or sixty-four bytes at a time, by the scan width the walk is
// compiled for (sixteen by byte_scan.h's masksOf, which its block masks use
// too). Included by stretch_walk.h alone, inside the region that
// compiles the walk for its processors; everything here is the including
// file's own.
#pragma once

#include <cstdint>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "zorvan/byte_scan.h"

namespace zorvan {
namespace {

constexpr unsigned kLineWindow = 64;

inline unsigned lowest(std::uint64_t bits) { return static_cast<unsigned>(__builtin_ctzll(bits)); }

template <ScanWidth kWidth>
inline LineMasks lineMasks(const char* at) {
#if defined(__x86_64__) || defined(__i386__)
  if constexpr (kWidth == ScanWidth::widest) {
    const __m512i bytes = _mm512_loadu_si512(at);
    auto is = [bytes](char byte) -> std::uint64_t { return _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(byte)); };
    return {is(' ') | is('\t'), is('\n'), is(';') | is('\r')};
  } else if constexpr (kWidth == ScanWidth::wide) {
    LineMasks masks{0, 0, 0};
    for (int half = 0; half < 2; ++half) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 * half));
      auto is = [bytes](char byte) { return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(byte)); };
      auto bits = [half](__m256i matches) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(matches))) << (32 * half);
      };
      masks.blanks |= bits(_mm256_or_si256(is(' '), is('\t')));
      masks.lineFeeds |= bits(is('\n'));
      masks.ends |= bits(_mm256_or_si256(is(';'), is('\r')));
    }
    return masks;
  } else
#endif
  {
    return masksOf(at);
  }
}

}  // namespace
}  // namespace zorvan
