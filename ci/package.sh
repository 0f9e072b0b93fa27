#!/usr/bin/env bash
# Packaging: the manual page lints clean, a release build installs and
# unpacks into scratch roots and runs from there, and lintian finds no
# error in the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v lintian >/dev/null || need+=(lintian)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v file >/dev/null || need+=(file)
command -v groff >/dev/null || need+=(groff-base)
command -v mandoc >/dev/null || need+=(mandoc)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null 2>&1 ||
    { echo "apt-get install ${need[*]} failed" >&2; exit 1; }
fi

build=${OVRANK_PACKAGE_BUILD:-build-package}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
quiet() {
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "failed: $*" >&2
    exit 1
  fi
}

echo "manual page: groff -ww and mandoc -T lint"
lint=$(groff -ww -z -man doc/ovrank.1 2>&1; mandoc -T lint doc/ovrank.1 2>&1 || true)
if [ -n "$lint" ]; then
  echo "$lint"
  exit 1
fi

echo "release build in $build"
quiet cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release
quiet cmake --build "$build" -j4 --target ovrank make_demo_orb ovrank_compressed_docs

# Hardened as Debian builds: every part of the program is compiled optimised,
# with fortified functions and the stack protector (lintian cannot see the
# fortification in a program whose buffers are all handed in; see
# cmake/debian/lintian-overrides).
for part in ovrank_core ovrank_host ovrank; do
  flags="$build/CMakeFiles/$part.dir/flags.make"
  for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong '-O[123s]'; do
    grep -q -E -e "(^| )$flag( |$)" "$flags" || { echo "$part is built without $flag" >&2; exit 1; }
  done
done

# The C++ runtime is part of the program; only the C library is loaded.
if readelf -d "$build/ovrank" | grep -E 'NEEDED.*(libstdc\+\+|libgcc_s)'; then
  echo "the release program loads the C++ runtime shared" >&2
  exit 1
fi

# The install and package tests; here a missing Debian tool is a failure.
if ! OVRANK_REQUIRE_PACKAGE_TEST=1 ctest --test-dir "$build" -R '^package\.' \
       --output-on-failure >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
grep -E 'Test +#|tests passed' "$log"

quiet cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build/packages"
deb=$(ls "$build"/packages/ovrank_1.04_*.deb)
echo "lintian $(basename "$deb")"
report=$(lintian --display-info "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[ -z "$report" ] || echo "$report"
if grep -q '^E:' <<<"$report"; then
  echo "lintian reports errors" >&2
  exit 1
fi
# Full RELRO, immediate binding, a position-independent executable, and an
# override that still matches what it overrides.
if grep -q -E ' (hardening-[a-z-]+|unused-override|mismatched-override) ' <<<"$report"; then
  echo "lintian finds the package less hardened than Debian builds it" >&2
  exit 1
fi
echo "package: $(grep -c '^W:' <<<"$report" || true) lintian warnings, no errors"
