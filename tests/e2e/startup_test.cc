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
  write("OV.ORB", database(150, {{0, "CWDSAT"}}));
  Call call;
  call.orvessa = "";
  expect_run(run(call), 0, banner + scanning + export_closing, "");
  EXPECT_EQ(read_file_bytes(path("SATNAMES.LST")), "CWDSAT\r\n");
}

TEST_F(StartupTest, DatabaseFoundNowhere) {
  make_directory("empty");
  write("SATNAMES.LST", "AO-10\r\n");
  const Tree before = tree();
  for (const bool with_orvessa : {false, true}) {
    SCOPED_TRACE(with_orvessa);
    Call call;
    if (with_orvessa) call.orvessa = path("empty");
    expect_run(run(call), 1, banner, "Sorry, I can't find OV.ORB anywhere.\n");
    expect_tree(tree(), before);
  }
}

// Refused before either run, with or without a list, and nothing touched.
TEST_F(StartupTest, ImplausibleDatabasesAreRefused) {
  struct Case {
    std::optional<std::size_t> size;  // none: a directory
    const char* message;
  };
  const Case cases[] = {
      {std::nullopt, "OV.ORB is a directory, not a satellite database.\n"},
      {0, "OV.ORB has 0 bytes; a satellite database has 4005 to 65535 bytes.\n"},
      {100, "OV.ORB has 100 bytes; a satellite database has 4005 to 65535 bytes.\n"},
      {4004, "OV.ORB has 4004 bytes; a satellite database has 4005 to 65535 bytes.\n"},
      {65536, "OV.ORB has 65536 bytes; a satellite database has 4005 to 65535 bytes.\n"},
      // Its low 16 bits would look like a database of record length 150.
      {65536 + 30005, "OV.ORB has 95541 bytes; a satellite database has 4005 to 65535 bytes.\n"},
  };
  for (const Case& c : cases) {
    for (const bool with_list : {false, true}) {
      SCOPED_TRACE(std::string(c.message) + (with_list ? " with a list" : " without a list"));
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

TEST_F(StartupTest, ArgumentsAreAnsweredOrRefusedWithoutTouchingAFile) {
  write("OV.ORB", database(150, {{0, "AO-10"}}));
  write("SATNAMES.LST", "UO-11\r\n");
  const Tree before = tree();
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* out;  // null: the usage text
    const char* err;
  };
  const Case cases[] = {
      {{"--version"}, 0, "ovrank 1.04\n", ""},
      {{"--help"}, 0, nullptr, ""},
      {{"-h"}, 0, nullptr, ""},
      {{"-x"}, 1, "", "ovrank: unknown argument '-x' (try --help)\n"},
      {{"update"}, 1, "", "ovrank: unknown argument 'update' (try --help)\n"},
      {{""}, 1, "", "ovrank: unknown argument '' (try --help)\n"},
      {{"--dry-run", "now"}, 1, "", "ovrank: unknown argument 'now' (try --help)\n"},
      {{"--help", "--bogus"}, 1, "", "ovrank: unknown argument '--bogus' (try --help)\n"},
      {{"--DRY-RUN"}, 1, "", "ovrank: unknown argument '--DRY-RUN' (try --help)\n"},
  };
  std::string usage;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    Call call;
    call.arguments = c.arguments;
    const ProcessResult r = run(call);
    if (c.out) {
      expect_run(r, c.status, c.out, c.err);
    } else {
      expect_run(r, c.status, r.out, c.err);
      if (usage.empty()) usage = r.out;
      EXPECT_EQ(r.out, usage) << "-h and --help give the same text";
      EXPECT_EQ(r.out.rfind("Usage: ovrank ", 0), 0u) << r.out;
      for (const char* word : {"--dry-run", "-n", "--version", "--edit", "-e", "--yes", "-y",
                               "--undo", "ORVESSA", "VISUAL", "EDITOR", "OV.ORB", "OVORB.BAK",
                               "SATNAMES.LST", "Exit status"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
    expect_tree(tree(), before);
  }
}

}  // namespace
}  // namespace ovrank::testing
