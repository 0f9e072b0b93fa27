// The paths the program asks the host for, as the value of ORVESSA makes
// them. A real file system takes "db//OV.ORB" for "db/OV.ORB", so only the
// requests themselves show whether the prefix is made right.

#include <gtest/gtest.h>

#include "fault/scenario.h"

namespace ovrank::fault {
namespace {

std::vector<std::string> status_queries(const FakeHost& host) {
  std::vector<std::string> paths;
  for (const std::string& call : host.log())
    if (call.rfind("file_status ", 0) == 0) paths.push_back(call.substr(12));
  return paths;
}

TEST(DatabasePaths, FollowTheValueOfOrvessa) {
  const std::string seventy(70, 'd');
  struct Case {
    const char* what;
    std::optional<std::string> orvessa;
    char separator;
    std::vector<std::string> asked;  // by one search, with no database anywhere
  };
  const Case cases[] = {
      {"unset", std::nullopt, '/', {"OV.ORB"}},
      {"empty: the root directory", "", '/', {"/OV.ORB", "OV.ORB"}},
      {"a directory", "db", '/', {"db/OV.ORB", "OV.ORB"}},
      {"a trailing separator is doubled", "db/", '/', {"db//OV.ORB", "OV.ORB"}},
      {"the host's own separator", "C:\\TRACK", '\\', {"C:\\TRACK\\OV.ORB", "OV.ORB"}},
      {"its trailing separator doubled", "C:\\", '\\', {"C:\\\\OV.ORB", "OV.ORB"}},
      {"the first 70 characters", seventy + "EXTRA", '/', {seventy + "/OV.ORB", "OV.ORB"}},
      {"a question mark names no directory", "d?r", '/', {"OV.ORB"}},
      {"nor does an asterisk", "d*r", '/', {"OV.ORB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    host.set_directory_separator(c.separator);
    if (c.orvessa) host.set_environment("ORVESSA", *c.orvessa);
    EXPECT_EQ(run(host), 1);
    EXPECT_EQ(host.err(), texts::database_not_found);
    // A database found nowhere is looked for three times: beside an undo
    // that may have been stopped, by the search, and once more under the
    // lock of its directory.
    std::vector<std::string> thrice;
    for (int i = 0; i < 3; ++i) thrice.insert(thrice.end(), c.asked.begin(), c.asked.end());
    EXPECT_EQ(status_queries(host), thrice);
  }
}

// Where the database is found, every file of the update lies beside it.
TEST(DatabasePaths, TheUpdateWorksBesideTheDatabase) {
  FakeHost host;
  host.set_directory_separator('\\');
  host.set_environment("ORVESSA", "C:\\TRACK\\");
  host.put_file("C:\\TRACK\\\\OV.ORB", expected().old_db);
  host.put_file(list_path, expected().list.bytes);
  ASSERT_EQ(run(host), 0) << host.err();
  EXPECT_EQ(host.file("C:\\TRACK\\\\OV.ORB"), expected().update.database);
  EXPECT_EQ(host.file("C:\\TRACK\\\\OVORB.BAK"), expected().old_db);
  EXPECT_FALSE(host.exists("C:\\TRACK\\\\OVORB.TMP"));
}

}  // namespace
}  // namespace ovrank::fault
