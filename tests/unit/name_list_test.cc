#include "files/name_list.h"

#include <gtest/gtest.h>

#include "support/memory_file.h"
#include "support/reference_model.h"

namespace ovrank {
namespace {

using testing::MemoryFile;

// Every name the list yields, with "!" before those that came from a long
// line, and "<end>" or "<failed>" for how the reading stopped; or
// "<UTF-16>" alone for a list that its first bytes show to be no text.
std::vector<std::string> read_all(const std::string& bytes, std::size_t chunk = 4096,
                                  std::optional<std::size_t> fail_at = std::nullopt) {
  auto file = std::make_unique<MemoryFile>(bytes, chunk);
  if (fail_at) file->fail_reads_from(*fail_at);
  InputStream stream(std::move(file), chunk);
  NameListReader reader(stream);
  if (reader.read_start() == NameListReader::Start::utf16) return {"<UTF-16>"};
  std::vector<std::string> out;
  for (;;) {
    ListEntry e = reader.read_name();
    if (e.kind == ListEntry::Kind::end) {
      out.push_back("<end>");
      return out;
    }
    if (e.kind == ListEntry::Kind::failed) {
      out.push_back("<failed>");
      return out;
    }
    out.push_back((e.long_line ? "!" : "") + std::string(e.name.view()));
  }
}

using Names = std::vector<std::string>;

TEST(NameListReader, ReadsNamesByTheTextRules) {
  struct Case {
    const char* what;
    std::string bytes;
    Names names;
  };
  const std::string nineteen = "ABCDEFGHIJKLMNOPQRS";
  const Case cases[] = {
      {"CR LF", "AO-10\r\nUO-11\r\n", {"AO-10", "UO-11", "<end>"}},
      {"bare LF", "AO-10\nUO-11\n", {"AO-10", "UO-11", "<end>"}},
      {"trailing blanks and tab", "AO-10   \r\nAO-10\t\r\n", {"AO-10", "AO-10", "<end>"}},
      {"leading blanks stay", "  AO-10\r\n", {"  AO-10", "<end>"}},
      {"empty and blank lines", "\r\n        \r\nX\r\n", {"", "", "X", "<end>"}},
      {"25 characters", nineteen + "TUVWXY\r\nNEXT\r\n", {"!" + nineteen, "NEXT", "<end>"}},
      {"exactly 19", nineteen + "\r\nNEXT\r\n", {"!" + nineteen, "NEXT", "<end>"}},
      {"exactly 19, bare LF", nineteen + "\nNEXT\n", {"!" + nineteen, "NEXT", "<end>"}},
      {"18 characters", nineteen.substr(0, 18) + "\r\nNEXT\r\n", {nineteen.substr(0, 18), "NEXT", "<end>"}},
      {"18 blanks", std::string(18, ' ') + "\r\nNEXT\r\n", {"", "NEXT", "<end>"}},
      {"18 and a blank", nineteen.substr(0, 18) + " \r\n", {"!" + nineteen.substr(0, 18) + " ", "<end>"}},
      {"last line without line end", "AO-10\r\nUO-11  ", {"AO-10", "!UO-11  ", "<end>"}},
      {"a CR as the last byte", "AO-10\r", {"!AO-10\r", "<end>"}},
      {"a CR before Ctrl-Z", "AO-10\r\x1A", {"!AO-10\r", "<end>"}},
      {"CR CR LF", "AO-10\r\r\n", {"AO-10", "<end>"}},
      {"lone CR inside", "A\rB\r\n", {"A\rB", "<end>"}},
      {"high byte kept", "SAT\xE9\r\n", {"SAT\xE9", "<end>"}},
      {"Ctrl-Z after the last line", "AO-10\r\n\x1A", {"AO-10", "<end>"}},
      {"Ctrl-Z in the middle", "AO-10\r\nUO\x1AXX\r\nFO-20\r\n", {"AO-10", "!UO", "<end>"}},
      {"zero byte inside a line", std::string("AB\0CD\r\nNEXT\r\n", 13), {"AB", "NEXT", "<end>"}},
      {"zero byte in a long line", std::string("AB\0", 3) + "CDEFGHIJKLMNOPQRSTUV\r\nNEXT\r\n",
       {"!AB", "NEXT", "<end>"}},
      {"empty file", "", {"<end>"}},
      {"only Ctrl-Z", "\x1A" "AO-10\r\n", {"<end>"}},
  };
  // However the reads cut the bytes, the names are the same: with reads of
  // 6 bytes the CR of "AO-10\r" ends the first read, with 18 the CR LF after
  // 18 characters comes in a read of its own.
  const std::size_t chunks[] = {4096, 1, 2, 3, 6, 18, 19, 20, 21};
  for (const Case& c : cases) {
    for (const std::size_t chunk : chunks)
      EXPECT_EQ(read_all(c.bytes, chunk), c.names) << c.what << ", reads of " << chunk;
    // The tests' model of the reader, which the other tests judge by, reads
    // the same.
    Names modelled;
    const model::ListRead read = model::read_list(c.bytes);
    std::size_t long_lines = 0;
    for (std::size_t i = 0; i < read.names.size(); ++i) {
      const bool long_line = c.names[i].rfind('!', 0) == 0;
      modelled.push_back((long_line ? "!" : "") + read.names[i]);
      long_lines += long_line ? 1 : 0;
    }
    modelled.push_back("<end>");
    EXPECT_EQ(modelled, c.names) << c.what << ", by the model";
    EXPECT_EQ(read.long_lines.size(), long_lines) << c.what << ", by the model";
  }
}

// Only the two UTF-16 byte-order marks make a list UTF-16, and only the
// whole UTF-8 mark is passed over: any other first bytes are names.
TEST(NameListReader, FirstBytesTellUnicodeTextFromNames) {
  struct Case {
    const char* what;
    std::string bytes;
    Names names;
  };
  const Case cases[] = {
      {"UTF-16 LE", "\xFF\xFE" "A", {"<UTF-16>"}},
      {"UTF-16 BE", "\xFE\xFF" "A", {"<UTF-16>"}},
      {"a UTF-16 mark alone", "\xFF\xFE", {"<UTF-16>"}},
      {"0xFF, then no 0xFE", "\xFF" "A\r\n", {"\xFF" "A", "<end>"}},
      {"0xFE, then no 0xFF", "\xFE" "A\r\n", {"\xFE" "A", "<end>"}},
      {"0xFF twice", "\xFF\xFF\r\n", {"\xFF\xFF", "<end>"}},
      {"0xFE twice", "\xFE\xFE\r\n", {"\xFE\xFE", "<end>"}},
      {"0xFE second", "A\xFE\r\n", {"A\xFE", "<end>"}},
      {"0xFF second", "A\xFF\r\n", {"A\xFF", "<end>"}},
      {"UTF-8 mark", "\xEF\xBB\xBF" "AO-10\r\n", {"AO-10", "<end>"}},
      {"a UTF-8 mark alone", "\xEF\xBB\xBF", {"<end>"}},
      {"a UTF-8 mark's last two bytes", "A\xBB\xBF\r\n", {"A\xBB\xBF", "<end>"}},
      {"a UTF-8 mark's last byte", "AB\xBF\r\n", {"AB\xBF", "<end>"}},
      {"a UTF-8 mark's first two bytes", "\xEF\xBB" "A\r\n", {"\xEF\xBB" "A", "<end>"}},
      {"a UTF-8 mark without its second byte", "\xEF" "A\xBF\r\n", {"\xEF" "A\xBF", "<end>"}},
  };
  // However few bytes the first reads give.
  for (const Case& c : cases)
    for (const std::size_t chunk : {std::size_t(4096), std::size_t(1), std::size_t(2)})
      EXPECT_EQ(read_all(c.bytes, chunk), c.names) << c.what << ", reads of " << chunk;
}

TEST(NameListReader, AFailedReadIsNotTheEndOfTheData) {
  EXPECT_EQ(read_all("AO-10\r\nUO-11\r\n", 4, 0), (Names{"<failed>"}));
  EXPECT_EQ(read_all("AO-10\r\nUO-11\r\n", 4, 8), (Names{"AO-10", "<failed>"}));
  // A failure while the rest of a long line is discarded.
  EXPECT_EQ(read_all("ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n", 4, 20), (Names{"<failed>"}));
}

// A file that has more to give after it gave its end, as a pipe whose
// writer goes on may: once the reader met the end, it reads nothing more.
TEST(NameListReader, ReadsNothingAfterTheEndOfTheData) {
  class EndThenMore : public testing::MemoryFile {
   public:
    EndThenMore() : MemoryFile("AO-10\r\n") {}
    ReadResult read(std::uint8_t* data, std::size_t size) override {
      const ReadResult result = MemoryFile::read(data, size);
      if (result.count == 0 && !ended_) {
        ended_ = true;
        more_ = std::make_unique<MemoryFile>("UO-11\r\n");
        return result;
      }
      return more_ ? more_->read(data, size) : result;
    }

   private:
    bool ended_ = false;
    std::unique_ptr<MemoryFile> more_;
  };
  InputStream list(std::make_unique<EndThenMore>());
  NameListReader reader(list);
  reader.read_start();
  EXPECT_EQ(reader.read_name().name.view(), "AO-10");
  EXPECT_EQ(reader.read_name().kind, ListEntry::Kind::end);
  EXPECT_EQ(reader.read_name().kind, ListEntry::Kind::end);
}

TEST(NameListWriter, WritesCrLfAfterEachNameAndForAnLfInside) {
  std::string written;
  const std::string nineteen_line_feeds(19, '\n');
  for (const std::string& name : {std::string("AO-10"), std::string("A\nB"), std::string("\nC\n"),
                                  nineteen_line_feeds})
    append_list_line(written, name);
  // The longest name there is makes the longest line.
  std::string longest;
  append_list_line(longest, nineteen_line_feeds);
  EXPECT_EQ(longest.size(), longest_list_line);
  std::string expected = "AO-10\r\nA\r\nB\r\n\r\nC\r\n\r\n";
  for (int i = 0; i < 20; ++i) expected += "\r\n";
  EXPECT_EQ(written, expected);
}

}  // namespace
}  // namespace ovrank
