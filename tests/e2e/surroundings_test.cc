// What stands around a run: a console that goes away, closed standard
// descriptors, leftovers planted under the temporary names, links between
// the database and its backup, and the permissions of the database. The
// real program on real files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "e2e/e2e_fixture.h"
#include "e2e/update_fixtures.h"
#include "support/prerequisites.h"

namespace ovrank::testing {
namespace {

using Reader = ProcessOptions::OutputReader;

const std::string older_backup = "an older backup\n";
const std::string precious = "a file the user keeps\n";

class SurroundingsTest : public E2eTest {
 protected:
  // The database, and its list when the run is to be an update.
  void prepare(const UpdateFixture& u, bool update) {
    write("OV.ORB", u.old_database);
    if (update) write("SATNAMES.LST", u.list);
  }

  // The files a successful run leaves, besides those a test adds.
  static Tree after_success(const UpdateFixture& u, bool update) {
    if (update) return {{"OV.ORB", u.new_database}, {"OVORB.BAK", u.old_database}};
    return {{"OV.ORB", u.old_database}, {"SATNAMES.LST", u.exported_list}};
  }

  ProcessResult run_with(const std::function<void(ProcessOptions&)>& adjust) {
    ProcessOptions options = options_for({});
    adjust(options);
    return run_process(OVRANK_PROGRAM, options);
  }
};

void expect_clean_end(const ProcessResult& r) {
  EXPECT_FALSE(r.timed_out) << "the run hung";
  EXPECT_TRUE(r.exited) << "ended by signal " << r.status;
}

// A reader that leaves early only makes console writes fail: the files end
// as with the output in a file, and the status is 0.
TEST_F(SurroundingsTest, ConsoleThatGoesAwayNeverStopsARun) {
  struct Case {
    const char* what;
    bool update;
    Reader reader;
    bool error_joins_output;
  };
  const Case cases[] = {
      {"export, reader gone before the start", false, Reader::gone_before_start, false},
      {"export, reader leaves after the first piece", false, Reader::leaves_after_first_piece, false},
      {"export, reader reads to the end", false, Reader::stays, false},
      {"update, reader gone before the start", true, Reader::gone_before_start, false},
      {"update, reader leaves after the first piece", true, Reader::leaves_after_first_piece, false},
      {"update, reader reads to the end", true, Reader::stays, false},
      {"update 2>&1, reader gone before the start", true, Reader::gone_before_start, true},
      {"update 2>&1, reader leaves after the first piece", true, Reader::leaves_after_first_piece,
       true},
  };
  const UpdateFixture& u = crowded_update();
  const std::size_t announced = (banner + updating).size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    prepare(u, c.update);
    const ProcessResult r = run_with([&](ProcessOptions& o) {
      o.output_reader = c.reader;
      o.error_joins_output = c.error_joins_output;
    });
    expect_clean_end(r);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string console = c.update ? u.out : u.export_out;
    if (c.error_joins_output) console.insert(announced, u.err);
    if (c.reader == Reader::stays) {
      EXPECT_EQ(r.out, console);
    } else {
      EXPECT_EQ(r.out, console.substr(0, r.out.size()));
    }
    if (!c.error_joins_output) {
      EXPECT_EQ(r.err, c.update ? u.err : "");
    }
    expect_tree(tree(), after_success(u, c.update));
  }
}

// Started by cron or a daemon with some of 0, 1 and 2 closed: no data file
// may take one of those numbers and receive console text. The crowded
// update writes to its console while each of its files is open.
TEST_F(SurroundingsTest, ClosedStandardDescriptorsNeverReachTheFiles) {
  const UpdateFixture& u = crowded_update();
  for (const bool update : {false, true}) {
    for (int closed_set = 1; closed_set < 8; ++closed_set) {
      std::vector<int> closed;
      std::string shown = update ? "update, closed:" : "export, closed:";
      for (int fd = 0; fd < 3; ++fd)
        if (closed_set & (1 << fd)) {
          closed.push_back(fd);
          shown += " " + std::to_string(fd);
        }
      SCOPED_TRACE(shown);
      clear();
      prepare(u, update);
      const ProcessResult r = run_with([&](ProcessOptions& o) { o.closed_descriptors = closed; });
      expect_clean_end(r);
      EXPECT_EQ(r.status, 0);
      const bool out_closed = closed_set & 2, err_closed = closed_set & 4;
      EXPECT_EQ(r.out, out_closed ? "" : update ? u.out : u.export_out);
      EXPECT_EQ(r.err, err_closed || !update ? "" : u.err);
      expect_tree(tree(), after_success(u, update));
    }
  }
}

// Started with all three closed and without a terminal, the program hands
// the editor the null device in their places: it reads an empty input, and
// what it writes goes nowhere, without a failure.
TEST_F(SurroundingsTest, AnEditorFindsClosedStandardDescriptorsOnTheNullDevice) {
  const UpdateFixture& u = small_update();
  prepare(u, true);
  const std::string body = "cat >> \"$1\" && echo nowhere && echo nowhere >&2\n";
  const std::string script = editor("editor.sh", body);
  const ProcessResult r = run_with([&](ProcessOptions& o) {
    o.arguments = {"-ey"};
    o.environment = {{"PATH", "/usr/bin:/bin"}, {"EDITOR", script}};
    o.closed_descriptors = {0, 1, 2};
  });
  expect_clean_end(r);
  EXPECT_EQ(r.status, 0);
  Tree expected = after_success(u, true);
  expected["editor.sh"] = shell_script(body);
  expect_tree(tree(), expected);
}

enum class Leftover { link_to_precious, link_to_backup, hard_link_to_database, fifo, read_only, directory };

void plant(const std::string& at, Leftover leftover) {
  const std::string dir = std::filesystem::path(at).parent_path().string();
  switch (leftover) {
    case Leftover::link_to_precious:
      ASSERT_EQ(::symlink("precious.txt", at.c_str()), 0);
      break;
    case Leftover::link_to_backup:
      ASSERT_EQ(::symlink("OVORB.BAK", at.c_str()), 0);
      break;
    case Leftover::hard_link_to_database:
      ASSERT_EQ(::link((dir + "/OV.ORB").c_str(), at.c_str()), 0);
      break;
    case Leftover::fifo:
      ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
      break;
    case Leftover::read_only:
      write_file_bytes(at, "left over by someone else\n");
      ASSERT_EQ(::chmod(at.c_str(), 0444), 0);
      break;
    case Leftover::directory:
      ASSERT_EQ(::mkdir(at.c_str(), 0755), 0);
      break;
  }
}

// A leftover under the temporary name is removed as a name and the file made
// anew, so nothing it points to is written and no run hangs on it. A
// directory cannot be removed: the run fails with the old database whole.
TEST_F(SurroundingsTest, LeftoverTemporaryFilesAreNeverWrittenThrough) {
  struct Case {
    const char* what;
    Leftover leftover;
  };
  const Case cases[] = {
      {"a link to another file", Leftover::link_to_precious},
      {"a link to OVORB.BAK", Leftover::link_to_backup},
      {"a hard link to OV.ORB", Leftover::hard_link_to_database},
      {"a named pipe", Leftover::fifo},
      {"a read-only file of another user", Leftover::read_only},
      {"a directory", Leftover::directory},
  };
  const UpdateFixture& u = small_update();
  for (const bool update : {false, true}) {
    const std::string temporary = update ? "OVORB.TMP" : "SATNAMES.TMP";
    for (const Case& c : cases) {
      SCOPED_TRACE(temporary + " as " + c.what);
      clear();
      prepare(u, update);
      write("OVORB.BAK", older_backup);
      write("precious.txt", precious);
      plant(path(temporary), c.leftover);
      const bool read_only = c.leftover == Leftover::read_only;
      const ProcessResult r = run_with([&](ProcessOptions& o) {
        o.time_limit = std::chrono::seconds(5);
        // Only a user without root's rights is refused the leftover's bytes.
        o.unprivileged = read_only;
        if (read_only) o.working_directory_mode = 0777;
      });
      expect_clean_end(r);
      Tree expected = after_success(u, update);
      if (!update) expected["OVORB.BAK"] = older_backup;
      expected["precious.txt"] = precious;
      if (c.leftover != Leftover::directory) {
        expect_run(r, 0, update ? u.out : u.export_out, "");
        expect_tree(tree(), expected);
        continue;
      }
      expected[temporary + "/"] = "";
      if (update) {
        // Found before the first change: the earlier backup stays.
        expect_run(r, 1, banner, with_cause(texts::cant_make_database, EISDIR));
        expected["OV.ORB"] = u.old_database;
        expected["OVORB.BAK"] = older_backup;
        expected["SATNAMES.LST"] = u.list;
      } else {
        expect_run(r, 1, banner, with_cause(texts::cant_create_list, EISDIR));
        expected.erase("SATNAMES.LST");
      }
      expect_tree(tree(), expected);
    }
  }
}

// Deleting "the old backup" would delete the database itself.
TEST_F(SurroundingsTest, BackupThatIsTheDatabaseIsNeverDeleted) {
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const std::string old = small_update().old_database;
  const Case cases[] = {
      {"OVORB.BAK a link to OV.ORB",
       [&] {
         write("OV.ORB", old);
         ASSERT_EQ(::symlink("OV.ORB", path("OVORB.BAK").c_str()), 0);
       }},
      {"OV.ORB a link to OVORB.BAK",
       [&] {
         write("OVORB.BAK", old);
         ASSERT_EQ(::symlink("OVORB.BAK", path("OV.ORB").c_str()), 0);
       }},
      {"OVORB.BAK a hard link to OV.ORB",
       [&] {
         write("OV.ORB", old);
         ASSERT_EQ(::link(path("OV.ORB").c_str(), path("OVORB.BAK").c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    c.make();
    write("SATNAMES.LST", small_update().list);
    const auto before = entries_of(path());
    expect_run(run(), 1, banner, texts::backup_is_database);
    EXPECT_EQ(entries_of(path()), before);
  }
}

// Updates a database of this mode, owner and group under a umask that
// would give a new file other bits, run by the test's own user or by uid
// 65534, and checks what the new one got.
class PermissionsTest : public SurroundingsTest {
 protected:
  struct Case {
    mode_t mode;
    std::optional<uid_t> owner;  // unset: the test's own user
    std::optional<gid_t> group;  // unset: the test's own group
    bool unprivileged;
    mode_t expected;
    mode_t directory = 0777;  // of the working directory, for uid 65534
  };

  void expect_update_gives(const Case& c) {
    SCOPED_TRACE("mode " + mode_text(c.mode) + ", owner " + std::to_string(c.owner.value_or(::geteuid())) +
                 ", group " + std::to_string(c.group.value_or(::getegid())) +
                 (c.unprivileged ? ", run by uid 65534" : ""));
    clear();
    prepare(small_update(), true);
    // Owner and group first: giving them clears the set-ID bits.
    if (c.owner || c.group) {
      ASSERT_EQ(::chown(path("OV.ORB").c_str(), c.owner.value_or(static_cast<uid_t>(-1)),
                        c.group.value_or(static_cast<gid_t>(-1))),
                0);
    }
    set_mode("OV.ORB", c.mode);
    const ProcessResult r = run_with([&](ProcessOptions& o) {
      o.umask = 022;
      o.unprivileged = c.unprivileged;
      // The unprivileged user must be able to rename and create files here.
      if (c.unprivileged) o.working_directory_mode = c.directory;
    });
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(::stat(path("OV.ORB").c_str(), &st), 0);
    EXPECT_EQ(mode_text(st.st_mode & 07777), mode_text(c.expected));
    // The unprivileged user can give a file neither away nor to a group of
    // another's.
    EXPECT_EQ(st.st_uid, c.unprivileged ? unprivileged_id : c.owner.value_or(::geteuid()));
    EXPECT_EQ(st.st_gid, c.unprivileged ? unprivileged_id : c.group.value_or(::getegid()));
    EXPECT_TRUE(same_bytes(read_file_bytes(path("OV.ORB")), small_update().new_database));
  }

  static std::string mode_text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "0%o", static_cast<unsigned>(mode));
    return text;
  }
};

// A group this process may give a file and that differs from its own.
std::optional<gid_t> another_group() {
  if (running_as_root()) return unprivileged_id;
  std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
  groups.resize(static_cast<std::size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
  for (const gid_t g : groups)
    if (g != ::getegid()) return g;
  return std::nullopt;
}

Prerequisite second_group() {
  if (another_group()) return {"SECOND_GROUP", std::nullopt};
  return {"SECOND_GROUP", "not root, and in no group but its own"};
}

// A private database stays private, a read-only one read-only, and the
// set-ID bits stay with the owner.
TEST_F(PermissionsTest, NewDatabaseKeepsThePermissionBits) {
  for (const mode_t mode : {0644, 0600, 0640, 0444, 0755, 04755, 02755})
    expect_update_gives({mode, std::nullopt, std::nullopt, false, mode});
}

// One that no one but root may use stays so; only root, who may read it,
// can update it.
TEST_F(PermissionsTest, ADatabaseOfModeZeroStaysSo) {
  OVRANK_NEEDS(root());
  expect_update_gives({0, std::nullopt, std::nullopt, false, 0});
}

// A database shared with a group keeps it; the set-group-ID bit survives the
// change of group, which would clear a bit set before it.
TEST_F(PermissionsTest, NewDatabaseKeepsTheGroup) {
  OVRANK_NEEDS(second_group());
  for (const mode_t mode : {0640, 02750}) expect_update_gives({mode, std::nullopt, another_group(), false, mode});
}

// Updated by a user who may not give the new file the old one's owner, or
// its group, the new database is that user's, and the set-user-ID and
// set-group-ID bits are left out: they would lend that user's rights.
// The user's own database keeps them.
TEST_F(PermissionsTest, AnUpdateThatCannotGiveTheOwnerLeavesOutTheSetIdBits) {
  OVRANK_NEEDS(root());
  const uid_t user = unprivileged_id;
  const Case cases[] = {
      {0644, 0, 0, true, 0644},
      {04755, 0, 0, true, 0755},
      {02755, 0, 0, true, 0755},
      // The group is kept, but the owner is not.
      {02755, 0, user, true, 0755},
      // A directory that hands its own group to new files: the user's group
      // is given back all the same.
      {0644, 0, user, true, 0644, 02777},
      {0600, user, user, true, 0600},
      {04755, user, user, true, 04755},
      {02755, user, user, true, 02755},
  };
  for (const Case& c : cases) expect_update_gives(c);
}

}  // namespace
}  // namespace ovrank::testing
