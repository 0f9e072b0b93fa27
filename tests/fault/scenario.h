// The database, the edited list and the file layout that the fault tests
// share, and what a run of the program over them must leave behind.
#pragma once

#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "support/fake_host.h"
#include "support/lines.h"
#include "support/program_texts.h"
#include "support/reference_model.h"
#include "support/same_bytes.h"
#include "tools/orb_builder.h"

namespace ovrank::fault {

using testing::FakeFileSystem;
using testing::FakeHost;
using testing::same_bytes;
using testing::same_files;

// The database lies in its own directory, named by ORVESSA; the list lies in
// the current directory.
inline const std::string database_path = "/db/OV.ORB";
inline const std::string backup_path = "/db/OVORB.BAK";
inline const std::string new_database_path = "/db/OVORB.TMP";
inline const std::string list_path = "SATNAMES.LST";
inline const std::string new_list_path = "SATNAMES.TMP";

inline const std::string export_tail = testing::scanning + testing::export_closing;
using testing::banner;
using testing::list_deleted;
using testing::updating;

// R = 150, 40 occupied slots with gaps between them, two names that are
// equal but for letter case.
inline std::string old_database() {
  tools::OrbBuilder builder(150);
  const char* const known[] = {"AO-10", "UO-11", "RS-12", "rs-12", "NOAA 15", "ISS", "HUBBLE",
                               "MIR",   "FO-20", "AO-7"};
  int k = 0;
  for (int i = 0; i < 40; ++i) {
    const std::string name = i < 10 ? known[i] : "OBJ-" + std::to_string(100 + i);
    builder.slot(k, name);
    k += (i % 3 == 0) ? 3 : (i % 3 == 1 ? 1 : 2);
  }
  return builder.str();
}

// An older database that stands as OVORB.BAK before some updates.
inline std::string earlier_backup() {
  tools::OrbBuilder builder(150);
  builder.slot(0, "OLDSAT").slot(5, "OLDER");
  return builder.str();
}

struct EditedList {
  std::string bytes;               // SATNAMES.LST as the user saved it
  std::vector<std::string> names;  // the names it reads back as, by the model
};

// Reordered, with deletions, duplicates, a change of letter case, new names
// (the second shorter than the first), an empty line, trailing white space
// and a bare line feed.
inline EditedList edited_list() {
  std::vector<std::string> names;
  for (int i = 39; i >= 10; --i)
    if (i % 7 != 3) names.push_back("OBJ-" + std::to_string(100 + i));
  const char* const rest[] = {"ao-10", "UO-11", "BRAVOSAT", "ISS", "rs-12", "UO-11", "",
                              "XSAT",  "ISS",   "NOAA 15",  "ISS", "HUBBLE", "AO-7"};
  names.insert(names.end(), std::begin(rest), std::end(rest));
  EditedList list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    list.bytes += names[i];
    if (names[i] == "HUBBLE") list.bytes += " \t";
    list.bytes += i == 5 ? "\n" : "\r\n";
  }
  list.names = model::read_list(list.bytes).names;
  return list;
}

// Everything the checks compare against, worked out once by the model.
struct Expected {
  std::string old_db = old_database();
  std::string earlier_bak = earlier_backup();
  EditedList list = edited_list();
  model::Update update = model::updated(old_db, list.names);
  std::string exported = model::exported_list(old_db);
};

inline const Expected& expected() {
  static const Expected e;
  return e;
}

enum class RunKind { export_run, update, update_with_backup };

inline const char* run_name(RunKind kind) {
  switch (kind) {
    case RunKind::export_run: return "export";
    case RunKind::update: return "update without OVORB.BAK";
    case RunKind::update_with_backup: return "update with OVORB.BAK";
  }
  return "";
}

inline void PrintTo(RunKind kind, std::ostream* out) { *out << run_name(kind); }

inline void lay_out(FakeHost& host, RunKind kind) {
  const Expected& e = expected();
  host.set_environment("ORVESSA", "/db");
  host.make_directory("/db");
  host.put_file(database_path, e.old_db);
  if (kind != RunKind::export_run) host.put_file(list_path, e.list.bytes);
  if (kind == RunKind::update_with_backup) host.put_file(backup_path, e.earlier_bak);
}

// The status of a run, or -1 when it was stopped dead.
inline int run(FakeHost& host, const std::vector<std::string>& arguments = {}) {
  const int status = run_program(host, arguments);
  return host.killed() ? -1 : status;
}

using testing::Snapshot;

inline std::string with_cause(const std::string& text, int cause) {
  return text + ": " + std::strerror(cause) + "\n";
}

using testing::ends_with;

}  // namespace ovrank::fault
