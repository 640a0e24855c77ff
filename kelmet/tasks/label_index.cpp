// The flat table of labels: their texts in one block, their numbers by hash.
#include "kelmet/tasks/label_index.h"

#include <functional>

namespace kelmet {

std::size_t LabelIndex::slotOf(std::string_view label) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = std::hash<std::string_view>{}(label) & mask;
  for (; slots_[slot] != 0; slot = (slot + 1) & mask)
    if ((*this)[slots_[slot] - 1] == label) break;
  return slot;
}

std::size_t LabelIndex::find(std::string_view label) const {
  const std::size_t slot = slotOf(label);
  return slots_[slot] == 0 ? npos : slots_[slot] - 1;
}

std::size_t LabelIndex::add(std::string_view label) {
  std::size_t slot = slotOf(label);
  if (slots_[slot] != 0) return slots_[slot] - 1;
  // Kept at most half full, so that a look stops soon.
  if (2 * (size() + 1) > slots_.size()) {
    grow();
    slot = slotOf(label);
  }
  text_ += label;
  starts_.push_back(text_.size());
  slots_[slot] = static_cast<std::uint32_t>(size());
  return size() - 1;
}

void LabelIndex::grow() {
  std::vector<std::uint32_t> old(slots_.size() * 2, 0);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const std::uint32_t number : old) {
    if (number == 0) continue;
    std::size_t slot = std::hash<std::string_view>{}((*this)[number - 1]) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = number;
  }
}

}  // namespace kelmet
