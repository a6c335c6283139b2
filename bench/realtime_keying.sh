#!/usr/bin/env bash
# Keying accuracy on a real serial port: "paris" sent ten times at transmit unit 12 in real time,
# the DTR changes timed from a second process that polls TIOCMGET (bench/realtime_line_probe.cpp).
# The same script in virtual time gives the machine-time schedule the keyer means to keep; the
# real port is compared with it, element by element and as a whole, and with the textbook
# lengths (units x 12 ticks x 5.000 ms).
#
#   bench/realtime_keying.sh [--device /dev/ttyS0] [--binary PATH] [--load] [--cpus LIST] [--no-rt]
#
#   --load, --cpus and --no-rt as for bench/realtime_ticks.sh (the probe is never confined).
#
# Needs a real UART (or USB adapter) on which TIOCMGET works; nothing need be connected to it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
device=/dev/ttyS0
binary="$root/build/didah"
load=0
cpus=""
nort=0
while [ $# -gt 0 ]; do
  case "$1" in
    --device) device=$2; shift 2 ;;
    --binary) binary=$2; shift 2 ;;
    --load) load=1; shift ;;
    --cpus) cpus=$2; shift 2 ;;
    --no-rt) nort=1; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
source "$root/bench/realtime_common.sh"
rt_binary

rt_workdir

rt_take_port

rt_station_config realtime_keying
# Mode 1, F6, the unit 12 entered with F2, the text and the "@" that ends the transmission.
{
  printf 'wait 100\nkey Space\nwait 100\nkey 1\nwait 1000\nkey F6\nwait 50\nkey F2\ntype 12\nkey Enter\n'
  printf 'type paris paris paris paris paris paris paris paris paris paris@\nwait 45000\n'
} >"$work/run.script"

(cd "$work" && "$binary" --display=none --virtual-time --script=run.script --port-log=ideal.log)

pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
if [ "$load" = 1 ]; then
  for _ in $(seq $((2 * $("${pin[@]}" nproc)))); do
    "${pin[@]}" bash -c 'while :; do :; done' &
    pids+=($!)
  done
fi
"$work/probe" "$device" "$work/probe.txt" &
probe=$!
pids+=($probe)
sleep 0.2
run=("${pin[@]}" "$binary" --display=none --script=run.script --com1="$device" --port-log=real.log)
if [ "$nort" = 1 ]; then
  run=(prlimit --rtprio=0 "${run[@]}")
  [ "$(id -u)" = 0 ] && run=(setpriv --inh-caps=-sys_nice --bounding-set=-sys_nice "${run[@]}")
fi
(cd "$work" && DIDAH_TICK_TRACE="$work/ticks.txt" "${run[@]}" 2>"$work/didah.err")
sleep 0.2
kill -INT "$probe"
wait "$probe" || true
sched=$(sed -n 's/^# scheduling //p' "$work/ticks.txt")
polling=$(sed -n 's/^# polls .*, one every //p' "$work/probe.txt")

# The keyed elements between the first key-down and the last key-up while PTT is on, as
# "duration_ms" lines, marks positive; from "ns dtr rts" lines (the probe) ...
elements() {
  awk '
    { t[n] = $1; d[n] = $2; r[n] = $3; n++ }
    END {
      first = -1; last = -1
      for (i = 1; i < n; i++) {
        if (r[i] && r[i - 1] && d[i - 1] && !d[i] && first < 0) first = i
        if (r[i] && r[i - 1] && !d[i - 1] && d[i]) last = i
      }
      for (i = first; i < last; i++) printf "%.6f\n", (d[i] ? -1 : 1) * (t[i + 1] - t[i]) / 1e6
    }' "$1"
}
grep -v '^#' "$work/probe.txt" >"$work/probe.lines"
# ... and from the MCR lines of a port log (DTR bit 0, RTS bit 1; machine time in ms).
for log in ideal real; do
  awk '$2 == "MCR" { v = index("0123456789ABCDEF", substr($3, 2, 1)) - 1
                     printf "%.0f %d %d\n", $1 * 1e6, v % 2, int(v / 2) % 2 }' "$work/$log.log" >"$work/$log.lines"
done
elements "$work/probe.lines" >"$work/probe.el"
elements "$work/ideal.lines" >"$work/ideal.el"
elements "$work/real.lines" >"$work/real.el"
counts="$(wc -l <"$work/probe.el") $(wc -l <"$work/ideal.el") $(wc -l <"$work/real.el")"
if [ "$(echo "$counts" | tr ' ' '\n' | sort -u | wc -l)" != 1 ]; then
  # Another program on the port (as root, TIOCEXCL does not keep it out) or a lost key.
  KEEP=1
  echo "element counts differ: probe, schedule, real-time port log: $counts" >&2
  exit 1
fi

paste "$work/probe.el" "$work/ideal.el" "$work/real.el" | awk -v device="$device" -v sched="$sched" -v polling="$polling" -v load="$load" '
  function abs(x) { return x < 0 ? -x : x }
  NF == 3 {
    n++
    p = abs($1); i = abs($2); r = abs($3)
    e = p - i; sum += e; sumsq += e * e; if (abs(e) > maxe) maxe = abs(e)
    er = r - i; if (abs(er) > maxr) maxr = abs(er)
    tp += p; ti += i
    # Units of the element: the keyer spends 12 x 5.000 + 0.500 ms of machine time on a unit.
    u = int(i / 60.5 + 0.5); units += u
    en = p - u * 60; if (abs(en) > maxn) maxn = abs(en)
    if (($1 > 0) != ($2 > 0)) mism++
    errs[n] = abs(e)
  }
  END {
    if (n == 0) { print "no elements keyed"; exit 1 }
    # p99 of |error| by a small selection sort of the largest few.
    k = int(n * 0.01) + 1
    for (a = 1; a <= k; a++) { m = 0; for (b = 1; b <= n; b++) if (errs[b] > m) { m = errs[b]; mb = b }; p99 = m; errs[mb] = -1 }
    mean = sum / n; sd = sqrt(sumsq / n - mean * mean)
    printf "port:                 %s (%s), polled every %s\n", device, "TIOCMGET from a second process", polling
    printf "run:                  \"paris\" x 10 at unit 12 in real time%s; pacing thread %s\n", load ? ", two busy loops per CPU" : "", sched
    printf "elements:             %d (marks and gaps between the first key-down and the last key-up)%s\n", n, mism ? ", SIGNS DIFFER" : ""
    printf "whole transmission:   %.3f ms on the port, %.3f ms in the machine-time schedule: error %+.3f ms (%+.4f %%)\n", tp, ti, tp - ti, (tp - ti) / ti * 100
    printf "each element:         error against the schedule mean %+.3f ms, sd %.3f, p99 |e| %.3f, max |e| %.3f ms\n", mean, sd, p99, maxe
    printf "port log (real time): its machine-time stamps differ from the schedule by at most %.3f ms\n", maxr
    printf "textbook lengths:     %d units x 60 ms = %.3f ms: the port is %+.3f ms (%+.2f %%) longer, each element at most %.3f ms off\n", units, units * 60, tp - units * 60, (tp - units * 60) / (units * 60) * 100, maxn
    printf "                      (by the keyer'"'"'s design a unit is 12 counting passes of 5.000 ms and one short pass of 0.500 ms)\n"
  }'
