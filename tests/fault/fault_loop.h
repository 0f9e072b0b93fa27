// The one fault loop of the fault tests: a run made once without a fault,
// then once more for each of its calls with a fault at that call, each
// outcome handed to the checks of the test; and the next plain run on the
// files that a stopped run left, against what the model says it must do.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fault/scenario.h"

namespace ovrank::fault {

using LayOut = std::function<void(FakeHost&)>;

// A run as the loop tries it: the host's settings (the environment, what
// the file system can do), which the next run has too; the files and what
// the user does, which are this run's alone; its arguments; and the status
// it ends with when nothing goes wrong.
struct TriedRun {
  LayOut settings;
  LayOut files;
  std::vector<std::string> arguments = {};
  int status = 0;
};

// The database in /db, named by ORVESSA.
inline LayOut database_in_db() {
  return [](FakeHost& host) { host.set_environment("ORVESSA", "/db"); };
}

// One of the layouts that scenario.h gives.
inline TriedRun tried(RunKind kind, std::vector<std::string> arguments = {}) {
  return {database_in_db(), [kind](FakeHost& host) { lay_out(host, kind); }, std::move(arguments)};
}

enum class Fault {
  failure,          // the call fails once
  lasting_failure,  // the call and every one after it fail
  kill,             // the run is stopped dead before the call
  stop_signal,      // a signal that stops a program comes before the call
  exception,        // the call throws instead of doing its work
};

// The fault at one call of the clean run.
struct FaultAt {
  Fault fault;
  std::size_t index;   // in the clean run's log, from 0
  std::string logged;  // the call as the clean run logged it
  ErrorCode cause;     // of a failure
  std::string where;   // the point, for the checks' messages

  long call() const { return static_cast<long>(index) + 1; }
};

// What the run with the fault left.
struct FaultedRun {
  const FaultAt& at;
  FakeHost& host;
  int status;  // -1: stopped dead, or ended by the signal
};

inline const char* fault_name(Fault fault) {
  switch (fault) {
    case Fault::failure: return "failing call ";
    case Fault::lasting_failure: return "failing calls from ";
    case Fault::kill: return "killed at call ";
    case Fault::stop_signal: return "stop signal before call ";
    case Fault::exception: return "thrown at call ";
  }
  return "";
}

class FaultLoop {
 public:
  explicit FaultLoop(TriedRun run) : run_(std::move(run)), clean_(start()) {
    EXPECT_EQ(ovrank::fault::run(*clean_, run_.arguments), run_.status) << clean_->err();
  }

  const std::vector<std::string>& log() const { return clean_->log(); }
  const FakeHost& clean() const { return *clean_; }

  // The run with this fault at each call of the clean run where it can be
  // planted, a failure's cause taken from `causes` by the call's place in
  // turn, and the thrower's exception for Fault::exception. Every fault
  // must fire, on the same call as in the clean run. Returns how many
  // points were tried.
  long each(Fault fault, const std::function<void(const FaultedRun&)>& check,
            const std::vector<ErrorCode>& causes = {EIO},
            const std::function<void()>& thrower = nullptr) const {
    const std::vector<std::string> log = clean_->log();
    long tried = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
      const bool failing = fault == Fault::failure || fault == Fault::lasting_failure;
      if (failing && !FakeHost::may_fail(log[i])) continue;
      if (fault == Fault::exception && !FakeHost::may_throw(log[i])) continue;
      ++tried;
      const FaultAt at{fault, i, log[i], causes[i % causes.size()],
                       fault_name(fault) + std::to_string(i + 1) + ": " + log[i]};
      std::unique_ptr<FakeHost> host = start();
      plant(*host, at, thrower);
      const int status = ovrank::fault::run(*host, run_.arguments);
      EXPECT_TRUE(host->fault_fired()) << at.where;
      if (fault == Fault::kill) {
        EXPECT_EQ(host->calls(), at.call()) << at.where;
      }
      if (failing && (host->log().size() <= i || host->log()[i].rfind(log[i], 0) != 0)) {
        ADD_FAILURE() << at.where << ": the run took another way before it";
        continue;
      }
      check({at, *host, status});
    }
    return tried;
  }

  // A host with the run's settings and the files that a stopped run left,
  // for the run after it.
  std::unique_ptr<FakeHost> next_host(const FakeHost& stopped) const {
    auto next = std::make_unique<FakeHost>();
    run_.settings(*next);
    next->copy_files_from(stopped);
    return next;
  }

 private:
  std::unique_ptr<FakeHost> start() const {
    auto host = std::make_unique<FakeHost>();
    run_.settings(*host);
    run_.files(*host);
    return host;
  }

  static void plant(FakeHost& host, const FaultAt& at, const std::function<void()>& thrower) {
    switch (at.fault) {
      case Fault::failure: host.fail_call(at.call(), at.cause); break;
      case Fault::lasting_failure: host.fail_from_call(at.call(), at.cause); break;
      case Fault::kill: host.kill_at_call(at.call()); break;
      case Fault::stop_signal: host.interrupt_at_call(at.call()); break;
      case Fault::exception: host.throw_at_call(at.call(), thrower); break;
    }
  }

  TriedRun run_;
  std::unique_ptr<FakeHost> clean_;
};

// --- what a failed call of an export or an update must look like ----------

struct Outcome {
  int status;
  std::string err;
};

// The call is the last write to its file, made while finishing the file
// rather than filling it.
inline bool is_last_write(const std::vector<std::string>& log, std::size_t index) {
  if (log[index].rfind("write ", 0) != 0) return false;
  for (std::size_t i = index + 1; i < log.size(); ++i)
    if (log[i] == log[index]) return false;
  return true;
}

// Whether the call is among those before the one at the index.
inline bool done_before(const std::vector<std::string>& log, std::size_t index,
                        const std::string& call) {
  const auto before = log.begin() + static_cast<long>(index);
  return std::find(log.begin(), before, call) != before;
}

// What a failure of the call at the index of a clean run's log must look
// like, when it fails once or when every call from it on fails (`lasting`).
// Start-up looks for a database it found nowhere once more, so that it
// finds it after a failure that does not last; the update measures it
// again later.
inline std::optional<Outcome> outcome_of_failure(const std::vector<std::string>& log,
                                                 std::size_t index, int cause, bool lasting) {
  const std::string& call = log[index];
  auto starts = [&](const char* text) { return call.rfind(text, 0) == 0; };
  auto failure = [&](const char* text) { return Outcome{1, with_cause(text, cause)}; };
  const bool updating = done_before(log, index, "open read SATNAMES.LST");
  if (starts("stat /db/OV.ORB")) {
    // The look for an interrupted undo, and then the search of start-up.
    if (!lasting) return Outcome{0, ""};
    return Outcome{1, texts::database_not_found};
  }
  // Without an answer about an interrupted undo, the run goes on as if
  // there were none.
  if (starts("lstat /db/OVORB.SWP") || starts("lstat OVORB.SWP")) return Outcome{0, ""};
  if (starts("lstat SATNAMES.LST") || starts("open read SATNAMES.LST") ||
      starts("read SATNAMES.LST"))
    return failure(texts::cant_read_list);
  // The export.
  if (starts("open read /db/OV.ORB") || starts("fstat /db/OV.ORB"))
    return failure(texts::cant_open_database);
  if (starts("remove_if_there SATNAMES.TMP") || starts("open create_new SATNAMES.TMP") ||
      starts("rename SATNAMES.TMP -> SATNAMES.LST"))
    return failure(texts::cant_create_list);
  if (starts("read /db/OV.ORB"))
    return updating ? failure(texts::error_reading_database) : Outcome{1, texts::error_reading_database};
  if (starts("write SATNAMES.TMP"))
    return is_last_write(log, index) ? failure(texts::error_creating_list)
                                     : Outcome{1, texts::error_writing_list};
  if (starts("sync SATNAMES.TMP") || starts("close SATNAMES.TMP"))
    return failure(texts::error_creating_list);
  // The update. Without its lock it runs as it would with it.
  if (starts("lock_directory /db/")) return Outcome{0, ""};
  if (starts("lstat /db/OVORB.BAK") || starts("stat /db/OVORB.BAK") ||
      starts("remove /db/OVORB.BAK"))
    return failure(texts::cant_remove_old_backup);
  if (starts("free_space /db/")) return Outcome{1, texts::bad_drive};
  if (starts("rename /db/OV.ORB -> /db/OVORB.BAK"))
    return failure(texts::cant_rename_to_backup);
  if (starts("remove_if_there /db/OVORB.TMP") || starts("open create_new /db/OVORB.TMP"))
    return failure(texts::cant_make_database);
  if (starts("give_permissions /db/OVORB.TMP")) return failure(texts::error_creating_database);
  // The new database goes out in one write; this host fails it before its
  // first byte, among what full buffers would have passed on.
  if (starts("write /db/OVORB.TMP")) return failure(texts::error_writing_database);
  if (starts("sync /db/OVORB.TMP") || starts("close /db/OVORB.TMP") ||
      starts("rename /db/OVORB.TMP -> /db/OV.ORB"))
    return failure(texts::error_creating_database);
  // The new database is in place: what is left is best effort. So is the
  // flush of the directory of a list the export has named.
  if (starts("sync_directory") || starts("close SATNAMES.LST")) return Outcome{0, ""};
  if (starts("remove SATNAMES.LST")) return Outcome{0, with_cause(texts::cant_delete_list, cause)};
  return std::nullopt;
}

// When every call from the index on fails: the first of them whose failure
// shows. A failed lock lets the run go on to the calls after it, and so do
// the calls that cannot fail.
inline std::optional<Outcome> first_visible_failure(const std::vector<std::string>& log,
                                                    std::size_t index, int cause) {
  std::optional<Outcome> outcome;
  for (std::size_t i = index; i < log.size(); ++i) {
    if (!FakeHost::may_fail(log[i])) continue;
    outcome = outcome_of_failure(log, i, cause, true);
    if (!outcome || outcome->status != 0 || !outcome->err.empty()) break;
  }
  return outcome;
}

// What the next plain run, in /db, makes of the files a stopped run left,
// by the model: without OV.ORB it stops and touches nothing; with a list it
// applies it (the old OV.ORB becomes the backup, the list goes, and a
// leftover OVORB.TMP with it); else it exports the list. Returns the kind
// of run it was: "not found", "update" or "export".
inline std::string expect_next_plain_run(const FaultLoop& loop, const FakeHost& stopped,
                                         const std::string& where) {
  std::unique_ptr<FakeHost> next = loop.next_host(stopped);
  const Snapshot before = next->snapshot();
  const int status = run(*next);
  Snapshot after = before;
  const std::optional<std::string> database = stopped.file(database_path);
  const std::optional<std::string> list = stopped.file(list_path);
  std::string out = banner, err, kind;
  if (!database) {
    kind = "not found";
    err = texts::database_not_found;
  } else if (list) {
    kind = "update";
    const model::ListRead read = model::read_list(*list);
    const model::Update update = model::updated(*database, read.names);
    for (const std::string& shown : read.long_lines) err += testing::long_line_warning(shown);
    out += updating + update.report + list_deleted;
    after[database_path] = update.database;
    after[backup_path] = *database;
    after.erase(new_database_path);
    after.erase(list_path);
  } else {
    kind = "export";
    out += export_tail;
    after[list_path] = model::exported_list(*database);
    after.erase(new_list_path);
  }
  const std::string what = where + ", then a plain run (" + kind + ")";
  EXPECT_EQ(status, kind == "not found" ? 1 : 0) << what;
  EXPECT_EQ(next->out(), out) << what;
  EXPECT_EQ(next->err(), err) << what;
  EXPECT_TRUE(same_files(next->snapshot(), after)) << what;
  return kind;
}

}  // namespace ovrank::fault
