#!/usr/bin/env bash
# The whole test suite, program and tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Any report ends the process that makes it with
# an abort, so the test that ran it fails, and with it this step.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-asan
log="$build/sanitize.log"
mkdir -p "$build"

if ! cmake -S . -B "$build" -DOVRANK_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1 ||
   ! cmake --build "$build" -j"$(nproc)" >>"$log" 2>&1; then
  tail -n 40 "$log"
  echo "sanitize: build failed"
  exit 1
fi

# Leak checking needs to stop the process's threads; where the machine does
# not allow it, a program without leaks fails, and leak checking is left out.
probe="$build/leak_probe"
echo 'int main() { return 0; }' >"$probe.cc"
leaks=1
if ! c++ -fsanitize=address "$probe.cc" -o "$probe" >>"$log" 2>&1 ||
   ! ASAN_OPTIONS=detect_leaks=1 "$probe" >>"$log" 2>&1; then
  leaks=0
  echo "sanitize: leak checking does not work on this machine; running without it"
fi

export ASAN_OPTIONS="detect_leaks=$leaks:halt_on_error=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
status=0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" >"$build/ctest.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  grep -v -E '^ *(Start|[0-9]+/[0-9]+ Test) .* Passed' "$build/ctest.log" | tail -n 200
else
  sed -n '/tests passed/,$p' "$build/ctest.log"
  # How many points of failure, interruption and power cut the fault tests tried.
  "$build/tests/fault/ovrank_fault_tests" --gtest_filter='*FaultInjection*:*PowerCut*' | grep -F '[ points'
fi
exit "$status"
