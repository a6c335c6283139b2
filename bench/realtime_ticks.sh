#!/usr/bin/env bash
# Tick length in real time: input mode 5 (the simulated signal) received for SECONDS of wall
# time, with the tick-timing trace (DIDAH_TICK_TRACE) on. Prints the mean tick length and its
# error against 5.000 ms, the tick-to-tick jitter, the lateness of the ticks against their
# absolute deadlines, the drift over the run, and the CPU use of the process.
#
#   bench/realtime_ticks.sh [--seconds N] [--load] [--cpus LIST] [--no-rt] [--binary PATH]
#
#   --load       two busy shell loops per CPU meanwhile (nice 0), to see what the real-time
#                priority is worth
#   --cpus LIST  the run and the loops confined to these CPUs (taskset), so a loaded measurement
#                leaves the rest of a shared machine alone
#   --no-rt      the run may not have a real-time priority (CAP_SYS_NICE dropped, RLIMIT_RTPRIO 0)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=60
load=0
nort=0
cpus=""
binary="$root/build/didah"
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --load) load=1; shift ;;
    --no-rt) nort=1; shift ;;
    --cpus) cpus=$2; shift 2 ;;
    --binary) binary=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
source "$root/bench/realtime_common.sh"
rt_binary

work=$(mktemp -d)
loaders=()
cleanup() {
  for p in "${loaders[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Pacing count 300: 500 us of tick work and 300 passes of 15 us, a 5.000 ms tick.
rt_station_config realtime_ticks
printf 'key Space\nwait 1000\nkey 5\nwait %d\n' "$((seconds * 1000))" >"$work/run.script"

pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
if [ "$load" = 1 ]; then
  for _ in $(seq $((2 * $("${pin[@]}" nproc)))); do
    "${pin[@]}" bash -c 'while :; do :; done' &
    loaders+=($!)
  done
fi

run=("${pin[@]}" "$binary" --display=none --script=run.script)
if [ "$nort" = 1 ]; then
  run=(prlimit --rtprio=0 "${run[@]}")
  [ "$(id -u)" = 0 ] && run=(setpriv --inh-caps=-sys_nice --bounding-set=-sys_nice "${run[@]}")
fi
(cd "$work" && DIDAH_TICK_TRACE="$work/ticks.txt" "${run[@]}")

# Per tick: its length against 5 ms (jitter) and its lateness against the absolute deadline
# (wall_base + machine time); mawk has no sort of its own, so the percentiles come from sort(1).
trace="$work/ticks.txt"
sched=$(sed -n 's/^# scheduling //p' "$trace")
base=$(sed -n 's/^# wall_base_ns //p' "$trace")
grep -v '^#' "$trace" | awk -v base="$base" -v j="$work/jitter" -v l="$work/late" '
  { if (NR > 1) { d = ($2 - pw) / 1e6; print (d > 5 ? d - 5 : 5 - d) > j }
    print ($2 - base - $1) / 1e6 > l; pw = $2 }'
sort -g -o "$work/jitter" "$work/jitter"
sort -g -o "$work/late" "$work/late"
pick() { awk -v q="$2" '{ v[NR] = $1 } END { i = int(q * NR); if (i < 1) i = 1; if (i > NR) i = NR; print v[i] }' "$1"; }

grep -v '^#' "$trace" | awk -v seconds="$seconds" -v load="$load" -v sched="$sched" \
  -v p99j="$(pick "$work/jitter" 0.99)" -v p50l="$(pick "$work/late" 0.50)" \
  -v p99l="$(pick "$work/late" 0.99)" -v maxl="$(pick "$work/late" 1)" -v minl="$(pick "$work/late" 0)" '
  BEGIN { n = 0 }
  { m[n] = $1; w[n] = $2; c[n] = $3; n++ }
  END {
    if (n < 3) { print "too few ticks"; exit 1 }
    for (i = 1; i < n; i++) {
      d = (w[i] - w[i - 1]) / 1e6
      sum += d; sumsq += d * d
      if (i == 1 || d < dmin) dmin = d
      if (i == 1 || d > dmax) dmax = d
    }
    mean = sum / (n - 1)
    sd = sqrt(sumsq / (n - 1) - mean * mean)
    cpu = (c[n - 1] - c[0]) / (w[n - 1] - w[0]) * 100
    drift = ((w[n - 1] - w[0]) - (m[n - 1] - m[0])) / 1e6
    printf "run:                 %d s of mode 5 in real time%s; pacing thread %s\n", seconds, load ? ", two busy loops per CPU" : "", sched
    printf "ticks:               %d\n", n
    # The mean from the first and last tick alone: the sum of the lengths telescopes.
    exact = (w[n - 1] - w[0]) / (n - 1) / 1e6
    printf "tick length:         mean %.6f ms (error %+.3f us against 5.000 ms), sd %.4f, min %.3f, max %.3f\n", exact, (exact - 5) * 1000, sd, dmin, dmax
    printf "tick-to-tick jitter: p99 %.3f ms\n", p99j
    printf "lateness:            median %.3f ms, p99 %.3f ms, max %.3f ms (min %.3f: machine time may lead by up to 20 ms between deadlines)\n", p50l, p99l, maxl, minl
    printf "drift over the run:  %+.3f ms (the lead or lateness of the last tick)\n", drift
    printf "CPU use:             %.2f %% of one core\n", cpu
  }'
