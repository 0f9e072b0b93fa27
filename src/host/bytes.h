// Memory for bytes that the program fills itself, from a read or piece by
// piece, so it is not cleared when it is obtained.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace ovrank {

class Bytes {
 public:
  Bytes() = default;
  // Throws std::bad_alloc when the memory cannot be had.
  explicit Bytes(std::size_t size) : data_(new std::uint8_t[size]), size_(size) {}

  // A copy of these bytes, for a caller that keeps them as they are while
  // the copy changes.
  Bytes copy() const;

  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
};

inline Bytes Bytes::copy() const {
  Bytes copied(size_);
  if (size_ > 0) std::memcpy(copied.data(), data(), size_);
  return copied;
}

}  // namespace ovrank
