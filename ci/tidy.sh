#!/usr/bin/env bash
# clang-tidy over every source file under src/, with the checks that
# .clang-tidy names; any finding fails this step. The Windows host is checked
# against the MinGW-w64 headers, the rest as the native build compiles it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-tidy
mingw=/usr/lib/gcc/x86_64-w64-mingw32/12-posix

need=()
command -v clang-tidy >/dev/null || need+=(clang-tidy)
[ -d "$mingw/include/c++" ] || need+=(g++-mingw-w64-x86-64-posix)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

mkdir -p "$build"
if ! cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DBUILD_TESTING=OFF \
       >"$build/cmake.log" 2>&1; then
  tail -n 40 "$build/cmake.log"
  echo "tidy: configure failed"
  exit 1
fi

log="$build/tidy.log"
: >"$log"
status=0
# Each file on its own, eight at a time; the output of each stays together.
find src -name '*.cc' ! -name 'win32_*' -print0 | sort -z |
  xargs -0 -P8 -n1 sh -c 'out=$(clang-tidy -p "$0" --quiet "$1" 2>&1) || { printf "%s\n" "$out"; exit 1; }' \
    "$build" >>"$log" || status=1
for file in src/host/win32_*.cc; do
  clang-tidy --quiet "$file" -- --target=x86_64-w64-mingw32 -std=c++17 -Isrc \
    -isystem "$mingw/include/c++" -isystem "$mingw/include/c++/x86_64-w64-mingw32" \
    -isystem /usr/x86_64-w64-mingw32/include >>"$log" 2>&1 || status=1
done

if [ "$status" -ne 0 ]; then
  grep -E -A3 'error:|warning:' "$log" | head -n 200
  echo "tidy: FAILED"
  exit 1
fi
echo "tidy: $(find src -name '*.cc' | wc -l) files clean"
