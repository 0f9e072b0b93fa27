// The POSIX host's rules that need no system to try them: which editor
// command the shell may hand its process to, and when the terminal shows
// colour.
#include <gtest/gtest.h>

#include <utility>

#include "host/posix_session.h"
#include "host/terminal.h"

namespace ovrank {
namespace {

// The shell hands its process over only to a command of plain words whose
// first word names a program; anything that could make it more than one
// command, or something other than a program, keeps the shell in between.
TEST(PlainShellCommand, OnlyWordsThatStartAProgramArePlain) {
  const std::pair<const char*, bool> cases[] = {
      {"vi", true},
      {"  ed -s ", true},
      {"code\t--wait --new-window", true},
      {"/usr/bin/emacs -nw +3", true},
      {"gvim -f -c set\\ tw=0", false},
      {"vi; rm -f x", false},
      {"vi && true", false},
      {"vi | tee", false},
      {"vi < /dev/tty", false},
      {"vi > log", false},
      {"(vi)", false},
      {"$EDITOR", false},
      {"`which vi`", false},
      {"'my editor' -q", false},
      {"\"my editor\"", false},
      {"my\\ editor", false},
      {"vi\nrm x", false},
      {"vi # comment", false},
      {"TERM=xterm vi", false},
      {"! vi", false},
      {"{ vi; }", false},
      {"vi *.txt", false},
      {"vi file?", false},
      {"vi [ab]", false},
      {"~/bin/ed", false},
      {"exec vi", false},
      {"command vi", false},
      {"time vi", false},
      {"  time vi", false},
      {" if", false},
      {"if", false},
      {"", false},
      {" \t", false},
  };
  for (const auto& [command, plain] : cases) EXPECT_EQ(is_plain_shell_command(command), plain) << command;
}

TEST(PosixTerminalTest, ShowsColourUnlessTheEnvironmentSaysOtherwise) {
  const struct {
    const char* no_color;
    const char* term;
    bool colour;
  } cases[] = {
      {nullptr, nullptr, true}, {nullptr, "xterm", true}, {"", "xterm-256color", true},
      {"1", "xterm", false},    {"0", nullptr, false},    {nullptr, "dumb", false},
      {nullptr, "dumber", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(colour_wanted(c.no_color, c.term), c.colour)
        << (c.no_color ? c.no_color : "(unset)") << " " << (c.term ? c.term : "(unset)");
}

}  // namespace
}  // namespace ovrank
