// The search prompt's text, which is also the store of its two fields: 43 bytes
// shown as two rows of 22 cells, the search field at 10..19 of the first row and
// the replacement field at 32..41, each 10 places wide ('_' marks a free place).
#pragma once

namespace kelmet {

inline constexpr int kPromptLength = 43;
inline constexpr int kPromptRowLength = 22;
inline constexpr int kPromptFieldWidth = 10;
inline constexpr int kSearchFieldStart = 10;
inline constexpr int kReplaceFieldStart = kSearchFieldStart + kPromptRowLength;

namespace texts {
// "F3-Поиск  __________  F4-Замена __________ "
inline constexpr char kPromptStart[] =
    "F3-\x8f\xae\xa8\xe1\xaa  __________  F4-\x87\xa0\xac\xa5\xad\xa0 __________ ";
static_assert(sizeof kPromptStart - 1 == kPromptLength);
}  // namespace texts

}  // namespace kelmet
