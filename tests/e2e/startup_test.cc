// Start-up: where the database is looked for, which databases are refused,
// and the arguments. A list that cannot be read is among the failed
// updates.
#include "e2e/e2e_fixture.h"

namespace ovrank::testing {
namespace {

using StartupTest = E2eTest;

// Every case has a database in the working directory and one elsewhere;
// the list the export writes tells which of them was read.
TEST_F(StartupTest, DatabaseIsTakenFromOrvessaElseFromTheWorkingDirectory) {
  // Each case has its own directory c<n> with the working directory in it,
  // and beside it "db", "d?r" and "d*r" with a database each, and "empty".
  // For the long value, the directory that its first 70 characters name
  // and the one that the whole value names hold databases too.
  const std::string seventy_name(70 - path("c6/").size(), 'd');
  ASSERT_GT(seventy_name.size(), 0u) << "the temporary directory's name is too long for this test";
  struct Case {
    const char* what;
    std::optional<std::string> orvessa;  // relative to the case's directory
    const char* exported;                // the one name of the database read
  };
  const std::vector<Case> cases = {
      {"unset", std::nullopt, "CWDSAT"},
      {"directory with a database", "db", "DIRSAT"},
      {"directory without a database", "empty", "CWDSAT"},
      {"trailing separator doubled", "db/", "DIRSAT"},
      {"question mark", "d?r", "CWDSAT"},
      {"asterisk", "d*r", "CWDSAT"},
      {"75 characters, 70 used", seventy_name + "EXTRA", "SEVENTYSAT"},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.what);
    const std::string base = "c" + std::to_string(n);
    make_directory(base + "/work");
    make_directory(base + "/empty");
    write(base + "/work/OV.ORB", database(150, {{0, "CWDSAT"}}));
    for (const char* dir : {"db", "d?r", "d*r"}) {
      make_directory(base + "/" + dir);
      write(base + "/" + dir + "/OV.ORB", database(150, {{0, "DIRSAT"}}));
    }
    make_directory(base + "/" + seventy_name);
    write(base + "/" + seventy_name + "/OV.ORB", database(150, {{0, "SEVENTYSAT"}}));
    make_directory(base + "/" + seventy_name + "EXTRA");
    write(base + "/" + seventy_name + "EXTRA/OV.ORB", database(150, {{0, "WHOLESAT"}}));
    const Tree before = tree();
    Call call;
    call.directory = base + "/work";
    if (c.orvessa) call.orvessa = path(base) + "/" + *c.orvessa;
    if (n == 6) {
      ASSERT_EQ(call.orvessa->size(), 75u);
    }
    expect_run(run(call), 0, banner + scanning + export_closing, "");
    Tree expected = before;
    expected[base + "/work/SATNAMES.LST"] = std::string(c.exported) + "\r\n";
    expect_tree(tree(), expected);
  }
}

// A defined, empty value names the root directory.
TEST_F(StartupTest, EmptyOrvessaLooksInTheRootDirectoryFirst) {
  if (path_exists("/OV.ORB")) GTEST_SKIP() << "/OV.ORB exists on this machine";
  const std::string db = database(150, {{0, "CWDSAT"}});
  write("OV.ORB", db);
  Call call;
  call.orvessa = "";
  expect_run(run(call), 0, banner + scanning + export_closing, "");
  expect_tree(tree(), {{"OV.ORB", db}, {"SATNAMES.LST", "CWDSAT\r\n"}});
}

TEST_F(StartupTest, DatabaseFoundNowhere) {
  make_directory("empty");
  write("SATNAMES.LST", "AO-10\r\n");
  const Tree before = tree();
  for (const bool with_orvessa : {false, true}) {
    SCOPED_TRACE(with_orvessa);
    Call call;
    if (with_orvessa) call.orvessa = path("empty");
    expect_run(run(call), 1, banner, texts::database_not_found);
    expect_tree(tree(), before);
  }
}

// Refused before either run, with or without a list, and nothing touched.
TEST_F(StartupTest, ImplausibleDatabasesAreRefused) {
  struct Case {
    std::optional<std::size_t> size;  // none: a directory
    std::string message;
  };
  const auto size_refused = [](std::size_t size) {
    return texts::fill(texts::database_size_implausible, {std::to_string(size)});
  };
  const Case cases[] = {
      {std::nullopt, texts::database_is_directory},
      {0, size_refused(0)},
      {100, size_refused(100)},
      {4004, size_refused(4004)},
      {65536, size_refused(65536)},
      // Its low 16 bits would look like a database of record length 150.
      {65536 + 30005, size_refused(95541)},
  };
  for (const Case& c : cases) {
    for (const bool with_list : {false, true}) {
      SCOPED_TRACE(c.message + (with_list ? " with a list" : " without a list"));
      const std::string dir = "c" + std::to_string(c.size.value_or(1)) + (with_list ? "l" : "");
      make_directory(dir);
      if (c.size)
        write(dir + "/OV.ORB", std::string(*c.size, 'A'));
      else
        make_directory(dir + "/OV.ORB");
      if (with_list) write(dir + "/SATNAMES.LST", "AAAA\r\n");
      const Tree before = tree();
      Call call;
      call.directory = dir;
      expect_run(run(call), 1, banner, c.message);
      expect_tree(tree(), before);
    }
  }
}

// Answered, or refused before the banner and before any file is read or
// written: the questions the program answers, unknown arguments, and
// options that make no sense together. A list and a backup lie beside the
// database, so that an argument taken for a run of any kind would change a
// file; the editor, were it started, would fail.
TEST_F(StartupTest, ArgumentsAreAnsweredOrRefusedWithoutTouchingAFile) {
  write("OV.ORB", usual_database());
  write("OVORB.BAK", database(150, {{0, "EARLIER"}}));
  write("SATNAMES.LST", "UO-11\r\n");
  const Tree before = tree();
  const auto unknown = [](const char* argument) {
    return texts::fill(texts::unknown_argument, {argument});
  };
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {{"--version"}, 0, texts::version, ""},
      {{"--help"}, 0, texts::usage, ""},
      {{"-h"}, 0, texts::usage, ""},
      {{"-x"}, 1, "", unknown("-x")},
      {{"update"}, 1, "", unknown("update")},
      {{""}, 1, "", unknown("")},
      {{"--dry-run", "now"}, 1, "", unknown("now")},
      {{"--help", "--bogus"}, 1, "", unknown("--bogus")},
      {{"--DRY-RUN"}, 1, "", unknown("--DRY-RUN")},
      {{"-ex"}, 1, "", unknown("-ex")},
      {{"-e", "--"}, 1, "", unknown("--")},
      {{"-"}, 1, "", unknown("-")},
      {{"-y"}, 1, "", texts::yes_needs_edit},
      {{"--yes", "--dry-run"}, 1, "", texts::yes_needs_edit},
      {{"-ea"}, 1, "", texts::edit_against_arrange},
      {{"-e", "-y", "-n"}, 1, "", texts::yes_against_dry_run},
      {{"-eny"}, 1, "", texts::yes_against_dry_run},
      {{"--undo", "--arrange"}, 1, "", texts::undo_goes_alone},
      {{"--undo", "--edit"}, 1, "", texts::undo_goes_alone},
      {{"-n", "--undo"}, 1, "", texts::undo_goes_alone},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += "'" + a + "' ";
    SCOPED_TRACE(shown);
    Call call;
    call.arguments = c.arguments;
    call.environment = {{"PATH", "/usr/bin:/bin"}, {"EDITOR", "/bin/false"}};
    expect_run(run(call), c.status, c.out, c.err);
    expect_tree(tree(), before);
  }
  // What the usage text covers is the text table's, not the run's: it
  // names every option, both variables of the editor, the database's
  // directory, the files and the exit status.
  for (const char* word : {"--dry-run", "-n", "--version", "--edit", "-e", "--arrange", "-a", "--yes",
                           "-y", "--undo", "ORVESSA", "VISUAL", "EDITOR", "OV.ORB", "OVORB.BAK",
                           "SATNAMES.LST", "Exit status"})
    EXPECT_NE(std::string(texts::usage).find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace ovrank::testing
