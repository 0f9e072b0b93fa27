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
  WriteResult write(const std::uint8_t* data, std::size_t size) override {
    ++writes_;
    if (room_ && *room_ < size) {
      if (written_) written_->append(reinterpret_cast<const char*>(data), *room_);
      const std::size_t count = *room_;
      *room_ = 0;
      return {count, 28};  // no space left
    }
    if (room_) *room_ -= size;
    if (written_) written_->append(reinterpret_cast<const char*>(data), size);
    return {size, 0};
  }
  Status sync() override { return {}; }
  Status close() override { return {}; }
  Status give_permissions(const Permissions&) override { return {}; }
  FileStatus status() override {
    FileStatus status;
    status.kind = FileStatus::Kind::file;
    status.size = bytes_.size();
    return status;
  }

  // Reads from this offset on fail with an input/output error.
  void fail_reads_from(std::size_t offset) { fail_reads_at_ = offset; }
  // Writes fill this many bytes, then fail as on a full disk.
  void limit_room(std::size_t bytes) { room_ = bytes; }
  // How many writes were asked of the file.
  int writes() const { return writes_; }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::string* written_;
  std::size_t position_ = 0;
  std::optional<std::size_t> fail_reads_at_;
  std::optional<std::size_t> room_;
  int writes_ = 0;
};

}  // namespace ovrank::testing
