// Runs that meet other runs and signals: two updates started together, an
// interrupt while the list comes slowly, and a list that never ends.
// Whatever happens, OV.ORB afterwards holds the old database or the
// complete new one.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "e2e/update_fixtures.h"
#include "e2e/e2e_fixture.h"

namespace ovrank::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

const std::string older_backup = "an older backup\n";
const std::string busy = texts::update_in_progress;

class InterruptionTest : public E2eTest {
 protected:
  void prepare() {
    clear();
    write("OV.ORB", crowded_update().old_database);
    write("OVORB.BAK", older_backup);
    write("SATNAMES.LST", crowded_update().list);
  }

  // Before the first change, and after the last.
  static Tree untouched() {
    const UpdateFixture& u = crowded_update();
    return {{"OV.ORB", u.old_database}, {"OVORB.BAK", older_backup}, {"SATNAMES.LST", u.list}};
  }
  static Tree updated() {
    const UpdateFixture& u = crowded_update();
    return {{"OV.ORB", u.new_database}, {"OVORB.BAK", u.old_database}};
  }

  std::unique_ptr<RunningProcess> start(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    ProcessOptions options = options_for({});
    options.time_limit = limit;
    return std::make_unique<RunningProcess>(OVRANK_PROGRAM, options);
  }

  // How long one whole update takes here, the longest of a few.
  microseconds update_time() {
    microseconds longest{0};
    for (int i = 0; i < 3; ++i) {
      prepare();
      const auto begin = Clock::now();
      const ProcessResult r = start()->finish();
      longest = std::max(longest, std::chrono::duration_cast<microseconds>(Clock::now() - begin));
      EXPECT_EQ(r.status, 0) << r.err;
    }
    return longest;
  }
};

// Either run may win the lock; the other is refused by it, or comes so
// late that it finds the list gone and exports the new database. Only one
// ever updates, and no other message is ever given: the lock is taken
// before the database and the list are looked at.
TEST_F(InterruptionTest, ConcurrentUpdatesRunOneAtATime) {
  const UpdateFixture& u = crowded_update();
  const microseconds span = update_time() / 3;
  std::mt19937 random(10);
  std::uniform_int_distribution<long long> delay(0, span.count());
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    prepare();
    const auto first = start();
    std::this_thread::sleep_for(microseconds(delay(random)));
    const auto second = start();
    const ProcessResult results[2] = {first->finish(), second->finish()};
    int updates = 0, exports = 0;
    for (const ProcessResult& r : results) {
      ASSERT_FALSE(r.timed_out);
      const bool update = r.exited && r.status == 0 && r.out == u.out && r.err == u.err;
      const bool exported = r.exited && r.status == 0 && r.out == u.export_out && r.err.empty();
      const bool refused = r.exited && r.status == 1 && r.out == banner && r.err == busy;
      EXPECT_TRUE(update || exported || refused)
          << "status " << r.status << ", out:\n" << r.out << "\nerr:\n" << r.err;
      updates += update;
      exports += exported;
    }
    EXPECT_EQ(updates, 1);
    Tree expected = updated();
    if (exports == 1) expected["SATNAMES.LST"] = dos_lines(u.names);
    expect_tree(tree(), expected);
  }
}

// Opens the writing end of the named pipe once the program reads it.
int open_writing_end(const std::string& fifo, RunningProcess& reader) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline && reader.still_running()) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

// The list arrives slowly through a named pipe; an interrupt while the
// program waits for the rest finds nothing changed.
TEST_F(InterruptionTest, InterruptWhileTheListIsReadChangesNothing) {
  const UpdateFixture& u = crowded_update();
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(::strsignal(signal_number));
    prepare();
    std::filesystem::remove(path("SATNAMES.LST"));
    ASSERT_EQ(::mkfifo(path("SATNAMES.LST").c_str(), 0644), 0);
    const auto running = start();
    const int fifo = open_writing_end(path("SATNAMES.LST"), *running);
    ASSERT_GE(fifo, 0) << "ovrank never opened the list";
    const std::string first_lines = u.list.substr(0, u.list.size() / 2);
    ASSERT_EQ(::write(fifo, first_lines.data(), first_lines.size()),
              static_cast<ssize_t>(first_lines.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    running->send(signal_number);
    const ProcessResult r = running->finish();
    ::close(fifo);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.status, signal_number);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    Tree expected = untouched();
    expected["SATNAMES.LST"] = "<not a plain file>";
    expect_tree(tree(), expected);
  }
}

// A list that is a link to /dev/zero has no line end: the program reads on
// and on for the end of its first line, changes nothing while it reads,
// and an interrupt then ends it with the database in place.
TEST_F(InterruptionTest, ListThatNeverEndsChangesNothing) {
  prepare();
  std::filesystem::remove(path("SATNAMES.LST"));
  ASSERT_EQ(::symlink("/dev/zero", path("SATNAMES.LST").c_str()), 0);
  const auto running = start();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(running->still_running()) << "the program gave up reading";
  Tree expected = untouched();
  expected["SATNAMES.LST"] = "<not a plain file>";
  expect_tree(tree(), expected);
  running->send(SIGINT);
  const ProcessResult r = running->finish();
  EXPECT_FALSE(r.timed_out);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.status, SIGINT);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  expect_tree(tree(), expected);
}

}  // namespace
}  // namespace ovrank::testing
