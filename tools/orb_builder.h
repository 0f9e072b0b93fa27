// Makes orbital databases for the demo and the tests: a header, two leading
// records and 198 slots of a chosen record length, every byte that is not a
// name set to a pattern that shows where it came from.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ovrank::tools {

class OrbBuilder {
 public:
  explicit OrbBuilder(std::size_t record_length, std::size_t trailing_bytes = 0)
      : record_length_(record_length),
        bytes_(5 + 200 * record_length + trailing_bytes, 0) {
    std::memcpy(bytes_.data(), "ORB\x01\x02", 5);
    for (std::size_t i = 5; i < 5 + 2 * record_length; ++i)
      bytes_[i] = static_cast<std::uint8_t>(0xA0 + i % 16);
    for (std::size_t i = 5 + 200 * record_length; i < bytes_.size(); ++i) bytes_[i] = 0xEE;
  }

  // Fills slot k: the name (as stored, so it may lack a zero byte when it has
  // 20 characters), slot flag 1, and data bytes that carry k.
  OrbBuilder& slot(int k, const std::string& name) {
    std::uint8_t* s = slot_bytes(k);
    for (std::size_t i = 20; i < record_length_; ++i)
      s[i] = static_cast<std::uint8_t>((k * 7 + i) % 251 + 1);
    if (record_length_ > 20) s[20] = 1;
    std::memset(s, 0, 20);
    std::memcpy(s, name.data(), name.size() < 20 ? name.size() : 20);
    return *this;
  }

  std::uint8_t* slot_bytes(int k) { return bytes_.data() + 5 + (2 + k) * record_length_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::string str() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  std::size_t record_length_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace ovrank::tools
