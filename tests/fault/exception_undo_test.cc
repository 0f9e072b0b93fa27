// Anything thrown that the program does not expect (no memory, a broken
// promise, something that is no std::exception at all) ends the run with
// one message and status 1; it never aborts. Thrown while the old database
// is only the backup, it is undone first, as the program's own failures
// are: the old database is back under its name, and the list is kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>

#include "fault/scenario.h"

namespace ovrank::fault {
namespace {

struct Thrown {
  const char* what;
  std::function<void()> thrower;
  std::string message;
};

const std::vector<Thrown>& thrown_kinds() {
  static const std::vector<Thrown> kinds = {
      {"no memory", [] { throw std::bad_alloc(); }, texts::no_memory},
      {"a broken promise", [] { throw std::logic_error("broken promise"); },
       texts::fill(texts::internal_error, {"broken promise"})},
      {"no std::exception", [] { throw 7; },
       texts::fill(texts::internal_error, {texts::unknown_exception})},
  };
  return kinds;
}

std::vector<std::string> clean_update_log() {
  FakeHost clean;
  lay_out(clean, RunKind::update);
  EXPECT_EQ(run(clean), 0) << clean.err();
  return clean.log();
}

long number_of(const std::vector<std::string>& log, const std::string& call) {
  const auto it = std::find(log.begin(), log.end(), call);
  EXPECT_NE(it, log.end()) << call;
  return it - log.begin() + 1;
}

// Thrown at every call of an update but the release of the interrupts,
// which comes from a destructor and never throws.
TEST(ExceptionUndo, AnythingThrownEndsTheRunWithOneMessageAndTheDataWhole) {
  const Expected& e = expected();
  const std::vector<std::string> log = clean_update_log();
  for (const Thrown& kind : thrown_kinds()) {
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i] == "release_interrupts") continue;
      const std::string where = std::string(kind.what) + " at call " + std::to_string(i + 1) + ": " + log[i];
      FakeHost host;
      lay_out(host, RunKind::update);
      const Snapshot before = host.snapshot();
      host.throw_at_call(static_cast<long>(i) + 1, kind.thrower);
      EXPECT_EQ(run(host), 1) << where;
      EXPECT_EQ(host.err(), kind.message) << where;
      EXPECT_FALSE(host.interrupts_held()) << where;
      if (host.file(database_path) != e.update.database) {
        EXPECT_TRUE(same_files(host.snapshot(), before)) << where;
        continue;
      }
      // The new database was in place already: the update stands.
      EXPECT_TRUE(same_bytes(host.file(backup_path), e.old_db)) << where;
      EXPECT_FALSE(host.exists(new_database_path)) << where;
    }
  }
}

// A stop signal that waits for the files to be whole lets the message out
// first, followed by what the undo itself had to say.
TEST(ExceptionUndo, TheMessageFollowsTheUndoAndComesBeforeAWaitingSignal) {
  const Expected& e = expected();
  const std::vector<std::string> log = clean_update_log();
  const long held = number_of(log, "hold_interrupts");
  const long written = number_of(log, "write " + new_database_path);
  const std::string message = texts::fill(texts::internal_error, {"broken promise"});
  for (const bool back_fails : {false, true}) {
    SCOPED_TRACE(back_fails ? "the rename back fails" : "the rename back works");
    FakeHost host;
    lay_out(host, RunKind::update);
    host.interrupt_at_call(held + 1);
    host.throw_at_call(written, [] { throw std::logic_error("broken promise"); });
    if (back_fails) host.fail_calls_starting("rename " + backup_path + " -> " + database_path, EACCES);
    EXPECT_EQ(run(host), -1);
    EXPECT_FALSE(host.exists(new_database_path));
    EXPECT_TRUE(same_bytes(host.file(list_path), e.list.bytes));
    if (back_fails) {
      EXPECT_EQ(host.err(), message + with_cause(texts::cant_restore_backup, EACCES));
      EXPECT_TRUE(same_bytes(host.file(backup_path), e.old_db));
      EXPECT_FALSE(host.exists(database_path));
    } else {
      EXPECT_EQ(host.err(), message);
      EXPECT_TRUE(same_bytes(host.file(database_path), e.old_db));
      EXPECT_FALSE(host.exists(backup_path));
    }
  }
}

}  // namespace
}  // namespace ovrank::fault
