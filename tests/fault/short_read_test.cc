// A database that gives fewer bytes than its size promised, without a cause
// from the host (a file that shrank after it was measured): the update and
// the preview stop with the host's text for an input/output error.

#include <gtest/gtest.h>

#include <cerrno>

#include "fault/scenario.h"

namespace ovrank::fault {
namespace {

// Offsets where the reads of the database end: at its start, inside the
// header and leading records, right after them, and one byte short.
std::vector<std::size_t> cuts() {
  const std::size_t prefix = 5 + 2 * 150;
  return {0, 1, prefix - 1, prefix, prefix + 1, expected().old_db.size() - 1};
}

TEST(ShortRead, OfTheBackupUndoesTheUpdate) {
  const Expected& e = expected();
  for (const std::size_t cut : cuts()) {
    SCOPED_TRACE("reads end at " + std::to_string(cut));
    FakeHost host;
    lay_out(host, RunKind::update);
    host.cut_reads(backup_path, cut);
    EXPECT_EQ(run(host), 1);
    EXPECT_EQ(host.err(), with_cause(texts::error_reading_backup, EIO));
    EXPECT_EQ(host.out(), banner + updating);
    EXPECT_EQ(host.file(database_path), e.old_db);
    EXPECT_EQ(host.file(list_path), e.list.bytes);
    EXPECT_FALSE(host.exists(backup_path));
    EXPECT_FALSE(host.exists(new_database_path));
  }
}

TEST(ShortRead, OfTheDatabaseEndsThePreview) {
  for (const std::size_t cut : cuts()) {
    SCOPED_TRACE("reads end at " + std::to_string(cut));
    FakeHost host;
    lay_out(host, RunKind::update);
    const Snapshot before = snapshot(host);
    host.cut_reads(database_path, cut);
    EXPECT_EQ(run(host, {"--dry-run"}), 1);
    EXPECT_EQ(host.err(), with_cause(texts::error_reading_database, EIO));
    EXPECT_EQ(host.out(), banner);
    EXPECT_EQ(snapshot(host), before);
  }
}

}  // namespace
}  // namespace ovrank::fault
