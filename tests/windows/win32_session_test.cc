// The Windows session's answer to the console's events: the hold, the wait
// for the editor and the removal of the armed file. Each case runs in a
// process of its own that the event ends, and the test reads the files it
// left.
#include "host/win32_session.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>

namespace ovrank {
namespace {

const int stopped_status = static_cast<int>(STATUS_CONTROL_C_EXIT);

// A directory of the test's own name, the same in the process that runs a
// case and in the test that looks at what it left, which removes it.
class Scratch {
 public:
  explicit Scratch(const std::string& name) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    dir_ = std::string(temp) + "ovrank-session-" + name + "\\";
    CreateDirectoryA(dir_.c_str(), nullptr);
  }
  ~Scratch() {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(path("*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        DeleteFileA(path(found.cFileName).c_str());
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(dir_.c_str());
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string path(const std::string& name) const { return dir_ + name; }
  bool has(const std::string& name) const {
    return GetFileAttributesA(path(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  void make(const std::string& name) const {
    const HANDLE file = CreateFileA(path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(file);
  }
  void remove(const std::string& name) const { DeleteFileA(path(name).c_str()); }

  // A batch file for the editor: it says that it runs, waits until the test
  // lets it go, and says whether its file was still there at its end.
  std::string waiting_editor() const {
    const std::string script = path("editor.bat");
    const std::string text =
        "@echo off\r\n"
        "echo.>\"%~dp1started\"\r\n"
        ":wait\r\n"
        "if not exist \"%~dp1go\" goto wait\r\n"
        "if exist \"%~1\" echo.>\"%~dp1saw the list\"\r\n"
        "echo.>\"%~dp1done\"\r\n";
    const HANDLE file = CreateFileA(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return script;
  }

  // Waits at most ten seconds for the name to appear.
  bool appears(const std::string& name) const {
    for (int i = 0; i < 1000 && !has(name); ++i) Sleep(10);
    return has(name);
  }

 private:
  std::string dir_;
};

// The system delivers a console event by running this routine on a thread
// of its own in the process: it calls the handlers, and the system's own
// last of all, which ends the process.
LPTHREAD_START_ROUTINE console_event_routine() {
  FARPROC routine = GetProcAddress(GetModuleHandleA("kernel32.dll"), "CtrlRoutine");
  return reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine));
}

HANDLE deliver(DWORD event) {
  return CreateThread(nullptr, 0, console_event_routine(),
                      reinterpret_cast<void*>(static_cast<std::uintptr_t>(event)), 0, nullptr);
}

// Called before the session's handler, so that a case knows its event has
// come: the session's handler runs right after it, on the same thread.
HANDLE event_came = nullptr;
BOOL WINAPI note_event(DWORD) {
  SetEvent(event_came);
  return FALSE;
}

void notice_events() {
  event_came = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(note_event, TRUE);
}

struct Typist {
  const Scratch* scratch;
  DWORD event;
};

// Once the editor runs, the event comes, as a key typed or a console
// closed would bring it; then the editor is let go.
DWORD WINAPI type_while_the_editor_runs(void* argument) {
  const Typist& typist = *static_cast<const Typist*>(argument);
  if (!typist.scratch->appears("started")) return 1;
  WaitForSingleObject(deliver(typist.event), 10000);
  typist.scratch->make("go");
  return 0;
}

// Ends with status 7 where the program goes on after the editor.
[[noreturn]] void edit_while_an_event_comes(const Scratch& scratch, const std::string& editor, DWORD event) {
  Win32Session session;
  session.remove_when_stopped(scratch.path("SATNAMES.LST"));
  Typist typist{&scratch, event};
  CloseHandle(CreateThread(nullptr, 0, type_while_the_editor_runs, &typist, 0, nullptr));
  const ProgramResult ended = session.run_editor(editor, scratch.path("SATNAMES.LST"));
  std::_Exit(ended.outcome == ProgramResult::Outcome::exited && ended.code == 0 ? 7 : 8);
}

class Win32StopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!console_event_routine()) GTEST_SKIP() << "this system delivers console events otherwise";
  }
};

TEST_F(Win32StopTest, AnEventOutsideAHoldRemovesTheArmedFileAndEndsTheProcess) {
  for (const DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT}) {
    const Scratch scratch("event" + std::to_string(event));
    scratch.make("SATNAMES.LST");
    EXPECT_EXIT(
        {
          Win32Session session;
          session.remove_when_stopped(scratch.path("SATNAMES.LST"));
          WaitForSingleObject(deliver(event), 10000);
        },
        ::testing::ExitedWithCode(stopped_status), "")
        << event;
    EXPECT_FALSE(scratch.has("SATNAMES.LST")) << event;
  }
}

TEST_F(Win32StopTest, EndingAsStoppedRemovesOnlyAnArmedFile) {
  const Scratch scratch("disarmed");
  for (const bool disarmed : {false, true}) {
    scratch.make("SATNAMES.LST");
    EXPECT_EXIT(
        {
          Win32Session session;
          session.remove_when_stopped(scratch.path("SATNAMES.LST"));
          if (disarmed) session.remove_when_stopped("");
          session.end_by_signal(2);
        },
        ::testing::ExitedWithCode(stopped_status), "");
    EXPECT_EQ(scratch.has("SATNAMES.LST"), disarmed);
  }
}

// The process lives on through the hold, a release without an event
// included, and ends at the release that follows the event.
TEST_F(Win32StopTest, AnEventDuringAHoldWaitsForTheRelease) {
  const Scratch scratch("hold");
  scratch.make("SATNAMES.LST");
  scratch.remove("went on");
  EXPECT_EXIT(
      {
        Win32Session session;
        session.remove_when_stopped(scratch.path("SATNAMES.LST"));
        notice_events();
        session.hold_interrupts();
        session.release_interrupts();
        session.hold_interrupts();
        deliver(CTRL_C_EVENT);
        WaitForSingleObject(event_came, 10000);
        // Long enough for an event that were not held to end the process.
        Sleep(200);
        if (scratch.has("SATNAMES.LST")) scratch.make("went on");
        session.release_interrupts();
        Sleep(10000);
      },
      ::testing::ExitedWithCode(stopped_status), "");
  EXPECT_TRUE(scratch.has("went on"));
  EXPECT_FALSE(scratch.has("SATNAMES.LST"));
}

// An editor that outlives the program keeps what it inherited open, the
// test's own report of the case included, so that the case could not end:
// once the event has removed the list, the editor is let go.
DWORD WINAPI let_an_editor_left_behind_go(void* argument) {
  const Scratch& scratch = *static_cast<const Scratch*>(argument);
  if (scratch.appears("started"))
    for (int i = 0; i < 1000 && scratch.has("SATNAMES.LST") && !scratch.has("done"); ++i) Sleep(10);
  scratch.make("go");
  return 0;
}

struct EditorCase {
  const char* name;
  DWORD event;
  int status;
  bool list_left;
  bool editor_saw_the_list;
};

void PrintTo(const EditorCase& c, std::ostream* os) { *os << c.name; }

class Win32EditorStopTest : public Win32StopTest, public ::testing::WithParamInterface<EditorCase> {};

// Ctrl+C typed while the editor runs is the editor's alone; Ctrl+Break ends
// the program once the editor has ended; a console that closes allows only
// seconds, so the file goes at once, whatever the editor does.
TEST_P(Win32EditorStopTest, TheEditorDecidesWhatATypedKeyDoes) {
  const EditorCase& c = GetParam();
  const Scratch scratch("editor" + std::to_string(c.event));
  for (const char* name : {"started", "go", "saw the list", "done"}) scratch.remove(name);
  scratch.make("SATNAMES.LST");
  const std::string editor = scratch.waiting_editor();
  const HANDLE watcher =
      CreateThread(nullptr, 0, let_an_editor_left_behind_go, const_cast<Scratch*>(&scratch), 0, nullptr);
  EXPECT_EXIT(edit_while_an_event_comes(scratch, editor, c.event), ::testing::ExitedWithCode(c.status), "");
  EXPECT_TRUE(scratch.appears("done"));
  WaitForSingleObject(watcher, 10000);
  CloseHandle(watcher);
  EXPECT_EQ(scratch.has("SATNAMES.LST"), c.list_left);
  EXPECT_EQ(scratch.has("saw the list"), c.editor_saw_the_list);
}

INSTANTIATE_TEST_SUITE_P(Events, Win32EditorStopTest,
                         ::testing::Values(EditorCase{"CtrlC", CTRL_C_EVENT, 7, true, true},
                                           EditorCase{"CtrlBreak", CTRL_BREAK_EVENT, stopped_status, false, true},
                                           EditorCase{"Close", CTRL_CLOSE_EVENT, stopped_status, false, false}),
                         [](const ::testing::TestParamInfo<EditorCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ovrank
