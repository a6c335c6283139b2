#!/usr/bin/env bash
# How long the transmitter stays keyed after SIGKILL, which no signal handler sees: the program
# transmits on a real serial port (input mode 1, F6, a long text, in real time) and is killed at
# a random moment; a second process polls the modem lines (bench/realtime_line_probe.cpp) and the
# time from the kill to the first poll that shows PTT off (RTS off) and the key up (DTR on) is
# the figure. Whatever releases the lines counts: the program's watchdog, or the kernel's hang-up
# at the port's last close.
#
#   bench/realtime_kill.sh [--device /dev/ttyS0] [--binary PATH] [--runs N]
#
# Needs a real UART (or USB adapter) on which TIOCMGET works; nothing need be connected to it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
device=/dev/ttyS0
binary="$root/build/didah"
runs=20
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

rt_workdir

rt_take_port
c++ -O2 -std=c++20 -o "$work/stamp" "$root/bench/realtime_kill_stamp.cpp"

rt_station_config realtime_kill
{
  printf 'wait 100\nkey Space\nwait 100\nkey 1\nwait 1000\nkey F6\nwait 200\n'
  printf 'type paris paris paris paris paris paris paris paris paris paris\nwait 300\nsnapshot sending.snap\nwait 120000\n'
} >"$work/run.script"

: >"$work/results"
for run in $(seq "$runs"); do
  rm -f "$work/sending.snap"
  "$work/probe" "$device" "$work/probe.txt" &
  probe=$!
  pids+=($probe)
  sleep 0.2
  (cd "$work" && exec "$binary" --display=none --script=run.script --com1="$device" 2>"$work/didah.err") &
  didah=$!
  pids+=($didah)
  for _ in $(seq 200); do [ -f "$work/sending.snap" ] && break; sleep 0.05; done
  [ -f "$work/sending.snap" ] || { KEEP=1; echo "run $run: the transmission never started" >&2; exit 1; }
  # A random moment of the keying: within a mark or a gap, PTT on either way.
  sleep "0.$(printf '%03d' $((RANDOM % 1000)))"
  killed=$("$work/stamp" "$didah")
  wait "$didah" 2>/dev/null || true
  sleep 0.3
  kill -INT "$probe"
  wait "$probe" || true
  # The state at the kill, and the first poll after it with RTS off and DTR on.
  grep -v '^#' "$work/probe.txt" | awk -v k="$killed" -v run="$run" '
    $1 <= k { dtr = $2; rts = $3 }
    $1 > k && !found && $3 == 0 && $2 == 1 { found = $1 }
    END {
      if (!rts) { printf "run %d: PTT was not on at the kill\n", run > "/dev/stderr"; exit 1 }
      if (!found) { printf "%d %d never\n", run, dtr; exit 0 }
      printf "%d %d %.3f\n", run, dtr, (found - k) / 1e6
    }' >>"$work/results"
  gap=$(sed -n 's/^# max gap //p' "$work/probe.txt")
  echo "$gap" >>"$work/gaps"
done
polling=$(sed -n 's/^# polls .*, one every //p' "$work/probe.txt")
sort -k3 -g "$work/results" | awk -v runs="$runs" -v device="$device" -v polling="$polling" '
  { n++; if ($3 == "never") never++; else { v[++k] = $3; if ($2 == 0) down++ } }
  END {
    printf "port:            %s, polled every %s (TIOCMGET from a second process)\n", device, polling
    printf "runs:            %d, each killed (SIGKILL) at a random moment of a transmission, PTT on\n", n
    printf "                 %d of them with the key down at the kill\n", down
    if (never) printf "NOT released:    %d runs: the lines stayed keyed for the 0.3 s watched\n", never
    if (k) printf "keyed after the kill: median %.3f ms, max %.3f ms (min %.3f)\n", v[int((k + 1) / 2)], v[k], v[1]
    exit never ? 1 : 0
  }'
