# cmake --install into a scratch root, with DESTDIR and a prefix: exactly
# the program, its manual page and its two documentation files arrive, and
# the installed program runs.
# install_test.sh BUILD_DIR MAKE_DEMO_ORB WORK_DIR
set -u
. "$(dirname "$0")/common.sh"
build=$1 make_demo=$2 work=$3
rm -rf "$work" && mkdir -p "$work"

DESTDIR=$work/root cmake --install "$build" --prefix /opt/ovrank >"$work/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.log")"

expected="opt/ovrank/bin/ovrank
opt/ovrank/share/doc/ovrank/changelog.gz
opt/ovrank/share/doc/ovrank/copyright
opt/ovrank/share/man/man1/ovrank.1.gz"
actual=$(cd "$work/root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files:
$actual"
[ -x "$work/root/opt/ovrank/bin/ovrank" ] || fail "the program is not executable"
gzip -t "$work/root/opt/ovrank/share/man/man1/ovrank.1.gz" || fail "the manual page is no gzip file"
zcat "$work/root/opt/ovrank/share/man/man1/ovrank.1.gz" | cmp -s - "$(dirname "$0")/../../doc/ovrank.1" ||
  fail "the installed manual page differs from doc/ovrank.1"

check_runs "$work/root/opt/ovrank/bin/ovrank" "$make_demo" "$work/run"
echo "installed into DESTDIR with prefix /opt/ovrank; export and update ran"
