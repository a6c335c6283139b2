#!/usr/bin/env bash
# Endurance: input mode 5 for HOURS (default 48) of machine time in a virtual-time run, with the
# beacon set up (DIDAH.CFG value 10 "beacon", a DIDAH.BCN, beacon type 1 on the mode page), the
# automatic saves of the full text log, an Esc save every SAVE_EVERY hours (default 6) and a
# last Esc save that leaves the program. Prints what it finds:
#   - the peak resident memory of runs of the same script cut at 1, 6, 12, 24 ... hours: a
#     virtual-time run is repeatable, so each is the start of the longer ones;
#   - whether every saved file is well formed (text files: the characters the receiver and the
#     transmitter store, CR LF pairs, lines of at most 80 characters; element files: nothing but
#     signed 16-bit values in the element-file layout, at most 10001 a save);
#   - whether the time stamps of the text log follow the clock (in order over all the files,
#     from the start time to the end, one midnight every 24 hours);
#   - the exit status and the wall and CPU time of the run.
# Exit status 0 when all holds.
#
#   bench/endurance.sh [HOURS]     BUILD_DIR (default build-bench) is built when needed;
#                                  KEEP=1 keeps the run's directory and names it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
hours=${1:-48}
save_every=${SAVE_EVERY:-6}
build_dir=${BUILD_DIR:-$root/build-bench}
case $build_dir in /*) ;; *) build_dir=$root/$build_dir ;; esac
if [ ! -x "$build_dir/didah" ]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDIDAH_WINDOW=OFF >/dev/null
fi
if ! cmake --build "$build_dir" --target didah >"$build_dir/endurance-build.log" 2>&1; then
  cat "$build_dir/endurance-build.log" >&2
  exit 1
fi
didah=$build_dir/didah

work=$(mktemp -d "${TMPDIR:-/tmp}/didah-endurance-XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then
  echo "run directory: $work"
else
  trap 'rm -rf "$work"' EXIT
fi

# The station: 5 ms ticks, COM1, LPT1, sidetone and colours, direct keying, automatic operation.
cfg=$'\' DIDAH.CFG for the endurance run\r\n300 pacing\r\n1 com\r\n1 lpt\r\n1 sidetone\r\n'
cfg+=$'1 colour\r\n0 tone\r\nIK1ABC call\r\nMario name\r\nTorino qth\r\nbeacon auto\r\nx trigger\r\n'
# Every three minutes of quiet channel; lower-case letters are the ones the keyer sends.
bcn=$'3 minutes\r\nvvv de ik1abc/b jn35 \r\n\' a comment line\r\nik1abc/b qrv 7030 \r\n'
bcn+=$'test de ik1abc ar\r\n'

# The script cut at `cut` hours: title, mode 5, responder off, beacon type 1, then an hour at a
# time with the Esc saves (carrying on after each), and at the end the last save and the way out.
make_script() {
  local cut=$1 h
  {
    echo "wait 200"; echo "key Space"
    echo "wait 200"; echo "key 5"
    echo "wait 100"; echo "key n"
    echo "type 1"; echo "key Enter"
    echo "wait 100"; echo "key Space"
    for ((h = 1; h <= cut; h++)); do
      echo "wait 3600000"
      if ((h % save_every == 0 && h < cut)); then
        # A save may interrupt a beacon transmission: the characters still waiting are dropped
        # but its closing "@" stays, so the beacon ends by itself; the time-stamp checks below
        # would see a station left transmitting.
        printf 'key Esc\nwait 50\nkey S\nwait 50\ntype H%02d\nkey Enter\nwait 50\nkey n\n' "$h"
      fi
    done
    printf 'key Esc\nwait 50\nkey S\nwait 50\ntype END\nkey Enter\nwait 50\nkey S\n'
  }
}

run_cut() {
  local cut=$1 dir=$work/cut$1
  mkdir -p "$dir"
  printf '%s' "$cfg" >"$dir/DIDAH.CFG"
  printf '%s' "$bcn" >"$dir/DIDAH.BCN"
  make_script "$cut" >"$dir/run.script"
  local status=0
  (cd "$dir" && /usr/bin/time -f '%M %e %U' -o time.txt "$didah" --display=none --virtual-time \
    --start-time=12:00:00 --script=run.script --snapshot=end.txt >out.txt 2>&1) || status=$?
  echo "$status" >"$dir/status.txt"
}

cuts=()
for c in 1 6 12 24 48 96; do ((c < hours)) && cuts+=("$c"); done
cuts+=("$hours")
for c in "${cuts[@]}"; do run_cut "$c"; done

python3 - "$work" "$hours" "$save_every" "${cuts[@]}" <<'EOF'
import os, re, sys

work, hours, save_every = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
cuts = [int(c) for c in sys.argv[4:]]
failures = []

print(f"Endurance: input mode 5, beacon type 1 every 3 minutes of quiet, {hours} h of machine time")
print()
print("| run cut at | peak RSS | wall s | CPU s | exit |")
print("|---|---|---|---|---|")
peaks = []
for c in cuts:
    d = os.path.join(work, f"cut{c}")
    rss, wall, cpu = open(os.path.join(d, "time.txt")).read().split()[-3:]
    status = int(open(os.path.join(d, "status.txt")).read())
    peaks.append(int(rss))
    print(f"| {c} h | {int(rss) / 1024:.1f} MiB | {float(wall):.1f} | {float(cpu):.1f} | {status} |")
    if status != 0:
        failures.append(f"the {c} h run ended with status {status}: "
                        + open(os.path.join(d, "out.txt")).read().strip()[-300:])
growth = (max(peaks) - peaks[0]) / 1024
print()
print(f"memory: peak RSS {max(peaks) / 1024:.1f} MiB; growth from the 1 h run {growth:.1f} MiB")
if growth > 2:
    failures.append(f"peak RSS grew by {growth:.1f} MiB")

d = os.path.join(work, f"cut{hours}")
names = sorted(os.listdir(d))
text_files = [n for n in names if re.fullmatch(r"DATI\d+\.CW|H\d\d\.CWC|END\.CWC", n)]
element_files = [n for n in names if n.endswith(".CWE")]

# What the receiver and the transmitter store: printable ASCII, the accented letters and the
# pound sign of the decoder, CR LF pairs.
allowed = set(range(32, 127)) | {133, 138, 143, 144, 149, 151, 156}
stamp_re = re.compile(rb"\r\n(\d\d):(\d\d):(\d\d)\r\n")
def check_text(name, data):
    problems = []
    bad = sorted({b for b in data if b not in allowed and b not in (13, 10)})
    if bad:
        problems.append(f"unexpected byte values {bad[:8]}")
    if re.search(rb"\r(?!\n)|(?<!\r)\n", data):
        problems.append("a CR or LF outside a CR LF pair")
    longest = max((len(l) for l in data.split(b"\r\n")), default=0)
    if longest > 80:
        problems.append(f"a line of {longest} characters")
    if name.startswith("DATI") and not 12000 <= len(data) <= 12010:
        problems.append(f"{len(data)} bytes (an automatic save holds 12000 to 12010)")
    return problems

element_re = re.compile(rb"(?: [1-9]\d*|-[1-9]\d*) ")
def check_elements(name, data):
    pos, count, problems = 0, 0, []
    while pos < len(data):
        m = element_re.match(data, pos)
        if not m:
            problems.append(f"not the element layout at offset {pos}")
            break
        v = int(m.group(0))
        if not -32768 <= v <= 32767:
            problems.append(f"value {v} outside 16 bits")
        pos, count = m.end(), count + 1
    if count > 10001:
        problems.append(f"{count} values in one save")
    return count, problems

# In the order they were written (the files are renamed into place, so their times are the times
# of the saves).
text_files.sort(key=lambda n: os.stat(os.path.join(d, n)).st_mtime_ns)
auto = [n for n in text_files if n.startswith("DATI")]
esc = [n for n in text_files if not n.startswith("DATI")]
stamps, total_chars, beacons = [], 0, 0
for n in text_files:
    data = open(os.path.join(d, n), "rb").read()
    for p in check_text(n, data):
        failures.append(f"{n}: {p}")
    total_chars += len(data)
    beacons += data.count(b"VVV DE IK1ABC/B") + data.count(b"IK1ABC/B QRV") + data.count(b"TEST DE IK1ABC")
    for m in stamp_re.finditer(data):
        stamps.append((n, int(m.group(1)) * 3600 + int(m.group(2)) * 60 + int(m.group(3))))
    stamps.append((n, None))  # the end of the file
element_values = 0
for n in element_files:
    count, problems = check_elements(n, open(os.path.join(d, n), "rb").read())
    element_values += count
    for p in problems:
        failures.append(f"{n}: {p}")

file_problems = [f for f in failures if f.split(":")[0] in names]
print(f"files: {len(auto)} automatic saves ({auto[0] if auto else '-'} .. {auto[-1] if auto else '-'}), "
      f"{len(esc)} Esc saves of text ({', '.join(esc)}), {len(element_files)} element files")
print(f"       {total_chars} bytes of text log, {element_values} element values, "
      f"{beacons} beacon lines sent; every file well formed: {'no' if file_problems else 'yes'}")
expected_esc = len([h for h in range(1, hours) if h % save_every == 0]) + 1
if len(esc) != expected_esc or len(element_files) != expected_esc:
    failures.append(f"{len(esc)} text and {len(element_files)} element files from Esc, {expected_esc} expected")
if not auto:
    failures.append("no automatic save")
if beacons == 0:
    failures.append("no beacon was sent")

# Time stamps: unwrapped over midnight, never going back, from the start to the end of the run;
# those of an Esc save's file and of every file before it no later than the save, those of the
# files after it no earlier.
start = 12 * 3600
unwrapped, day, previous, back = [], 0, None, 0
save_bounds = []  # (index into unwrapped where the files after the save begin, save time)
for n, s in stamps:
    if s is None:
        m = re.fullmatch(r"H(\d\d)\.CWC", n)
        if m:
            save_bounds.append((len(unwrapped), int(m.group(1)) * 3600))
        continue
    if previous is not None and s < previous:
        if previous - s > 12 * 3600:
            day += 1
        else:
            back += 1
    previous = s
    unwrapped.append(day * 86400 + s - start)
gaps = [b - a for a, b in zip(unwrapped, unwrapped[1:])]
print(f"time stamps: {len(unwrapped)}, first {unwrapped[0] / 3600 if unwrapped else 0:.2f} h after the start, "
      f"last {unwrapped[-1] / 3600 if unwrapped else 0:.2f} h, {day} midnights, "
      f"largest step {max(gaps) / 60 if gaps else 0:.1f} min, steps back {back}")
if not unwrapped:
    failures.append("no time stamp in the text log")
else:
    if back:
        failures.append(f"{back} time stamps earlier than the one before")
    if unwrapped[0] < 0 or unwrapped[-1] > hours * 3600:
        failures.append("time stamps outside the run")
    if gaps and max(gaps) > 3600:
        failures.append("more than an hour between two time stamps")
    if hours * 3600 - unwrapped[-1] > 3600:
        failures.append("the last time stamp is more than an hour before the end")
    for at, t in save_bounds:
        if any(u > t for u in unwrapped[:at]) or any(u < t for u in unwrapped[at:]):
            failures.append(f"time stamps on the wrong side of the save at {t // 3600} h")
    print(f"             on the right side of each of the {len(save_bounds)} Esc saves made while "
          f"carrying on: {'no' if any('wrong side' in f for f in failures) else 'yes'}")

# The start-up's notice of DIDAH.CFG is expected; anything else on standard output or error is not.
said = "\n".join(l for l in open(os.path.join(d, "out.txt")).read().splitlines()
                 if l.strip() and not l.startswith("didah: DIDAH.CFG read: "))
if said:
    failures.append("the run wrote: " + said[-300:])
end = open(os.path.join(d, "end.txt")).read().splitlines()
print(f"end: exit status {open(os.path.join(d, 'status.txt')).read().strip()}, snapshot header '{end[0] if end else ''}'")
print()
if failures:
    print("FAILED:")
    for f in failures:
        print("  " + f)
    sys.exit(1)
print("all held")
EOF
