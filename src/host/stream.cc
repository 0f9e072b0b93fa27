#include "host/stream.h"

#include <algorithm>
#include <cstring>

namespace ovrank {

InputStream::InputStream(std::unique_ptr<File> file, std::size_t buffer_size)
    : file_(std::move(file)), buffer_(buffer_size) {}

bool InputStream::fill() {
  if (begin_ < end_) return true;
  if (at_end_ || error_ != 0) return false;
  const ReadResult result = file_->read(buffer_.data(), buffer_.size());
  begin_ = 0;
  end_ = result.count;
  if (result.error != 0) {
    error_ = result.error;
    end_ = 0;
    return false;
  }
  if (result.count == 0) at_end_ = true;
  return end_ > 0;
}

std::size_t InputStream::read_block(std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size && fill()) {
    const std::size_t n = std::min(size - done, end_ - begin_);
    std::memcpy(data + done, buffer_.data() + begin_, n);
    begin_ += n;
    done += n;
  }
  return done;
}

int InputStream::get_byte() {
  if (!fill()) return -1;
  return buffer_[begin_++];
}

int InputStream::peek_byte() {
  if (!fill()) return -1;
  return buffer_[begin_];
}

void InputStream::skip(std::size_t count) {
  if (error_ != 0) return;
  const std::size_t buffered = end_ - begin_;
  if (count <= buffered) {
    begin_ += count;
    return;
  }
  const Status status = file_->skip(static_cast<std::int64_t>(count - buffered));
  begin_ = end_ = 0;
  if (!status.ok()) error_ = status.error;
}

Status InputStream::close() {
  if (!file_) return {};
  const Status status = file_->close();
  file_.reset();
  return status;
}

OutputStream::OutputStream(std::unique_ptr<File> file, std::size_t buffer_size)
    : file_(std::move(file)), buffer_(buffer_size) {}

Status OutputStream::write_out_buffer() {
  if (used_ == 0) return {};
  const Status status = file_->write(buffer_.data(), used_);
  used_ = 0;
  if (!status.ok() && error_ == 0) error_ = status.error;
  return status;
}

void OutputStream::write_block(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const std::size_t n = std::min(size, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, data, n);
    used_ += n;
    data += n;
    size -= n;
    if (used_ == buffer_.size()) write_out_buffer();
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
  const Status closed = file_->close();
  file_.reset();
  return written.ok() ? closed : written;
}

}  // namespace ovrank
