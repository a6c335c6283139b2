#!/usr/bin/env bash
# fldigi's CW decoder on one audio file, in real time, headless:
#   bench/fldigi_decode.sh FILE TONE_HZ WPM OUTDIR
# writes OUTDIR/fldigi-default.txt (its default 150 Hz filter) and OUTDIR/fldigi-matched.txt
# (its matched filter, 5 x WPM / 1.2 Hz wide), what each instance decoded from the file, and
# beside each a .bandwidth file with the filter width it reported at the end. FLDIGI_TRACK=0
# turns its speed tracking off (default on).
#
# Everything runs in a network and IPC namespace of its own (unshare -n -i), so that any
# number of these run at once on their default ports and message-queue keys: an Xvfb found by
# -displayfd, a private PulseAudio with one null sink, and two fldigi instances capturing the
# sink's monitor while paplay plays the file into the sink. Each fldigi has a config dir made
# here: PulseAudio, CW at the file's tone and speed with speed tracking on, no first-run wizard;
# squelch and AFC are turned off over XML-RPC (port 7362 and 7363), which also reads the text.
set -uo pipefail
if (($# != 4)); then
  echo "usage: $0 FILE TONE_HZ WPM OUTDIR" >&2
  exit 2
fi
file=$(realpath "$1") tone=$2 wpm=$3 out=$(realpath -m "$4")

if [ -z "${FLDIGI_DECODE_INSIDE:-}" ]; then
  exec env FLDIGI_DECODE_INSIDE=1 unshare -n -i "$0" "$file" "$tone" "$wpm" "$out"
fi

mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/fldigi-decode.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
ip link set lo up || exit 1

# A display. Xvfb now and then fails to compile its keymap when many start at once: try again.
display=
for attempt in 1 2 3; do
  : >"$work/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    display=$(head -1 "$work/display" 2>/dev/null)
    [ -n "$display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$display" ] && break
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  sleep "$attempt"
done
pids+=("$xvfb")
if [ -z "$display" ]; then
  echo "fldigi_decode: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$display

# Sound: a private PulseAudio whose only source is the monitor of its null sink.
mkdir -p "$work/run" "$work/home"
export XDG_RUNTIME_DIR=$work/run HOME=$work/home
export PULSE_SERVER=unix:$work/run/pulse.sock
pulseaudio --daemonize=no --exit-idle-time=-1 -n --disallow-exit --use-pid-file=no \
  --load="module-native-protocol-unix socket=$work/run/pulse.sock auth-anonymous=1" \
  --load="module-null-sink sink_name=bench rate=8000 channels=1" \
  --load="module-always-sink" >"$work/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
if ! pactl set-default-source bench.monitor >/dev/null 2>&1; then
  echo "fldigi_decode: PulseAudio did not start" >&2
  cat "$work/pulse.log" >&2
  exit 1
fi

rpc() {  # PORT METHOD [VALUE ...] where a VALUE is an XML-RPC <value> body
  local port=$1 method=$2 params="" v
  shift 2
  for v in "$@"; do params+="<param><value>$v</value></param>"; done
  curl -s -m 5 -H 'Content-Type: text/xml' "http://127.0.0.1:$port/RPC2" \
    -d "<?xml version=\"1.0\"?><methodCall><methodName>$method</methodName><params>$params</params></methodCall>"
}

start_fldigi() {  # NAME MATCHED PORT
  local name=$1 matched=$2 port=$3 dir=$work/$1
  mkdir -p "$dir/config" "$dir/home"
  cat >"$dir/config/fldigi_def.xml" <<EOF
<FLDIGI_DEFS>
<CONFIRMEXIT>0</CONFIRMEXIT>
<SAVECONFIG>0</SAVECONFIG>
<AUDIOIO>2</AUDIOIO>
<PULSESERVER>$PULSE_SERVER</PULSESERVER>
<SLOWCPU>0</SLOWCPU>
<CWSWEETSPOT>$tone</CWSWEETSPOT>
<STARTATSWEETSPOT>1</STARTATSWEETSPOT>
<CWSPEED>$wpm</CWSPEED>
<CWDEFSPEED>$wpm</CWDEFSPEED>
<CWTRACK>${FLDIGI_TRACK:-1}</CWTRACK>
<CWBANDWIDTH>150</CWBANDWIDTH>
<CWMFILT>$matched</CWMFILT>
<RECEIVERSID>0</RECEIVERSID>
</FLDIGI_DEFS>
EOF
  fldigi --config-dir "$dir/config/" --home-dir "$dir/home/" --xmlrpc-server-port "$port" \
    --arq-server-port $((port - 40)) >"$dir/log" 2>&1 &
  pids+=($!)
}

start_fldigi default 0 7362
start_fldigi matched 1 7363
for port in 7362 7363; do
  ready=0
  for _ in $(seq 300); do
    rpc "$port" fldigi.version | grep -q '<value>' && { ready=1; break; }
    sleep 0.1
  done
  if ((!ready)); then
    echo "fldigi_decode: fldigi on port $port did not answer" >&2
    exit 1
  fi
  rpc "$port" modem.set_by_name "<string>CW</string>" >/dev/null
  rpc "$port" modem.set_carrier "<int>$tone</int>" >/dev/null
  rpc "$port" main.set_afc "<boolean>0</boolean>" >/dev/null
  rpc "$port" main.set_squelch "<boolean>0</boolean>" >/dev/null
done
# Both modems settle on the silent sink before the text is cleared and the file begins.
sleep 1
for port in 7362 7363; do rpc "$port" text.clear_rx >/dev/null; done
paplay --device=bench "$file" || { echo "fldigi_decode: paplay failed on $file" >&2; exit 1; }
# The last character is printed once the gap after it is long enough, and on a busy machine
# fldigi may be behind the sound server: wait until neither pane has grown for 2 s (at most 30).
length_of() {
  rpc "$1" text.get_rx_length | tr -d ' \t\n\r' | sed -n 's:.*<value><[a-z0-9]*>\([0-9]*\)<.*:\1:p'
}
last= still=0
for _ in $(seq 60); do
  sleep 0.5
  now="$(length_of 7362) $(length_of 7363)"
  if [ "$now" = "$last" ]; then
    ((++still >= 4)) && break
  else
    still=0 last=$now
  fi
done

text_of() {  # PORT: the whole receive pane
  local length
  length=$(length_of "$1")
  rpc "$1" text.get_rx "<int>0</int>" "<int>${length:-0}</int>" | tr -d ' \t\n\r' |
    sed -n 's:.*<base64>\([^<]*\)</base64>.*:\1:p' | base64 -d
}
for pair in default:7362 matched:7363; do
  text_of "${pair#*:}" >"$out/fldigi-${pair%%:*}.txt"
  # The filter width in use at the end, as fldigi reports it: the matched one follows the speed.
  rpc "${pair#*:}" modem.get_bandwidth | tr -d ' \t\n\r' |
    sed -n 's:.*<value><[a-z0-9]*>\([^<]*\)<.*:\1:p' >"$out/fldigi-${pair%%:*}.bandwidth"
done
exit 0
