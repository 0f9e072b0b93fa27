# Shared by the package tests: fail with a message, and run an installed
# ovrank through an export and an update of a demo database.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# check_runs OVRANK MAKE_DEMO_ORB DIRECTORY
check_runs() {
  local ovrank=$1 make_demo=$2 dir=$3
  [ "$("$ovrank" --version)" = "ovrank 1.04" ] || fail "--version of $ovrank"
  mkdir -p "$dir"
  (
    cd "$dir" || exit 1
    unset ORVESSA
    "$make_demo" OV.ORB || fail "make_demo_orb"
    cp OV.ORB original.orb || fail "no OV.ORB from make_demo_orb"
    "$ovrank" >export.out 2>export.err || fail "export: $(cat export.err)"
    [ -s export.err ] && fail "export wrote to standard error: $(cat export.err)"
    grep -q '^SATNAMES.LST has been created' export.out || fail "export: $(cat export.out)"
    [ "$(head -n 1 SATNAMES.LST)" = $'ISS (ZARYA)\r' ] || fail "first line of the list"
    [ "$(wc -l <SATNAMES.LST)" -eq 31 ] || fail "the list has $(wc -l <SATNAMES.LST) lines"
    # The list backwards, without its first name, and with one new name.
    { tail -n +2 SATNAMES.LST | tac; printf 'NEWSAT\r\n'; } >edited && mv edited SATNAMES.LST
    "$ovrank" >update.out 2>update.err || fail "update: $(cat update.err)"
    grep -qx 'Copied 30 satellites from old OV.ORB.' update.out || fail "update: $(cat update.out)"
    grep -qx 'Created 1 dummy satellites with new names.' update.out || fail "update: $(cat update.out)"
    grep -qx 'Deleted satellite ISS (ZARYA).' update.out || fail "update: $(cat update.out)"
    cmp -s OVORB.BAK original.orb || fail "OVORB.BAK is not the old database"
    [ "$(wc -c <OV.ORB)" -eq 30005 ] || fail "the new OV.ORB has $(wc -c <OV.ORB) bytes"
    [ ! -e SATNAMES.LST ] || fail "SATNAMES.LST is still there"
  ) || exit 1
}
