#!/usr/bin/env bash
# The Windows build: ovrank.exe and the tests cross-built with MinGW-w64,
# the tests and the end-to-end cases run under wine.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || need+=(wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
# The console cases read the console through pyte, which Debian's package
# gives the system's interpreter; another python3 found first may lack it.
python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import pyte' 2>/dev/null; then python=$candidate; break; fi
done
[ -n "$python" ] || { need+=(python3-pyte); python=/usr/bin/python3; }
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)

# A wine prefix of its own, made once; its server stays up for the whole
# script so that each program starts in a fraction of a second. Wine's own
# processes get no handle on this script's output, or they would hold it open.
scratch=$(mktemp -d)
export WINEPREFIX="$scratch/wine" WINEDEBUG=-all
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$WINEPREFIX"
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" wineboot -i </dev/null >/dev/null 2>&1
# The first key typed on a console starts wine's desktop, which waits up to
# ten seconds for the RPC service each time that service fails to start,
# as it can once the unit tests have run: started here, it is running.
"$wine" net start rpcss </dev/null >/dev/null 2>&1 || true

# Runs a step quietly; on failure shows the end of what it said.
step() {
  local log="$scratch/step.log"
  if ! "$@" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "windows: FAILED at: $*"
    exit 1
  fi
}

toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_CROSSCOMPILING_EMULATOR="$wine")
jobs=${OVRANK_JOBS:-$(nproc)}

# The program as it ships: no warning allowed.
step cmake -S . -B build-win "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
     -DCMAKE_CXX_FLAGS=-Werror
step cmake --build build-win -j"$jobs" --target ovrank

# The unit, fault and host tests, discovered and run under wine.
step cmake -S . -B build-win-tests "${toolchain[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
step cmake --build build-win-tests -j"$jobs"
status=0
if ! ctest --test-dir build-win-tests --output-on-failure -j"$jobs" >"$scratch/ctest.log" 2>&1; then
  status=1
  grep -v -E '^ *(Start|[0-9]+/[0-9]+ Test) .*Passed' "$scratch/ctest.log" | tail -n 80
fi
grep -E 'tests passed|tests failed' "$scratch/ctest.log" || true

# The end-to-end cases with Windows paths and drive letters.
# The program built for this host, whose updates the Windows program must
# match byte for byte.
step cmake -S . -B build-reference -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
step cmake --build build-reference -j"$jobs" --target ovrank
if ! "$python" tests/windows/e2e_wine.py --exe build-win/ovrank.exe --reference build-reference/ovrank \
     --holder build-win-tests/tests/windows/hold_file.exe --wine "$wine" >"$scratch/e2e.log" 2>&1; then
  status=1
  tail -n 80 "$scratch/e2e.log"
else
  tail -n 1 "$scratch/e2e.log"
fi

if [ "$status" -eq 0 ]; then echo "windows: all passed"; else echo "windows: FAILED"; fi
exit "$status"
