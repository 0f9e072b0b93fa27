// The preview: the report the update would give, and not one file changed.
#include "e2e/e2e_fixture.h"
#include "support/reference_model.h"

namespace ovrank::testing {
namespace {

using PreviewTest = E2eTest;

// Seven lines: AO-10 twice, the same name once in lower case, one name of 30 characters, and a
// blank line before the last.
const std::string list =
    "RS-12\r\nao-10\r\nAO-10\r\nAO-10\r\nNEW SATELLITE WITH A LONG NAME\r\n\r\nUO-11\r\n";
// 6 copied and 1 dummy add up to the seven lines of the list, the blank one included.
const std::string report =
    "Copied 6 satellites from old OV.ORB.\n"
    "Created 1 dummy satellites with new names.\n"
    "Duplicated satellite AO-10 2 times.\n"
    "Deleted satellite FO-20.\n";
// The first 19 characters of the 30-character name, which end in the blank after WITH.
const std::string warning = long_line_warning("NEW SATELLITE WITH ");

// Run where nothing could be written (read-only directories, a file-size
// limit of 0) and beside an earlier backup, the preview still succeeds.
TEST_F(PreviewTest, ReportsWithoutChangingAFile) {
  // Each spelling doubles as the name of a directory, so the two runs share no files.
  for (const char* argument : {"--dry-run", "-n"}) {
    SCOPED_TRACE(argument);
    const std::string dir = argument;
    make_directory(dir + "/db");
    make_directory(dir + "/work");
    write(dir + "/db/OV.ORB", usual_database());
    write(dir + "/db/OVORB.BAK", "an earlier backup");
    write(dir + "/work/SATNAMES.LST", list);
    // Taken while the directories still have their usual modes.
    const Tree before = tree();
    set_mode(dir + "/db", 0555);
    set_mode(dir + "/work", 0555);
    Call call;
    call.arguments = {argument};
    // Database and list lie in different directories, both read-only, so a new file beside either
    // one would be refused.
    call.orvessa = path(dir + "/db");
    call.directory = dir + "/work";
    call.file_size_limit = 0;
    // Root is not held back by permission bits; without this, mode 0555 would stop nothing in a
    // test run as root.
    call.unprivileged = true;
    expect_run(run(call), 0, banner + report + dry_run_end, warning);
    restore_modes();
    expect_tree(tree(), before);
  }
}

TEST_F(PreviewTest, WithoutAListThereIsNothingToPreview) {
  write("OV.ORB", usual_database());
  const Tree before = tree();
  Call call;
  call.arguments = {"-n"};
  expect_run(run(call), 1, banner, texts::nothing_to_preview);
  expect_tree(tree(), before);
}

// What stops a preview: the start-up refusals, and a list or database that
// cannot be read.
TEST_F(PreviewTest, RefusalsChangeNothing) {
  struct Case {
    const char* what;
    std::string orb;
    const char* unreadable;  // null: everything readable
    std::string err;
  };
  const Case cases[] = {
      {"database too short", std::string(100, 'A'), nullptr,
       texts::fill(texts::database_size_implausible, {"100"})},
      {"list unreadable", usual_database(), "SATNAMES.LST", with_cause(texts::cant_read_list, EACCES)},
      {"database unreadable", usual_database(), "OV.ORB", with_cause(texts::cant_open_database, EACCES)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = c.what;
    make_directory(dir);
    write(dir + "/OV.ORB", c.orb);
    write(dir + "/SATNAMES.LST", list);
    const Tree before = tree();
    if (c.unreadable) set_mode(dir + "/" + c.unreadable, 0);
    Call call;
    call.arguments = {"--dry-run"};
    call.directory = dir;
    call.unprivileged = true;
    expect_run(run(call), 1, banner, c.err);
    restore_modes();
    expect_tree(tree(), before);
  }
}

// The preview tells exactly what the update then does, warnings included,
// and the update then does it.
TEST_F(PreviewTest, PreviewAndUpdateReportAlike) {
  write("OV.ORB", usual_database());
  write("SATNAMES.LST", list);
  const Tree before = tree();
  Call preview;
  preview.arguments = {"-n"};
  expect_run(run(preview), 0, banner + report + dry_run_end, warning);
  expect_tree(tree(), before);
  expect_run(run(), 0, update_output(report), warning);
  const std::vector<std::string> names = {"RS-12", "ao-10", "AO-10", "AO-10", "NEW SATELLITE WITH ",
                                          "", "UO-11"};
  expect_tree(tree(), {{"OV.ORB", model::updated(usual_database(), names).database},
                       {"OVORB.BAK", usual_database()}});
}

}  // namespace
}  // namespace ovrank::testing
