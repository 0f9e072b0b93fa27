// A File over bytes in memory, read in chunks of a chosen size so that a
// line end can be made to straddle two reads; what is written goes to a
// string the test owns.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "host/host.h"

namespace ovrank::testing {

class MemoryFile : public File {
 public:
  explicit MemoryFile(std::string bytes, std::size_t chunk = 4096, std::string* written = nullptr)
      : bytes_(std::move(bytes)), chunk_(chunk), written_(written) {}

  ReadResult read(std::uint8_t* data, std::size_t size) override {
    if (fail_reads_at_ && position_ >= *fail_reads_at_) return {0, 5};
    std::size_t n = std::min({size, chunk_, bytes_.size() - std::min(position_, bytes_.size())});
    std::memcpy(data, bytes_.data() + position_, n);
    position_ += n;
    return {n, 0};
  }
  Status write(const std::uint8_t* data, std::size_t size) override {
    if (written_) written_->append(reinterpret_cast<const char*>(data), size);
    return {};
  }
  Status skip(std::int64_t offset) override {
    position_ += static_cast<std::size_t>(offset);
    return {};
  }
  Status sync() override { return {}; }
  Status close() override { return {}; }
  Permissions permissions() const override { return {}; }
  Status give_permissions(const Permissions&) override { return {}; }

  // Reads from this offset on fail with an input/output error.
  void fail_reads_from(std::size_t offset) { fail_reads_at_ = offset; }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::string* written_;
  std::size_t position_ = 0;
  std::optional<std::size_t> fail_reads_at_;
};

}  // namespace ovrank::testing
