// What a power cut leaves of the files, as the fake file system keeps it
// (see fake_files.h).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fault/scenario.h"

namespace ovrank::fault {
namespace {

using testing::DiskImage;

// A state as a line: each name, a directory marked by "/", a file with its
// bytes.
std::string line_of(const DiskImage& state) {
  std::string line;
  for (const auto& entry : state)
    line += (line.empty() ? "" : " ") + entry.first +
            (entry.second.directory ? "/" : "=" + entry.second.bytes);
  return line;
}

void write_new(FakeFileSystem& files, const std::string& path,
               const std::vector<std::string>& writes, bool synced) {
  std::unique_ptr<File> file = files.open(path, OpenMode::create_new).file;
  for (const std::string& bytes : writes)
    file->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (synced) file->sync();
  file->close();
}

// What a power cut may leave: of a file, its bytes at its last sync, or
// those with each later write torn half-way or whole; of a directory, its
// changes up to its last flush, and then each of the later ones in order,
// each directory on its own.
TEST(PowerCutModel, EachStateIsADurablePrefix) {
  struct Case {
    const char* what;
    std::function<void(FakeFileSystem&)> calls;  // after "x" was put there
    std::set<std::string> states;
  } const cases[] = {
      {"a new file written twice, never synced, its name flushed",
       [](FakeFileSystem& f) {
         write_new(f, "a", {"abcd", "ef"}, false);
         f.sync_directory("");
       },
       {"/db/ a= x=old", "/db/ a=ab x=old", "/db/ a=abcd x=old", "/db/ a=abcde x=old",
        "/db/ a=abcdef x=old"}},
      {"a synced file renamed over another, the name not flushed",
       [](FakeFileSystem& f) {
         write_new(f, "a", {"new"}, true);
         f.rename("a", "x", Replace::allowed);
       },
       {"/db/ x=old", "/db/ a=new x=old", "/db/ x=new"}},
      {"a removal, then a flush of another directory",
       [](FakeFileSystem& f) {
         f.remove("x", IfMissing::fail);
         write_new(f, "/db/b", {"bb"}, true);
         f.sync_directory("/db/");
       },
       {"/db/ /db/b=bb x=old", "/db/ /db/b=bb"}},
      {"a second name, then an exchange, flushed",
       [](FakeFileSystem& f) {
         f.link("x", "y");
         write_new(f, "z", {"zz"}, true);
         f.exchange("x", "z");
         f.sync_directory("");
       },
       {"/db/ x=zz y=old z=old"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    host.make_directory("/db");
    host.put_file("x", "old");
    c.calls(host);
    std::set<std::string> states;
    for (const DiskImage& state : host.power_cut_states()) states.insert(line_of(state));
    EXPECT_EQ(states, c.states);
  }
}

// A state laid out again keeps names of one file as names of one file.
TEST(PowerCutModel, AStateLaidOutKeepsItsSecondNames) {
  FakeHost host;
  host.put_file("x", "old");
  host.link("x", "y");
  const std::vector<DiskImage> states = host.power_cut_states();
  ASSERT_EQ(states.size(), 2u);
  for (const DiskImage& state : states) {
    FakeHost again;
    again.put_image(state);
    if (!again.exists("y")) continue;
    EXPECT_EQ(again.status("x", Links::follow).identity, again.status("y", Links::follow).identity);
  }
}

}  // namespace
}  // namespace ovrank::fault
