#!/usr/bin/env bash
# The cwdaemon listener beside cwdaemon itself: the same datagrams (Esc 2 20, then "paris" five
# times) sent to `didah --cwdaemon` keying the serial port in input mode 1, and to Debian's
# cwdaemon keying the same port; both timed by the same probe (bench/realtime_line_probe.cpp,
# TIOCMGET polled from a second process, CLOCK_MONOTONIC like the sender's stamp).
#
#   bench/realtime_listener.sh [--device /dev/ttyS0] [--binary PATH] [--runs N]
#
# Reported per run: the delay from the text's datagram leaving the sender to the first key-down
# edge; each element (mark or gap) against its nominal length (this program's own schedule, from
# the same datagrams in a virtual-time run; cwdaemon's PARIS units of 60 ms): mean, sd, p99 and max
# of the error, for all elements and for the marks alone. Needs a real UART on which TIOCMGET works
# and cwdaemon (apt-get install cwdaemon).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
device=/dev/ttyS0
binary="$root/build/didah"
runs=3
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

text="paris paris paris paris paris"
rt_station_config realtime_listener
start='wait 100\nkey Space\nwait 100\nkey 1\n'

# Sends the speed and the text to PORT once it is taken, and prints the CLOCK_MONOTONIC ns at which
# the text left.
send() {
  python3 - "$1" "$text" <<'PY'
import socket, sys, time
port, text = int(sys.argv[1]), sys.argv[2]
# Waits for the port to be bound, from the kernel's table (trying it would take it from the program).
def bound():
    return any(l.split()[1].endswith(":%04X" % port) for l in open("/proc/net/udp").readlines()[1:])
for _ in range(1000):
    if bound(): break
    time.sleep(0.01)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.sendto(b"\x1b2 20", ("127.0.0.1", port))
time.sleep(0.2)
t = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
s.sendto(text.encode(), ("127.0.0.1", port))
print(t)
PY
}

# This program's own schedule: the same datagrams in virtual time.
port=$((20000 + RANDOM % 20000))
printf "${start}wait 1000\nawait datagram\nawait datagram\nwait 20000\n" >"$work/ideal.script"
(cd "$work" && "$binary" --display=none --virtual-time --script=ideal.script --port-log=ideal.log \
  --cwdaemon=$port 2>ideal.err) &
ideal=$!
send $port >/dev/null
wait $ideal

probe_run=("$work/probe")
chrt -f 20 true 2>/dev/null && probe_run=(chrt -f 20 "$work/probe")

run_didah() {  # $1: run directory
  local dir=$1 port=$((20000 + RANDOM % 20000))
  mkdir -p "$dir"
  cp "$work/DIDAH.CFG" "$dir/"
  printf "${start}wait 21000\n" >"$dir/run.script"
  "${probe_run[@]}" "$device" "$dir/probe.txt" & local probe=$!
  pids+=("$probe")
  sleep 0.2
  (cd "$dir" && "$binary" --display=none --script=run.script --com1="$device" --cwdaemon=$port 2>didah.err) &
  local program=$!
  sleep 1.0  # the title, the mode page, the tick loop running
  send $port >"$dir/sent.txt"
  wait $program
  kill -INT "$probe"; wait "$probe" || true
}

run_cwdaemon() {  # $1: run directory
  local dir=$1 port=$((20000 + RANDOM % 20000))
  mkdir -p "$dir"
  "${probe_run[@]}" "$device" "$dir/probe.txt" & local probe=$!
  pids+=("$probe")
  sleep 0.2
  "$cwdaemon" -n -d "$(basename "$device")" -x n -s 20 -p "$port" -y n >"$dir/cwdaemon.log" 2>&1 &
  local daemon=$!
  pids+=("$daemon")
  send $port >"$dir/sent.txt"
  sleep 17
  kill "$daemon" 2>/dev/null || true
  wait "$daemon" 2>/dev/null || true
  kill -INT "$probe"; wait "$probe" || true
}

for i in $(seq "$runs"); do
  run_didah "$work/didah$i"
  run_cwdaemon "$work/cwdaemon$i"
done

python3 - "$work" "$runs" "$device" <<'PY'
import math, os, sys
work, runs, device = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def edges(lines, keyed):
    states = [(t, keyed(d, r)) for t, d, r in lines]
    out = []
    for (t0, k0), (t1, k1) in zip(states, states[1:]):
        if k1 != k0: out.append((t1, k1))
    return out

def elements(lines, keyed):
    e = edges(lines, keyed)
    while e and not e[0][1]: e.pop(0)
    while e and e[-1][1]: e.pop()
    return [((b[0] - a[0]) / 1e6) * (1 if a[1] else -1) for a, b in zip(e, e[1:])], (e[0][0] if e else None)

def probe(path):
    out = []
    for l in open(path):
        if l.startswith("#"): continue
        t, d, r = (int(x) for x in l.split())
        out.append((t, d, r))
    return out

didah_keyed = lambda d, r: r == 1 and d == 0   # DTR off while PTT (RTS) is on
cwdaemon_keyed = lambda d, r: d == 1           # DTR on
ideal = []
for l in open(os.path.join(work, "ideal.log")):
    t, reg, v = l.split()
    if reg == "MCR":
        v = int(v, 16)
        ideal.append((round(float(t) * 1e6), v & 1, (v >> 1) & 1))
schedule, _ = elements(ideal, didah_keyed)
codes = {"p": ".--.", "a": ".-", "r": ".-.", "i": "..", "s": "..."}
standard = []
for w, word in enumerate("paris paris paris paris paris".split()):
    if w: standard.append(-7 * 60.0)
    for c, ch in enumerate(word):
        if c: standard.append(-3 * 60.0)
        for k, sym in enumerate(codes[ch]):
            if k: standard.append(-60.0)
            standard.append(60.0 if sym == "." else 180.0)

def stats(x):
    n = len(x); m = sum(x) / n
    sd = math.sqrt(max(sum(v * v for v in x) / n - m * m, 0))
    a = sorted(abs(v) for v in x)
    return f"{m:+.3f} / {sd:.3f} / {a[min(n - 1, math.ceil(0.99 * n) - 1)]:.3f} / {a[-1]:.3f} ms"

print(f"port: {device}; the text's datagram sent at a stamped CLOCK_MONOTONIC time, the edges by the probe")
print()
print("| program | run | elements | datagram to first key-down | element error mean / sd / p99 / max | marks only |")
print("|---|---|---|---|---|---|")
bad = False
for program in ("didah", "cwdaemon"):
    for i in range(1, runs + 1):
        d = os.path.join(work, f"{program}{i}")
        el, first = elements(probe(os.path.join(d, "probe.txt")), didah_keyed if program == "didah" else cwdaemon_keyed)
        nominal = schedule if program == "didah" else standard
        if len(el) != len(nominal) or first is None:
            print(f"| {program} | {i} | {len(el)} of {len(nominal)}: not comparable | | | |"); bad = True; continue
        sent = int(open(os.path.join(d, "sent.txt")).read())
        errors = [abs(a) - abs(b) for a, b in zip(el, nominal)]
        marks = [e for e, a in zip(errors, el) if a > 0]
        label = "didah --cwdaemon (own schedule)" if program == "didah" else "cwdaemon (PARIS units)"
        print(f"| {label} | {i} | {len(el)} | {(first - sent) / 1e6:.3f} ms | {stats(errors)} | {stats(marks)} |")
sys.exit(1 if bad else 0)
PY
