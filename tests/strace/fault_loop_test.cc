// The real program under strace's fault injection. Each run (export, update,
// dry run, edit with a script as the editor, undo, the update and the undo
// where no rename can swap two names or refuse to replace one, an edit that
// a stop signal ends in the editor or at the question, and the arranger
// typed its keys on a pseudo-terminal) is first traced once undisturbed;
// then every system call it makes after its start-up fails in turn, at each
// of its occurrences, with each error that call can really return, and
// separately the process is killed there; in the runs that hold the stop
// signals while their files change (the update and the undo), one of those
// signals is also sent as each call starts. After each, the loop
// checks the status and the message, the files left, and that the next run
// recovers with both databases whole; it prints a table of the outcomes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runs/texts.h"
#include "strace/console_texts.h"
#include "strace/expectations.h"
#include "strace/runs_under_test.h"
#include "strace/traced_calls.h"
#include "support/prerequisites.h"
#include "support/process_runner.h"
#include "support/reference_model.h"
#include "support/test_helpers.h"

namespace ovrank::testing::fault_loop {
namespace {

#ifdef OVRANK_SANITIZED
// The sanitizers' own allocator gives up on a refused mapping, and their
// runtime probes memory by writes into a pipe of its own: neither is the
// program's to handle.
constexpr bool memory_faults = false;
constexpr bool pipe_faults = false;
#else
constexpr bool memory_faults = true;
constexpr bool pipe_faults = true;
#endif

// A fresh directory for one run: the database directory "db" and the
// working directory "work".
// The editor script, written once before any run starts: a file still open
// for writing in some other child that is about to start its program could
// not be run ("Text file busy").
class EditorScript {
 public:
  EditorScript() : directory_(make_scratch_directory("ovrank-strace-editor")) {
    write_script(path(), editor_script);
  }
  ~EditorScript() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  EditorScript(const EditorScript&) = delete;
  EditorScript& operator=(const EditorScript&) = delete;
  std::string path() const { return directory_ + "/editor.sh"; }

 private:
  std::string directory_;
};

// The script is made on the first call and removed when the test program exits. That first call
// comes from the first undisturbed run, before in_parallel starts its threads, which is what keeps
// the script from being open for writing while another child starts.
const std::string& editor_path() {
  static const EditorScript script;
  static const std::string path = script.path();
  return path;
}

class Scratch {
 public:
  explicit Scratch(const Files& files) : root_(make_scratch_directory("ovrank-strace")) {
    std::filesystem::create_directories(root_ + "/db");
    std::filesystem::create_directories(root_ + "/work");
    // Files with bytes of their own are written first and the links made in a second pass, since a
    // hard link needs its target to exist whatever the order of the names.
    for (const auto& [name, bytes] : files)
      if (bytes.rfind(second_name_of, 0) != 0) write_file_bytes(root_ + "/" + name, bytes);
    for (const auto& [name, bytes] : files)
      if (bytes.rfind(second_name_of, 0) == 0)
        std::filesystem::create_hard_link(root_ + "/" + bytes.substr(second_name_of.size()),
                                          root_ + "/" + name);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  static const std::string& editor() { return editor_path(); }
  // Lies beside db and work, not in them, so files() does not count the trace among the files a
  // run left.
  std::string trace() const { return root_ + "/trace"; }

  // Through umask 077 the new database is made with other permissions than
  // the old one's, so that the update must give it those.
  ProcessOptions options(const std::vector<std::string>& arguments) const {
    ProcessOptions options;
    options.arguments = arguments;
    options.environment = {
        {"ORVESSA", root_ + "/db"}, {"VISUAL", editor()}, {"PATH", "/usr/bin:/bin"}};
    // Comes after the assignment above, which replaces the whole map and would drop these
    // settings.
    add_sanitizer_options(options.environment);
    options.working_directory = root_ + "/work";
    options.umask = 077;
    return options;
  }

  // A file of several names is given under the first of them, in order;
  // every other name stands as second_name_of and that first name.
  Files files() const {
    Files found;
    for (const auto& [name, bytes] : tree_of(root_))
      if (name != "db/" && name != "work/" && name != "trace") found[name] = bytes;
    std::map<std::pair<dev_t, ino_t>, std::string> first_names;
    for (auto& [name, bytes] : found) {
      struct stat st {};
      if (::lstat((root_ + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      const auto [first, added] = first_names.emplace(std::make_pair(st.st_dev, st.st_ino), name);
      if (!added) bytes = second_name_of + first->second;
    }
    return found;
  }

 private:
  std::string root_;
};

// strace's arguments, then the program's: followed into the editor's
// process until it starts the editor, which then runs untraced and unharmed.
std::vector<std::string> traced_arguments(const std::string& output, const RunKind& kind,
                                          const std::vector<std::string>& faults) {
  // With -f strace follows child processes, and with -b execve it lets go of a process that starts
  // another program. These options must come before the program's path: strace takes what follows
  // that path as the program's own arguments.
  std::vector<std::string> all = {"-f", "-b", "execve", "-o", output};
  for (const std::string& fault : kind.standing_faults)
    all.insert(all.end(), {"-e", "inject=" + fault});
  for (const std::string& fault : faults) all.insert(all.end(), {"-e", "inject=" + fault});
  all.push_back(OVRANK_PROGRAM);
  all.insert(all.end(), kind.arguments.begin(), kind.arguments.end());
  return all;
}

// A run on a terminal that is never typed what it waits for is ended well
// before the loop is.
ProcessResult run_traced(const std::string& strace, const Scratch& scratch, const RunKind& kind,
                         const std::string& output, const std::vector<std::string>& faults) {
  ProcessOptions options = scratch.options(traced_arguments(output, kind, faults));
  options.environment.insert(kind.environment.begin(), kind.environment.end());
  options.terminal = kind.terminal;
  if (kind.terminal) options.time_limit = std::chrono::seconds(20);
  return run_process(strace, options);
}

// --- the undisturbed run ----------------------------------------------------

struct Profile {
  ProcessResult result;
  Files after;
  std::vector<TracedCall> calls;
  std::map<Gate, int> gates;  // where each point of the run lies among the calls
};

// strace writes a failed call as "= -1 ENOENT (...)". An injected error is written the same way,
// so a call that a standing fault makes fail does not open a gate.
bool succeeded(const TracedCall& call) { return call.line.find("= -1 ") == std::string::npos; }

bool is_gate(Gate gate, const TracedCall& c) {
  const bool rename = c.name == "renameat2" || c.name == "rename" || c.name == "renameat";
  const bool removal = c.name == "unlink" || c.name == "unlinkat";
  const bool link = c.name == "link" || c.name == "linkat";
  const bool database = c.file == "OV.ORB" || c.file == "OVORB.BAK";
  switch (gate) {
    case Gate::none:
      return true;
    case Gate::list_written:
      return rename && c.file == "SATNAMES.TMP" && succeeded(c);
    case Gate::editor_started:
      return c.name == "clone" || c.name == "clone3" || c.name == "vfork" || c.name == "fork";
    case Gate::database_changed:
      return (rename || removal || link) && database && succeeded(c);
    case Gate::interrupts_held:
      return c.name == "rt_sigprocmask" && c.line.find("SIG_BLOCK") != std::string::npos &&
             c.line.find("TERM") != std::string::npos && c.line.find("TSTP") != std::string::npos;
  }
  return false;
}

Profile profile_of(const std::string& strace, const RunKind& kind) {
  const Scratch scratch(kind.start);
  Profile profile;
  profile.result = run_traced(strace, scratch, kind, scratch.trace(), {});
  profile.calls = calls_after_startup(read_file_bytes(scratch.trace()).value_or(""));
  profile.after = scratch.files();
  for (const Gate gate :
       {Gate::list_written, Gate::editor_started, Gate::database_changed, Gate::interrupts_held}) {
    const auto found = std::find_if(profile.calls.begin(), profile.calls.end(),
                                    [&](const TracedCall& c) { return is_gate(gate, c); });
    profile.gates[gate] = found == profile.calls.end() ? -1 : found->position;
  }
  return profile;
}

// --- one fault ----------------------------------------------------------------

struct Case {
  const RunKind* kind;
  const Profile* profile;
  TracedCall call;
  std::optional<ErrorName> error;  // none: a signal is delivered as the call starts
  int signal = SIGKILL;            // without an error

  std::string signal_name() const {
    switch (signal) {
      case SIGTERM: return "SIGTERM";
      case SIGINT: return "SIGINT";
      case SIGHUP: return "SIGHUP";
      case SIGQUIT: return "SIGQUIT";
    }
    return "SIGKILL";
  }
  std::string action() const { return error ? error->name : signal_name(); }
  std::string fault() const {
    const std::string what = error ? std::string("error=") + error->name : "signal=" + signal_name();
    return call.name + ":" + what + ":when=" + std::to_string(call.occurrence);
  }
  bool stop_signal() const { return !error && signal != SIGKILL; }
  // A stop signal waits once the run holds them. strace sends it as the
  // call starts, and it takes effect as the call returns: the one sent at
  // the hold itself already waits.
  bool held() const {
    const int at = profile->gates.at(Gate::interrupts_held);
    return at >= 0 && call.position >= at;
  }
  const Expectation* expectation() const {
    if (!error) return nullptr;
    const int change = profile->gates.at(Gate::database_changed);
    return expectation_for(kind->kind, call, error->name, change < 0 || call.position < change);
  }
};

// Completed: as the undisturbed run ends, with status 0 or by the run's own
// stop signal. Stopped: by the stop signal delivered.
enum class Ending { completed, failed, killed, stopped, broken };

struct Violation {
  Topic topic;
  std::string detail;
};

struct Outcome {
  // Stays broken when run_case throws, so a case that could not be run is not counted as
  // completed, failed or killed.
  Ending ending = Ending::broken;
  std::vector<Violation> violations;
};

Ending ending_of(const ProcessResult& r, const RunKind& kind) {
  if (r.timed_out) return Ending::broken;
  if (!r.exited && r.status == SIGKILL) return Ending::killed;
  if (kind.ends_by_signal != 0 && !r.exited && r.status == kind.ends_by_signal)
    return Ending::completed;
  if (!r.exited) return Ending::broken;
  if (r.status == 0 && kind.ends_by_signal == 0) return Ending::completed;
  return r.status == 1 ? Ending::failed : Ending::broken;
}

// Which of the databases and lists of the loop each file holds.
std::string describe(const Files& files) {
  const Databases& d = databases();
  const std::pair<const std::string*, const char*> known[] = {
      {&d.old_database, "old database"},
      {&d.earlier_backup, "earlier backup"},
      {&d.new_database, "updated database"},
      {&d.edited_database, "edited database"},
      {&d.list, "list"},
      {&d.exported, "exported list"},
      {&d.edited, "edited list"},
      {&d.untouched_list, "list for the undo"},
      {&d.arranged, "arranged list"},
      {&d.arranged_database, "arranged database"},
      {&d.arranged_list, "user's list arranged"},
      {&d.arranged_list_database, "database of the user's list arranged"}};
  std::string text;
  for (const auto& [name, bytes] : files) {
    std::string what = std::to_string(bytes.size()) + " bytes";
    for (const auto& [candidate, label] : known)
      if (*candidate == bytes) what = label;
    text.append(text.empty() ? "" : ", ").append(name).append(" = ").append(what);
  }
  return text.empty() ? "no files" : text;
}

// status holds the exit status of a run that exited and the signal number of one that did not.
std::string describe_run(const ProcessResult& r) {
  std::string text =
      r.exited ? "status " + std::to_string(r.status) : "signal " + std::to_string(r.status);
  if (r.timed_out) text += " (timed out)";
  return text + ", standard error \"" + r.err + "\"";
}

void add(Outcome& outcome, Topic topic, std::string detail) {
  outcome.violations.push_back({topic, std::move(detail)});
}

// --- the status and the message ---------------------------------------------------

bool shows_cause(const TextPiece& piece, const Case& c, Cause cause) {
  const std::string text = piece.text;
  // A longer text alone proves no cause, since a "%" in the table's text may have been filled with
  // many characters. The line end tells them apart: a text without one of its own gets it only
  // together with a cause.
  const bool with = piece.shown.size() > text.size() &&
                    piece.shown.find(": ") != std::string::npos && piece.shown.back() == '\n' &&
                    text.back() != '\n';
  if (cause == Cause::either) return true;
  if (cause == Cause::none) return !with;
  // Reached only for Cause::given, which comes from a table entry, and entries are looked up only
  // for cases with an error, so c.error is set. For EIO the piece must end in ": Input/output
  // error" and a line end.
  const std::string expected = std::string(": ") + std::strerror(c.error->value) + "\n";
  // The size is compared first because the subtraction below would wrap around for a piece shorter
  // than the cause.
  return with && piece.shown.size() >= expected.size() &&
         piece.shown.compare(piece.shown.size() - expected.size(), expected.size(), expected) == 0;
}

// Holds the message to the table only where an entry names one. Without it, any text of the
// program passes as the first message.
void check_expected_message(const TextPiece& first, const Case& c, Outcome& outcome) {
  const Expectation* e = c.expectation();
  if (!e || !e->message) return;
  if (std::strcmp(first.text, e->message) != 0 || !shows_cause(first, c, e->cause))
    add(outcome, Topic::message,
        "wrote \"" + first.shown + "\" where the message is \"" + e->message + "\"" +
            (e->cause == Cause::given ? std::string(": ") + std::strerror(c.error->value) : ""));
}

// One failure message, after any warnings about the list, and then only what
// tells how the files were put back in order.
void check_failure_message(const ProcessResult& r, const Case& c, Outcome& outcome) {
  // An empty stream gives an empty sequence, not nullopt, and is reported further down as a status
  // 1 without a message.
  const std::optional<std::vector<TextPiece>> pieces = program_texts_in(r.err);
  if (!pieces)
    return add(outcome, Topic::message, "standard error holds other text: \"" + r.err + "\"");
  // Only warnings ahead of the message are passed over. The same warning after it is not among the
  // follow-ups and counts as a second message.
  auto first = std::find_if(pieces->begin(), pieces->end(), [](const TextPiece& p) {
    return std::strcmp(p.text, texts::long_line) != 0;
  });
  if (first == pieces->end()) return add(outcome, Topic::message, "status 1 without a message");
  for (auto later = first + 1; later != pieces->end(); ++later)
    if (!is_follow_up(later->text))
      add(outcome, Topic::message, "a second message: \"" + later->shown + "\"");
  check_expected_message(*first, c, outcome);
}

// The undisturbed run had the same standing faults and the same options, so both streams must
// agree byte for byte.
void check_undisturbed_console(const ProcessResult& r, const Case& c, Outcome& outcome) {
  const ProcessResult& undisturbed = c.profile->result;
  if (r.out != undisturbed.out || r.err != undisturbed.err)
    add(outcome, Topic::message,
        "status 0, but the console is not the undisturbed run's: standard error \"" + r.err + "\"");
}

void check_completed_console(const ProcessResult& r, const Case& c, Outcome& outcome) {
  const Expectation* e = c.expectation();
  const Result expected = e ? e->result : Result::success;
  if (expected == Result::failure)
    return add(outcome, Topic::ending, "the fault went unnoticed: " + describe_run(r));
  if (expected == Result::success_console_differs) return;
  if (expected == Result::success_or_failure || expected == Result::success_leaving)
    return check_undisturbed_console(r, c, outcome);
  if (expected == Result::success_with_message) {
    const std::optional<std::vector<TextPiece>> pieces = program_texts_in(r.err);
    const bool said =
        pieces && std::any_of(pieces->begin(), pieces->end(), [&](const TextPiece& p) {
          return std::strcmp(p.text, e->message) == 0 && shows_cause(p, c, e->cause);
        });
    if (!said) add(outcome, Topic::message, "status 0 without \"" + std::string(e->message) + "\"");
    return;
  }
  check_undisturbed_console(r, c, outcome);
}

// The status 0 or 1, never a signal but the one injected, and the console
// that the fault there must give.
// A stop signal delivered ends the run by it, at once or once the files are
// whole; before then the run writes nothing of its own, after the hold all
// it had to write.
void check_stopped_console(const ProcessResult& r, const Case& c, Outcome& outcome) {
  if (c.held()) return check_undisturbed_console(r, c, outcome);
  const std::string& undisturbed = c.profile->result.err;
  if (undisturbed.compare(0, r.err.size(), r.err) != 0)
    add(outcome, Topic::message, "stopped before the hold, and wrote \"" + r.err + "\"");
}

void check_ending(const ProcessResult& r, const Case& c, Outcome& outcome) {
  outcome.ending = ending_of(r, *c.kind);
  if (c.stop_signal() && !r.timed_out && !r.exited && r.status == c.signal)
    outcome.ending = Ending::stopped;
  if (outcome.ending == Ending::broken) return add(outcome, Topic::ending, describe_run(r));
  if (outcome.ending == Ending::killed && (c.error || c.stop_signal()))
    return add(outcome, Topic::ending, "killed, and no kill was injected");
  if (outcome.ending == Ending::stopped) return check_stopped_console(r, c, outcome);
  const Expectation* e = c.expectation();
  if (outcome.ending == Ending::failed) {
    check_failure_message(r, c, outcome);
    if (e && e->result != Result::failure && e->result != Result::success_or_failure)
      add(outcome, Topic::ending, "gave up where the run goes on: " + describe_run(r));
  }
  if (outcome.ending == Ending::completed) check_completed_console(r, c, outcome);
}

// --- the files --------------------------------------------------------------------

// A file being written may stay behind a killed run, and one that could not
// be removed behind any run.
Files without_leftovers(Files files, const Case& c, Ending ending) {
  for (const std::string name : {"OVORB.TMP", "SATNAMES.TMP"}) {
    // An injected error stops the removal itself, so the file stays through no doing of the
    // program. After other failures a temporary file left behind counts as a wrong state.
    const bool removal_failed =
        c.error && (c.call.name == "unlink" || c.call.name == "unlinkat") && c.call.file == name;
    // The first letter picks the directory: OVORB.TMP is erased as "db/OVORB.TMP", SATNAMES.TMP as
    // "work/SATNAMES.TMP".
    if (ending == Ending::killed || removal_failed)
      files.erase((name[0] == 'O' ? "db/" : "work/") + name);
  }
  return files;
}

// A run killed at a call may have made it or not; one whose call failed
// has not made it.
bool gate_open(Gate gate, const Case& c, Ending ending) {
  if (gate == Gate::none) return true;
  const int at = c.profile->gates.at(gate);
  if (at < 0) return false;
  // With the gate at position 40, a kill at 40 opens it and a failure at 40 does not; from 41 on
  // it is open for both. States of earlier gates stay allowed after a kill, which covers the call
  // that was not made.
  return ending == Ending::killed ? c.call.position >= at : c.call.position > at;
}

// Compares with strcmp, so an entry with success_with_message needs a state that is not null. An
// unknown label gives nullptr.
const AllowedState* state_labelled(const RunKind& kind, const char* label) {
  for (const AllowedState& s : kind.states)
    if (std::strcmp(s.label, label) == 0) return &s;
  return nullptr;
}

// False as well when the stream holds anything besides the program's texts, even if the wanted
// text is among it.
bool says(const ProcessResult& r, const char* text) {
  const std::optional<std::vector<TextPiece>> pieces = program_texts_in(r.err);
  return pieces && std::any_of(pieces->begin(), pieces->end(),
                               [&](const TextPiece& p) { return std::strcmp(p.text, text) == 0; });
}

// Some states are right only for certain endings: a database that stands under its backup name,
// say, may be excused by a kill or by the message that the backup could not be restored, but not
// by another failure.
bool ended_for(When when, const ProcessResult& r, Ending ending) {
  switch (when) {
    case When::any:
      return true;
    case When::killed:
      return ending == Ending::killed;
    case When::not_restored:
      return ending == Ending::killed || says(r, texts::cant_restore_backup);
  }
  return false;
}

void check_files(const Files& left, const ProcessResult& r, const Case& c, Outcome& outcome) {
  const Expectation* e = c.expectation();
  if (outcome.ending == Ending::stopped) {
    const AllowedState* due = state_labelled(*c.kind, c.held() ? c.kind->ends_as : "untouched");
    if (!due || left != due->files)
      add(outcome, Topic::files,
          std::string(c.held() ? "stopped while held" : "stopped before the hold") + ", and left " +
              describe(left));
    return;
  }
  if (outcome.ending == Ending::completed) {
    const bool leaves_state =
        e && (e->result == Result::success_with_message || e->result == Result::success_leaving);
    const AllowedState* named = leaves_state ? state_labelled(*c.kind, e->state) : nullptr;
    const Files& expected = named ? named->files : c.profile->after;
    if (left != expected)
      add(outcome, Topic::files,
          "status 0, and the files are " + describe(left) + " where " + describe(expected) +
              " was due");
    return;
  }
  const Files files = without_leftovers(left, c, outcome.ending);
  const bool nothing_changed = e && e->nothing_changed;
  for (const AllowedState& s : c.kind->states) {
    if (!ended_for(s.when, r, outcome.ending)) continue;
    if (nothing_changed && s.gate == Gate::database_changed) continue;
    if (gate_open(s.gate, c, outcome.ending) && s.files == files) return;
  }
  add(outcome, Topic::files, "left " + describe(left));
}

// --- the next run -------------------------------------------------------------------

// What a plain run makes of the files: the update of the database by the
// list where there is one, else the export.
Files after_plain_run(Files before) {
  // A copy, because the entry is overwritten below while the old bytes become the backup. at()
  // throws without OV.ORB, so the caller first has the undo bring it back.
  const std::string database = before.at("db/OV.ORB");
  const auto list = before.find("work/SATNAMES.LST");
  if (list == before.end()) {
    before.erase("work/SATNAMES.TMP");
    before["work/SATNAMES.LST"] = model::exported_list(database);
    return before;
  }
  // The names are read before the erase, which makes the iterator invalid.
  const std::vector<std::string> names = listed_names(list->second);
  before.erase(list);
  before.erase("db/OVORB.TMP");
  before["db/OVORB.BAK"] = database;
  before["db/OV.ORB"] = model::updated(database, names).database;
  return before;
}

// Runs the program without strace, so neither the case's fault nor the kind's standing faults
// apply.
ProcessResult run_plain(const Scratch& scratch, const std::vector<std::string>& arguments) {
  return run_process(OVRANK_PROGRAM, scratch.options(arguments));
}

// Where only the backup is left, the undo brings it back.
bool restore_with_undo(const Scratch& scratch, Outcome& outcome) {
  const Files before = scratch.files();
  const ProcessResult r = run_plain(scratch, {"--undo"});
  // Status 0 is not enough: OV.ORB must be there again, as after_plain_run depends on it.
  if (r.exited && r.status == 0 && scratch.files().count("db/OV.ORB") == 1) return true;
  add(outcome, Topic::next_run, "on " + describe(before) + ", --undo ends with " + describe_run(r));
  return false;
}

void check_plain_run_recovers(const Scratch& scratch, Outcome& outcome) {
  if (scratch.files().count("db/OV.ORB") == 0 && !restore_with_undo(scratch, outcome)) return;
  // Taken after a possible undo, so that the expected files are worked out from what the plain run
  // really starts with.
  const Files before = scratch.files();
  const ProcessResult r = run_plain(scratch, {});
  if (!r.exited || r.status != 0)
    return add(outcome, Topic::next_run,
               "on " + describe(before) + ", the next run ends with " + describe_run(r));
  const Files expected = after_plain_run(before);
  const Files after = scratch.files();
  if (after != expected)
    add(outcome, Topic::next_run,
        "on " + describe(before) + ", the next run leaves " + describe(after) + " where " +
            describe(expected) + " was due");
}

// One command to try on the databases an undo left. work is put beside them before the start, and
// updates tells databases_whole whether a new database must have been made.
struct NextRun {
  const char* label;
  std::vector<std::string> arguments;
  Files work;
  bool updates;
};

// Built on the first call, which may come from several worker threads at once; the language lets
// one of them build a local static while the others wait.
const std::vector<NextRun>& next_runs() {
  static const std::vector<NextRun> runs = {
      {"export", {}, {}, false},
      {"update", {}, {{"work/SATNAMES.LST", databases().list}}, true},
      {"dry run", {"-n"}, {{"work/SATNAMES.LST", databases().list}}, false},
      {"edit --yes", {"--edit", "--yes"}, {}, true},
      {"undo", {"--undo"}, {}, false},
  };
  return runs;
}

// Both databases whole as OV.ORB and OVORB.BAK; after an update, the one it
// started from is the backup and the other has made way for the new one.
bool databases_whole(const NextRun& next, const Files& after) {
  const Databases& d = databases();
  // Either name left over means that a swap or an update was not brought to its end.
  if (after.count("db/OVORB.SWP") || after.count("db/OVORB.TMP")) return false;
  const auto bytes = [&](const char* name) {
    const auto found = after.find(name);
    return found == after.end() ? std::string() : found->second;
  };
  const std::string database = bytes("db/OV.ORB"), backup = bytes("db/OVORB.BAK");
  // Both orders are right, because the faulted undo may have swapped the two or not, and the next
  // undo swaps them again.
  if (!next.updates)
    return (database == d.old_database && backup == d.new_database) ||
           (database == d.new_database && backup == d.old_database);
  if (backup != d.old_database && backup != d.new_database) return false;
  // Only the edit is an updating run without a list of its own: it exports one from the database,
  // now the backup, and the script changes it. The plain update used the given list.
  const std::string list =
      next.work.empty() ? edited_by_script(model::exported_list(backup)) : d.list;
  // Worked out from the backup, so it holds whichever of the two databases the run started from.
  return database == model::updated(backup, listed_names(list)).database;
}

// After an undo, a run of each kind starts from what it left.
void check_each_next_run(const Files& left, Outcome& outcome) {
  Files databases_left;
  // The working directory is left out, since each next run brings its own list or none.
  for (const auto& [name, bytes] : left)
    if (name.rfind("db/", 0) == 0) databases_left[name] = bytes;
  for (const NextRun& next : next_runs()) {
    Files start = databases_left;
    start.insert(next.work.begin(), next.work.end());
    // A directory of its own for each run, so that one run's changes do not become the next one's
    // start.
    const Scratch scratch(start);
    const ProcessResult r = run_plain(scratch, next.arguments);
    const Files after = scratch.files();
    if (r.exited && r.status == 0 && databases_whole(next, after)) continue;
    add(outcome, Topic::next_run,
        std::string("on ") + describe(databases_left) + ", the next " + next.label + " ends with " +
            describe_run(r) + " and leaves " + describe(after));
  }
}

bool is_undo(const RunKind& kind) {
  return kind.kind == Kind::undo || kind.kind == Kind::undo_by_link ||
         kind.kind == Kind::undo_by_renames;
}

Outcome run_case(const std::string& strace, const Case& c) {
  const Scratch scratch(c.kind->start);
  // The trace itself is not needed here, only the injection, so it goes to /dev/null.
  const ProcessResult r = run_traced(strace, scratch, *c.kind, "/dev/null", {c.fault()});
  Outcome outcome;
  // The order matters: check_files needs the ending, and the files must be read before a next run
  // changes them in the same directory.
  check_ending(r, c, outcome);
  const Files left = scratch.files();
  check_files(left, r, c, outcome);
  if (is_undo(*c.kind))
    check_each_next_run(left, outcome);
  else
    check_plain_run_recovers(scratch, outcome);
  return outcome;
}

// --- the loop -------------------------------------------------------------------------

bool standing(const RunKind& kind, const TracedCall& call) {
  // The name ends at the first colon: "renameat2:error=EINVAL" stands for renameat2. Such a call
  // fails in every run of this kind already and gets no cases of its own.
  for (const std::string& fault : kind.standing_faults)
    if (fault.substr(0, fault.find(':')) == call.name) return true;
  return false;
}

// A call that the undisturbed run's stop signal cut short (it never came
// back, or was to be restarted) is where that signal came: a failure there
// would race it.
bool cut_short_by_a_signal(const TracedCall& call) {
  return call.line.find("<unfinished ...>") != std::string::npos ||
         call.line.find("= ? ERESTART") != std::string::npos;
}

// The signals that end a program, in turn from call to call.
constexpr int ending_signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

std::vector<Case> cases_of(const RunKind& kind, const Profile& profile) {
  std::vector<Case> cases;
  for (const TracedCall& call : profile.calls) {
    if (standing(kind, call)) continue;
    const bool on_a_pipe = call.file == "<pipe>" || call.name == "pipe" || call.name == "pipe2";
    if ((pipe_faults || !on_a_pipe) && !cut_short_by_a_signal(call))
      for (const ErrorName& error : errors_of(call.name, memory_faults))
        cases.push_back({&kind, &profile, call, error});
    cases.push_back({&kind, &profile, call, std::nullopt});
    if (kind.holds_stop_signals)
      cases.push_back({&kind, &profile, call, std::nullopt,
                       ending_signals[static_cast<std::size_t>(call.position) % std::size(ending_signals)]});
  }
  return cases;
}

// Runs work(0) to work(count - 1), each once, on a few threads. work must not throw, as an
// exception that leaves a thread's function ends the whole test program; run_all catches them for
// that reason.
template <typename Work>
void in_parallel(std::size_t count, const Work& work) {
  std::atomic<std::size_t> next{0};
  // hardware_concurrency may return 0 when it cannot tell, which becomes 2; 16 becomes 8.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      // The increment is atomic, so no two threads get the same index. Each thread stops at its
      // first index past the end.
      for (std::size_t i; (i = next++) < count;) work(i);
    });
  // The threads use next, count and work by reference, so they must be done before this function
  // returns.
  for (std::thread& thread : pool) thread.join();
}

std::vector<Outcome> run_all(const std::string& strace, const std::vector<Case>& cases) {
  // Full size from the start: each thread writes to its own element and nothing is moved, so no
  // lock is needed.
  std::vector<Outcome> outcomes(cases.size());
  in_parallel(cases.size(), [&](std::size_t i) {
    try {
      outcomes[i] = run_case(strace, cases[i]);
    } catch (const std::exception& e) {
      add(outcomes[i], Topic::ending, std::string("the loop could not run the case: ") + e.what());
    }
  });
  return outcomes;
}

// --- the table of outcomes ----------------------------------------------------------------

struct Tally {
  int injections = 0, completed = 0, failed = 0, killed = 0, stopped = 0, known = 0, violations = 0;
};

struct Findings {
  // The kind is kept as its number so that the rows come in the order of the enum.
  std::map<std::pair<int, std::string>, Tally> rows;  // by kind, then call
  std::vector<std::string> violations;
  std::map<const KnownFault*, std::vector<std::string>> known;
};

std::string case_name(const Case& c) {
  std::string line = c.call.line.substr(0, 90);
  return std::string(c.kind->label) + ": " + c.call.name + " #" +
         std::to_string(c.call.occurrence) + " (" + line + ") " + c.action();
}

// The first entry that covers the violation takes it, so an overlapping later entry may be
// reported as no longer seen.
const KnownFault* known_fault_for(const Case& c, const Violation& v) {
  for (const KnownFault& fault : known_faults())
    if (covers(fault, c.kind->kind, c.call, c.action(), v.topic)) return &fault;
  return nullptr;
}

void tally(const Case& c, const Outcome& o, Findings& findings) {
  Tally& row = findings.rows[{static_cast<int>(c.kind->kind), c.call.name}];
  ++row.injections;
  row.completed += o.ending == Ending::completed;
  row.killed += o.ending == Ending::killed;
  row.stopped += o.ending == Ending::stopped;
  const bool messages_right =
      std::none_of(o.violations.begin(), o.violations.end(),
                   [](const Violation& v) { return v.topic == Topic::message; });
  row.failed += o.ending == Ending::failed && messages_right;
  bool unknown = false;
  for (const Violation& v : o.violations) {
    const std::string text = case_name(c) + ": " + topic_name(v.topic) + ": " + v.detail;
    const KnownFault* fault = known_fault_for(c, v);
    if (fault) findings.known[fault].push_back(text);
    if (!fault) findings.violations.push_back(text);
    unknown = unknown || !fault;
  }
  row.known += !o.violations.empty() && !unknown;
  row.violations += unknown;
}

const char* kind_label(int kind) {
  for (const RunKind& k : run_kinds())
    if (static_cast<int>(k.kind) == kind) return k.label;
  return "";
}

void print_table(const Findings& findings) {
  std::printf("\n%-34s %-15s %10s %8s %8s %7s %8s %6s %10s\n", "run", "call", "injections",
              "status 0", "status 1", "killed", "stopped", "known", "violations");
  Tally total;
  for (const auto& [key, t] : findings.rows) {
    std::printf("%-34s %-15s %10d %8d %8d %7d %8d %6d %10d\n", kind_label(key.first),
                key.second.c_str(), t.injections, t.completed, t.failed, t.killed, t.stopped, t.known,
                t.violations);
    total = {total.injections + t.injections, total.completed + t.completed,
             total.failed + t.failed,         total.killed + t.killed,
             total.stopped + t.stopped,       total.known + t.known,
             total.violations + t.violations};
  }
  std::printf("%-34s %-15s %10d %8d %8d %7d %8d %6d %10d\n", "all", "", total.injections,
              total.completed, total.failed, total.killed, total.stopped, total.known,
              total.violations);
  std::printf(
      "(status 1: with the program's message for that failure; stopped: by the stop signal\n"
      "sent; known: only faults of the program that the table of known faults names)\n");
}

void print_known(const Findings& findings) {
  for (const KnownFault& fault : known_faults()) {
    const auto found = findings.known.find(&fault);
    // The count of 0 for an entry without findings also keeps the loop below from using the end
    // iterator.
    const std::size_t count = found == findings.known.end() ? 0 : found->second.size();
    std::printf("\nknown fault, %zu cases: %s\n", count, fault.what);
    if (count == 0) std::printf("  no longer seen: its entry can go\n");
    for (std::size_t i = 0; i < count && i < 3; ++i)
      std::printf("  %s\n", found->second[i].c_str());
  }
}

TEST(StraceFaultLoop, EveryCallOfEveryRunFailedAndKilled) {
  OVRANK_NEEDS(testing::strace());
  const std::optional<std::string> strace = strace_program();
  std::vector<Profile> profiles;
  for (const RunKind& kind : run_kinds()) {
    profiles.push_back(profile_of(*strace, kind));
    const Profile& p = profiles.back();
    ASSERT_EQ(ending_of(p.result, kind), Ending::completed)
        << kind.label << ": " << describe_run(p.result);
    ASSERT_FALSE(p.calls.empty()) << kind.label << ": no calls traced after start-up";
    const AllowedState* end = state_labelled(kind, kind.ends_as);
    ASSERT_TRUE(end && end->files == p.after)
        << kind.label << " undisturbed: " << describe(p.after);
    ASSERT_TRUE(!kind.holds_stop_signals || p.gates.at(Gate::interrupts_held) >= 0)
        << kind.label << ": the hold of the stop signals was never traced";
  }
  std::vector<Case> cases;
  for (std::size_t k = 0; k < profiles.size(); ++k) {
    const std::vector<Case> more = cases_of(run_kinds()[k], profiles[k]);
    cases.insert(cases.end(), more.begin(), more.end());
  }
  const std::vector<Outcome> outcomes = run_all(*strace, cases);
  Findings findings;
  for (std::size_t i = 0; i < cases.size(); ++i) tally(cases[i], outcomes[i], findings);
  print_table(findings);
  print_known(findings);
  for (const std::string& v : findings.violations) ADD_FAILURE() << v;
}

}  // namespace
}  // namespace ovrank::testing::fault_loop
