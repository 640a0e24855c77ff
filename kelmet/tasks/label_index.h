// Labels looked up by their text in one flat table: the texts of all labels in
// one block, and an open-addressing table of their numbers (a label takes the
// next number when it is first added). A label costs its text and a few bytes,
// not a string and a node of its own, so a table's header of many thousands of
// labels stays small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelmet {

class LabelIndex {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // The label's number: a new one, or the number it was given before.
  std::size_t add(std::string_view label);
  // The label's number, or npos when it was never added.
  std::size_t find(std::string_view label) const;
  std::string_view operator[](std::size_t number) const {
    return std::string_view(text_).substr(starts_[number], starts_[number + 1] - starts_[number]);
  }
  std::size_t size() const { return starts_.size() - 1; }

 private:
  std::size_t slotOf(std::string_view label) const;  // its slot, or the free one where it would go
  void grow();

  std::string text_;                          // every label's text, one after the other
  std::vector<std::size_t> starts_{0};        // where each label starts in text_, and the end
  std::vector<std::uint32_t> slots_ = std::vector<std::uint32_t>(16, 0);  // number + 1, 0 for a free slot
};

}  // namespace kelmet
