/*
 * Moves bytes between a caller and a File through a lazily allocated buffer, skipping it when a
 * direct transfer will do. Input keeps its unread bytes between begin_ and end_, and an end or
 * error stops further reads of the file. Output gathers bytes up to used_; permissions, sync and
 * close first pass them on through write_out_buffer, so that a late write failure reaches the
 * caller as a Status.
 */
#include "host/stream.h"

#include <algorithm>
#include <cstring>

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

std::size_t InputStream::read_block(std::uint8_t* data, std::size_t size) {
  std::size_t done = std::min(size, buffered_size());
  if (done > 0) std::memcpy(data, buffered(), done);
  take(done);
  if (done == size || at_end_ || error_ != 0) return done;
  // With 30 bytes buffered and 100 wanted, this asks the file for the other 70, to land at data +
  // 30.
  const ReadResult result = read_from_file(data + done, size - done);
  return done + (result.error != 0 ? 0 : result.count);
}

Status InputStream::close() {
  if (!file_) return {};
  const Status status = file_->close();
  file_.reset();
  return status;
}

OutputStream::OutputStream(std::unique_ptr<File> file, std::size_t buffer_size)
    : file_(std::move(file)), buffer_size_(buffer_size) {}

Status OutputStream::give_permissions(const Permissions& permissions) {
  const Status written = write_out_buffer();
  if (!written.ok()) return written;
  return file_->give_permissions(permissions);
}

Status OutputStream::write_out_buffer() {
  if (left_over_ != 0) {
    const Status failed{left_over_};
    left_over_ = 0;
    return failed;
  }
  if (used_ == 0) return {};
  const WriteResult result = file_->write(buffer_.get(), used_);
  // Emptied even when the write failed, so write_block has room again and its loop moves on.
  used_ = 0;
  if (!result.ok() && error_ == 0) error_ = result.error;
  return {result.error};
}

// A whole block in one write, with the outcome a write through the buffer
// would have had: what fails among the full buffers' worth sets the error
// indicator, what fails in the rest is the failure of the next flush or
// close, where the buffer would have passed that rest on.
void OutputStream::write_straight(const std::uint8_t* data, std::size_t size) {
  const WriteResult result = file_->write(data, size);
  if (result.ok()) return;
  // With a 4096-byte buffer and 10000 bytes, the limit is 8192: a failure after 5000 bytes sets
  // error_, one after 9000 goes to left_over_.
  if (result.count < size - size % buffer_size_) {
    if (error_ == 0) error_ = result.error;
  } else {
    left_over_ = result.error;
  }
}

void OutputStream::write_block(const std::uint8_t* data, std::size_t size) {
  // Only an empty buffer may be bypassed, or these bytes would overtake earlier ones.
  if (used_ == 0 && size >= buffer_size_) return write_straight(data, size);
  if (!buffer_) buffer_.reset(new std::uint8_t[buffer_size_]);
  while (size > 0) {
    const std::size_t n = std::min(size, buffer_size_ - used_);
    std::memcpy(buffer_.get() + used_, data, n);
    used_ += n;
    data += n;
    size -= n;
    if (used_ == buffer_size_) write_out_buffer();
  }
}

void OutputStream::write_text(const std::string& text) {
  write_block(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

Status OutputStream::flush_to_storage() {
  const Status written = write_out_buffer();
  if (!written.ok()) return written;
  return file_->sync();
}

Status OutputStream::close() {
  if (!file_) return {};
  const Status written = write_out_buffer();
  // The file is closed even after a failed write, whose cause is the one returned.
  const Status closed = file_->close();
  file_.reset();
  return written.ok() ? closed : written;
}

}  // namespace ovrank
