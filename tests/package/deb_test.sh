# Builds the Debian package with cpack, checks its control fields and its
# contents, unpacks it with dpkg -x into a scratch root and runs the
# program from there.
# deb_test.sh BUILD_DIR MAKE_DEMO_ORB WORK_DIR
set -u
. "$(dirname "$0")/common.sh"
build=$1 make_demo=$2 work=$3

for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    [ -n "${OVRANK_REQUIRE_PACKAGE_TEST:-}" ] && fail "$tool is missing"
    echo "SKIP: $tool is missing (install dpkg-dev)"
    exit 77
  fi
done
rm -rf "$work" && mkdir -p "$work"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/out/ovrank_1.04_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single ovrank_1.04_*.deb in $work/out"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ovrank ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.04 ] || fail "Version: $(field Version)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
field Depends | grep -q 'libc6 (>=' || fail "Depends lacks libc6: $(field Depends)"

contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | LC_ALL=C sort)
expected="./usr/bin/ovrank
./usr/share/doc/ovrank/changelog.gz
./usr/share/doc/ovrank/copyright
./usr/share/lintian/overrides/ovrank
./usr/share/man/man1/ovrank.1.gz"
[ "$contents" = "$expected" ] || fail "package contents:
$contents"

dpkg -x "$deb" "$work/root" || fail "dpkg -x"
check_runs "$work/root/usr/bin/ovrank" "$make_demo" "$work/run"
echo "$(basename "$deb"): fields and contents as expected; export and update ran"
