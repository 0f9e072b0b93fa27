// Whole update runs: the report, the new database byte for byte, the old one
// kept as the backup, and the list gone.
#include <unistd.h>

#include <cstring>
#include <functional>
#include <tuple>

#include "e2e/e2e_fixture.h"
#include "support/reference_model.h"

namespace ovrank::testing {
namespace {

using namespace std::string_literals;

std::string repeated(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

class UpdateTest : public E2eTest {
 protected:
  // Runs an update and checks everything it leaves: the new database as
  // worked out from the old one and the names, the old one as the backup,
  // and nothing else.
  void expect_update(const Call& call, const std::string& old, std::size_t record_length,
                     const std::vector<std::string>& names, const std::string& report,
                     const std::string& err = "") {
    expect_run(run(call), 0, update_output(report), err);
    const std::string rebuilt = model::updated(old, names).database;
    EXPECT_EQ(rebuilt.size(), 5 + 200 * record_length);
    expect_tree(tree(), {{"OV.ORB", rebuilt}, {"OVORB.BAK", old}});
  }
};

struct ListCase {
  const char* what;
  std::string list;                 // the bytes of SATNAMES.LST
  std::vector<std::string> names;   // the names it stands for
  std::string report;               // between the announcement and its end
  std::string err = "";
  std::string orb = usual_database();
};

std::vector<ListCase> list_cases() {
  std::vector<ListCase> cases = {
      {"a new order", dos_lines({"FO-20", "AO-10", "RS-12", "UO-11"}),
       {"FO-20", "AO-10", "RS-12", "UO-11"}, "Copied 4 satellites from old OV.ORB.\n"},
      {"left out", dos_lines({"RS-12", "AO-10"}), {"RS-12", "AO-10"},
       "Copied 2 satellites from old OV.ORB.\n"
       "Deleted satellite UO-11.\n"
       "Deleted satellite FO-20.\n"},
      {"other letter case; the last spelling is reported",
       dos_lines({"ao-10", "UO-11", "fo-20", "RS-12", "Ao-10"}),
       {"ao-10", "UO-11", "fo-20", "RS-12", "Ao-10"},
       "Copied 5 satellites from old OV.ORB.\n"
       "Duplicated satellite Ao-10.\n"},
      {"two copies", dos_lines({"AO-10", "UO-11", "UO-11", "FO-20", "RS-12"}),
       {"AO-10", "UO-11", "UO-11", "FO-20", "RS-12"},
       "Copied 5 satellites from old OV.ORB.\n"
       "Duplicated satellite UO-11.\n"},
      {"three copies", dos_lines({"UO-11", "AO-10", "UO-11", "FO-20", "RS-12", "uo-11"}),
       {"UO-11", "AO-10", "UO-11", "FO-20", "RS-12", "uo-11"},
       "Copied 6 satellites from old OV.ORB.\n"
       "Duplicated satellite uo-11 2 times.\n"},
      {"150 copies", repeated("AO-10\r\n", 150) + "RS-12\r\n",
       [] {
         std::vector<std::string> n(150, "AO-10");
         n.push_back("RS-12");
         return n;
       }(),
       "Copied 151 satellites from old OV.ORB.\n"
       "Duplicated satellite AO-10 149 times.\n"
       "Deleted satellite UO-11.\n"
       "Deleted satellite FO-20.\n"},
      {"dummies, the second shorter than the first", dos_lines({"BRAVOSAT", "AO-10", "XSAT"}),
       {"BRAVOSAT", "AO-10", "XSAT"},
       "Copied 1 satellites from old OV.ORB.\n"
       "Created 2 dummy satellites with new names.\n"
       "Deleted satellite UO-11.\n"
       "Deleted satellite FO-20.\n"
       "Deleted satellite RS-12.\n"},
      {"empty lines take the old empty slot", "AO-10\r\n\r\n   \r\nUO-11\r\n",
       {"AO-10", "", "", "UO-11"},
       "Copied 4 satellites from old OV.ORB.\n"
       "Deleted satellite FO-20.\n"
       "Deleted satellite RS-12.\n"},
      {"an empty list", "", {},
       "Copied 0 satellites from old OV.ORB.\n"
       "Deleted satellite AO-10.\n"
       "Deleted satellite UO-11.\n"
       "Deleted satellite FO-20.\n"
       "Deleted satellite RS-12.\n"},
      {"two old slots of one name: the first is taken",
       dos_lines({"AO-10"}), {"AO-10"},
       "Copied 1 satellites from old OV.ORB.\n"
       "Deleted satellite ao-10.\n",
       "", database(150, {{0, "AO-10"}, {1, "ao-10"}})},
      // Line feeds alone end lines, white space before the line end goes,
      // a zero byte ends the name but not the line, leading blanks stay,
      // and nothing after a byte 0x1A exists.
      {"the list's text rules",
       "AO-10\nUO-11  \t\r\nRS-12\0junk\r\n  FO-20\r\nFO-20\r\r\n\x1A" "AO-10\r\n"s,
       {"AO-10", "UO-11", "RS-12", "  FO-20", "FO-20"},
       "Copied 4 satellites from old OV.ORB.\n"
       "Created 1 dummy satellites with new names.\n"},
      // 19 characters before the line end, more than 19, and a last line
      // without a line end: warned about, and taken as read.
      {"long lines",
       "ABCDEFGHIJKLMNOPQRS\r\nAO-10 AND MORE TEXT HERE\r\nUO-11\r\nRS-12  ",
       {"ABCDEFGHIJKLMNOPQRS", "AO-10 AND MORE TEXT", "UO-11", "RS-12  "},
       "Copied 2 satellites from old OV.ORB.\n"
       "Created 2 dummy satellites with new names.\n"
       "Deleted satellite AO-10.\n"
       "Deleted satellite FO-20.\n"
       "Deleted satellite RS-12.\n",
       long_line_warning("ABCDEFGHIJKLMNOPQRS") + long_line_warning("AO-10 AND MORE TEXT") +
           long_line_warning("RS-12  "),
       database(150, {{0, "AO-10"}, {1, "UO-11"}, {3, "FO-20"}, {4, "RS-12"},
                      {5, "ABCDEFGHIJKLMNOPQRS"}})},
      // A name equal to a stored name takes that slot, even where an earlier
      // slot's exported line reads back as the name too.
      {"a stored name wins over one that only reads back alike", dos_lines({"AO-10", "ao-10"}),
       {"AO-10", "ao-10"},
       "Copied 2 satellites from old OV.ORB.\n"
       "Deleted satellite AO-10 .\n"
       "Duplicated satellite ao-10.\n",
       "", database(150, {{0, "AO-10 "}, {1, "AO-10"}})},
      // A line feed splits a stored name over two lines of the export; neither
      // half finds the slot.
      {"a stored name with a line feed", "LINE\r\nFEED\r\n", {"LINE", "FEED"},
       "Copied 0 satellites from old OV.ORB.\n"
       "Created 2 dummy satellites with new names.\n"
       "Deleted satellite LINE\nFEED.\n",
       "", database(150, {{0, "LINE\nFEED"}})},
  };

  // Only the first 198 lines are read: the AO-10 lines after them do not
  // count, and a long line there is not warned about.
  ListCase many_lines{"250 lines",
                      dos_lines(numbered("NEW", 198)) + repeated("AO-10\r\n", 51) +
                          "A LINE OF MORE THAN NINETEEN CHARACTERS\r\n",
                      numbered("NEW", 198),
                      "Copied 0 satellites from old OV.ORB.\n"
                      "Created 198 dummy satellites with new names.\n"
                      "Deleted satellite AO-10.\n"
                      "Deleted satellite UO-11.\n"
                      "Deleted satellite FO-20.\n"
                      "Deleted satellite RS-12.\n"};
  cases.push_back(many_lines);

  // Without an empty old slot, an empty line becomes a dummy.
  std::vector<std::pair<int, std::string>> full;
  const std::vector<std::string> all = numbered("S", 198);
  std::string deleted;
  for (int k = 0; k < 198; ++k) {
    full.push_back({k, all[k]});
    if (k != 0 && k != 5) deleted += "Deleted satellite " + all[k] + ".\n";
  }
  ListCase full_database{"an empty line and no empty slot", "S005\r\n\r\nS000\r\n",
                         {"S005", "", "S000"},
                         "Copied 2 satellites from old OV.ORB.\n"
                         "Created 1 dummy satellites with new names.\n" +
                             deleted,
                         "", database(150, full)};
  cases.push_back(full_database);
  return cases;
}

// The console of an export and of the update after it, byte for byte as a
// user sees them.
TEST_F(UpdateTest, SessionWritesTheseBytes) {
  write("OV.ORB", usual_database());
  const std::string banner_bytes =
      "OVRANK 1.04 - Orvessa Satellite Database Sorting Utility\n\n"
      "Puts the satellites of OV.ORB in the order of the names in SATNAMES.LST.\n\n\n";
  expect_run(run(), 0,
             banner_bytes +
                 "Scanning OV.ORB, and creating SATNAMES.LST ...\n"
                 "\n"
                 "SATNAMES.LST has been created.  Edit SATNAMES.LST with any text\n"
                 "editor that creates plain ASCII files.  Rearrange the names in\n"
                 "SATNAMES.LST to suit your needs, but make sure there is exactly\n"
                 "one name on each line.  Then run this program again to incorporate\n"
                 "the changes in the Orvessa satellite database.\n",
             "");
  write("SATNAMES.LST", "RS-12\r\nrs-12\r\nRS-12\r\nAO-10\r\nNEW ONE\r\nTHE NAME THAT IS TOO LONG\r\n");
  expect_run(run(), 0,
             banner_bytes +
                 "Updating the Orvessa satellite database ...\n"
                 "\n"
                 "Copied 4 satellites from old OV.ORB.\n"
                 "Created 2 dummy satellites with new names.\n"
                 "Deleted satellite UO-11.\n"
                 "Deleted satellite FO-20.\n"
                 "Duplicated satellite RS-12 2 times.\n"
                 "\n"
                 "OV.ORB has been updated.\n"
                 "SATNAMES.LST file has been deleted.\n",
             "Warning: long line in SATNAMES.LST.  Truncated to:\nTHE NAME THAT IS TO\n");
}

TEST_F(UpdateTest, DatabaseIsRebuiltInListOrder) {
  for (const ListCase& c : list_cases()) {
    SCOPED_TRACE(c.what);
    write("OV.ORB", c.orb);
    write("SATNAMES.LST", c.list);
    expect_update({}, c.orb, 150, c.names, c.report, c.err);
    std::filesystem::remove(path("OV.ORB"));
    std::filesystem::remove(path("OVORB.BAK"));
  }
}

// A few bytes spelled out, so that they do not rest on the model alone.
TEST_F(UpdateTest, NameFieldsSlotFlagsAndMadeUpSlotsHoldTheirBytes) {
  const std::string old = usual_database();
  write("OV.ORB", old);
  write("SATNAMES.LST", dos_lines({"ao-10", "BRAVOSAT", "AO-10", "XSAT", "Ao-10"}));
  const ProcessResult r = run();
  expect_run(r, 0,
             update_output("Copied 3 satellites from old OV.ORB.\n"
                           "Created 2 dummy satellites with new names.\n"
                           "Duplicated satellite Ao-10 2 times.\n"
                           "Deleted satellite UO-11.\n"
                           "Deleted satellite FO-20.\n"
                           "Deleted satellite RS-12.\n"),
             "");
  const std::string rebuilt = read_file_bytes(path("OV.ORB")).value_or("");
  ASSERT_EQ(rebuilt.size(), 30005u);
  const auto slot = [&](int k) { return rebuilt.substr(305 + 150 * k, 150); };
  const std::string old_slot_0 = old.substr(305, 150);
  const std::string zeros(20, '\0');
  // The copies of slot 0: renamed, zero after the name, the flag only on the first.
  for (const auto& [k, name, flag] : {std::tuple<int, const char*, char>{0, "ao-10", 1},
                                      {2, "AO-10", 0}, {4, "Ao-10", 0}}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(slot(k).substr(0, 20), name + zeros.substr(0, 20 - std::strlen(name)));
    EXPECT_EQ(slot(k)[20], flag);
    EXPECT_EQ(slot(k).substr(21), old_slot_0.substr(21));
  }
  std::string blank(150, '\0');
  blank.replace(76, 8, "\x7B\x14\xAE\x47\xE1\x7A\x84\x3F");
  blank.replace(132, 2, "\xFF\x7F");
  EXPECT_EQ(slot(1), std::string("BRAVOSAT") + blank.substr(8));
  EXPECT_EQ(slot(3), std::string("XSAT\0SAT", 8) + blank.substr(8));
  for (int k = 5; k < 198; ++k) EXPECT_EQ(slot(k), std::string("\0SAT\0SAT", 8) + blank.substr(8)) << k;
  EXPECT_EQ(rebuilt.substr(0, 305), old.substr(0, 305));
}

// The record length decides where slots lie and how much of the two
// defaults fits (and whether a slot flag does: a record of 20 bytes has
// none, and the slot after a duplicated one keeps its name); trailing
// bytes are not carried over.
TEST_F(UpdateTest, EveryPlausibleGeometryIsRebuilt) {
  struct Case {
    std::size_t record_length, trailing;
  };
  const Case cases[] = {{20, 0}, {21, 0}, {133, 0}, {134, 0}, {150, 5}, {150, 199}, {327, 130}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record_length);
    SCOPED_TRACE(c.trailing);
    const std::string old = database(c.record_length, {{0, "A"}, {1, "B"}, {197, "C"}}, c.trailing);
    write("OV.ORB", old);
    write("SATNAMES.LST", dos_lines({"C", "A", "A", "NEWSAT"}));
    expect_update({}, old, c.record_length, {"C", "A", "A", "NEWSAT"},
                  "Copied 3 satellites from old OV.ORB.\n"
                  "Created 1 dummy satellites with new names.\n"
                  "Duplicated satellite A.\n"
                  "Deleted satellite B.\n");
    std::filesystem::remove(path("OV.ORB"));
    std::filesystem::remove(path("OVORB.BAK"));
  }
}

// Each case has its own directory with "db" (named by ORVESSA) holding the
// database, and "work" (the working directory) holding the list. The update
// rebuilds the database where it lies and deletes the list where it was
// read; what stands in its way is found before the database is renamed,
// and nothing changes, an earlier backup included; after the rename, the
// old database is back under its own name, the list is kept and no partial
// new file is left. Beside each file-size limit that fails stands the one
// that leaves just enough room.
TEST_F(UpdateTest, TheDatabaseIsRebuiltWhereItLiesOrLeftAsItWas) {
  struct Case {
    const char* what;
    std::vector<std::string> directories;                    // made before the run
    std::vector<std::pair<std::string, std::string>> files;  // made before the run
    std::vector<std::pair<std::string, mode_t>> modes;       // given just before the run
    std::optional<unsigned long long> file_size_limit;
    bool unprivileged;
    std::string out, err;
    int status = 1;
    std::function<void(Tree&, const std::string& dir)> change = nullptr;  // else nothing changes
    std::vector<std::pair<std::string, std::string>> links = {};  // name and target, made first
    std::optional<mode_t> working_directory_mode = std::nullopt;  // once the run is in it
  };
  const std::vector<std::string> names = {"RS-12", "AO-10", "NEWSAT"};
  const std::string report = model::updated(usual_database(), names).report;
  const std::string bak = "an earlier backup";
  // The database updated where it lies, and the list gone unless it is kept.
  const auto updated_there = [&](bool list_kept) {
    return [&, list_kept](Tree& t, const std::string& dir) {
      t.erase(dir + "/db/OVORB.TMP");
      t[dir + "/db/OVORB.BAK"] = usual_database();
      t[dir + "/db/OV.ORB"] = model::updated(usual_database(), names).database;
      if (!list_kept) t.erase(dir + "/work/SATNAMES.LST");
    };
  };
  const std::string failed_write = with_cause(texts::error_writing_database, EFBIG);
  const std::string failed_close = with_cause(texts::error_creating_database, EFBIG);
  const std::vector<Case> cases = {
      {"nothing in the way", {}, {}, {}, std::nullopt, false, banner + updating + report + list_deleted,
       "", 0, updated_there(false)},
      {"an earlier backup and a leftover new file", {}, {{"db/OVORB.BAK", bak}, {"db/OVORB.TMP", std::string(40000, 'x')}},
       {}, std::nullopt, false, banner + updating + report + list_deleted, "", 0, updated_there(false)},
      // A list that is there but cannot be looked at or read is never taken
      // for an absent one, which an export would overwrite. What stands
      // under its name is looked at itself, not through a link. The update
      // reads it before it changes anything, an earlier backup included.
      {"list unreadable", {}, {}, {{"work/SATNAMES.LST", 0}}, std::nullopt, true, banner,
       with_cause(texts::cant_read_list, EACCES)},
      // The working directory loses its search right once the run is in it.
      {"list in a directory that cannot be searched", {}, {}, {}, std::nullopt, true, banner,
       with_cause(texts::cant_read_list, EACCES), 1, nullptr, {}, 0666},
      {"list is a directory", {"work/SATNAMES.LST"}, {{"db/OVORB.BAK", bak}}, {}, std::nullopt, false,
       banner, with_cause(texts::cant_read_list, EISDIR)},
      {"list is a link that leads nowhere", {}, {{"db/OVORB.BAK", bak}}, {}, std::nullopt, false,
       banner, with_cause(texts::cant_read_list, ENOENT), 1, nullptr, {{"work/SATNAMES.LST", "gone.lst"}}},
      {"earlier backup is a directory", {"db/OVORB.BAK"}, {{"db/OVORB.BAK/keep", "x"}}, {},
       std::nullopt, false, banner, with_cause(texts::cant_remove_old_backup, EISDIR)},
      // What can fail before the first change fails while an earlier
      // backup, the one an undo brings back, is still there.
      {"database directory read-only", {}, {{"db/OVORB.BAK", bak}}, {{"db", 0555}}, std::nullopt,
       true, banner, with_cause(texts::cant_make_database, EACCES)},
      {"database unreadable", {}, {{"db/OVORB.BAK", bak}}, {{"db", 0777}, {"db/OV.ORB", 0}},
       std::nullopt, true, banner, with_cause(texts::cant_open_database, EACCES)},
      {"a directory where the new file is written", {"db/OVORB.TMP"},
       {{"db/OVORB.TMP/keep", "x"}, {"db/OVORB.BAK", bak}}, {}, std::nullopt, false, banner,
       with_cause(texts::cant_make_database, EISDIR)},
      // The new file goes out in one write, and fails as a write through a
      // 4096-byte buffer would: 30005 bytes are seven full buffers written
      // on the way and 1333 bytes at the end.
      {"limit below one buffer", {}, {}, {}, 1000, false, banner + updating, failed_write},
      {"limit one byte short of seven buffers", {}, {}, {}, 28671, false, banner + updating, failed_write},
      {"limit of seven buffers", {}, {}, {}, 28672, false, banner + updating, failed_close},
      {"limit one byte short of the new file", {}, {}, {}, 30004, false, banner + updating, failed_close},
      {"limit of the new file", {}, {}, {}, 30005, false, banner + updating + report + list_deleted, "",
       0, updated_there(false)},
      // The earlier backup was deleted before the rename, as it must be to
      // make room; the database itself is back.
      {"earlier backup, then a failed write", {}, {{"db/OVORB.BAK", bak}}, {}, 0, false,
       banner + updating, failed_write, 1,
       [](Tree& t, const std::string& dir) { t.erase(dir + "/db/OVORB.BAK"); }},
      // The database is rebuilt already: the run still succeeds.
      {"list directory read-only", {}, {}, {{"db", 0777}, {"work", 0555}}, std::nullopt, true,
       banner + updating + report, with_cause(texts::cant_delete_list, EACCES), 0, updated_there(true)},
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
    if (!path_exists(path(dir + "/work/SATNAMES.LST"))) write(dir + "/work/SATNAMES.LST", dos_lines(names));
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

// The list the export writes, given back unchanged, closes up the occupied
// slots in their order and puts every empty slot at the end.
TEST_F(UpdateTest, ExportThenUpdateClosesUpTheSlots) {
  tools::OrbBuilder builder(150);
  builder.slot(0, "FIRST").slot(3, "SECOND").slot(10, "").slot(11, "THIRD").slot(197, "LAST");
  const std::string old = builder.str();
  write("OV.ORB", old);
  expect_run(run(), 0, banner + scanning + export_closing, "");
  ASSERT_EQ(read_file_bytes(path("SATNAMES.LST")), dos_lines({"FIRST", "SECOND", "THIRD", "LAST"}));
  expect_update({}, old, 150, {"FIRST", "SECOND", "THIRD", "LAST"},
                "Copied 4 satellites from old OV.ORB.\n");
  const std::string rebuilt = read_file_bytes(path("OV.ORB")).value_or("");
  ASSERT_EQ(rebuilt.size(), 30005u);
  for (const auto& [to, from] : {std::pair<int, int>{0, 0}, {1, 3}, {2, 11}, {3, 197}})
    EXPECT_EQ(rebuilt.substr(305 + 150 * to, 150), old.substr(305 + 150 * from, 150)) << to;
  for (int k = 4; k < 198; ++k) EXPECT_EQ(rebuilt.substr(305 + 150 * k, 150), model::blank_record(150)) << k;
}

// Stored names as padded element sets give them, one or several blanks or a
// tab at the end, or blanks up to all 20 bytes.
std::string padded(int k) {
  const std::string name = "DEB " + std::to_string(100 + k);
  switch (k % 7) {
    case 0: return name;
    case 1: return name + " ";
    case 2: return name + "    ";
    case 3: return name + "\t";
    case 4: return name + std::string(20 - name.size(), ' ');  // no zero byte
    case 5: return name + std::string(19 - name.size(), 'X');  // 19 characters
    default: return name + std::string(18 - name.size(), 'Y') + " ";
  }
}

struct RoundTrip {
  const char* what;
  std::size_t record_length, trailing;
  std::vector<std::pair<int, std::string>> slots;
  std::string report;  // after the "Copied" line
};

std::vector<RoundTrip> round_trips() {
  std::vector<std::pair<int, std::string>> full;
  for (int k = 0; k < 198; ++k) full.push_back({k, padded(k)});
  return {
      {"padded names between empty slots", 150, 0,
       {{0, "NOAA 15 "}, {1, "METOP-B    "}, {2, "AO-7\t"}, {3, "ISS (ZARYA)         "},
        {5, "STARLINK-1007 DEB A"}, {6, "CZ-4B R/B DEB (XY) "}, {8, "HST"}, {197, "TERRA  "}},
       ""},
      {"every slot occupied, the largest file", 327, 130, full, ""},
      // The lines read "UO-11" and "uo-11": the first slot takes both, and
      // the second slot, which no line can name, is deleted.
      {"two slots that read back alike", 150, 0, {{0, "UO-11 "}, {1, "uo-11  "}, {2, "AO-7"}},
       "Duplicated satellite uo-11.\nDeleted satellite uo-11  .\n"},
  };
}

// An export, no edit, then the dry run and the update: every satellite comes
// back with its data.
TEST_F(UpdateTest, UneditedListKeepsEverySatellite) {
  for (const RoundTrip& c : round_trips()) {
    SCOPED_TRACE(c.what);
    const std::string old = database(c.record_length, c.slots, c.trailing);
    const std::size_t r = c.record_length;
    write("OV.ORB", old);
    expect_run(run(), 0, banner + scanning + export_closing, "");
    const std::string exported = model::exported_list(old);
    EXPECT_TRUE(same_bytes(read_file_bytes(path("SATNAMES.LST")), exported));
    const model::ListRead listed = model::read_list(exported);
    const std::vector<std::string>& names = listed.names;
    std::string warnings;
    for (const std::string& line : listed.long_lines) warnings += long_line_warning(line);
    const std::string report =
        "Copied " + std::to_string(c.slots.size()) + " satellites from old OV.ORB.\n" + c.report;
    Call dry_run;
    dry_run.arguments = {"-n"};
    expect_run(run(dry_run), 0, banner + report + dry_run_end, warnings);
    expect_update({}, old, r, names, report, warnings);
    if (c.report.empty()) {
      const std::string rebuilt = read_file_bytes(path("OV.ORB")).value_or("");
      for (std::size_t i = 0; i < c.slots.size(); ++i) {
        const std::size_t from = 5 + (2 + c.slots[i].first) * r + 20, to = 5 + (2 + i) * r + 20;
        EXPECT_EQ(rebuilt.substr(to, r - 20), old.substr(from, r - 20)) << c.slots[i].second;
      }
    }
    std::filesystem::remove(path("OV.ORB"));
    std::filesystem::remove(path("OVORB.BAK"));
  }
}

}  // namespace
}  // namespace ovrank::testing
