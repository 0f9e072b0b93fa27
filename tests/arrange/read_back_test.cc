// What a list line holding a text reads back as, against the list reader
// itself: the name that the arranger puts in the list for a typed one.
#include "files/name_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/memory_file.h"

namespace ovrank {
namespace {

// The name that the list reader makes of a list holding this one line.
std::string read_by_the_reader(const std::string& line) {
  InputStream stream(std::make_unique<testing::MemoryFile>(line + "\r\n"));
  NameListReader reader(stream);
  return std::string(reader.read_name().name.view());
}

TEST(ReadBack, GivesWhatTheListReaderMakesOfTheLine) {
  const std::string eighteen = "ABCDEFGHIJKLMNOPQR";
  const struct {
    std::string line;
    std::string name;
  } cases[] = {
      {"AO-10", "AO-10"},
      {"AO-10 ", "AO-10"},
      {"AO-10\t \r\v\f", "AO-10"},
      {"  AO-10", "  AO-10"},
      {"      ", ""},
      {"", ""},
      {"AO 10", "AO 10"},
      {eighteen, eighteen},
      {eighteen.substr(0, 17) + " ", eighteen.substr(0, 17)},
      // 19 characters and more: the first 19, blanks and all.
      {eighteen + " ", eighteen + " "},
      {eighteen + "ST", eighteen + "S"},
      {eighteen + "      ", eighteen + " "},
      {std::string(19, ' '), std::string(19, ' ')},
      // A zero byte ends the name, after the blanks at the line's end went.
      {std::string("AB\0CD", 5), "AB"},
      {std::string("AB \0 ", 5), "AB "},
      {std::string("\0AB", 3), ""},
      {"M\xe9t\xe9o \xe9", "M\xe9t\xe9o \xe9"},
      {"CR\rIN", "CR\rIN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(std::string(read_back(c.line).view()), c.name);
    EXPECT_EQ(read_by_the_reader(c.line), c.name);
  }
}

}  // namespace
}  // namespace ovrank
