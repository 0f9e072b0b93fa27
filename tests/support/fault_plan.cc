/*
 * Decides the fate of each call the fakes announce through enter(): it runs a pending action,
 * numbers the call, then tries interrupt, kill, throw and planned failure in that order. Once
 * killed_ is set, every later call gets EIO, neither counted nor logged. Interrupts that arrive
 * during a hold or an editor run are remembered and end the run in release() or end_editor_wait().
 * The replaced operator new at the end asks the armed plan about each allocation.
 */
#include "support/fault_plan.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ovrank::testing {

namespace {

// The plan whose allocation faults the test program's operator new serves:
// the one global the tests have.
FaultPlan* allocation_plan = nullptr;

}  // namespace

FaultPlan::~FaultPlan() {
  // A plan armed later may own the pointer by now, so only its owner clears it; left set, operator
  // new would call a destroyed plan.
  if (allocation_plan == this) allocation_plan = nullptr;
}

void FaultPlan::fail_allocation(long nth, std::size_t at_least) {
  failing_allocation_ = std::make_pair(nth, at_least);
  allocations_ = 0;
  allocation_plan = this;
}

// Only allocations that pass the size test advance the count, and just one fails. After
// fail_allocation(2, 100), sizes 50, 120, 200 and 300 give: not counted, first, second and
// failing, third and served.
bool FaultPlan::allocation_fails(std::size_t size) {
  if (!failing_allocation_ || size < failing_allocation_->second || killed_ || fakes_own_work_ > 0)
    return false;
  if (++allocations_ != failing_allocation_->first) return false;
  fault_fired_ = true;
  return true;
}

bool FaultPlan::may_fail(const std::string& call) {
  return call != "hold_interrupts" && call != "release_interrupts";
}

bool FaultPlan::may_throw(const std::string& call) { return call != "release_interrupts"; }

void FaultPlan::fail_call(long n, ErrorCode cause) { failing_calls_[n] = cause; }

void FaultPlan::fail_calls_starting(const std::string& log_prefix, ErrorCode cause) {
  failing_prefixes_.emplace_back(log_prefix, cause);
}

void FaultPlan::fail_from_call(long n, ErrorCode cause) { failing_from_ = std::make_pair(n, cause); }

void FaultPlan::kill_at_call(long n) { kill_call_ = n; }

void FaultPlan::interrupt_at_call(long n) { interrupt_call_ = n; }

void FaultPlan::throw_at_call(long n, std::function<void()> thrower) {
  throw_call_ = std::make_pair(n, std::move(thrower));
}

void FaultPlan::before_call(const std::string& log_prefix, std::function<void()> action) {
  actions_.emplace_back(log_prefix, std::move(action));
}

// An exact number wins over a prefix, and a prefix over the open range; among prefixes the one set
// first wins. With fail_call(3, 5) and fail_from_call(2, 28), calls 2, 3 and 4 get 28, 5 and 28.
ErrorCode FaultPlan::planned_failure(const std::string& what, long n) const {
  if (!may_fail(what)) return 0;
  const auto it = failing_calls_.find(n);
  if (it != failing_calls_.end()) return it->second;
  for (const auto& prefix : failing_prefixes_)
    if (what.compare(0, prefix.first.size(), prefix.first) == 0) return prefix.second;
  if (failing_from_ && n >= failing_from_->first) return failing_from_->second;
  return 0;
}

void FaultPlan::run_action_before(const std::string& what) {
  for (auto it = actions_.begin(); it != actions_.end(); ++it) {
    if (what.compare(0, it->first.size(), it->first) != 0) continue;
    // Taken out of the list before it runs, so it runs once, and an action that makes calls or
    // adds actions cannot upset the iterator.
    const std::function<void()> action = std::move(it->second);
    actions_.erase(it);
    action();
    return;
  }
}

void FaultPlan::stop(int signal) {
  if (at_stop_) at_stop_();
  killed_ = true;
  ended_by_signal_ = signal;
}

void FaultPlan::stop_by_signal(int signal) {
  // A run that is already over gets no second log line and no second stop action.
  if (killed_) throw RunKilled{calls_};
  log_.push_back("(ended by signal " + std::to_string(signal) + ")");
  stop(signal);
  throw RunKilled{calls_};
}

void FaultPlan::end_editor_wait() {
  editor_runs_ = false;
  // With interrupts held, the signal goes on waiting, now for release().
  if (!interrupt_waiting_ || interrupts_held_ || killed_) return;
  interrupt_waiting_ = false;
  log_.back() += " (the waiting interrupt ends the run)";
  stop(interrupt_signal);
  throw RunKilled{calls_};
}

// A signal that waits leaves the call to go on as planned: it may still
// fail, throw or be where the run is stopped dead.
ErrorCode FaultPlan::enter(const std::string& what, bool can_throw) {
  if (killed_) return EIO;
  run_action_before(what);
  // Numbered after the action, so calls that the action makes take the earlier numbers.
  const long n = ++calls_;
  std::string logged = what;
  if (interrupt_call_ && n == *interrupt_call_) {
    fault_fired_ = true;
    if (!interrupts_held_ && !editor_runs_) {
      log_.push_back(what + " (interrupted)");
      stop(interrupt_signal);
      // The caller cannot take an exception here, so the stop shows only through EIO and killed_.
      if (!can_throw) return EIO;
      throw RunKilled{n};
    }
    interrupt_waiting_ = true;
    logged += " (interrupt waits)";
  }
  if (kill_call_ && n == *kill_call_) {
    killed_ = true;
    fault_fired_ = true;
    log_.push_back(logged + " (killed)");
    if (!can_throw) return EIO;
    throw RunKilled{n};
  }
  if (throw_call_ && n == throw_call_->first && can_throw) {
    fault_fired_ = true;
    log_.push_back(logged + " (throws)");
    throw_call_->second();
  }
  const ErrorCode cause = planned_failure(what, n);
  if (cause) fault_fired_ = true;
  log_.push_back(cause ? logged + " (fails: " + std::strerror(cause) + ")" : logged);
  return cause;
}

void FaultPlan::hold() {
  if (interrupts_held_) return;
  enter("hold_interrupts");
  // Set after enter(), so an interrupt at the hold itself still ends the run there. This is a
  // flag, not a depth: a repeated hold is not counted, and one release undoes it.
  interrupts_held_ = true;
}

void FaultPlan::release() {
  if (!interrupts_held_) return;
  enter("release_interrupts", false);
  // Cleared after enter(), so an interrupt landing on the release itself first waits, then ends
  // the run just below. That end does not throw; the next call finds the plan killed.
  interrupts_held_ = false;
  if (interrupt_waiting_ && !killed_) {
    interrupt_waiting_ = false;
    log_.back() += " (the waiting interrupt ends the run)";
    stop(interrupt_signal);
  }
}

}  // namespace ovrank::testing

// The test program's allocation: the system's, unless the armed plan says
// that this one finds no memory. Every form comes from malloc and goes back
// to free, which the compiler cannot see across the replacement.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  using ovrank::testing::allocation_plan;
  if (allocation_plan && allocation_plan->allocation_fails(size)) throw std::bad_alloc();
  // malloc may return null for size zero, which would pass for exhausted memory, so one byte is
  // asked for.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// Forwards to the single form, so an array counts as one allocation.
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    // A planned failure reaches nothrow callers as null.
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
  return ::operator new(size, nothrow);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
