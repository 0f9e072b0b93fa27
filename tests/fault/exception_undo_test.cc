// Anything thrown while the old database is only the backup (no memory, a
// broken promise) is undone as the program's own failures are: the old
// database is back under its name, and the list is kept. A shortage of
// memory then ends the run with its message, anything else with one line
// that names it as an internal error; the program never aborts.

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "fault/scenario.h"

namespace ovrank::fault {
namespace {

// The calls of a clean update after the rename of the database to its
// backup, by number, up to the release of the interrupts, which comes from
// a destructor and never throws.
std::vector<std::pair<long, std::string>> calls_after_the_first_rename() {
  FakeHost clean;
  lay_out(clean, RunKind::update);
  EXPECT_EQ(run(clean), 0) << clean.err();
  const std::vector<std::string>& log = clean.log();
  std::vector<std::pair<long, std::string>> calls;
  bool renamed = false;
  for (std::size_t i = 0; i < log.size() && log[i] != "release_interrupts"; ++i) {
    if (renamed) calls.emplace_back(static_cast<long>(i) + 1, log[i]);
    if (log[i] == "rename_file " + database_path + " -> " + backup_path) renamed = true;
  }
  return calls;
}

TEST(ExceptionUndo, AnyExceptionAfterTheFirstChangeIsUndone) {
  const Expected& e = expected();
  const auto calls = calls_after_the_first_rename();
  ASSERT_FALSE(calls.empty());
  for (const bool out_of_memory : {true, false}) {
    for (const auto& [n, call] : calls) {
      SCOPED_TRACE(call);
      FakeHost host;
      lay_out(host, RunKind::update);
      if (out_of_memory)
        host.throw_at_call(n, [] { throw std::bad_alloc(); });
      else
        host.throw_at_call(n, [] { throw std::logic_error("broken promise"); });
      EXPECT_EQ(run_program(host, {}), 1);
      EXPECT_FALSE(host.interrupts_held());
      EXPECT_FALSE(host.exists(new_database_path));
      EXPECT_EQ(host.file(backup_path) == e.old_db, host.file(database_path) == e.update.database);
      if (host.file(database_path) == e.update.database) continue;  // it was already in place
      EXPECT_EQ(host.file(database_path), e.old_db);
      EXPECT_EQ(host.file(list_path), e.list.bytes);
      EXPECT_FALSE(host.exists(backup_path));
      EXPECT_EQ(host.err(), out_of_memory ? texts::no_memory
                                          : "ovrank: internal error: broken promise\n");
    }
  }
}

}  // namespace
}  // namespace ovrank::fault
