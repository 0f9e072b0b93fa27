// Buffered streams over a host File, with the error indicator that C
// streams have: once a transfer fails the stream remembers the first cause,
// and reaching the end of the data is no failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace ovrank {

constexpr std::size_t stream_buffer_size = 4096;

class InputStream {
 public:
  InputStream(std::unique_ptr<File> file, std::size_t buffer_size = stream_buffer_size);

  // Reads up to size bytes and returns how many arrived; fewer at the end of
  // the data or after a failure.
  std::size_t read_block(std::uint8_t* data, std::size_t size);
  // The next byte, or -1 at the end of the data or after a failure.
  int get_byte();
  // The next byte without taking it, or -1 as get_byte.
  int peek_byte();
  // Moves forward without reading what is skipped when it is not buffered.
  void skip(std::size_t count);

  bool error() const { return error_ != 0; }
  ErrorCode error_code() const { return error_; }
  Status close();

 private:
  bool fill();

  std::unique_ptr<File> file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  ErrorCode error_ = 0;
};

class OutputStream {
 public:
  OutputStream(std::unique_ptr<File> file, std::size_t buffer_size = stream_buffer_size);

  // Passes the buffer on to the file whenever it fills; a failure there sets
  // the error indicator and drops what could not be written.
  void write_block(const std::uint8_t* data, std::size_t size);
  void write_text(const std::string& text);

  bool error() const { return error_ != 0; }
  ErrorCode error_code() const { return error_; }
  // Writes out the buffer and makes the file durable.
  Status flush_to_storage();
  // Writes out the buffer and releases the file.
  Status close();

 private:
  Status write_out_buffer();

  std::unique_ptr<File> file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  ErrorCode error_ = 0;
};

}  // namespace ovrank
