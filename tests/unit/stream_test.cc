#include "host/stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/memory_file.h"

namespace ovrank {
namespace {

using testing::MemoryFile;

// A block takes what was read ahead first, and reads on for the rest only
// when that is not enough.
TEST(InputStream, ABlockTakesWhatWasReadAheadThenReadsOn) {
  InputStream stream(std::make_unique<MemoryFile>("ABCDEFGHIJ"), 4);
  ASSERT_TRUE(stream.fill());
  stream.take(1);
  const auto block = [&](std::size_t size) {
    std::string out(size, '?');
    out.resize(stream.read_block(reinterpret_cast<std::uint8_t*>(out.data()), size));
    return out;
  };
  EXPECT_EQ(block(2), "BC");
  EXPECT_EQ(block(6), "DEFGHI");
  EXPECT_EQ(block(6), "J");
  EXPECT_FALSE(stream.error());
}

// A block larger than the buffer goes out in one write, and a disk that
// fills up gives the outcome a write through the 4096-byte buffer would
// have given: a failure among the full buffers sets the error indicator, a
// failure in the last, partly filled buffer's worth is the flush's.
TEST(OutputStream, BlockFailsWhereTheBufferWouldHavePassedItOn) {
  const std::string block(65405, 'x');  // 15 full buffers and 3965 bytes
  struct Case {
    std::size_t room;
    bool error_indicator;
    bool flush_fails;
  };
  const Case cases[] = {
      {0, true, false},        {61439, true, false}, {61440, false, true},
      {65404, false, true},    {65405, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    auto file = std::make_unique<MemoryFile>("");
    file->limit_room(c.room);
    MemoryFile& seen = *file;
    OutputStream stream(std::move(file));
    stream.write_block(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
    EXPECT_EQ(stream.error(), c.error_indicator);
    EXPECT_EQ(!stream.flush_to_storage().ok(), c.flush_fails);
    EXPECT_EQ(seen.writes(), 1);
  }
}

// Lines that fill the buffer on a full disk: the write that passes the
// full buffer on fails, and the error indicator tells it at once, before
// any flush or close.
TEST(OutputStream, AFullBufferThatCannotGoOutSetsTheErrorIndicator) {
  auto file = std::make_unique<MemoryFile>("");
  file->limit_room(100);
  OutputStream stream(std::move(file));
  for (int line = 0; line < 600; ++line) stream.write_text("AO-10\r\n");
  EXPECT_TRUE(stream.error());
  EXPECT_EQ(stream.error_code(), 28);
}

TEST(OutputStream, SmallBlocksWaitInTheBufferForTheClose) {
  std::string written;
  OutputStream stream(std::make_unique<MemoryFile>("", 4096, &written));
  stream.write_text("AO-10\r\n");
  stream.write_text("UO-11\r\n");
  EXPECT_EQ(written, "");
  ASSERT_TRUE(stream.close().ok());
  EXPECT_EQ(written, "AO-10\r\nUO-11\r\n");
}

// Two writes whose bytes meet at every offset around the end of the
// buffer, the second of them left with every count of bytes once the buffer
// is full: every byte arrives, once and in order.
TEST(OutputStream, EveryByteArrivesWhereverTheBufferFills) {
  for (std::size_t first = 4096 - 12; first <= 4096 + 2; ++first) {
    for (std::size_t second = 1; second <= 14; ++second) {
      SCOPED_TRACE(std::to_string(first) + " bytes, then " + std::to_string(second));
      std::string bytes(first + second, '\0');
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
      std::string written;
      OutputStream stream(std::make_unique<MemoryFile>("", 4096, &written));
      stream.write_text(bytes.substr(0, first));
      stream.write_text(bytes.substr(first));
      ASSERT_TRUE(stream.close().ok());
      EXPECT_EQ(written, bytes);
    }
  }
}

}  // namespace
}  // namespace ovrank
