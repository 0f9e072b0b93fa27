// The undo over the fake host, with and without a file system that
// exchanges two names in one step: every call failed, failed from then on,
// or interrupted in turn, and both databases must still be there, each
// under a name that the message gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iostream>

#include "fault/scenario.h"

namespace ovrank::fault {
namespace {

const std::vector<std::string> undo = {"--undo"};
const std::string swapped =
    "Swapped OV.ORB and OVORB.BAK.  Run ovrank --undo again to swap them back.\n";
const std::string as_they_were = "OV.ORB and OVORB.BAK are as they were.\n";
const std::string first_in_temporary =
    "The database that was OV.ORB is now OVORB.TMP; OVORB.BAK is as it was.\n";
const std::string both_moved =
    "The database that was OVORB.BAK is now OV.ORB, and the one that was OV.ORB\n"
    "is now OVORB.TMP.\n";

// The database after an update, with the one before it as the backup.
const std::string& updated_db() { return expected().update.database; }
const std::string& earlier_db() { return expected().old_db; }

void lay_out_undo(FakeHost& host, bool exchange) {
  host.set_environment("ORVESSA", "/db");
  host.make_directory("/db");
  host.put_file(database_path, updated_db());
  host.put_file(backup_path, earlier_db());
  host.set_exchange_supported(exchange);
}

std::string mode_name(bool exchange) { return exchange ? "exchange" : "three renames"; }

TEST(Undo, TwiceGivesBackTheOriginalBytes) {
  for (const bool exchange : {true, false}) {
    SCOPED_TRACE(mode_name(exchange));
    FakeHost host;
    lay_out_undo(host, exchange);
    host.put_file(new_database_path, "a leftover of an interrupted update");
    EXPECT_EQ(run(host, undo), 0) << host.err();
    EXPECT_EQ(host.out(), banner + swapped);
    EXPECT_TRUE(host.file(database_path) == earlier_db());
    EXPECT_TRUE(host.file(backup_path) == updated_db());
    EXPECT_EQ(host.exists(new_database_path), exchange);
    EXPECT_EQ(run(host, undo), 0) << host.err();
    EXPECT_TRUE(host.file(database_path) == updated_db());
    EXPECT_TRUE(host.file(backup_path) == earlier_db());
    EXPECT_FALSE(host.exists(new_database_path) && !exchange);
  }
}

// Refused before anything moves.
TEST(Undo, WithoutAUsableBackupNothingMoves) {
  struct Case {
    const char* what;
    std::optional<std::string> backup;  // nothing: no OVORB.BAK
    bool directory;
    std::string err;
  };
  const Case cases[] = {
      {"no backup", std::nullopt, false, "There is no OVORB.BAK, so there is no update to undo.\n"},
      {"a directory", std::nullopt, true, "OVORB.BAK is a directory, not a satellite database.\n"},
      {"too short", std::string(4004, 'x'), false,
       "OVORB.BAK has 4004 bytes; a satellite database has 4005 to 65535 bytes.\n"},
      {"too long", std::string(65536, 'x'), false,
       "OVORB.BAK has 65536 bytes; a satellite database has 4005 to 65535 bytes.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    lay_out_undo(host, false);
    host.remove(backup_path);
    if (c.backup) host.put_file(backup_path, *c.backup);
    if (c.directory) host.make_directory(backup_path);
    const Snapshot before = snapshot(host);
    EXPECT_EQ(run(host, undo), 1);
    EXPECT_EQ(host.out(), banner);
    EXPECT_EQ(host.err(), c.err);
    EXPECT_TRUE(snapshot(host) == before);
  }
}

// Another run at work on the directory, and a backup that is the database
// under a second name.
TEST(Undo, ARunningUpdateOrASingleFileStopsTheUndo) {
  for (const bool busy : {true, false}) {
    FakeHost host;
    lay_out_undo(host, true);
    std::unique_ptr<DirectoryLock> other_run;
    if (busy) {
      other_run = host.lock_directory("/db/").lock;
    } else {
      host.remove(backup_path);
      host.link_file(database_path, backup_path);
    }
    const Snapshot before = snapshot(host);
    EXPECT_EQ(run(host, undo), 1);
    EXPECT_EQ(host.err(), busy ? "OV.ORB is being updated by another ovrank.  Aborting.\n"
                               : "OVORB.BAK is the same file as OV.ORB.  Aborting.\n");
    EXPECT_TRUE(snapshot(host) == before);
  }
}

// Interrupts wait from the first rename to the last.
TEST(Undo, InterruptsWaitWhileTheNamesMove) {
  FakeHost host;
  lay_out_undo(host, false);
  ASSERT_EQ(run(host, undo), 0);
  const std::vector<std::string>& log = host.log();
  const auto at = [&](const std::string& prefix) {
    return std::find_if(log.begin(), log.end(),
                        [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }) -
           log.begin();
  };
  EXPECT_LT(at("lock_directory"), at("hold_interrupts"));
  EXPECT_LT(at("hold_interrupts"), at("rename_file"));
  EXPECT_LT(at("sync_directory"), at("release_interrupts"));
  EXPECT_LT(at("release_interrupts"), static_cast<long>(log.size()));
}

// Each rename that fails, and each rename back that fails after it.
TEST(Undo, EachFailedRenameIsPutBackAndTold) {
  struct Case {
    std::vector<const char*> failing;
    std::string err;  // after the first message with its cause
  };
  const std::string to_temporary = "rename_file /db/OV.ORB -> /db/OVORB.TMP";
  const std::string backup_to_database = "rename_file /db/OVORB.BAK -> /db/OV.ORB";
  const std::string temporary_to_backup = "rename_file /db/OVORB.TMP -> /db/OVORB.BAK";
  const std::string temporary_back = "rename_file /db/OVORB.TMP -> /db/OV.ORB";
  const std::string database_back = "rename_file /db/OV.ORB -> /db/OVORB.BAK";
  const auto cause = [](const char* text) { return with_cause(text, EACCES); };
  const Case cases[] = {
      {{"remove_leftover /db/OVORB.TMP"}, cause("Couldn't get rid of old OVORB.TMP file") + as_they_were},
      {{to_temporary.c_str()}, cause("Couldn't rename OV.ORB to OVORB.TMP") + as_they_were},
      {{backup_to_database.c_str()}, cause("Couldn't rename OVORB.BAK to OV.ORB") + as_they_were},
      {{backup_to_database.c_str(), temporary_back.c_str()},
       cause("Couldn't rename OVORB.BAK to OV.ORB") + cause("Couldn't rename OVORB.TMP back to OV.ORB") +
           first_in_temporary},
      {{temporary_to_backup.c_str()}, cause("Couldn't rename OVORB.TMP to OVORB.BAK") + as_they_were},
      {{temporary_to_backup.c_str(), database_back.c_str()},
       cause("Couldn't rename OVORB.TMP to OVORB.BAK") +
           cause("Couldn't rename OV.ORB back to OVORB.BAK") + both_moved},
      {{temporary_to_backup.c_str(), temporary_back.c_str()},
       cause("Couldn't rename OVORB.TMP to OVORB.BAK") + cause("Couldn't rename OVORB.TMP back to OV.ORB") +
           first_in_temporary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing.back());
    FakeHost host;
    lay_out_undo(host, false);
    host.put_file(new_database_path, "leftover");
    for (const char* call : c.failing) host.fail_calls_starting(call, EACCES);
    EXPECT_EQ(run(host, undo), 1);
    EXPECT_EQ(host.out(), banner);
    EXPECT_EQ(host.err(), c.err);
  }
}

TEST(Undo, AFailedExchangeMovesNothing) {
  FakeHost host;
  lay_out_undo(host, true);
  host.fail_calls_starting("exchange_files", EIO);
  const Snapshot before = snapshot(host);
  EXPECT_EQ(run(host, undo), 1);
  EXPECT_EQ(host.err(), with_cause("Couldn't swap OV.ORB and OVORB.BAK", EIO) + as_they_were);
  EXPECT_TRUE(snapshot(host) == before);
}

// Where the two databases are: under a name each, and where the message,
// if any, says they are.
void expect_both_databases(const FakeHost& host, int status, const std::string& where) {
  const std::optional<std::string> database = host.file(database_path);
  const std::optional<std::string> backup = host.file(backup_path);
  const std::optional<std::string> temporary = host.file(new_database_path);
  if (status == 0) {
    EXPECT_TRUE(database == earlier_db() && backup == updated_db()) << where;
    return;
  }
  const std::string& err = host.err();
  const bool unmoved = database == updated_db() && backup == earlier_db();
  if (status == -1) {
    EXPECT_TRUE(unmoved || (database == earlier_db() && backup == updated_db()) ||
                (temporary == updated_db() && (database == earlier_db() || backup == earlier_db())))
        << where;
  } else if (ends_with(err, first_in_temporary)) {
    EXPECT_TRUE(!database && temporary == updated_db() && backup == earlier_db()) << where;
  } else if (ends_with(err, both_moved)) {
    EXPECT_TRUE(!backup && database == earlier_db() && temporary == updated_db()) << where;
  } else {
    EXPECT_TRUE(unmoved) << where << ": " << err;
    EXPECT_FALSE(err.empty()) << where;
  }
}

// A swap that fails while a stop signal waits says so before the signal
// ends the run.
TEST(UndoFaultInjection, AFailedSwapIsWrittenBeforeAWaitingSignalEndsTheRun) {
  FakeHost clean;
  lay_out_undo(clean, false);
  ASSERT_EQ(run(clean, undo), 0) << clean.err();
  const std::vector<std::string>& log = clean.log();
  const auto hold = std::find(log.begin(), log.end(), "hold_interrupts");
  ASSERT_NE(hold, log.end());
  FakeHost host;
  lay_out_undo(host, false);
  host.interrupt_at_call(hold - log.begin() + 2);
  host.fail_calls_starting("rename_file " + backup_path, EIO);
  EXPECT_EQ(run(host, undo), -1);
  EXPECT_TRUE(host.file(database_path) == updated_db());
  EXPECT_TRUE(host.file(backup_path) == earlier_db());
  EXPECT_EQ(host.err(), with_cause(texts::cant_rename_backup_to_database, EIO) +
                            texts::swap_put_back);
}

// Fail call N, fail every call from N on, stop the run dead at call N, or
// send an interrupt before call N: that one never stops the swap halfway.
TEST(UndoFaultInjection, BothDatabasesAlwaysStayWhole) {
  for (const bool exchange : {true, false}) {
    FakeHost clean;
    lay_out_undo(clean, exchange);
    clean.put_file(new_database_path, "leftover");
    ASSERT_EQ(run(clean, undo), 0) << clean.err();
    const std::vector<std::string>& log = clean.log();
    for (std::size_t i = 0; i < log.size(); ++i) {
      const long n = static_cast<long>(i) + 1;
      for (int plan = 0; plan < 4; ++plan) {
        // Plans 0 and 1 fail calls; a call that cannot fail is no point of theirs.
        if (plan < 2 && !FakeHost::may_fail(log[i])) continue;
        const std::string where = mode_name(exchange) + ", plan " + std::to_string(plan) +
                                  ", call " + std::to_string(n) + ": " + log[i];
        FakeHost host;
        lay_out_undo(host, exchange);
        host.put_file(new_database_path, "leftover");
        if (plan == 0) host.fail_call(n, EIO);
        if (plan == 1) host.fail_from_call(n, EACCES);
        if (plan == 2) host.kill_at_call(n);
        if (plan == 3) host.interrupt_at_call(n);
        const int status = run(host, undo);
        EXPECT_TRUE(host.fault_fired()) << where;
        expect_both_databases(host, status, where);
        const bool swapped_now = host.file(database_path) == earlier_db();
        if (plan == 3) {
          EXPECT_TRUE(swapped_now ? host.file(backup_path) == updated_db()
                                  : host.file(database_path) == updated_db() &&
                                        host.file(backup_path) == earlier_db())
              << where;
        }
      }
    }
    std::cout << "[ points   ] undo by " << mode_name(exchange) << ": " << log.size()
              << " calls, each stopped dead and interrupted, and each that can fail failed once"
                 " and for good"
              << std::endl;
  }
}

}  // namespace
}  // namespace ovrank::fault
