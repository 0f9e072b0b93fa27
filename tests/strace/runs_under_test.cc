#include "strace/runs_under_test.h"

#include <signal.h>

#include "arrange/arranged_by_keys.h"
#include "runs/texts.h"
#include "support/reference_model.h"
#include "support/test_helpers.h"
#include "tools/orb_builder.h"

namespace ovrank::testing::fault_loop {

namespace {

std::string old_database() {
  tools::OrbBuilder builder(150);
  const char* const names[] = {"AO-10", "UO-11",       "",    "FO-20",
                               "RS-12", "ISS (ZARYA)", "HST", "NOAA 15"};
  int slot = 0;
  for (const char* name : names) builder.slot(slot++, name);
  return builder.str();
}

std::string earlier_backup() {
  tools::OrbBuilder builder(150);
  builder.slot(0, "EARLIER").slot(1, "BACKUP");
  return builder.str();
}

// What arranger_keys make of the lines, as the arranger itself makes it.
std::vector<std::string> arranged_names(const std::vector<std::string>& names) {
  return arranged_by_keys(names, arranger_keys);
}

Databases make_databases() {
  Databases d;
  d.old_database = old_database();
  d.earlier_backup = earlier_backup();
  // Moves, deletes and repeats satellites, adds a dummy, and has a line too
  // long to be a name, so that the update warns.
  d.list = dos_lines(
      {"NOAA 15", "HST", "AO-10", "NEW SAT", "A-NAME-LONGER-THAN-NINETEEN", "ao-10", "RS-12"});
  d.new_database = model::updated(d.old_database, listed_names(d.list)).database;
  d.exported = model::exported_list(d.old_database);
  d.edited = edited_by_script(d.exported);
  d.edited_database = model::updated(d.old_database, listed_names(d.edited)).database;
  d.untouched_list = dos_lines({"A LIST", "THE UNDO LEAVES ALONE"});
  const std::vector<std::string> arranged = arranged_names(listed_names(d.exported));
  d.arranged = dos_lines(arranged);
  d.arranged_database = model::updated(d.old_database, arranged).database;
  const std::vector<std::string> arranged_list = arranged_names(listed_names(d.list));
  d.arranged_list = dos_lines(arranged_list);
  d.arranged_list_database = model::updated(d.old_database, arranged_list).database;
  return d;
}

RunKind export_kind(const Databases& d) {
  return {Kind::export_list,
          "export",
          {},
          {{"db/OV.ORB", d.old_database}, {"db/OVORB.BAK", d.earlier_backup}},
          {{"untouched",
            {{"db/OV.ORB", d.old_database}, {"db/OVORB.BAK", d.earlier_backup}},
            Gate::none,
            When::any},
           {"list written",
            {{"db/OV.ORB", d.old_database},
             {"db/OVORB.BAK", d.earlier_backup},
             {"work/SATNAMES.LST", d.exported}},
            Gate::list_written,
            When::any}},
          "list written",
          {}};
}

// The states of an update of the old database by the list, given what
// stood before it besides the database.
std::vector<AllowedState> update_states(const Files& before, const std::string& list,
                                        const std::string& result, const std::string& old) {
  Files backup_deleted = {{"db/OV.ORB", old}, {"work/SATNAMES.LST", list}};
  Files old_as_backup = {{"db/OVORB.BAK", old}, {"work/SATNAMES.LST", list}};
  Files complete_with_list = {
      {"db/OV.ORB", result}, {"db/OVORB.BAK", old}, {"work/SATNAMES.LST", list}};
  Files complete = {{"db/OV.ORB", result}, {"db/OVORB.BAK", old}};
  return {
      {"untouched", before, Gate::none, When::any},
      {"earlier backup deleted", backup_deleted, Gate::database_changed, When::any},
      {"old database as OVORB.BAK only", old_as_backup, Gate::database_changed, When::not_restored},
      {"updated, list kept", complete_with_list, Gate::database_changed, When::killed},
      {"updated", complete, Gate::database_changed, When::killed}};
}

// Where no rename can refuse to replace a name, the update looks whether
// the name is taken and takes the plain rename.
RunKind update_kind(const Databases& d, Kind kind) {
  const Files start = {{"db/OV.ORB", d.old_database},
                       {"db/OVORB.BAK", d.earlier_backup},
                       {"work/SATNAMES.LST", d.list}};
  RunKind update{
      kind,      "update", {}, start, update_states(start, d.list, d.new_database, d.old_database),
      "updated", {}};
  update.holds_stop_signals = true;
  if (kind == Kind::update_by_renames) {
    update.label = "update by renames";
    update.standing_faults = {"renameat2:error=EINVAL"};
  }
  return update;
}

RunKind dry_run_kind(const Databases& d) {
  const Files start = {{"db/OV.ORB", d.old_database},
                       {"db/OVORB.BAK", d.earlier_backup},
                       {"work/SATNAMES.LST", d.list}};
  return {Kind::dry_run, "dry run", {"-n"}, start, {{"untouched", start, Gate::none, When::any}},
          "untouched",   {}};
}

// The states of a run that exports the list, has it changed (by the
// editor or the arranger) and applies the changed list. The run removes the
// list it wrote on every way out but two: killed after it wrote it, or
// failed after the update's first change, which leaves the changed list for
// the next run.
std::vector<AllowedState> changed_list_states(const Databases& d, const std::string& changed,
                                              const std::string& result, const char* kept,
                                              Gate changed_from) {
  const Files start = {{"db/OV.ORB", d.old_database}};
  const Files with_changed = {{"db/OV.ORB", d.old_database}, {"work/SATNAMES.LST", changed}};
  std::vector<AllowedState> states = update_states(with_changed, changed, result, d.old_database);
  states.front() = {"changed list kept for the next run", with_changed, Gate::database_changed,
                    When::any};
  const std::vector<AllowedState> before_update = {
      {"untouched", start, Gate::none, When::any},
      {"exported list kept",
       {{"db/OV.ORB", d.old_database}, {"work/SATNAMES.LST", d.exported}},
       Gate::list_written,
       When::killed},
      {kept, with_changed, changed_from, When::killed}};
  states.insert(states.begin(), before_update.begin(), before_update.end());
  return states;
}

// Without an earlier backup, so that the update asks for free space.
RunKind edit_kind(const Databases& d) {
  return {Kind::edit,
          "edit --yes",
          {"--edit", "--yes"},
          {{"db/OV.ORB", d.old_database}},
          changed_list_states(d, d.edited, d.edited_database, "edited list kept",
                              Gate::editor_started),
          "updated",
          {}};
}

// A stop signal ends the edit by that signal and takes the list away: in
// the editor, once it has ended (and saved the list), and at the question,
// where the user types Ctrl-C.
RunKind stopped_edit_kind(const Databases& d, Kind kind) {
  const Files start = {{"db/OV.ORB", d.old_database}};
  RunKind stopped{kind,
                  "edit --yes, SIGTERM in the editor",
                  {"--edit", "--yes"},
                  start,
                  {{"untouched", start, Gate::none, When::any},
                   {"exported list kept",
                    {{"db/OV.ORB", d.old_database}, {"work/SATNAMES.LST", d.exported}},
                    Gate::list_written,
                    When::killed},
                   {"edited list kept",
                    {{"db/OV.ORB", d.old_database}, {"work/SATNAMES.LST", d.edited}},
                    Gate::editor_started,
                    When::killed}},
                  "untouched",
                  {},
                  SIGTERM,
                  {{"STOP_SIGNAL", "TERM"}}};
  if (kind == Kind::edit_stopped_at_question) {
    stopped.label = "edit, Ctrl-C at the question";
    stopped.arguments = {"--edit"};
    stopped.ends_by_signal = SIGINT;
    stopped.environment = {};
    stopped.terminal = std::vector<TerminalTurn>{{texts::apply_question, "\x03"}};
  }
  return stopped;
}

// The arranger on a terminal, the keys typed once its screen shows, and
// "y" at the question: on a list that the run exports, and on the user's
// list, which no way out removes. Once arranged, that list is the arranged
// one.
RunKind arrange_kind(const Databases& d, Kind kind) {
  RunKind arrange{kind,
                  "arrange",
                  {"--arrange"},
                  {{"db/OV.ORB", d.old_database}},
                  changed_list_states(d, d.arranged, d.arranged_database, "arranged list kept",
                                      Gate::list_written),
                  "updated",
                  {}};
  if (kind == Kind::arrange_users_list) {
    const Files arranged = {{"db/OV.ORB", d.old_database}, {"work/SATNAMES.LST", d.arranged_list}};
    arrange.label = "arrange the user's list";
    arrange.start = {{"db/OV.ORB", d.old_database}, {"work/SATNAMES.LST", d.list}};
    arrange.states =
        update_states(arranged, d.arranged_list, d.arranged_list_database, d.old_database);
    arrange.states.front() = {"arranged list kept", arranged, Gate::list_written, When::any};
    arrange.states.insert(arrange.states.begin(),
                          {"untouched", arrange.start, Gate::none, When::any});
  }
  arrange.terminal = std::vector<TerminalTurn>{{"? help", arranger_keys},
                                               {texts::apply_question, "y\n"}};
  return arrange;
}

// Both databases, under two of the three names in every state of a swap
// (through a hard link, or by three renames through OVORB.SWP).
std::vector<AllowedState> undo_states(const Databases& d) {
  const std::string& newer = d.new_database;
  const std::string& older = d.old_database;
  const std::string list = d.untouched_list;
  auto files = [&](Files f) {
    f["work/SATNAMES.LST"] = list;
    return f;
  };
  return {
      {"untouched", files({{"db/OV.ORB", newer}, {"db/OVORB.BAK", older}}), Gate::none, When::any},
      {"swapped", files({{"db/OV.ORB", older}, {"db/OVORB.BAK", newer}}), Gate::database_changed,
       When::any},
      {"OV.ORB linked as OVORB.SWP",
       files({{"db/OV.ORB", newer}, {"db/OVORB.SWP", second_name_of + "db/OV.ORB"},
              {"db/OVORB.BAK", older}}),
       Gate::database_changed, When::any},
      {"OV.ORB moved to OVORB.SWP", files({{"db/OVORB.SWP", newer}, {"db/OVORB.BAK", older}}),
       Gate::database_changed, When::any},
      {"OVORB.BAK moved to OV.ORB", files({{"db/OV.ORB", older}, {"db/OVORB.SWP", newer}}),
       Gate::database_changed, When::any},
  };
}

RunKind undo_kind(const Databases& d, Kind kind) {
  const Files start = {{"db/OV.ORB", d.new_database},
                       {"db/OVORB.BAK", d.old_database},
                       {"work/SATNAMES.LST", d.untouched_list}};
  RunKind undo{kind, "undo", {"--undo"}, start, undo_states(d), "swapped", {}};
  undo.holds_stop_signals = true;
  // Where no rename can swap two names, or refuse to replace one, the swap
  // goes through a second name of the database and every rename takes the
  // plain rename; where no second name can be made either, it is three
  // renames.
  if (kind == Kind::undo_by_link) {
    undo.label = "undo by link";
    undo.standing_faults = {"renameat2:error=EINVAL"};
  }
  if (kind == Kind::undo_by_renames) {
    undo.label = "undo by renames";
    undo.standing_faults = {"renameat2:error=EINVAL", "link:error=EPERM"};
  }
  return undo;
}

}  // namespace

// It lets a hangup pass: where the run has a terminal, strace leads the
// session and so hangs the terminal up once a kill has ended the run, and
// the editor is to finish its work as on a terminal that stays.
const char* const editor_script =
    "set -e\n"
    "trap '' HUP\n"
    "[ -z \"$STOP_SIGNAL\" ] || kill -s \"$STOP_SIGNAL\" $PPID\n"
    "out='NEW SAT\n"
    "'\n"
    "while IFS= read -r line; do out=\"$line\n"
    "$out\"; done < \"$1\"\n"
    "printf '%s' \"$out\" > \"$1\"\n"
    "back=\n"
    "while IFS= read -r line; do back=\"$back$line\n"
    "\"; done < \"$1\"\n"
    "[ \"$back\" = \"$out\" ]\n";

const char* const arranger_keys = "JJjd\r";

std::vector<std::string> listed_names(const std::string& list) { return model::read_list(list).names; }

std::string edited_by_script(const std::string& list) {
  std::string edited = "NEW SAT\n";
  std::size_t start = 0;
  while (start < list.size()) {
    const std::size_t end = list.find('\n', start);
    edited.insert(0, list.substr(start, end - start) + "\n");
    start = end + 1;
  }
  return edited;
}

const Databases& databases() {
  static const Databases made = make_databases();
  return made;
}

const std::vector<RunKind>& run_kinds() {
  static const std::vector<RunKind> kinds = [] {
    const Databases& d = databases();
    return std::vector<RunKind>{export_kind(d),
                                update_kind(d, Kind::update),
                                update_kind(d, Kind::update_by_renames),
                                dry_run_kind(d),
                                edit_kind(d),
                                undo_kind(d, Kind::undo),
                                undo_kind(d, Kind::undo_by_link),
                                undo_kind(d, Kind::undo_by_renames),
                                stopped_edit_kind(d, Kind::edit_stopped_in_editor),
                                stopped_edit_kind(d, Kind::edit_stopped_at_question),
                                arrange_kind(d, Kind::arrange),
                                arrange_kind(d, Kind::arrange_users_list)};
  }();
  return kinds;
}

}  // namespace ovrank::testing::fault_loop
