#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, starting from
# the checked-in seeds. Any crash, leak, sanitizer report or broken rule
# fails this step.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz
seconds="${OVRANK_FUZZ_SECONDS:-60}"
targets=(name_list runs)

cxx="$(command -v clang++ || command -v clang++-14 || true)"
runtime="$(ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a 2>/dev/null | head -n 1 || true)"
if [ -z "$cxx" ] || [ -z "$runtime" ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-14 libclang-rt-14-dev >/dev/null
  cxx="$(command -v clang++ || command -v clang++-14)"
fi

mkdir -p "$build"
log="$build/build.log"
if ! cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DOVRANK_FUZZ=ON -DBUILD_TESTING=OFF \
       -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1 ||
   ! cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzzer}" >>"$log" 2>&1; then
  tail -n 40 "$log"
  echo "fuzz: build failed"
  exit 1
fi

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"

# The targets run side by side; the seeds stay as checked in, what the
# fuzzer finds goes to a corpus of its own in the build directory.
pids=()
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  rm -rf "$work" && mkdir -p "$work"
  (cd "$build" && "fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -artifact_prefix="$target-" -print_final_stats=1 "corpus/$target" "../fuzz/corpus/$target" \
     >"$target.log" 2>&1) &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  if wait "${pids[$i]}"; then
    echo "fuzz: $target: $(grep -m1 -E '^Done [0-9]+ runs' "$build/$target.log" || echo 'done')"
  else
    failed=1
    echo "fuzz: $target FAILED"
    grep -E 'ERROR|SUMMARY|_fuzzer.cc:|#[0-9]+ 0x' "$build/$target.log" | head -n 40 || tail -n 40 "$build/$target.log"
    ls "$build/$target-"* 2>/dev/null | sed 's/^/fuzz: input that failed: /'
  fi
done
exit "$failed"
