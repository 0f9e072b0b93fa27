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
  stream.consume(1);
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

}  // namespace
}  // namespace ovrank
