// The fault plan that the fakes of both doors share: every call they make
// that could fail on a real system is counted and logged, and can be made
// to fail with a chosen cause, or be the point where the run is stopped
// dead, as a kill would, or where a signal arrives that stops a program.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"

namespace ovrank::testing {

// The signal that interrupt_at_call sends.
constexpr int interrupt_signal = 15;

// Thrown at the call where the run is stopped dead. Start-up takes it for
// an exception nobody expected, but by then every call does nothing, so
// nothing after it reaches the files or the console.
struct RunKilled {
  long call;
};

class FaultPlan {
 public:
  FaultPlan() = default;
  ~FaultPlan();
  FaultPlan(const FaultPlan&) = delete;
  FaultPlan& operator=(const FaultPlan&) = delete;

  // Whether a call, named as the log names it, can be made to fail. The
  // hold and the release of interrupts cannot: no host refuses them, so a
  // failure planted there would change nothing. They are counted all the
  // same, since a kill or a signal can land there.
  static bool may_fail(const std::string& call);
  // Whether a call can be made to throw: not the release of interrupts,
  // which comes from a destructor.
  static bool may_throw(const std::string& call);
  // Call number n (counted from 1) fails with this cause. Several may be set.
  void fail_call(long n, ErrorCode cause);
  // Every call whose log line begins with this text fails with this cause.
  void fail_calls_starting(const std::string& log_prefix, ErrorCode cause);
  // Every call from number n on fails with this cause.
  void fail_from_call(long n, ErrorCode cause);
  // The run stops dead before call number n: it throws RunKilled, and every
  // later call does nothing.
  void kill_at_call(long n);
  // A signal that stops the program arrives before call number n: it ends
  // the run there, as kill_at_call, after what the session arranged to be
  // done at a stop (see at_stop), unless interrupts are held or the editor
  // runs; then it waits and ends the run at the release, or at the
  // editor's end.
  void interrupt_at_call(long n);
  // Call number n throws what the thrower throws (a std::bad_alloc, say)
  // instead of doing its work.
  void throw_at_call(long n, std::function<void()> thrower);
  // The nth allocation of at least this many bytes, counted from now, finds
  // no memory (operator new throws std::bad_alloc). The test program's
  // operator new asks the one plan that armed this, until it is destroyed.
  void fail_allocation(long nth, std::size_t at_least);
  // Allocations of at least the size given to fail_allocation so far.
  long allocations() const { return allocations_; }
  // Before the first call whose log line begins with this text, the action
  // runs, as another process would act at that moment.
  void before_call(const std::string& log_prefix, std::function<void()> action);

  // What a stop signal does before the run ends, as the session's handler
  // would: the session sets it, and clears it with an empty function.
  void at_stop(std::function<void()> action) { at_stop_ = std::move(action); }
  // From begin_editor_wait() until end_editor_wait() an interrupt waits, as
  // a stop signal waits for the editor's end; at the end it ends the run.
  void begin_editor_wait() { editor_runs_ = true; }
  void end_editor_wait();
  // The run ends as the signal would: what at_stop says is done, and
  // RunKilled is thrown.
  void stop_by_signal(int signal);

  long calls() const { return calls_; }
  // The signal that ended the run; zero when none did.
  int ended_by_signal() const { return ended_by_signal_; }
  const std::vector<std::string>& log() const { return log_; }
  bool fault_fired() const { return fault_fired_; }
  bool killed() const { return killed_; }
  bool interrupts_held() const { return interrupts_held_; }

  // Whether an allocation of this size is the one to fail; counts it.
  bool allocation_fails(std::size_t size);
  // While a fake keeps its own books (the bytes a power cut may leave, say),
  // its allocations are no program's and never fail.
  class FakesOwnWork {
   public:
    explicit FakesOwnWork(FaultPlan& plan) : plan_(plan) { ++plan_.fakes_own_work_; }
    ~FakesOwnWork() { --plan_.fakes_own_work_; }
    FakesOwnWork(const FakesOwnWork&) = delete;
    FakesOwnWork& operator=(const FakesOwnWork&) = delete;

   private:
    FaultPlan& plan_;
  };

  // Counts a call and logs it. Returns the cause it is to fail with (0 for
  // none); throws RunKilled at the kill point, unless it may not throw.
  // After the kill it returns a cause, so that the call changes nothing.
  ErrorCode enter(const std::string& what, bool can_throw = true);
  // The session's hold of the signals that stop a program; at the release
  // a signal that waited ends the run.
  void hold();
  void release();

 private:
  ErrorCode planned_failure(const std::string& what, long n) const;
  void run_action_before(const std::string& what);
  // The interrupt's signal takes effect: the run is over.
  void stop(int signal);

  std::map<long, ErrorCode> failing_calls_;
  std::vector<std::pair<std::string, ErrorCode>> failing_prefixes_;
  std::optional<std::pair<long, ErrorCode>> failing_from_;
  std::optional<long> kill_call_;
  std::optional<long> interrupt_call_;
  std::optional<std::pair<long, std::function<void()>>> throw_call_;
  std::vector<std::pair<std::string, std::function<void()>>> actions_;
  bool interrupts_held_ = false;
  bool editor_runs_ = false;
  bool interrupt_waiting_ = false;
  std::function<void()> at_stop_;
  std::optional<std::pair<long, std::size_t>> failing_allocation_;
  long allocations_ = 0;
  int fakes_own_work_ = 0;
  int ended_by_signal_ = 0;

  long calls_ = 0;
  std::vector<std::string> log_;
  bool fault_fired_ = false;
  bool killed_ = false;
};

}  // namespace ovrank::testing
