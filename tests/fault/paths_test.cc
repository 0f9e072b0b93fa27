// The paths the program asks the host for, as the value of ORVESSA makes
// them. A real file system takes "db//OV.ORB" for "db/OV.ORB", so only the
// requests themselves show whether the prefix is made right.

#include <gtest/gtest.h>

#include <algorithm>

#include "fault/scenario.h"

namespace ovrank::fault {
namespace {

// The paths of the database that the run asked about, each once, in the
// order first asked.
std::vector<std::string> database_paths_asked(const FakeHost& host) {
  std::vector<std::string> paths;
  for (const std::string& call : host.log()) {
    if (call.rfind("stat ", 0) != 0) continue;
    const std::string path = call.substr(5);
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  }
  return paths;
}

// On a host whose separator is the backslash, the prefix ends with it, and
// one at the end of the value is doubled. (Where the value is looked in,
// and which values name no directory, are the end-to-end test's, on a real
// file system.)
TEST(DatabasePaths, FollowTheValueOfOrvessa) {
  struct Case {
    const char* what;
    std::string orvessa;
    std::vector<std::string> asked;  // with no database anywhere
  };
  const Case cases[] = {
      {"the host's own separator", "C:\\TRACK", {"C:\\TRACK\\OV.ORB", "OV.ORB"}},
      {"its trailing separator doubled", "C:\\", {"C:\\\\OV.ORB", "OV.ORB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    host.set_directory_separator('\\');
    host.set_environment("ORVESSA", c.orvessa);
    EXPECT_EQ(run(host), 1);
    EXPECT_EQ(host.err(), texts::database_not_found);
    EXPECT_EQ(database_paths_asked(host), c.asked);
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
  EXPECT_TRUE(same_bytes(host.file("C:\\TRACK\\\\OV.ORB"), expected().update.database));
  EXPECT_TRUE(same_bytes(host.file("C:\\TRACK\\\\OVORB.BAK"), expected().old_db));
  EXPECT_FALSE(host.exists("C:\\TRACK\\\\OVORB.TMP"));
}

}  // namespace
}  // namespace ovrank::fault
