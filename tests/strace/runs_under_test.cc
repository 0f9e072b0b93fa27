#include "strace/runs_under_test.h"

#include <algorithm>

#include "support/reference_model.h"
#include "tools/orb_builder.h"

namespace ovrank::testing::fault_loop {

namespace {

std::string dos_lines(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\r\n";
  return text;
}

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

// Without an earlier backup, so that the update asks for free space.
RunKind edit_kind(const Databases& d) {
  const Files start = {{"db/OV.ORB", d.old_database}};
  std::vector<AllowedState> states =
      update_states({{"db/OV.ORB", d.old_database}, {"work/SATNAMES.LST", d.edited}}, d.edited,
                    d.edited_database, d.old_database);
  states.front() = {"edited list kept", states.front().files, Gate::editor_started, When::any};
  states.insert(states.begin(), {"untouched", start, Gate::none, When::any});
  // A list this run exported survives only a run killed before the editor
  // ended: an editor that fails takes it away again.
  states.insert(states.begin() + 1,
                {"exported list kept",
                 {{"db/OV.ORB", d.old_database}, {"work/SATNAMES.LST", d.exported}},
                 Gate::list_written,
                 When::killed});
  return {Kind::edit, "edit --yes", {"--edit", "--yes"}, start, states, "updated", {}};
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
  if (kind == Kind::undo) return {kind, "undo", {"--undo"}, start, undo_states(d), "swapped", {}};
  // Where no rename can swap two names, or refuse to replace one, the swap
  // goes through a second name of the database and every rename takes the
  // plain rename; where no second name can be made either, it is three
  // renames.
  if (kind == Kind::undo_by_link)
    return {kind, "undo by link", {"--undo"}, start, undo_states(d), "swapped",
            {"renameat2:error=EINVAL"}};
  return {kind,      "undo by renames", {"--undo"}, start, undo_states(d),
          "swapped", {"renameat2:error=EINVAL", "link:error=EPERM"}};
}

}  // namespace

const char* const editor_script =
    "#!/bin/sh\n"
    "set -e\n"
    "out='NEW SAT\n"
    "'\n"
    "while IFS= read -r line; do out=\"$line\n"
    "$out\"; done < \"$1\"\n"
    "printf '%s' \"$out\" > \"$1\"\n"
    "back=\n"
    "while IFS= read -r line; do back=\"$back$line\n"
    "\"; done < \"$1\"\n"
    "[ \"$back\" = \"$out\" ]\n";

std::vector<std::string> listed_names(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string name = list.substr(start, end - start);
    name.erase(name.find_last_not_of(" \t\r\v\f") + 1);
    names.push_back(name.substr(0, 19));
    start = end + 1;
  }
  return names;
}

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
                                undo_kind(d, Kind::undo_by_renames)};
  }();
  return kinds;
}

}  // namespace ovrank::testing::fault_loop
