#include "host/stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ovrank {

InputStream::InputStream(std::unique_ptr<File> file, std::size_t buffer_size)
    : file_(std::move(file)), buffer_size_(buffer_size) {}

ReadResult InputStream::read_from_file(std::uint8_t* data, std::size_t size) {
  const ReadResult result = file_->read(data, size);
  if (result.error != 0) error_ = result.error;
  // A short read is not the end; only a read that brings nothing is.
  if (result.error == 0 && result.count == 0) at_end_ = true;
  return result;
}

bool InputStream::fill() {
  if (begin_ < end_) return true;
  if (at_end_ || error_ != 0) return false;
  if (!buffer_) buffer_.reset(new std::uint8_t[buffer_size_]);
  const ReadResult result = read_from_file(buffer_.get(), buffer_size_);
  begin_ = 0;
  // Bytes that arrived before a failure are not offered.
  end_ = result.error != 0 ? 0 : result.count;
  return end_ > 0;
}

void InputStream::fill_to(std::size_t count) {
  buffer_size_ = std::max(buffer_size_, count);
  buffer_.reset(new std::uint8_t[buffer_size_]);
  while (end_ < count && !at_end_ && error_ == 0) {
    const ReadResult result = read_from_file(buffer_.get() + end_, buffer_size_ - end_);
    if (result.error == 0) end_ += result.count;
  }
}

std::size_t InputStream::read_block(std::uint8_t* data, std::size_t size) {
  const std::size_t done = std::min(size, buffered_size());
  if (done > 0) std::memcpy(data, buffered(), done);
  consume(done);
  if (done == size) return done;
  const ReadResult result = read_from_file(data + done, size - done);
  return done + (result.error != 0 ? 0 : result.count);
}

Status InputStream::close() {
  if (!file_) return {};
  const Status status = file_->close();
  file_.reset();
  return status;
}

void OutputStream::write_block(const std::uint8_t* data, std::size_t size) {
  const WriteResult result = file_->write(data, size);
  if (result.ok()) return;
  if (result.count < size - size % stream_buffer_size) {
    if (error_ == 0) error_ = result.error;
  } else if (left_over_ == 0) {
    left_over_ = result.error;
  }
}

Status OutputStream::left_over() { return {std::exchange(left_over_, 0)}; }

Status OutputStream::give_permissions(const Permissions& permissions) {
  const Status written = left_over();
  if (!written.ok()) return written;
  return file_->give_permissions(permissions);
}

Status OutputStream::flush_to_storage() {
  const Status written = left_over();
  if (!written.ok()) return written;
  return file_->sync();
}

Status OutputStream::close() {
  if (!file_) return {};
  const Status written = left_over();
  const Status closed = file_->close();
  file_.reset();
  return written.ok() ? closed : written;
}

}  // namespace ovrank
