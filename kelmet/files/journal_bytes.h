// The byte layout the journals share: numbers little-endian, strings with their
// length before them, a checksum (FNV-1a) over what it covers, and a reader that
// takes the fields back in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelmet {

// FNV-1a of the bytes, going on from `hash` (for bytes that come in pieces).
inline std::uint64_t checksum(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ull) {
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

inline void putNumber(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}
inline void putString(std::string& out, std::string_view text) {
  putNumber(out, text.size(), 4);
  out.append(text);
}

// Reads the fields back in order; after the first field that does not fit, every
// read fails.
class JournalReader {
 public:
  explicit JournalReader(std::string_view bytes) : bytes_(bytes) {}
  bool number(std::uint64_t& value, int bytes) {
    if (!ok_ || bytes_.size() - at_ < static_cast<std::size_t>(bytes)) return ok_ = false;
    value = 0;
    for (int i = 0; i < bytes; ++i)
      value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
    at_ += static_cast<std::size_t>(bytes);
    return true;
  }
  bool signedNumber(std::int64_t& value) {
    std::uint64_t raw = 0;
    if (!number(raw, 8)) return false;
    value = static_cast<std::int64_t>(raw);
    return true;
  }
  bool string(std::string& text) {
    std::uint64_t length = 0;
    if (!number(length, 4) || bytes_.size() - at_ < length) return ok_ = false;
    text.assign(bytes_.substr(at_, length));
    at_ += length;
    return true;
  }
  bool atEnd() const { return ok_ && at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace kelmet
