// Buffered input and whole-file output over a host File, with the error
// indicator that C streams have: once a transfer fails the stream remembers
// the first cause, and reaching the end of the data is no failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/host.h"

namespace ovrank {

constexpr std::size_t stream_buffer_size = 4096;

class InputStream {
 public:
  InputStream(std::unique_ptr<File> file, std::size_t buffer_size = stream_buffer_size);

  // Reads up to size bytes and returns how many arrived; fewer at the end of
  // the data or after a failure. What the buffer does not hold is read
  // straight into data, in one read of the file.
  std::size_t read_block(std::uint8_t* data, std::size_t size);

  // The bytes read ahead and not yet taken; fill() reads more when there
  // are none and tells whether there are any now.
  bool fill();
  // At the start of the data, before anything is read ahead or taken: reads
  // on until at least count bytes are read ahead, the data ends or a read
  // fails, however few bytes each read gives.
  void fill_to(std::size_t count);
  const std::uint8_t* buffered() const { return buffer_.get() + begin_; }
  std::size_t buffered_size() const { return end_ - begin_; }
  void consume(std::size_t count) { begin_ += count; }

  bool error() const { return error_ != 0; }
  ErrorCode error_code() const { return error_; }
  Status close();

 private:
  ReadResult read_from_file(std::uint8_t* data, std::size_t size);

  std::unique_ptr<File> file_;
  // Taken at the first read that needs it, and never cleared: reads fill it.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t buffer_size_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  ErrorCode error_ = 0;
};

// A file the program writes in one block, which goes out in one write, with
// the outcome that a write through a 4,096-byte buffer would have had: a
// failure among the full buffers' worth sets the error indicator at once,
// and one in the rest, which the buffer would still have held, is the
// failure of the next flush or close.
class OutputStream {
 public:
  explicit OutputStream(std::unique_ptr<File> file) : file_(std::move(file)) {}

  void write_block(const std::uint8_t* data, std::size_t size);

  bool error() const { return error_ != 0; }
  ErrorCode error_code() const { return error_; }
  // Gives the file the permissions, after its bytes: a write after them
  // could clear the set-user-ID and set-group-ID bits.
  Status give_permissions(const Permissions& permissions);
  // Makes the file durable.
  Status flush_to_storage();
  // Releases the file.
  Status close();

 private:
  // The failure that the buffer would have met at the flush or the close.
  Status left_over();

  std::unique_ptr<File> file_;
  ErrorCode error_ = 0;
  ErrorCode left_over_ = 0;
};

}  // namespace ovrank
