// Fast scans over a block of bytes for the merging pass: for its bulk copy of
// lines outside push groups, where "push" could start (in any letter case) and
// how many LF bytes come before it, in one walk; the length of a line's
// indentation; the length of an operand word; and the test for a push
// mnemonic. Sixty-four bytes at a time where the processor has AVX-512,
// thirty-two with AVX2 (chosen when the program runs), sixteen with SSE2.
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
    const __m256i fourth = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 3));
    // A "p" with an "h" three bytes on is rare outside a spelling of "push":
    // the two bytes between are looked at only then.
    const __m256i ends = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(raw, caseBit), p),
                                          _mm256_cmpeq_epi8(_mm256_or_si256(fourth, caseBit), h));
    const auto feeds = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(raw, lf)));
    std::uint32_t found = static_cast<std::uint32_t>(_mm256_movemask_epi8(ends));
    if (found != 0) {
      const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
      const __m256i third = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
      const __m256i middle = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(second, caseBit), u),
                                              _mm256_cmpeq_epi8(_mm256_or_si256(third, caseBit), s));
      found &= static_cast<std::uint32_t>(_mm256_movemask_epi8(middle));
    }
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

// Sixty-four bytes at a time, the compares giving bit masks directly.
__attribute__((target("avx512f,avx512bw,popcnt"))) inline PushScan scanWidest(const char* at, const char* end) {
  const __m512i caseBit = _mm512_set1_epi8(0x20);
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i p = _mm512_set1_epi8('p'), u = _mm512_set1_epi8('u'), s = _mm512_set1_epi8('s'),
                h = _mm512_set1_epi8('h');
  std::uint64_t lines = 0;
  while (end - at >= 67) {
    const __m512i raw = _mm512_loadu_si512(at);
    const __m512i fourth = _mm512_loadu_si512(at + 3);
    std::uint64_t found = _mm512_cmpeq_epi8_mask(_mm512_or_si512(raw, caseBit), p) &
                          _mm512_cmpeq_epi8_mask(_mm512_or_si512(fourth, caseBit), h);
    const std::uint64_t feeds = _mm512_cmpeq_epi8_mask(raw, lf);
    if (found != 0) {
      found &= _mm512_cmpeq_epi8_mask(_mm512_or_si512(_mm512_loadu_si512(at + 1), caseBit), u) &
               _mm512_cmpeq_epi8_mask(_mm512_or_si512(_mm512_loadu_si512(at + 2), caseBit), s);
    }
    if (found != 0) {
      const int first = __builtin_ctzll(found);
      const std::uint64_t before = first == 0 ? 0u : feeds & (~0ull >> (64 - first));
      return {at + first, lines + static_cast<std::uint64_t>(__builtin_popcountll(before))};
    }
    lines += static_cast<std::uint64_t>(__builtin_popcountll(feeds));
    at += 64;
  }
  PushScan rest = scanWide(at, end);
  rest.lineFeeds += lines;
  return rest;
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

// Sixty-four bytes as bit masks, one bit a byte (bit i for the byte at i).
struct LineMasks {
  std::uint64_t blanks;  // spaces and tabs
  std::uint64_t lineFeeds;
  std::uint64_t ends;  // semicolons and CRs, which may end the operands
};

// The masks of the 64 bytes at `at`, sixteen bytes at a time where they are
// there.
inline LineMasks masksOf(const char* at) {
  LineMasks masks{0, 0, 0};
#if defined(__SSE2__)
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
    auto is = [bytes](char byte) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte)); };
    auto bits = [part](__m128i matches) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(matches))) << (16 * part);
    };
    masks.blanks |= bits(_mm_or_si128(is(' '), is('\t')));
    masks.lineFeeds |= bits(is('\n'));
    masks.ends |= bits(_mm_or_si128(is(';'), is('\r')));
  }
#else
  for (unsigned i = 0; i < 64; ++i) {
    const char byte = at[i];
    masks.blanks |= static_cast<std::uint64_t>(byte == ' ' || byte == '\t') << i;
    masks.lineFeeds |= static_cast<std::uint64_t>(byte == '\n') << i;
    masks.ends |= static_cast<std::uint64_t>(byte == ';' || byte == '\r') << i;
  }
#endif
  return masks;
}

// The blanks and the operand word's ends of the aligned 64-byte block that
// holds a position, as bit masks, kept while the look stays in that block:
// the next count there is a shift and a bit count, with no load and no
// compare on the way from one byte looked at to the next, which is what a
// line's walk (indentation, mnemonic, blanks, operand, line end) waits on.
// Only blocks that lie inside [begin, end) whole are looked at this way (a
// block shares its page with the position in it, so no page is touched that
// the position's is not); near the ends the counts above do the work.
class BlockMasks {
 public:
  BlockMasks(const char* begin, const char* end) : end_(end) {
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + (kBlock - 1)) & ~(kBlock - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(end) & ~(kBlock - 1));
    // Without a whole block, first_ 0 and last_ 0 send every look (a block's
    // address is never 0) to the counts.
    if (last >= first + kBlock) {
      first_ = first;
      last_ = last - kBlock - first;
    }
  }

  // countBlanks(at, end - at).
  std::size_t blanks(const char* at) { return run<false>(at); }
  // countWordBytes(at, end - at).
  std::size_t wordBytes(const char* at) { return run<true>(at); }

  // The first LF in [at, at + count) (count no more than end - at), or null:
  // from the masks for a line that ends in its own block or the next, by
  // memchr beyond.
  const char* lineFeed(const char* at, std::size_t count) {
    const char* const limit = at + count;
    for (int look = 0; look < 2 && at < limit; ++look) {
      const std::uintptr_t block = reinterpret_cast<std::uintptr_t>(at) & ~(kBlock - 1);
      if (block - first_ > last_) break;
      if (block != block_) load(reinterpret_cast<const char*>(block));
      const std::uint64_t feeds = lineFeeds_ >> (reinterpret_cast<std::uintptr_t>(at) - block);
      if (feeds != 0) {
        const char* feed = at + __builtin_ctzll(feeds);
        if (*feed != '\n') break;  // changed bytes (see run): memchr decides
        return feed < limit ? feed : nullptr;
      }
      at = reinterpret_cast<const char*>(block + kBlock);
    }
    return at < limit ? static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(limit - at))) : nullptr;
  }

 private:
  static constexpr std::uintptr_t kBlock = 64;

  template <bool word>
  __attribute__((always_inline)) std::size_t run(const char* from) {
    const char* at = from;
    for (;;) {
      const std::uintptr_t block = reinterpret_cast<std::uintptr_t>(at) & ~(kBlock - 1);
      // One compare for both ends: a block before the first whole one wraps
      // round to a large offset.
      if (block - first_ > last_) {
        const auto left = static_cast<std::size_t>(end_ - at);
        return static_cast<std::size_t>(at - from) + (word ? countWordBytes(at, left) : countBlanks(at, left));
      }
      if (block != block_) load(reinterpret_cast<const char*>(block));
      const std::uint64_t stops = (word ? wordEnds_ : ~blanks_) >> (reinterpret_cast<std::uintptr_t>(at) - block);
      if (stops != 0) {
        const char* stop = at + __builtin_ctzll(stops);
        // The byte the count stops at is looked at again: bytes that changed
        // since the block's masks were made (a file cut short, whose mapping
        // turned to zeros) make the masks anew, so that every count stops
        // where the bytes now say and a walk always moves on.
        if (word ? endsWord(*stop) : !isBlank(*stop)) return static_cast<std::size_t>(stop - from);
        block_ = 0;
        continue;
      }
      at = reinterpret_cast<const char*>(block + kBlock);
    }
  }

  static bool isBlank(char byte) { return byte == ' ' || byte == '\t'; }
  static bool endsWord(char byte) { return isBlank(byte) || byte == ';' || byte == '\n' || byte == '\r'; }

  void load(const char* block) {
    const LineMasks masks = masksOf(block);
    block_ = reinterpret_cast<std::uintptr_t>(block);
    blanks_ = masks.blanks;
    wordEnds_ = masks.blanks | masks.lineFeeds | masks.ends;
    lineFeeds_ = masks.lineFeeds;
  }

  const char* const end_;
  std::uintptr_t first_ = 0;  // the first whole block
  std::uintptr_t last_ = 0;   // the last whole one, as an offset from it
  std::uintptr_t block_ = 0;
  std::uint64_t blanks_ = 0;
  std::uint64_t wordEnds_ = 0;
  std::uint64_t lineFeeds_ = 0;
};

// The last LF in [from, to), or null, as the copy of the lines before a
// spelling of "push" looks for it: a few bytes back one at a time (a
// spelling mostly starts its line's first word, after a short indentation),
// then memrchr.
inline const char* lastLineFeed(const char* from, const char* to) {
  constexpr std::ptrdiff_t kNear = 16;
  const char* const near = to - from > kNear ? to - kNear : from;
  for (const char* at = to; at > near; --at)
    if (at[-1] == '\n') return at - 1;
  if (near == from) return nullptr;
  return static_cast<const char*>(memrchr(from, '\n', static_cast<std::size_t>(near - from)));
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

// How many bytes a scan looks at in one step: 16 (SSE2), 32 (AVX2) or 64
// (AVX-512).
enum class ScanWidth { narrow, wide, widest };

// The widest scan this processor runs.
inline ScanWidth bestScan() {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("popcnt")) return ScanWidth::widest;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return ScanWidth::wide;
#endif
  return ScanWidth::narrow;
}

// Scans [from, end) for the first "push" spelling, counting the LFs before it,
// `width` bytes at a time (no wider than bestScan()).
inline PushScan scanForPush(const char* from, const char* end, ScanWidth width) {
#if defined(__x86_64__) || defined(__i386__)
  if (width == ScanWidth::widest) return scan_detail::scanWidest(from, end);
  if (width == ScanWidth::wide) return scan_detail::scanWide(from, end);
#else
  (void)width;
#endif
  return scan_detail::scanNarrow(from, end);
}

}  // namespace zorvan
