#!/usr/bin/env bash
# Peak memory and time of runs fed files that are huge or never end: DIDAH.CFG, DIDAH.BCN, a
# mode-8 element file and a Shift+F8 file, each as a 3 GB sparse file of zero bytes, a link to
# /dev/zero, or a 100 MB line. One table row a case: exit status, peak resident memory, wall
# time, and what the run showed.
#
#   bench/big_files.sh [--binary PATH]      (default: build-bench/didah, built when missing)
# Exit status 1 when a run did not end with status 0 or did not show what it should.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=
while (($#)); do
  case $1 in
    --binary) binary=$2; shift 2 ;;
    *) echo "usage: $0 [--binary PATH]" >&2; exit 2 ;;
  esac
done
if [ -z "$binary" ]; then
  build_dir=${BUILD_DIR:-$root/build-bench}
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDIDAH_WINDOW=OFF >/dev/null || exit 1
  fi
  cmake --build "$build_dir" --target didah >/dev/null || exit 1
  binary=$build_dir/didah
fi
binary=$(realpath "$binary")
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/didah-big-files-XXXXXX")
trap 'rm -rf "$work"' EXIT

config() {  # eleven values; value 10 is $1
  printf "300 \r\n1 \r\n1 \r\n1 \r\n0 \r\n0 \r\ni0abc \r\nmario \r\nroma \r\n%s \r\nx \r\n" "$1"
}
sparse() { truncate -s 3G "$1"; }
hundred_mb_line() { head -c 104857600 /dev/zero | tr '\0' "$2" >"$1"; printf '\r\n' >>"$1"; }

status=0
echo "| case | exit | peak memory | time | what the run showed |"
echo "|---|---|---|---|---|"
# The DIDAH.CFG cases show that the station runs (the title clears the message of the file);
# the time of the 3 GB cases is the reading of one 3 GB line to its end.
# case NAME SCRIPT EXPECTED-TEXT (looked for in the snapshots and on standard error); the case's
# files are made by the function setup_NAME in the case's own folder.
run_case() {
  local name=$1 script=$2 expected=$3 dir
  dir=$work/$name
  mkdir -p "$dir"
  (cd "$dir" && "setup_$name")
  printf '%b' "$script" >"$dir/run.script"
  local rc=0
  (cd "$dir" && /usr/bin/time -f '%M %e' -o time.txt "$binary" --display=none --virtual-time \
    --script=run.script --snapshot=end.snap >out.txt 2>&1) || rc=$?
  local kb s shown="no"
  read -r kb s <"$dir/time.txt"
  if grep -qF -- "$expected" "$dir"/*.snap "$dir/out.txt" 2>/dev/null; then shown="yes: $expected"; fi
  [ "$rc" -eq 0 ] && [ "$shown" != no ] || { status=1; shown="NOT SHOWN ($expected)"; }
  printf '| %s | %s | %.1f MB | %.2f s | %s |\n' "${name//_/ }" "$rc" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" "$s" "$shown"
}

mode8="wait 100\nkey Space\nwait 100\nkey 8\nwait 500\ntype BIG\nkey Enter\nwait 500\nsnapshot read.snap\n"
beacon="wait 100\nkey Space\nwait 100\nkey 1\nwait 100\nkey x\nwait 100\ntype 3\nkey Enter\nwait 500\nsnapshot page.snap\nkey Space\nwait 100\n"
start="wait 100\nsnapshot first.snap\nkey Space\nwait 100\nkey 1\nwait 500\nsnapshot mode.snap\n"

setup_DIDAH_CFG_3_GB_sparse() { sparse DIDAH.CFG; }
setup_DIDAH_CFG_link_to_dev_zero() { ln -s /dev/zero DIDAH.CFG; }
setup_DIDAH_CFG_100_MB_line() { hundred_mb_line DIDAH.CFG x; config x >>DIDAH.CFG; }
setup_DIDAH_BCN_3_GB_sparse() { config beacon >DIDAH.CFG; sparse DIDAH.BCN; }
setup_DIDAH_BCN_link_to_dev_zero() { config beacon >DIDAH.CFG; ln -s /dev/zero DIDAH.BCN; }
setup_DIDAH_BCN_100_MB_line() { config beacon >DIDAH.CFG; printf '1\r\n' >DIDAH.BCN; hundred_mb_line l e; cat l >>DIDAH.BCN; rm l; }
setup_mode_8_3_GB_sparse() { config x >DIDAH.CFG; sparse BIG.CWE; }
setup_mode_8_link_to_dev_zero() { config x >DIDAH.CFG; ln -s /dev/zero BIG.CWE; }
setup_mode_8_100_MB_of_digits() { config x >DIDAH.CFG; hundred_mb_line BIG.CWE 1; }
setup_mode_8_100_MB_of_values() {
  config x >DIDAH.CFG
  yes ' 20 -20 ' | head -c 104857600 | tr -d '\n' >BIG.CWE
}
setup_Shift_F8_3_GB_sparse() { config x >DIDAH.CFG; sparse BIG.TXT; }

run_case DIDAH_CFG_3_GB_sparse "$start" "F1 = HELP"
run_case DIDAH_CFG_link_to_dev_zero "$start" "DIDAH.CFG: it is a device"
run_case DIDAH_CFG_100_MB_line "$start" "F1 = HELP"
run_case DIDAH_BCN_3_GB_sparse "$beacon" "mumero righe messaggi lette  0"
run_case DIDAH_BCN_link_to_dev_zero "$beacon" "ERRORE LETTURA FILE DIDAH.BCN"
# The message, cut to 64 KiB, fills the page (and scrolls it) as any long message would.
run_case DIDAH_BCN_100_MB_line "$beacon" "eeeeeeeeeeeeeeeeeeee"
run_case mode_8_3_GB_sparse "$mode8" "LETTURA FERMATA: DATO NON NUMERICO IN POSIZIONE 0"
run_case mode_8_link_to_dev_zero "$mode8" "ERRORE LETTURA FILE BIG.CWE"
run_case mode_8_100_MB_of_digits "$mode8" "LETTURA FERMATA: NUMERO FUORI LIMITE IN POSIZIONE 0"
run_case mode_8_100_MB_of_values "$mode8" "10001"
run_case Shift_F8_3_GB_sparse \
  "wait 100\nkey Space\nwait 100\nkey 1\nwait 500\nkey Shift+F7\ntype BIG.TXT\nkey Enter\nwait 100\nkey F6\nkey Shift+F8\nwait 20000\nsnapshot sent.snap\n" \
  "TRASM"
exit "$status"
