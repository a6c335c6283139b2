#!/usr/bin/env bash
# Keying against a peer: "paris" ten times at 20 WPM (transmit unit 12, 60 ms dots) keyed on the
# same serial port by this program and by Debian's cwdaemon (libcw's keyer), both timed by the
# same probe (bench/realtime_line_probe.cpp, TIOCMGET polled from a second process).
#
#   bench/realtime_peer.sh [--device /dev/ttyS0] [--binary PATH] [--runs N]
#
# Each program is run until N runs (default 1) are kept; a run in which the probe did not poll
# for more than 1 ms at a stretch during the transmission is discarded (at most N + 4 tries
# each; when every try stalled, the least stalled run is shown, flagged, and the exit status is
# 1). Reported per run:
#   - whole transmission, first key-down to last key-up, against the nominal length: for
#     cwdaemon the standard one (PARIS = 50 units of 60 ms, 493 units without the last word
#     gap); for this program its own schedule (d counting passes of 5 ms and a 0.5 ms pass per
#     unit, from the same script run in virtual time) and its own units at 60 ms;
#   - each element (mark or gap) against its nominal length: mean, sd, p99 and max of the error;
#   - the CPU the keying program used over its run.
# Needs a real UART on which TIOCMGET works and cwdaemon (apt-get install cwdaemon).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
device=/dev/ttyS0
binary="$root/build/didah"
runs=1
while [ $# -gt 0 ]; do
  case "$1" in
    --device) device=$2; shift 2 ;;
    --binary) binary=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
source "$root/bench/realtime_common.sh"
rt_binary
rt_cwdaemon

rt_workdir

rt_take_port

text="paris paris paris paris paris paris paris paris paris paris"
rt_station_config realtime_peer
{
  printf 'wait 100\nkey Space\nwait 100\nkey 1\nwait 1000\nkey F6\nwait 50\nkey F2\ntype 12\nkey Enter\n'
  printf 'type %s@\nwait 40000\n' "$text"
} >"$work/run.script"
# The schedule this program means to keep, in machine time.
(cd "$work" && "$binary" --display=none --virtual-time --script=run.script --port-log=ideal.log 2>ideal.err)

# Starts the probe; its output goes to $1. It runs at a real-time priority above the program's
# pacing thread where that is allowed, so that the machine's other work stalls it less.
probe_run=("$work/probe")
chrt -f 20 true 2>/dev/null && probe_run=(chrt -f 20 "$work/probe")
start_probe() {
  "${probe_run[@]}" "$device" "$1" &
  probe=$!
  pids+=("$probe")
  sleep 0.2
}
stop_probe() {
  kill -INT "$probe"
  wait "$probe" || true
}

# CPU seconds (user + system) of a process so far, from /proc.
cpu_of() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f", ($14 + $15) / hz }' "/proc/$1/stat"; }

run_didah() {  # $1: run name
  local dir="$work/$1"
  mkdir -p "$dir"
  cp "$work/DIDAH.CFG" "$work/run.script" "$dir/"
  start_probe "$dir/probe.txt"
  (cd "$dir" && /usr/bin/time -f '%U %S %e' -o time.txt "$binary" --display=none --script=run.script \
    --com1="$device" 2>didah.err)
  stop_probe
  read -r user sys wall <"$dir/time.txt"
  awk -v u="$user" -v s="$sys" -v w="$wall" 'BEGIN { printf "%.3f %.3f\n", u + s, w }' >"$dir/cpu.txt"
}

run_cwdaemon() {  # $1: run name
  local dir="$work/$1" port=$((20000 + RANDOM % 20000))
  mkdir -p "$dir"
  start_probe "$dir/probe.txt"
  "$cwdaemon" -n -d "$(basename "$device")" -x n -s 20 -p "$port" -y n >"$dir/cwdaemon.log" 2>&1 &
  local daemon=$!
  pids+=("$daemon")
  sleep 0.5
  local t0 c0
  t0=$(date +%s.%N)
  c0=$(cpu_of "$daemon")
  printf '%s' "$text" >"/dev/udp/127.0.0.1/$port"
  # 493 units of 60 ms, and some to spare.
  sleep 31.5
  local c1 t1
  c1=$(cpu_of "$daemon")
  t1=$(date +%s.%N)
  kill "$daemon" 2>/dev/null || true
  wait "$daemon" 2>/dev/null || true
  stop_probe
  awk -v a="$c0" -v b="$c1" -v s="$t0" -v e="$t1" 'BEGIN { printf "%.3f %.3f\n", b - a, e - s }' >"$dir/cpu.txt"
}

# Runs are made until `runs` of each program have no probe stall over 1 ms inside the
# transmission (stalls while the port is idle do not matter); the analysis tells them apart.
tries=$((runs + 4))
names=()
for program in didah cwdaemon; do
  for attempt in $(seq "$tries"); do
    name="$program$attempt"
    "run_$program" "$name"
    names+=("$name")
    python3 - "$work/$name/probe.txt" "$program" <<'EOF2' && [ "$(ls -d "$work/$program"*/ok 2>/dev/null | wc -l)" -ge "$runs" ] && break
import sys
path, program = sys.argv[1], sys.argv[2]
stalls, lines = [], []
for l in open(path):
    if l.startswith("# stall "):
        _, _, ns, us = l.split()
        stalls.append((int(ns), int(us)))
    elif not l.startswith("#"):
        t, d, r = (int(x) for x in l.split())
        lines.append((t, d, r))
keyed = (lambda d, r: r == 1 and d == 0) if program == "didah" else (lambda d, r: d == 1)
downs = [t for (t, d, r), (_, d0, r0) in zip(lines[1:], lines) if keyed(d, r) and not keyed(d0, r0)]
ups = [t for (t, d, r), (_, d0, r0) in zip(lines[1:], lines) if not keyed(d, r) and keyed(d0, r0)]
if not downs or not ups:
    sys.exit(1)
inside = [us for ns, us in stalls if ns + us * 1000 >= downs[0] - 1_000_000 and ns <= ups[-1]]
open(path.rsplit("/", 1)[0] + "/stalls.txt", "w").write(f"{len(inside)} {max(inside, default=0)}\n")
if inside:
    print(f"discarded {path.split('/')[-2]}: {len(inside)} probe stalls over 1 ms in the transmission, the longest {max(inside)} us", file=sys.stderr)
    sys.exit(1)
open(path.rsplit("/", 1)[0] + "/ok", "w").close()
EOF2
  done
done

python3 - "$work" "$device" "$runs" "${names[@]}" <<'EOF'
import math, os, re, sys

work, device, wanted = sys.argv[1], sys.argv[2], int(sys.argv[3])
names = sys.argv[4:]
def stalled(name):
    n, longest = (int(x) for x in open(os.path.join(work, name, "stalls.txt")).read().split())
    return n, longest
# The kept runs; where none of a program's runs was free of stalls, its least stalled one,
# flagged in the table.
chosen = {}
for program in ("didah", "cwdaemon"):
    mine = [n for n in names if n.startswith(program) and os.path.exists(os.path.join(work, n, "stalls.txt"))]
    ok = [n for n in mine if os.path.exists(os.path.join(work, n, "ok"))]
    chosen[program] = ok[:wanted] if ok else sorted(mine, key=stalled)[:1]
discarded = sum(1 for n in names if n not in chosen["didah"] + chosen["cwdaemon"])
didah_runs, cwdaemon_runs = chosen["didah"], chosen["cwdaemon"]

def probe_lines(path):
    header, lines = {}, []
    for l in open(path):
        if l.startswith("#"):
            m = re.match(r"# polls (\d+), one every ([\d.]+) us", l)
            if m: header["every"] = float(m.group(2))
            m = re.match(r"# max gap ([\d.]+) us", l)
            if m: header["maxgap"] = float(m.group(1))
            m = re.match(r"# stall (\d+) (\d+)", l)
            if m: header.setdefault("stalls", []).append((int(m.group(1)), int(m.group(2))))
            continue
        t, d, r = l.split()
        lines.append((int(t), int(d), int(r)))
    return header, lines

def elements(lines, keyed, stalls=()):
    """Mark (+) and gap (-) lengths in ms from the first key-down to the last key-up, and for each
    whether one of its edges was seen right after a probe stall (so timed late)."""
    states = [(t, keyed(d, r)) for t, d, r in lines]
    first = next((i for i in range(1, len(states)) if states[i][1] and not states[i - 1][1]), None)
    last = max((i for i in range(1, len(states)) if not states[i][1] and states[i - 1][1]), default=None)
    if first is None or last is None:
        return [], []
    late = lambda t: any(ns <= t <= ns + us * 1000 + 200_000 for ns, us in stalls)
    out, touched = [], []
    for i in range(first, last):
        length = (states[i + 1][0] - states[i][0]) / 1e6
        out.append(length if states[i][1] else -length)
        touched.append(late(states[i][0]) or late(states[i + 1][0]))
    return out, touched

# The standard nominal elements of the text in units: dot 1, dash 3, gaps 1, 3 and 7.
codes = {"p": ".--.", "a": ".-", "r": ".-.", "i": "..", "s": "..."}
def nominal_units(text):
    out = []
    for w, word in enumerate(text.split()):
        if w: out.append(-7)
        for c, ch in enumerate(word):
            if c: out.append(-3)
            for e, sym in enumerate(codes[ch]):
                if e: out.append(-1)
                out.append(1 if sym == "." else 3)
    return out

text = "paris " * 10
standard = nominal_units(text)

def schedule_from_log(path):
    lines = []
    for l in open(path):
        t, reg, v = l.split()
        if reg != "MCR": continue
        v = int(v, 16)
        lines.append((round(float(t) * 1e6), v & 1, (v >> 1) & 1))
    return lines

didah_keyed = lambda d, r: r == 1 and d == 0    # DTR off while PTT (RTS) is on
cwdaemon_keyed = lambda d, r: d == 1            # DTR on; cwdaemon keys no PTT by default
schedule, _ = elements(schedule_from_log(os.path.join(work, "ideal.log")), didah_keyed)

def stats(errors):
    n = len(errors)
    mean = sum(errors) / n
    sd = math.sqrt(max(sum(e * e for e in errors) / n - mean * mean, 0))
    a = sorted(abs(e) for e in errors)
    p99 = a[min(n - 1, math.ceil(0.99 * n) - 1)]
    return mean, sd, p99, a[-1]

rows = []
for program, names in (("didah", didah_runs), ("cwdaemon", cwdaemon_runs)):
    for name in names:
        d = os.path.join(work, name)
        header, lines = probe_lines(os.path.join(d, "probe.txt"))
        el, touched = elements(lines, didah_keyed if program == "didah" else cwdaemon_keyed, header.get("stalls", []))
        cpu, wall = (float(x) for x in open(os.path.join(d, "cpu.txt")).read().split())
        if program == "didah":
            nominal = schedule
            units = [round(abs(s) / 60.5) * (1 if s > 0 else -1) for s in schedule]
        else:
            units = standard
            nominal = [u * 60.0 for u in units]
        if len(el) != len(nominal) or any((a > 0) != (b > 0) for a, b in zip(el, nominal)):
            print(f"{name}: {len(el)} elements keyed, {len(nominal)} expected: run not comparable")
            continue
        errors = [abs(a) - abs(b) for a, b in zip(el, nominal)]
        marks = [e for e, a in zip(errors, el) if a > 0]
        clear = [e for e, t in zip(errors, touched) if not t]
        total, total_nominal = sum(abs(a) for a in el), sum(abs(b) for b in nominal)
        total_units = sum(abs(u) for u in units)
        rows.append((program, name, header, len(el), total, total_nominal, total_units, stats(errors), cpu, wall,
                     stalled(name), stats(marks), (len(clear), stats(clear))))

print(f"port: {device}, TIOCMGET polled from a second process; runs discarded for probe stalls over 1 ms in the transmission: {discarded}")
print()
print("| program | elements | whole transmission | against its nominal | in 60 ms units | element error mean / sd / p99 / max | marks only | elements clear of probe stalls | CPU | probe: poll every / max gap |")
print("|---|---|---|---|---|---|---|---|---|---|")
fmt = lambda st: f"{st[0]:+.3f} / {st[1]:.3f} / {st[2]:.3f} / {st[3]:.3f} ms"
for program, name, header, n, total, total_nominal, total_units, (mean, sd, p99, mx), cpu, wall, (stalls, longest), mk, (nclear, cl) in rows:
    label = "didah (own schedule)" if program == "didah" else "cwdaemon (PARIS = 50 units)"
    if stalls:
        label += f" STALLED: {stalls} probe gaps over 1 ms, longest {longest / 1000:.1f} ms"
    textbook = total_units * 60.0
    print(f"| {label} | {n} | {total:.3f} ms | {total - total_nominal:+.3f} ms ({(total - total_nominal) / total_nominal * 100:+.4f} %) of {total_nominal:.3f} ms "
          f"| {total_units} units: {total - textbook:+.1f} ms ({(total - textbook) / textbook * 100:+.2f} %) "
          f"| {mean:+.3f} / {sd:.3f} / {p99:.3f} / {mx:.3f} ms | {fmt(mk)} | {nclear}: {fmt(cl)} "
          f"| {cpu:.2f} s in {wall:.1f} s ({cpu / wall * 100:.2f} %) "
          f"| {header.get('every', 0):.2f} us / {header.get('maxgap', 0):.1f} us |")
if len(rows) < len(didah_runs) + len(cwdaemon_runs) or not rows or any(r[10][0] for r in rows):
    sys.exit(1)
EOF
