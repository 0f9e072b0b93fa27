// The export: the list of occupied slots, byte for byte, and every way its
// writing can fail, after which no list is left and the database is as it
// was.
#include "e2e/e2e_fixture.h"

namespace ovrank::testing {
namespace {

using ExportTest = E2eTest;

std::string names_of_19_characters(int count) {
  std::vector<std::string> names;
  for (int k = 0; k < count; ++k) {
    std::string name = "SATELLITE-NUMBER" + std::to_string(1000 + k);
    names.push_back(name.substr(0, 19));
  }
  return dos_lines(names);
}

std::string database_of_19_character_names(int count) {
  std::vector<std::pair<int, std::string>> slots;
  for (int k = 0; k < count; ++k)
    slots.push_back({k, ("SATELLITE-NUMBER" + std::to_string(1000 + k)).substr(0, 19)});
  return database(150, slots);
}

TEST_F(ExportTest, ListHoldsTheOccupiedSlotsInSlotOrder) {
  tools::OrbBuilder builder(150);
  builder.slot(0, "AO-10")
      .slot(2, "UO-11  ")                  // trailing blanks are kept
      .slot(3, "ao-7")                     // and the letter case
      .slot(5, "ABCDEFGHIJKLMNOPQRS")      // 19 characters, written whole
      .slot(6, "TWENTY-CHARACTERS-XY")     // 20 without a zero: 19 of them
      .slot(7, "LINE\nFEED")               // a line feed splits the name
      .slot(8, std::string("\xE9T\xC9\r", 4))
      .slot(9, std::string("X\0hidden", 8))  // the name ends at its zero
      .slot(197, "LAST");
  builder.slot(4, "");  // an empty slot with data bytes leaves no line
  const std::string orb = builder.str();
  write("OV.ORB", orb);
  // A leftover of an interrupted export is simply overwritten.
  write("SATNAMES.TMP", "leftover");
  ProcessOptions options = options_for({});
  options.umask = 022;
  expect_run(run_process(OVRANK_PROGRAM, options), 0, banner + scanning + export_closing, "");
  const std::string list =
      "AO-10\r\nUO-11  \r\nao-7\r\nABCDEFGHIJKLMNOPQRS\r\nTWENTY-CHARACTERS-X\r\n"
      "LINE\r\nFEED\r\n\xE9T\xC9\r\r\nX\r\nLAST\r\n";
  expect_tree(tree(), {{"OV.ORB", orb}, {"SATNAMES.LST", list}});
  // A new file like any other: what the umask leaves of read and write for all.
  struct stat st;
  ASSERT_EQ(::stat(path("SATNAMES.LST").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// The name fields lie where the record length puts them; the prefix area and
// trailing bytes never show.
TEST_F(ExportTest, EveryPlausibleGeometryIsRead) {
  struct Case {
    std::size_t record_length, trailing;
    std::vector<std::pair<int, std::string>> slots;
    std::string list;
  };
  const Case cases[] = {
      {20, 0, {{0, "FIRST"}, {1, "SECOND"}, {197, "LAST"}}, "FIRST\r\nSECOND\r\nLAST\r\n"},
      {150, 199, {{0, "AO-10"}, {197, "RS-12"}}, "AO-10\r\nRS-12\r\n"},
      {327, 130, {{1, "AO-10"}, {196, "RS-12"}}, "AO-10\r\nRS-12\r\n"},
      {133, 0, {}, ""},  // all slots empty: an empty list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record_length);
    const std::string dir = "r" + std::to_string(c.record_length);
    make_directory(dir);
    const std::string orb = database(c.record_length, c.slots, c.trailing);
    write(dir + "/OV.ORB", orb);
    Tree expected = tree();
    Call call;
    call.directory = dir;
    expect_run(run(call), 0, banner + scanning + export_closing, "");
    expected[dir + "/SATNAMES.LST"] = c.list;
    expect_tree(tree(), expected);
  }
}

// Each failure is provoked with real files; afterwards only what the test
// made is there, so the next run is an export again. Beside each file-size
// limit that fails stands the one that leaves just enough room.
TEST_F(ExportTest, TheListIsWrittenWholeOrNotAtAll) {
  struct Case {
    const char* what;
    int names;  // 19-character names in the database: 198 make a list of 4158 bytes
    const char* directory;  // made before the run inside the case's directory
    std::pair<const char*, mode_t> mode;  // given to a path there just before the run
    std::optional<unsigned long long> file_size_limit;
    bool unprivileged;
    std::string out, err;
    int status = 1;
  };
  const std::string write_failed = texts::error_writing_list;  // said without a cause
  const std::string close_failed = with_cause(texts::error_creating_list, EFBIG);
  const std::vector<Case> cases = {
      {"database unreadable", 2, nullptr, {"OV.ORB", 0}, std::nullopt, true, banner,
       with_cause(texts::cant_open_database, EACCES)},
      {"a directory where the list is written", 2, "SATNAMES.TMP", {}, std::nullopt, false, banner,
       with_cause(texts::cant_create_list, EISDIR)},
      {"working directory read-only", 2, nullptr, {"", 0555}, std::nullopt, true, banner,
       with_cause(texts::cant_create_list, EACCES)},
      // A full stream buffer (4096 bytes) is written during the loop.
      {"limit 0, long list", 198, nullptr, {}, 0, false, banner + scanning, write_failed},
      {"limit one byte short of a buffer, long list", 198, nullptr, {}, 4095, false, banner + scanning,
       write_failed},
      // What is still buffered fails when the list is closed.
      {"limit 0, short list", 2, nullptr, {}, 0, false, banner + scanning, close_failed},
      {"limit one buffer, long list", 198, nullptr, {}, 4096, false, banner + scanning, close_failed},
      {"limit one byte short of the list", 198, nullptr, {}, 4157, false, banner + scanning,
       close_failed},
      {"limit of the whole list", 198, nullptr, {}, 4158, false, banner + scanning + export_closing, "",
       0},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.what);
    const std::string dir = "c" + std::to_string(n);
    make_directory(dir);
    write(dir + "/OV.ORB", database_of_19_character_names(c.names));
    if (c.directory) make_directory(dir + "/" + c.directory);
    Tree expected = tree();
    if (c.status == 0) expected[dir + "/SATNAMES.LST"] = names_of_19_characters(c.names);
    if (c.mode.first) set_mode(*c.mode.first ? dir + "/" + c.mode.first : dir, c.mode.second);
    Call call;
    call.directory = dir;
    call.file_size_limit = c.file_size_limit;
    call.unprivileged = c.unprivileged;
    expect_run(run(call), c.status, c.out, c.err);
    restore_modes();
    expect_tree(tree(), expected);
  }
}

}  // namespace
}  // namespace ovrank::testing
