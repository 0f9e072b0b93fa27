// Updates that fail, provoked with real files, modes and file-size limits:
// the message, the status, and the files. Before the database is renamed
// nothing changes, an earlier backup included; after it, the old database is
// back under its own name, the list is kept and no partial new file is left.
#include <unistd.h>

#include "e2e/e2e_fixture.h"
#include "support/reference_model.h"

namespace ovrank::testing {
namespace {

using UpdateFailureTest = E2eTest;

const std::string list = dos_lines({"RS-12", "AO-10", "NEWSAT"});
const std::string report =
    "Copied 2 satellites from old OV.ORB.\n"
    "Created 1 dummy satellites with new names.\n"
    "Deleted satellite UO-11.\n"
    "Deleted satellite FO-20.\n";

// Each case has its own directory with "db" (named by ORVESSA) holding the
// database, and "work" (the working directory) holding the list.
TEST_F(UpdateFailureTest, FilesAreLeftAsTheyWereOrPutBack) {
  struct Case {
    const char* what;
    std::vector<std::string> directories;                // made before the run
    std::vector<std::pair<std::string, std::string>> files;  // made before the run
    std::vector<std::pair<std::string, mode_t>> modes;   // given just before the run
    std::optional<unsigned long long> file_size_limit;
    bool unprivileged;
    std::string out, err;
    int status = 1;
    std::function<void(Tree&, const std::string& dir)> change = nullptr;  // else nothing changes
    std::vector<std::pair<std::string, std::string>> links = {};  // name and target, made first
    std::optional<mode_t> working_directory_mode = std::nullopt;  // once the run is in it
  };
  const std::string bak = "an earlier backup";
  const std::vector<Case> cases = {
      // A list that is there but cannot be looked at or read is never taken
      // for an absent one, which an export would overwrite. What stands
      // under its name is looked at itself, not through a link. The update
      // reads it before it changes anything, an earlier backup included.
      {"list unreadable", {}, {}, {{"work/SATNAMES.LST", 0}}, std::nullopt, true, banner,
       "Can't read SATNAMES.LST: Permission denied\n"},
      // The working directory loses its search right once the run is in it.
      {"list in a directory that cannot be searched", {}, {}, {}, std::nullopt, true, banner,
       "Can't read SATNAMES.LST: Permission denied\n", 1, nullptr, {}, 0666},
      {"list is a directory", {"work/SATNAMES.LST"}, {{"db/OVORB.BAK", bak}}, {}, std::nullopt, false,
       banner, "Can't read SATNAMES.LST: Is a directory\n"},
      {"list is a link that leads nowhere", {}, {{"db/OVORB.BAK", bak}}, {}, std::nullopt, false,
       banner, "Can't read SATNAMES.LST: No such file or directory\n", 1, nullptr,
       {{"work/SATNAMES.LST", "gone.lst"}}},
      {"earlier backup is a directory", {"db/OVORB.BAK"}, {{"db/OVORB.BAK/keep", "x"}}, {},
       std::nullopt, false, banner, "Couldn't get rid of old OVORB.BAK file: Is a directory\n"},
      // What can fail before the first change fails while an earlier
      // backup, the one an undo brings back, is still there.
      {"database directory read-only", {}, {{"db/OVORB.BAK", bak}}, {{"db", 0555}}, std::nullopt,
       true, banner, "Couldn't make a new OV.ORB: Permission denied\n"},
      {"database unreadable", {}, {{"db/OVORB.BAK", bak}}, {{"db", 0777}, {"db/OV.ORB", 0}},
       std::nullopt, true, banner, "Can't open OV.ORB: Permission denied\n"},
      {"a directory where the new file is written", {"db/OVORB.TMP"},
       {{"db/OVORB.TMP/keep", "x"}, {"db/OVORB.BAK", bak}}, {}, std::nullopt, false, banner,
       "Couldn't make a new OV.ORB: Is a directory\n"},
      // The new file goes out in one write, and fails as a write through a
      // 4096-byte buffer would: 30005 bytes are seven full buffers written
      // on the way and 1333 bytes at the end.
      {"limit below one buffer", {}, {}, {}, 1000, false, banner + updating,
       "Error writing new OV.ORB file: File too large\n"},
      {"limit one byte short of seven buffers", {}, {}, {}, 28671, false, banner + updating,
       "Error writing new OV.ORB file: File too large\n"},
      {"limit of seven buffers", {}, {}, {}, 28672, false, banner + updating,
       "Error creating new OV.ORB file: File too large\n"},
      {"limit one byte short of the new file", {}, {}, {}, 30004, false, banner + updating,
       "Error creating new OV.ORB file: File too large\n"},
      // The earlier backup was deleted before the rename, as it must be to
      // make room; the database itself is back.
      {"earlier backup, then a failed write", {}, {{"db/OVORB.BAK", bak}}, {}, 0, false,
       banner + updating, "Error writing new OV.ORB file: File too large\n", 1,
       [](Tree& t, const std::string& dir) { t.erase(dir + "/db/OVORB.BAK"); }},
      // The database is rebuilt already: the run still succeeds.
      {"list directory read-only", {}, {}, {{"db", 0777}, {"work", 0555}}, std::nullopt, true,
       banner + updating + report + updated, "Couldn't delete SATNAMES.LST: Permission denied\n", 0,
       [](Tree& t, const std::string& dir) {
         t[dir + "/db/OVORB.BAK"] = t[dir + "/db/OV.ORB"];
         t[dir + "/db/OV.ORB"] =
             model::updated(t[dir + "/db/OV.ORB"], {"RS-12", "AO-10", "NEWSAT"}).database;
       }},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.what);
    const std::string dir = "c" + std::to_string(n);
    make_directory(dir + "/db");
    make_directory(dir + "/work");
    write(dir + "/db/OV.ORB", usual_database());
    for (const std::string& d : c.directories) make_directory(dir + "/" + d);
    for (const auto& [name, target] : c.links)
      ASSERT_EQ(::symlink(target.c_str(), path(dir + "/" + name).c_str()), 0) << name;
    if (!path_exists(path(dir + "/work/SATNAMES.LST"))) write(dir + "/work/SATNAMES.LST", list);
    for (const auto& [name, bytes] : c.files) write(dir + "/" + name, bytes);
    Tree expected = tree();
    if (c.change) c.change(expected, dir);
    for (const auto& [name, mode] : c.modes) set_mode(dir + "/" + name, mode);
    Call call;
    call.orvessa = path(dir + "/db");
    call.directory = dir + "/work";
    call.file_size_limit = c.file_size_limit;
    call.unprivileged = c.unprivileged;
    call.directory_mode = c.working_directory_mode;
    expect_run(run(call), c.status, c.out, c.err);
    restore_modes();
    expect_tree(tree(), expected);
  }
}

}  // namespace
}  // namespace ovrank::testing
