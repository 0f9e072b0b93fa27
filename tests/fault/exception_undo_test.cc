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

#include "fault/fault_loop.h"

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

// Thrown at every call of an update that can throw.
TEST(ExceptionUndo, AnythingThrownEndsTheRunWithOneMessageAndTheDataWhole) {
  const Expected& e = expected();
  const FaultLoop loop(tried(RunKind::update));
  FakeHost laid_out;
  lay_out(laid_out, RunKind::update);
  const Snapshot before = laid_out.snapshot();
  for (const Thrown& kind : thrown_kinds()) {
    loop.each(Fault::exception, [&](const FaultedRun& r) {
      const std::string where = std::string(kind.what) + ", " + r.at.where;
      EXPECT_EQ(r.status, 1) << where;
      EXPECT_EQ(r.host.err(), kind.message) << where;
      EXPECT_FALSE(r.host.interrupts_held()) << where;
      if (r.host.file(database_path) != e.update.database) {
        EXPECT_TRUE(same_files(r.host.snapshot(), before)) << where;
        return;
      }
      // The new database was in place already: the update stands.
      EXPECT_TRUE(same_bytes(r.host.file(backup_path), e.old_db)) << where;
      EXPECT_FALSE(r.host.exists(new_database_path)) << where;
    }, {EIO}, kind.thrower);
  }
}

// A stop signal at any call of an update that something thrown stops while
// the new database is written: where the signal waited, the message comes
// first, followed by what the undo itself had to say.
TEST(ExceptionUndo, TheMessageFollowsTheUndoAndComesBeforeAWaitingSignal) {
  const Expected& e = expected();
  const std::string message = texts::fill(texts::internal_error, {"broken promise"});
  for (const bool back_fails : {false, true}) {
    SCOPED_TRACE(back_fails ? "the rename back fails" : "the rename back works");
    TriedRun throwing = tried(RunKind::update);
    throwing.files = [back_fails](FakeHost& host) {
      lay_out(host, RunKind::update);
      host.before_call("write " + new_database_path, [&host] {
        host.throw_at_call(host.calls() + 1, [] { throw std::logic_error("broken promise"); });
      });
      if (back_fails) host.fail_calls_starting("rename " + backup_path + " -> " + database_path, EACCES);
    };
    throwing.status = 1;
    FakeHost laid_out;
    lay_out(laid_out, RunKind::update);
    const Snapshot before = laid_out.snapshot();
    long waited = 0;
    FaultLoop(throwing).each(Fault::stop_signal, [&](const FaultedRun& r) {
      EXPECT_EQ(r.status, -1) << r.at.where;
      if (r.host.disk_changes() == 0) {
        EXPECT_EQ(r.host.err(), "") << r.at.where;
        EXPECT_TRUE(same_files(r.host.snapshot(), before)) << r.at.where;
        return;
      }
      ++waited;
      EXPECT_FALSE(r.host.exists(new_database_path)) << r.at.where;
      EXPECT_TRUE(same_bytes(r.host.file(list_path), e.list.bytes)) << r.at.where;
      if (back_fails) {
        EXPECT_EQ(r.host.err(), message + with_cause(texts::cant_restore_backup, EACCES)) << r.at.where;
        EXPECT_TRUE(same_bytes(r.host.file(backup_path), e.old_db)) << r.at.where;
        EXPECT_FALSE(r.host.exists(database_path)) << r.at.where;
      } else {
        EXPECT_EQ(r.host.err(), message) << r.at.where;
        EXPECT_TRUE(same_bytes(r.host.file(database_path), e.old_db)) << r.at.where;
        EXPECT_FALSE(r.host.exists(backup_path)) << r.at.where;
      }
    });
    EXPECT_GT(waited, 0);
  }
}

}  // namespace
}  // namespace ovrank::fault
