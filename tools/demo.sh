#!/bin/sh
# Builds ovrank into build/, makes a sample database in scratch/demo and
# runs both runs on it: the export, a scripted edit of the name list, the
# update. Run it from anywhere; it starts afresh each time.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
demo=$top/scratch/demo
log=$top/scratch/demo-build.log

mkdir -p "$top/scratch"
echo "== Building ovrank into build/ (log: scratch/demo-build.log)"
if ! { cmake -S "$top" -B "$top/build" &&
       cmake --build "$top/build" -j4 --target ovrank make_demo_orb; } >"$log" 2>&1; then
  tail -n 30 "$log"
  echo "The build failed; the whole log is in $log" >&2
  exit 1
fi

rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"
unset ORVESSA  # the database lies in the current directory
"$top/build/tools/make_demo_orb" OV.ORB
echo "== A sample database: scratch/demo/OV.ORB, $(wc -c <OV.ORB | tr -d ' ') bytes"
echo
echo "== First run: ovrank (no SATNAMES.LST yet, so it exports the names)"
"$top/build/ovrank"
echo
echo "== Editing SATNAMES.LST: amateur radio satellites first, SO-50 written"
echo "   as so-50, ENVISAT and JASON-3 deleted, ISS (ZARYA) listed twice, and"
echo "   two new names (they become dummy satellites)"
awk '
  { sub(/\r$/, "") }
  $0 == "ENVISAT" || $0 == "JASON-3" { next }
  $0 == "SO-50" { $0 = "so-50" }
  /^(AO|UO|FO|so|IO|RS|PO|CAS|XW|LILACSAT)-/ { radio[++r] = $0; next }
  { rest[++n] = $0 }
  $0 == "ISS (ZARYA)" { rest[++n] = $0 }
  END {
    for (i = 1; i <= r; i++) printf "%s\r\n", radio[i]
    for (i = 1; i <= n; i++) printf "%s\r\n", rest[i]
    printf "%s\r\n", "MYCUBESAT-1"
    printf "%s\r\n", "HAMSAT 2"
  }' SATNAMES.LST >SATNAMES.NEW
mv SATNAMES.NEW SATNAMES.LST
tr -d '\r' <SATNAMES.LST | pr -3 -t -w 72 | expand
echo
echo "== Second run: ovrank (SATNAMES.LST is there, so it updates OV.ORB)"
"$top/build/ovrank"
echo
echo "== The files now in scratch/demo:"
ls -l
