// Every way out of an edit or an arrangement that does not apply the list:
// a list this run exported is deleted again, so that no later run applies
// what nobody confirmed, unless the way out keeps it and says so (the
// answer no, the end of a dry run, files changed under the report); a list
// that was there before is never deleted. A stop signal writes nothing more
// and ends the run by that signal.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "arrange/fake_terminal.h"
#include "fault/arranged_list.h"
#include "runs/steps.h"

namespace ovrank::fault {
namespace {

using testing::FakeTerminal;
using File = std::optional<std::string>;

// The keys "JJjd" on the list, written back as the arranger writes it.
std::string arranged_list(const std::string& list) {
  return testing::dos_lines(arranged(model::read_list(list).names));
}

const std::string& edited() { return expected().list.bytes; }
const std::string& exported() { return expected().exported; }

// The terminal that the run opens for the arranger, with this script.
void screen_playing(FakeHost& host, std::function<void(FakeTerminal&)> script) {
  host.set_screen([script]() -> std::unique_ptr<Terminal> {
    auto terminal = std::make_unique<FakeTerminal>(80, 24);
    script(*terminal);
    return terminal;
  });
}

// The same with these keys; or one whose reading fails with an exception
// after the first key.
void screen_with(FakeHost& host, const std::string& keys, bool throws = false) {
  class Throwing : public FakeTerminal {
   public:
    using FakeTerminal::FakeTerminal;
    TerminalInput read(int timeout_ms) override {
      if (reads_++ > 0) throw std::bad_alloc();
      return FakeTerminal::read(timeout_ms);
    }

   private:
    int reads_ = 0;
  };
  if (!throws) return screen_playing(host, [keys](FakeTerminal& t) { t.type(keys); });
  host.set_screen([keys]() -> std::unique_ptr<Terminal> {
    auto terminal = std::make_unique<Throwing>(80, 24);
    terminal->type(keys);
    return terminal;
  });
}

ProgramResult editor_saves(FakeFileSystem& host, const std::string& file, int status) {
  host.put_file(file, edited());
  return {ProgramResult::Outcome::exited, status, 0};
}

// Once the arranger has the list to arrange, which it reads first: what
// follows is about the arranged list, not the export's.
void once_arranging(FakeHost& host, std::function<void()> then) {
  host.before_call("open read " + list_path, std::move(then));
}

struct Expect {
  int status;  // -1: ended by the interrupt's signal
  std::string err;
  File list;
};

// What the run writes to standard output after the banner and the
// export's line: nothing, the report of the list as edited or arranged, or
// that report and the end of a dry run.
enum class Said { nothing, report, dry_run };

struct Way {
  const char* what;
  std::vector<std::string> arguments;
  std::function<void(FakeHost&)> setup;
  Expect exported;  // the run exported the list
  Expect before;    // the list was there before the run
  Said said = Said::nothing;
  bool another_run_holds_the_lock = false;
};

// The report's lines, as the review shows them, of an update of the old
// database by this list.
std::string report_lines(const std::string& list) {
  const std::string report = model::updated(expected().old_db, model::read_list(list).names).report;
  return report.substr(0, report.find(texts::updated));
}

std::string said_by(const Way& way, bool list_before) {
  const bool arranging = way.arguments[0] == "--arrange";
  const std::string reviewed =
      arranging ? arranged_list(list_before ? edited() : exported()) : edited();
  std::string out = banner + (list_before ? "" : testing::scanning);
  if (way.said == Said::report) out += report_lines(reviewed) + "\n";
  if (way.said == Said::dry_run)
    out += report_lines(reviewed) + texts::dry_run_done +
           (arranging ? texts::list_kept_for_arranging : texts::list_kept_for_later);
  return out;
}

void check(const Way& way, bool list_before) {
  SCOPED_TRACE(std::string(way.what) + (list_before ? ", a list there before" : ", exported"));
  const Expect& e = list_before ? way.before : way.exported;
  FakeHost host;
  lay_out(host, list_before ? RunKind::update : RunKind::export_run);
  host.set_editor([](FakeFileSystem& files, const std::string& file) {
    return editor_saves(files, file, 0);
  });
  host.set_terminal_answer(std::string("y"));
  way.setup(host);
  std::unique_ptr<DirectoryLock> other_run;
  if (way.another_run_holds_the_lock) other_run = host.lock_directory("/db/").lock;
  EXPECT_EQ(run(host, way.arguments), e.status);
  EXPECT_EQ(host.ended_by_signal(), e.status == -1 ? testing::interrupt_signal : 0);
  EXPECT_EQ(host.out(), said_by(way, list_before));
  EXPECT_EQ(host.err(), e.err);
  Snapshot left = {{"/db", std::nullopt}, {database_path, expected().old_db}};
  if (e.list) left[list_path] = *e.list;
  EXPECT_TRUE(same_files(host.snapshot(), left));
}

TEST(WaysOut, OfAnEditTheListIsDeletedUnlessKept) {
  const std::string declined = texts::declined;
  const std::string kept = texts::list_kept_for_later;
  const std::string unchanged = texts::list_kept_unchanged;
  const std::string editor_failed = texts::fill(texts::editor_failed, {"vi", "1"});
  const std::string busy = texts::update_in_progress;
  const std::string cant_make = with_cause(texts::cant_make_database, EACCES);
  const Way ways[] = {
      {"the editor fails", {"--edit"},
       [](FakeHost& h) {
         h.set_editor([](FakeFileSystem& f, const std::string& file) { return editor_saves(f, file, 1); });
       },
       {1, editor_failed + declined, std::nullopt}, {1, editor_failed + unchanged, edited()}},
      {"a stop signal while the editor runs", {"--edit"},
       [](FakeHost& h) { h.before_call("run_editor", [&h] { h.interrupt_at_call(h.calls() + 1); }); },
       {-1, "", std::nullopt}, {-1, "", edited()}},
      {"a stop signal at the question", {"--edit"},
       [](FakeHost& h) { h.before_call("ask_terminal", [&h] { h.interrupt_at_call(h.calls() + 1); }); },
       {-1, "", std::nullopt}, {-1, "", edited()}, Said::report},
      {"the answer no", {"--edit"}, [](FakeHost& h) { h.set_terminal_answer(std::string("n")); },
       {1, declined + kept, edited()}, {1, declined + kept, edited()}, Said::report},
      {"the end of input at the question", {"--edit"},
       [](FakeHost& h) { h.set_terminal_answer(std::nullopt); },
       {1, declined + kept, edited()}, {1, declined + kept, edited()}, Said::report},
      {"no terminal at the question", {"--edit"},
       [](FakeHost& h) { h.fail_calls_starting("ask_terminal", EIO); },
       {1, texts::terminal_closed + declined, std::nullopt},
       {1, texts::no_terminal + kept, edited()}, Said::report},
      {"the end of a dry run", {"--edit", "--dry-run"}, [](FakeHost&) {},
       {0, "", edited()}, {0, "", edited()}, Said::dry_run},
      {"the list changed under the report", {"--edit"},
       [](FakeHost& h) {
         h.before_call_starting("lock_directory", [](FakeFileSystem& f) { f.put_file(list_path, "OTHER\r\n"); });
       },
       {1, texts::changed_after_report + kept, "OTHER\r\n"},
       {1, texts::changed_after_report + kept, "OTHER\r\n"}, Said::report},
      {"another update at work", {"--edit", "--yes"}, [](FakeHost&) {},
       {1, busy + declined, std::nullopt}, {1, busy, edited()}, Said::report, true},
      {"no new database to be made", {"--edit", "--yes"},
       [](FakeHost& h) { h.fail_calls_starting("open create_new " + new_database_path, EACCES); },
       {1, cant_make + declined, std::nullopt}, {1, cant_make, edited()}, Said::report},
      {"an error nobody expected", {"--edit", "--yes"},
       [](FakeHost& h) {
         h.before_call("lock_directory", [&h] { h.throw_at_call(h.calls() + 1, [] { throw std::bad_alloc(); }); });
       },
       {1, texts::no_memory + declined, std::nullopt}, {1, texts::no_memory, edited()}, Said::report},
  };
  for (const Way& way : ways)
    for (const bool list_before : {false, true}) check(way, list_before);
}

TEST(WaysOut, OfAnArrangementTheListIsDeletedUnlessKept) {
  const std::string declined = texts::declined;
  const std::string kept = texts::list_kept_for_arranging;
  const std::string unchanged = texts::list_kept_unchanged;
  const std::string no_room = with_cause(texts::error_creating_list, ENOSPC);
  const std::string arranged_export = arranged_list(exported());
  const std::string arranged_edit = arranged_list(edited());
  const std::string terminal_failed = with_cause(texts::terminal_failed, EIO);
  const auto quit = [&](const char* what, const std::string& keys) {
    return Way{what, {"--arrange"}, [keys](FakeHost& h) { screen_with(h, keys); },
               {1, texts::arranger_quit + declined, std::nullopt},
               {1, texts::arranger_quit + unchanged, edited()}};
  };
  const Way ways[] = {
      quit("quit", "q"),
      quit("changes, then quit and yes", "dqy"),
      quit("Ctrl-C, twice after a change", "J\x03\x03"),
      {"the terminal closed", {"--arrange"}, [](FakeHost& h) { screen_with(h, "J"); },
       {1, texts::terminal_closed + declined, std::nullopt},
       {1, texts::terminal_closed + unchanged, edited()}},
      {"no terminal to draw on any more", {"--arrange"}, [](FakeHost& h) { h.set_screen(nullptr); },
       {1, texts::terminal_closed + declined, std::nullopt},
       {1, texts::terminal_closed + unchanged, edited()}},
      {"a read of the terminal that fails", {"--arrange"},
       [](FakeHost& h) {
         screen_playing(h, [](FakeTerminal& t) {
           t.type("J");
           t.fail_read(EIO);
         });
       },
       {1, terminal_failed + declined, std::nullopt}, {1, terminal_failed + unchanged, edited()}},
      {"writes to the terminal that fail", {"--arrange"},
       [](FakeHost& h) {
         screen_playing(h, [](FakeTerminal& t) {
           t.type("J");
           t.fail_writes(EIO);
         });
       },
       {1, terminal_failed + declined, std::nullopt}, {1, terminal_failed + unchanged, edited()}},
      {"a stop signal in the arranger", {"--arrange"},
       [](FakeHost& h) {
         h.set_screen([] {
           auto terminal = std::make_unique<FakeTerminal>(80, 24);
           terminal->stop(testing::interrupt_signal);
           return terminal;
         });
       },
       {-1, "", std::nullopt}, {-1, "", edited()}},
      {"an exception in the arranger", {"--arrange"}, [](FakeHost& h) { screen_with(h, "J", true); },
       {1, texts::no_memory + declined, std::nullopt}, {1, texts::no_memory + unchanged, edited()}},
      {"the arranged list cannot be written", {"--arrange", "--yes"},
       [](FakeHost& h) {
         screen_with(h, "JJjd\r");
         once_arranging(h, [&h] { h.fail_calls_starting("write " + new_list_path, ENOSPC); });
       },
       {1, no_room + declined, std::nullopt}, {1, no_room, edited()}},
      {"a stop signal once the arranger is done", {"--arrange", "--yes"},
       [](FakeHost& h) {
         screen_with(h, "JJjd\r");
         once_arranging(h, [&h] {
           h.before_call("remove_if_there " + new_list_path, [&h] { h.interrupt_at_call(h.calls() + 1); });
         });
       },
       {-1, "", std::nullopt}, {-1, "", edited()}},
      {"the answer no", {"--arrange"},
       [](FakeHost& h) {
         screen_with(h, "JJjd\r");
         h.set_terminal_answer(std::string("no"));
       },
       {1, declined + kept, arranged_export}, {1, declined + kept, arranged_edit}, Said::report},
      {"the end of a dry run", {"--arrange", "--dry-run"}, [](FakeHost& h) { screen_with(h, "JJjd\r"); },
       {0, "", arranged_export}, {0, "", arranged_edit}, Said::dry_run},
  };
  for (const Way& way : ways)
    for (const bool list_before : {false, true}) check(way, list_before);
}

// The guard itself, for a way out that a run may one day forget: a list the
// run exported goes for good once its guard goes without being kept; a kept
// one and the user's own list stay, and no stop signal removes them later.
TEST(WaysOut, AnExportedListGoesWithItsGuardUnlessKept) {
  struct Case {
    const char* what;
    bool exported;
    bool kept;
    bool stays;
  };
  const Case cases[] = {
      {"exported", true, false, false},
      {"exported, then kept", true, true, true},
      {"the user's own", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost fake;
    fake.put_file(list_path, edited());
    Host host = fake;
    {
      ListGuard guard = c.exported ? ListGuard::of_exported_list(host) : ListGuard::of_users_list(host);
      if (c.kept) guard.keep();
    }
    EXPECT_EQ(fake.removed_when_stopped(), "");
    EXPECT_TRUE(same_files(fake.snapshot(), c.stays ? Snapshot{{list_path, edited()}} : Snapshot{}));
    for (const testing::DiskImage& state : fake.power_cut_states())
      EXPECT_EQ(state.count(list_path), c.stays ? 1u : 0u);
  }
}

}  // namespace
}  // namespace ovrank::fault
