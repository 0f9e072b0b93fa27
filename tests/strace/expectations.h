// What the fault loop expects of each injected fault: the errors each system
// call can really return, what a failure at a given call must say and leave,
// and the faults of the program that are known and not yet put right.
#pragma once

#include <string>
#include <vector>

#include "strace/runs_under_test.h"
#include "strace/traced_calls.h"

namespace ovrank::testing::fault_loop {

struct ErrorName {
  const char* name;  // as strace's inject= takes it
  int value;
};

// The errors that the call can really return; none for a call that only
// fails on a mistake of the caller.
std::vector<ErrorName> errors_of(const std::string& call, bool memory_faults);

// How a run must end after the fault.
enum class Result {
  failure,                  // status 1 with the message
  success,                  // status 0, console and files as undisturbed
  success_with_message,     // status 0, the message on standard error, the state named
  success_console_differs,  // status 0, files as undisturbed; the console lost text
  // One call that stands for two looks: either may be the one that failed.
  success_or_failure,
  // Ends as undisturbed, console and all, leaving the state named.
  success_leaving,
};

enum class Cause { given, none, either };

struct Expectation {
  unsigned runs;       // a set of kind_bit()s
  const char* calls;   // strace's names, "|" between them; "" for any
  const char* file;    // TracedCall::file; "" for any
  const char* detail;  // a part of the traced line; "" for any
  const char* error;   // "" for any
  Result result;
  const char* message;  // the first message (a text of the program), or nullptr for any
  Cause cause;
  // Only a state that comes before the first change of a database is
  // allowed (or, with success_with_message and success_leaving, the state
  // of that label).
  bool nothing_changed;
  const char* state = nullptr;
  // Only for a call before the run's first change of a database: the same
  // call after it does other work.
  bool before_change_only = false;
};

constexpr unsigned kind_bit(Kind kind) { return 1u << static_cast<unsigned>(kind); }

// The first entry of the table that is for this fault; nullptr for none.
const Expectation* expectation_for(Kind kind, const TracedCall& call, const std::string& error,
                                   bool before_change);

// The texts that may follow a failure message: what was done to put the
// files back in order, and where they are.
bool is_follow_up(const char* text);

enum class Topic { ending, message, files, next_run };
const char* topic_name(Topic topic);

// A fault of the program that the loop finds and that is not put right
// yet; the cases it covers count as known instead of failing the test.
struct KnownFault {
  const char* what;
  unsigned runs;
  const char* calls;   // as in Expectation
  const char* file;    // "|" between them; "" for any
  const char* action;  // an error's name, "SIGKILL", or "" for any
  Topic topic;
};
const std::vector<KnownFault>& known_faults();
bool covers(const KnownFault& fault, Kind kind, const TracedCall& call, const std::string& action,
            Topic topic);

}  // namespace ovrank::testing::fault_loop
