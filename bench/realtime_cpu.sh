#!/usr/bin/env bash
# CPU of real-time runs: the share of one core the program takes, user and system time of all
# its threads over a window of wall time (from /proc/PID/stat), once the tick loop is running.
#
#   bench/realtime_cpu.sh [--seconds N] [--device /dev/ttyS0] [--binary PATH] [CASE ...]
#
# CASE (default all): idle (input mode 1, the ports unconnected, nothing received), mode5 (the
# simulated signal), transmit (mode 1, F6 and "paris" keyed on DEVICE for the whole window),
# audio (mode 1 with --audio-in from a PulseAudio capture source: a server of its own with a
# null sink, whose monitor is silent), audio-cw (the same with a station calling CQ at 20 wpm,
# +10 dB in 3 kHz, played into the sink the whole window, so the decoder works all along),
# serial (mode 1 receiving on DEVICE, a quiet line). The
# runs are headless (--display=none with a script), so a window's or terminal's frames are not
# in the figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
device=/dev/ttyS0
binary="$root/build/didah"
seconds=40
cases=()
while [ $# -gt 0 ]; do
  case "$1" in
    --device) device=$2; shift 2 ;;
    --binary) binary=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    idle|mode5|transmit|audio|audio-cw|serial) cases+=("$1"); shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
((${#cases[@]})) || cases=(idle mode5 transmit audio audio-cw serial)
source "$root/bench/realtime_common.sh"
rt_binary

rt_workdir

rt_station_config realtime_cpu
hz=$(getconf CLK_TCK)

# User + system time of the process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

pulse_server=""
start_pulse() {
  mkdir -p "$work/pulse/run" "$work/pulse/state"
  HOME="$work/pulse" PULSE_RUNTIME_PATH="$work/pulse/run" PULSE_STATE_PATH="$work/pulse/state" \
    DBUS_SESSION_BUS_ADDRESS= pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --disable-shm=yes --log-target=stderr \
    -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
    -L "module-null-sink sink_name=didahbench" 2>"$work/pulse/server.log" &
  pids+=($!)
  pulse_server="unix:$work/pulse/native"
  for _ in $(seq 100); do PULSE_SERVER=$pulse_server pactl info >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}

have_port=0
if [ -e "$device" ]; then
  exec 9>"/tmp/didah-$(basename "$device").lock"
  flock 9
  have_port=1
fi

echo "| run | what the program does | CPU of one core | wall s |"
echo "|---|---|---|---|"
for c in "${cases[@]}"; do
  mode=1
  extra=()
  keys=""
  env=()
  case $c in
    idle) what="mode 1, ports unconnected, receiving nothing"; extra=(--com1=none --com2=none) ;;
    mode5) mode=5; what="mode 5, the simulated signal decoded"; extra=(--com1=none) ;;
    transmit)
      [ "$have_port" = 1 ] || { echo "| transmit | no $device | - | - |"; continue; }
      what="mode 1, keying \"paris\" on $device"
      extra=(--com1="$device")
      keys="key F6\nwait 200\ntype$(printf ' paris%.0s' $(seq 30))\n" ;;
    audio)
      start_pulse || { echo "| audio | PulseAudio does not start here | - | - |"; continue; }
      what="mode 1, --audio-in from a PulseAudio source (silent)"
      extra=(--com1=none --audio-in=didahbench.monitor)
      env=(PULSE_SERVER="$pulse_server") ;;
    audio-cw)
      generator=$(dirname "$binary")/cw_audio_gen
      [ -x "$generator" ] || { echo "| audio-cw | no $generator (build the cw_audio_gen target) | - | - |"; continue; }
      [ -n "$pulse_server" ] || start_pulse || { echo "| audio-cw | PulseAudio does not start here | - | - |"; continue; }
      "$generator" -o "$work/cq.wav" --text "$(printf 'CQ CQ DE IK1ABC IK1ABC K %.0s' $(seq 8))" --wpm 20 --snr 10 \
        --rate 44100 --lead 0 --tail 0 >/dev/null
      # Played over and over, from before the window opens to after it closes.
      (while PULSE_SERVER=$pulse_server paplay -d didahbench "$work/cq.wav" 2>/dev/null; do :; done) &
      pids+=($!)
      what="mode 1, --audio-in from a PulseAudio source, a station calling CQ (20 wpm, +10 dB)"
      keys="key F2\nwait 100\ntype 12\nkey Enter\n"  # the unit of 20 wpm: the receiver decodes it
      extra=(--com1=none --audio-in=didahbench.monitor)
      env=(PULSE_SERVER="$pulse_server") ;;
    serial)
      [ "$have_port" = 1 ] || { echo "| serial | no $device | - | - |"; continue; }
      what="mode 1 receiving on $device (a quiet line)"
      extra=(--com1="$device") ;;
  esac
  printf "wait 100\nkey Space\nwait 100\nkey %s\nwait 1000\n${keys}wait 600000\n" "$mode" >"$work/$c.script"
  (cd "$work" && exec env "${env[@]}" "$binary" --display=none --script="$c.script" "${extra[@]}" 2>"$work/$c.err") &
  pid=$!
  pids+=($pid)
  sleep 3
  t0=$(date +%s.%N)
  c0=$(cpu_ticks "$pid")
  sleep "$seconds"
  c1=$(cpu_ticks "$pid")
  t1=$(date +%s.%N)
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v run="$c" -v what="$what" -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$hz" \
    'BEGIN { printf "| %s | %s | %.2f %% | %.1f |\n", run, what, (c1 - c0) / hz / (t1 - t0) * 100, t1 - t0 }'
done
