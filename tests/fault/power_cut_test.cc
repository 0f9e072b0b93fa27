// A power cut after every call of every run, and after its end. The fake
// file system keeps what the disk is sure to hold (see fake_files.h), and
// every state that the cut could leave must keep both databases whole under
// their names, keep what the run had said by then, and let the next plain
// run end with both databases whole.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fault/arranged_list.h"
#include "fault/fault_loop.h"

namespace ovrank::fault {
namespace {

using testing::DiskImage;
using testing::FakeTerminal;

// Contents that a run may leave under a name the checks look at.
struct Known {
  std::string what;
  std::string bytes;
};

// What a run says, and what the disk must hold once it has said it.
struct Claim {
  std::string said;
  std::string name;                  // in the database directory, or the list
  std::optional<std::string> holds;  // nothing: the name is gone
};

struct PowerCutRun {
  std::string name;
  std::vector<std::string> arguments;
  LayOut lay_out;  // the files before the run, and the editor or the keys
  std::vector<Known> kept;    // databases that must stand under a name at every moment
  std::vector<Known> others;  // databases that may stand under a name
  std::vector<Known> lists;   // lists that may stand as SATNAMES.LST
  std::vector<Claim> claims;
  LayOut abilities = nullptr;  // of the file system, the undo's way: the next run has them too
  bool swaps = false;          // OVORB.SWP may stand for a database
  std::string prefix = "/db/";  // of the database directory, named by ORVESSA, or ""
  int status = 0;               // of the run that nothing cuts short
  // What the user's list, there before the run, makes: the list stands as
  // SATNAMES.LST until OV.ORB holds it.
  std::optional<Known> applied = std::nullopt;

  std::vector<Known> databases() const {
    std::vector<Known> all = kept;
    all.insert(all.end(), others.begin(), others.end());
    return all;
  }
};

void PrintTo(const PowerCutRun& run, std::ostream* out) { *out << run.name; }

std::string path_in(const PowerCutRun& run, const std::string& name) {
  return name == list_path ? name : run.prefix + name;
}

void prepare(FakeHost& host, const PowerCutRun& run) {
  if (!run.prefix.empty())
    host.set_environment("ORVESSA", run.prefix.substr(0, run.prefix.size() - 1));
  if (run.abilities) run.abilities(host);
}

// --- the model ---------------------------------------------------------------

// A state as a line: each name, a directory marked by "/", a file with its
// bytes.
std::string line_of(const DiskImage& state) {
  std::string line;
  for (const auto& entry : state)
    line += (line.empty() ? "" : " ") + entry.first +
            (entry.second.directory ? "/" : "=" + entry.second.bytes);
  return line;
}

void write_new(FakeFileSystem& files, const std::string& path,
               const std::vector<std::string>& writes, bool synced) {
  std::unique_ptr<File> file = files.open(path, OpenMode::create_new).file;
  for (const std::string& bytes : writes)
    file->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (synced) file->sync();
  file->close();
}

// What a power cut may leave: of a file, its bytes at its last sync, or
// those with each later write torn half-way or whole; of a directory, its
// changes up to its last flush, and then each of the later ones in order,
// each directory on its own.
TEST(PowerCutModel, EachStateIsADurablePrefix) {
  struct Case {
    const char* what;
    std::function<void(FakeFileSystem&)> calls;  // after "x" was put there
    std::set<std::string> states;
  } const cases[] = {
      {"a new file written twice, never synced, its name flushed",
       [](FakeFileSystem& f) {
         write_new(f, "a", {"abcd", "ef"}, false);
         f.sync_directory("");
       },
       {"/db/ a= x=old", "/db/ a=ab x=old", "/db/ a=abcd x=old", "/db/ a=abcde x=old",
        "/db/ a=abcdef x=old"}},
      {"a synced file renamed over another, the name not flushed",
       [](FakeFileSystem& f) {
         write_new(f, "a", {"new"}, true);
         f.rename("a", "x", Replace::allowed);
       },
       {"/db/ x=old", "/db/ a=new x=old", "/db/ x=new"}},
      {"a removal, then a flush of another directory",
       [](FakeFileSystem& f) {
         f.remove("x", IfMissing::fail);
         write_new(f, "/db/b", {"bb"}, true);
         f.sync_directory("/db/");
       },
       {"/db/ /db/b=bb x=old", "/db/ /db/b=bb"}},
      {"a second name, then an exchange, flushed",
       [](FakeFileSystem& f) {
         f.link("x", "y");
         write_new(f, "z", {"zz"}, true);
         f.exchange("x", "z");
         f.sync_directory("");
       },
       {"/db/ x=zz y=old z=old"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    host.make_directory("/db");
    host.put_file("x", "old");
    c.calls(host);
    std::set<std::string> states;
    for (const DiskImage& state : host.power_cut_states()) states.insert(line_of(state));
    EXPECT_EQ(states, c.states);
  }
}

// A state laid out again keeps names of one file as names of one file.
TEST(PowerCutModel, AStateLaidOutKeepsItsSecondNames) {
  FakeHost host;
  host.put_file("x", "old");
  host.link("x", "y");
  const std::vector<DiskImage> states = host.power_cut_states();
  ASSERT_EQ(states.size(), 2u);
  for (const DiskImage& state : states) {
    FakeHost again;
    again.put_image(state);
    if (!again.exists("y")) continue;
    EXPECT_EQ(again.status("x", Links::follow).identity, again.status("y", Links::follow).identity);
  }
}

// --- the runs ------------------------------------------------------------------

ProgramResult save(FakeFileSystem& files, const std::string& file, const std::string& bytes) {
  files.put_file(file, bytes);
  return {ProgramResult::Outcome::exited, 0, 0};
}

enum class Way { exchange, second_name, renames };

LayOut undo_by(Way way) {
  return [way](FakeHost& host) {
    host.set_exchange_supported(way == Way::exchange);
    host.set_links_supported(way != Way::renames);
  };
}

// The old database as OV.ORB in the directory of the prefix, with the
// user's list and an earlier backup where asked.
LayOut old_database_with(bool list, bool earlier_backup, const std::string& prefix) {
  return [=](FakeHost& host) {
    if (!prefix.empty()) host.make_directory("/db");
    host.put_file(prefix + "OV.ORB", expected().old_db);
    if (list) host.put_file(list_path, expected().list.bytes);
    if (earlier_backup) host.put_file(prefix + "OVORB.BAK", expected().earlier_bak);
  };
}

// The list exported, then saved by the editor as these bytes.
LayOut edited_to(const std::string& bytes) {
  return [=](FakeHost& host) {
    old_database_with(false, false, "/db/")(host);
    host.set_editor([bytes](FakeFileSystem& files, const std::string& file) {
      return save(files, file, bytes);
    });
  };
}

// The same with an editor that fails once it has saved them.
LayOut edited_to_then_failing(const std::string& bytes) {
  return [=](FakeHost& host) {
    old_database_with(false, false, "/db/")(host);
    host.set_editor([bytes](FakeFileSystem& files, const std::string& file) {
      save(files, file, bytes);
      return ProgramResult{ProgramResult::Outcome::exited, 1, 0};
    });
  };
}

LayOut arranged_by_keys(const std::string& keys = arranging_keys) {
  return [keys](FakeHost& host) {
    old_database_with(false, false, "/db/")(host);
    give_screen(host, [keys](FakeTerminal& t) { t.type(keys); });
  };
}

// An undo stopped after it moved the updated database aside.
void stopped_undo(FakeHost& host) {
  host.make_directory("/db");
  host.put_file("/db/OVORB.BAK", expected().old_db);
  host.put_file("/db/OVORB.SWP", expected().update.database);
}

// An updated database and the one before it as the backup, or the backup
// alone.
LayOut updated_database_with_backup(bool database_there) {
  return [=](FakeHost& host) {
    host.make_directory("/db");
    if (database_there) host.put_file("/db/OV.ORB", expected().update.database);
    host.put_file("/db/OVORB.BAK", expected().old_db);
  };
}

// What the runs may leave under the names, named for the messages.
struct Contents {
  Known old_db, new_db, earlier, arranged_db;
  Known exported, users_list, arranged, emptied;
};

Contents contents() {
  const Expected& e = expected();
  return {{"the old database", e.old_db},
          {"the new database", e.update.database},
          {"the earlier backup", e.earlier_bak},
          {"the arranged database", model::updated(e.old_db, arranged_names()).database},
          {"the exported list", e.exported},
          {"the user's list", e.list.bytes},
          {"the arranged list", testing::dos_lines(arranged_names())},
          {"the emptied list", ""}};
}

// The update's report, and the list's deletion.
std::vector<Claim> updated_to(const std::string& database) {
  return {{texts::updated, "OV.ORB", database}, {texts::list_deleted, list_path, std::nullopt}};
}

// The undo swaps the updated database and the one before it.
std::vector<Claim> swapped() {
  return {{texts::swapped, "OV.ORB", expected().old_db},
          {texts::swapped, "OVORB.BAK", expected().update.database},
          {texts::swapped, "OVORB.SWP", std::nullopt}};
}

std::vector<PowerCutRun> power_cut_runs() {
  const Contents c = contents();
  const std::vector<Claim> updated = updated_to(c.new_db.bytes);
  const Known undone_db{"the updated database", expected().update.database};
  const Known undone_backup{"the database before it", expected().old_db};
  const LayOut undo_files = updated_database_with_backup(true);
  return {
      {"export", {}, old_database_with(false, false, "/db/"), {c.old_db}, {}, {c.exported},
       {{texts::export_closing, list_path, c.exported.bytes}}},
      {"update", {}, old_database_with(true, false, "/db/"), {c.old_db}, {c.new_db},
       {c.users_list}, updated, nullptr, false, "/db/", 0, c.new_db},
      {"update with OVORB.BAK", {}, old_database_with(true, true, "/db/"), {c.old_db},
       {c.new_db, c.earlier}, {c.users_list}, updated, nullptr, false, "/db/", 0, c.new_db},
      {"update in the current directory, with OVORB.BAK", {}, old_database_with(true, true, ""),
       {c.old_db}, {c.new_db, c.earlier}, {c.users_list}, updated, nullptr, false, "", 0, c.new_db},
      {"dry run", {"--dry-run"}, old_database_with(true, false, "/db/"), {c.old_db}, {},
       {c.users_list}, {}, nullptr, false, "/db/", 0, c.new_db},
      {"edit --yes", {"--edit", "--yes"}, edited_to(c.users_list.bytes), {c.old_db}, {c.new_db},
       {c.exported, c.users_list}, updated},
      {"edit --yes, the list emptied", {"--edit", "--yes"}, edited_to(""), {c.old_db}, {},
       {c.exported, c.emptied}, {{texts::list_deleted, list_path, std::nullopt}}},
      {"arrange --yes", {"--arrange", "--yes"}, arranged_by_keys(), {c.old_db}, {c.arranged_db},
       {c.exported, c.arranged}, updated_to(c.arranged_db.bytes)},
      // An exported list that goes again must not come back.
      {"edit, the editor fails", {"--edit", "--yes"}, edited_to_then_failing(c.users_list.bytes),
       {c.old_db}, {}, {c.exported, c.users_list}, {{texts::declined, list_path, std::nullopt}},
       nullptr, false, "/db/", 1},
      {"arrange, quit", {"--arrange", "--yes"}, arranged_by_keys("JJjdqy"), {c.old_db}, {},
       {c.exported}, {{texts::declined, list_path, std::nullopt}}, nullptr, false, "/db/", 1},
      {"undo by exchange", {"--undo"}, undo_files, {undone_db, undone_backup}, {}, {}, swapped(),
       undo_by(Way::exchange), true},
      {"undo by second name", {"--undo"}, undo_files, {undone_db, undone_backup}, {}, {},
       swapped(), undo_by(Way::second_name), true},
      {"undo by three renames", {"--undo"}, undo_files, {undone_db, undone_backup}, {}, {},
       swapped(), undo_by(Way::renames), true},
      {"the finish of a stopped undo, then an export", {}, stopped_undo, {undone_db, undone_backup}, {},
       {c.exported},
       {{texts::finished_swap, "OV.ORB", undone_backup.bytes},
        {texts::finished_swap, "OVORB.BAK", undone_db.bytes},
        {texts::finished_swap, "OVORB.SWP", std::nullopt},
        {texts::export_closing, list_path, c.exported.bytes}},
       undo_by(Way::renames), true},
      {"undo, restoring OV.ORB", {"--undo"}, updated_database_with_backup(false), {undone_backup},
       {}, {},
       {{texts::restored, "OV.ORB", undone_backup.bytes},
        {texts::restored, "OVORB.BAK", std::nullopt}},
       undo_by(Way::renames)},
  };
}

// --- the checks ------------------------------------------------------------------

const std::vector<std::string> database_names = {"OV.ORB", "OVORB.BAK", "OVORB.SWP"};

const Known* known_as(const std::optional<std::string>& file, const std::vector<Known>& known) {
  for (const Known& k : known)
    if (file == k.bytes) return &k;
  return nullptr;
}

bool whole(const std::optional<std::string>& file, const std::vector<Known>& known) {
  return !file || known_as(file, known);
}

std::string described(const FakeHost& host, const PowerCutRun& run) {
  std::string text;
  std::vector<Known> known = run.databases();
  known.insert(known.end(), run.lists.begin(), run.lists.end());
  for (const std::string& path : host.paths()) {
    const std::optional<std::string> file = host.file(path);
    if (!file) continue;
    const Known* k = known_as(file, known);
    text += "  " + path + ": " + (k ? k->what : std::to_string(file->size()) + " bytes") + "\n";
  }
  return text;
}

// What a state that a power cut left came to.
enum Outcome { lost, torn, claim_lost, next_run_failed, outcomes };
const char* const outcome_names[] = {"lost", "torn", "claims lost", "next runs failed"};

// A database that must stay is under none of the names, or the user's
// list is gone before OV.ORB holds what it makes.
bool database_lost(const FakeHost& disk, const PowerCutRun& run) {
  if (run.applied && disk.file(list_path) != expected().list.bytes &&
      disk.file(path_in(run, "OV.ORB")) != run.applied->bytes)
    return true;
  for (const Known& database : run.kept) {
    bool there = false;
    for (const std::string& name : database_names)
      there = there || disk.file(path_in(run, name)) == database.bytes;
    if (!there) return true;
  }
  return false;
}

// A name holds what no step of the run put there.
bool name_torn(const FakeHost& disk, const PowerCutRun& run) {
  const std::string swap = path_in(run, "OVORB.SWP");
  if (!run.swaps && disk.exists(swap)) return true;
  for (const std::string& name : database_names)
    if (!whole(disk.file(path_in(run, name)), run.databases())) return true;
  return !whole(disk.file(list_path), run.lists);
}

bool claim_broken(const FakeHost& disk, const PowerCutRun& run, const std::string& said) {
  for (const Claim& claim : run.claims)
    if (said.find(claim.said) != std::string::npos &&
        disk.file(path_in(run, claim.name)) != claim.holds)
      return true;
  return false;
}

// Every database the next run may make: one the run left, or one rebuilt
// by a list it left.
std::vector<Known> databases_after_next_run(const PowerCutRun& run) {
  std::vector<Known> known = run.databases();
  for (const Known& database : run.databases())
    for (const Known& list : run.lists)
      known.push_back({database.what + " rebuilt by " + list.what,
                       model::updated(database.bytes, model::read_list(list.bytes).names).database});
  return known;
}

// The next plain run ends in success, or refuses and leaves every file as
// it was. Afterwards both databases are whole, no swap is left half done,
// and every database that stood as OV.ORB or OVORB.SWP stands as OV.ORB or
// OVORB.BAK. Nothing when all is well, else what went wrong.
std::optional<std::string> next_run_fault(const PowerCutRun& run, const DiskImage& state,
                                          const std::vector<Known>& after) {
  FakeHost next;
  prepare(next, run);
  next.put_image(state);
  const Snapshot before = next.snapshot();
  const int status = ovrank::fault::run(next);
  if (status != 0 && (status != 1 || next.snapshot() != before))
    return "the next run ended with status " + std::to_string(status) + ": " + next.err();
  const std::optional<std::string> database = next.file(path_in(run, "OV.ORB"));
  const std::optional<std::string> backup = next.file(path_in(run, "OVORB.BAK"));
  if (!whole(database, after) || !whole(backup, after))
    return "the next run left a database torn:\n" + described(next, run);
  if (next.exists(path_in(run, "OVORB.SWP"))) return std::string("the next run left OVORB.SWP");
  for (const char* const name : {"OV.ORB", "OVORB.SWP"}) {
    const auto stood = state.find(path_in(run, name));
    if (stood != state.end() && stood->second.bytes != database && stood->second.bytes != backup)
      return std::string("the database that stood as ") + name + " is gone after the next run";
  }
  return std::nullopt;
}

struct Tally {
  long cuts = 0;
  long states = 0;
  std::set<DiskImage> distinct;
  long counts[outcomes] = {};
  std::map<DiskImage, std::optional<std::string>> next_runs;  // by the state they started on
  std::vector<Known> after_next_run;
};

// A state that the power cut left, against what the run had said by then.
// The first fault of each kind is told in full; the others are counted.
void check_state(const PowerCutRun& run, const DiskImage& state, const std::string& said,
                 const std::string& where, Tally& tally) {
  FakeHost disk;
  prepare(disk, run);
  disk.put_image(state);
  ++tally.states;
  tally.distinct.insert(state);
  auto next = tally.next_runs.find(state);
  if (next == tally.next_runs.end())
    next = tally.next_runs.emplace(state, next_run_fault(run, state, tally.after_next_run)).first;
  const bool faults[outcomes] = {database_lost(disk, run), name_torn(disk, run),
                                 claim_broken(disk, run, said), next->second.has_value()};
  for (int k = 0; k < outcomes; ++k) {
    if (!faults[k] || tally.counts[k]++ > 0) continue;
    ADD_FAILURE() << where << ": " << outcome_names[k] << "\n"
                  << described(disk, run) << "The run had said:\n"
                  << said << (k == next_run_failed ? *next->second : std::string());
  }
}

class PowerCut : public ::testing::TestWithParam<PowerCutRun> {};

// A power cut before each call of the run, the first included, and at its
// end.
TEST_P(PowerCut, EveryStateKeepsTheDatabasesAndWhatTheRunSaid) {
  const PowerCutRun& r = GetParam();
  const FaultLoop loop({[&r](FakeHost& host) { prepare(host, r); }, r.lay_out, r.arguments, r.status});
  Tally tally;
  tally.after_next_run = databases_after_next_run(r);
  const auto cut = [&](const FakeHost& host, const std::string& where) {
    ++tally.cuts;
    for (const DiskImage& state : host.power_cut_states())
      check_state(r, state, host.out() + host.err(), r.name + ", power cut " + where, tally);
  };
  loop.each(Fault::kill, [&](const FaultedRun& killed) { cut(killed.host, killed.at.where); });
  cut(loop.clean(), "at the end of the run");
  std::cout << "[ points   ] " << r.name << ": " << loop.clean().disk_changes()
            << " calls that change the disk, " << tally.cuts << " power cuts, " << tally.states
            << " crash states (" << tally.distinct.size() << " distinct):";
  for (int k = 0; k < outcomes; ++k)
    std::cout << " " << tally.counts[k] << " " << outcome_names[k] << (k + 1 < outcomes ? "," : "");
  std::cout << std::endl;
  for (int k = 0; k < outcomes; ++k) EXPECT_EQ(tally.counts[k], 0) << outcome_names[k];
}

std::string test_name(const ::testing::TestParamInfo<PowerCutRun>& info) {
  std::string name;
  bool upper = true;
  for (const char c : info.param.name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Runs, PowerCut, ::testing::ValuesIn(power_cut_runs()), test_name);

}  // namespace
}  // namespace ovrank::fault
