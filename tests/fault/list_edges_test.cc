// The ends of the name list: a list cut short at every length, a line past
// the 198th, and an exported list whose end falls on every offset around
// the 4096 bytes that the output stream writes at a time.

#include <gtest/gtest.h>

#include <cerrno>

#include "fault/scenario.h"

namespace ovrank::fault {
namespace {

// The names a list cut after some bytes reads back as, and the warnings
// about its long lines, by the tests' model of the reader.
struct CutList {
  std::vector<std::string> names;
  std::string warnings;
};

CutList read_back(const std::string& bytes) {
  const model::ListRead read = model::read_list(bytes);
  CutList list{read.names, ""};
  for (const std::string& shown : read.long_lines) list.warnings += testing::long_line_warning(shown);
  return list;
}

// Cut at any length, the list makes the database its names make; failing
// at any offset, it stops the update before anything has changed.
TEST(ListEdges, EveryLengthOfAListEndsInItsDatabaseOrACleanError) {
  const Expected& e = expected();
  for (std::size_t length = 0; length <= e.list.bytes.size(); ++length) {
    SCOPED_TRACE("list of " + std::to_string(length) + " bytes");
    FakeHost cut;
    lay_out(cut, RunKind::update);
    cut.put_file(list_path, e.list.bytes.substr(0, length));
    const CutList list = read_back(e.list.bytes.substr(0, length));
    const model::Update update = model::updated(e.old_db, list.names);
    ASSERT_EQ(run(cut), 0) << cut.err();
    EXPECT_EQ(cut.err(), list.warnings);
    EXPECT_EQ(cut.out(), banner + updating + update.report + list_deleted);
    EXPECT_TRUE(same_bytes(cut.file(database_path), update.database));
    EXPECT_TRUE(same_bytes(cut.file(backup_path), e.old_db));

    FakeHost failing;
    lay_out(failing, RunKind::update);
    const Snapshot before = failing.snapshot();
    failing.cut_reads(list_path, length, EIO);
    EXPECT_EQ(run(failing), 1);
    EXPECT_EQ(failing.err(), with_cause(texts::cant_read_list, EIO));
    EXPECT_EQ(failing.out(), banner);
    EXPECT_TRUE(same_files(failing.snapshot(), before));
  }
}

// Lines past the 198th are not read at all: a long one gives no warning.
TEST(ListEdges, ALongLineAfterThe198thIsNeverRead) {
  const Expected& e = expected();
  std::vector<std::string> names;
  std::string bytes;
  for (int i = 0; i < 198; ++i) {
    names.push_back(i % 2 ? "OBJ-" + std::to_string(100 + i % 40) : "NEW-" + std::to_string(i));
    bytes += names.back() + "\r\n";
  }
  bytes += "A LINE THAT IS FAR TOO LONG FOR A NAME\r\nAO-10\r\n";
  FakeHost host;
  lay_out(host, RunKind::update);
  host.put_file(list_path, bytes);
  ASSERT_EQ(run(host), 0) << host.err();
  EXPECT_EQ(host.err(), "");
  EXPECT_TRUE(same_bytes(host.file(database_path), model::updated(e.old_db, names).database));
}

// 198 names of 18 and 19 characters whose lines end exactly at `end`.
std::string database_listing_up_to(std::size_t end) {
  const std::size_t long_lines = end - 198 * 20;  // lines of 21 bytes
  tools::OrbBuilder builder(150);
  for (std::size_t k = 0; k < 198; ++k) {
    const std::string number = std::to_string(1000 + k);
    builder.slot(static_cast<int>(k), (k < long_lines ? "LONGER-NAME-" : "SHORT-NAME-") + number +
                                          "SAT");
  }
  return builder.str();
}

TEST(ListEdges, AnExportedListIsWholeWhereverItEnds) {
  for (std::size_t end = 4096 - 21; end <= 4096 + 21; ++end) {
    SCOPED_TRACE("a list of " + std::to_string(end) + " bytes");
    const std::string database = database_listing_up_to(end);
    const std::string list = model::exported_list(database);
    ASSERT_EQ(list.size(), end);
    FakeHost host;
    host.set_environment("ORVESSA", "/db");
    host.make_directory("/db");
    host.put_file(database_path, database);
    ASSERT_EQ(run(host), 0) << host.err();
    EXPECT_TRUE(same_bytes(host.file(list_path), list));
  }
}

// A list saved as UTF-16 would read as names that no slot has and delete
// every satellite: each run that reads it refuses it with nothing changed.
// A UTF-8 byte-order mark is only passed over.
TEST(ListEdges, UnicodeTextIsRefusedAndAByteOrderMarkPassedOver) {
  const Expected& e = expected();
  auto utf16 = [&](const std::string& list, bool little_endian) {
    std::string text = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : list) text += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
    return text;
  };
  const std::vector<std::string> runs[] = {{}, {"--dry-run"}, {"--edit", "--yes"}};
  for (const std::vector<std::string>& arguments : runs) {
    const std::string name = arguments.empty() ? "update" : arguments[0];
    // An emptied list saved as UTF-16 is its byte-order mark alone.
    for (const std::string& list : {e.list.bytes, std::string()})
      for (const bool little_endian : {true, false}) {
        SCOPED_TRACE(name + (little_endian ? ", UTF-16 LE" : ", UTF-16 BE") +
                     (list.empty() ? ", empty" : ""));
        FakeHost host;
        lay_out(host, RunKind::update_with_backup);
        host.put_file(list_path, utf16(list, little_endian));
        const Snapshot before = host.snapshot();
        EXPECT_EQ(run(host, arguments), 1);
        EXPECT_EQ(host.err(), texts::list_is_utf16);
        EXPECT_TRUE(same_files(host.snapshot(), before));
      }
    SCOPED_TRACE(name + ", byte-order mark");
    FakeHost plain;
    lay_out(plain, RunKind::update_with_backup);
    ASSERT_EQ(run(plain, arguments), 0) << plain.err();
    FakeHost marked;
    lay_out(marked, RunKind::update_with_backup);
    marked.put_file(list_path, "\xEF\xBB\xBF" + e.list.bytes);
    EXPECT_EQ(run(marked, arguments), 0) << marked.err();
    EXPECT_EQ(marked.out(), plain.out());
    EXPECT_EQ(marked.err(), plain.err());
    EXPECT_TRUE(same_bytes(marked.file(database_path), plain.file(database_path)));
    EXPECT_TRUE(same_bytes(marked.file(backup_path), plain.file(backup_path)));
  }
}

}  // namespace
}  // namespace ovrank::fault
