// A database that gives fewer bytes than its size promised, without a cause
// from the host (a file that shrank after it was measured): every run that
// reads it stops before it changes anything, the update and the preview
// with the host's text for an input/output error.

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

TEST(ShortRead, OfTheDatabaseStopsEveryRunBeforeAnyChange) {
  struct Case {
    RunKind kind;
    std::vector<std::string> arguments;
    std::string err;
    std::string out;
  } const cases[] = {
      {RunKind::update_with_backup, {}, with_cause(texts::error_reading_database, EIO), banner},
      {RunKind::update, {"--dry-run"}, with_cause(texts::error_reading_database, EIO), banner},
      {RunKind::export_run, {}, texts::error_reading_database, banner + texts::scanning},
  };
  for (const Case& c : cases) {
    for (const std::size_t cut : cuts()) {
      SCOPED_TRACE(std::string(run_name(c.kind)) + (c.arguments.empty() ? "" : " --dry-run") +
                   ", reads end at " + std::to_string(cut));
      FakeHost host;
      lay_out(host, c.kind);
      const Snapshot before = host.snapshot();
      host.cut_reads(database_path, cut);
      EXPECT_EQ(run(host, c.arguments), 1);
      EXPECT_EQ(host.err(), c.err);
      EXPECT_EQ(host.out(), c.out);
      EXPECT_TRUE(same_files(host.snapshot(), before));
    }
  }
}

}  // namespace
}  // namespace ovrank::fault
