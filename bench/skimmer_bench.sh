#!/usr/bin/env bash
# The skimmer on generated pileups: recall and precision of the calls spotted against the level
# (in 500 Hz) and against the number of stations in 3 kHz, the errors of frequency, speed and
# signal-to-noise ratio of the spots, and the CPU a second of audio costs. Each case is a minute
# of audio from the tests' generator (tests/support/cw_audio_gen), some with ebook2cw stations
# mixed in by sox; the truth is what the generator wrote.
#
#   bench/skimmer_bench.sh [BUILD_DIR]     (SKIMMER_SEEDS: seeds a case, default 3; SKIMMER_FIRST_SEED:
#                                           the first of them, default 1)
# Prints markdown tables; exit status 0 when every run worked.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${BUILD_DIR:-$root/build}}
didah=$build/didah
gen=$build/cw_audio_gen
seeds=${SKIMMER_SEEDS:-3}
first_seed=${SKIMMER_FIRST_SEED:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# score TRUTH SPOTS: the counts and errors of one run, one line:
# stations found spots busted sum|dHz| max|dHz| sum|dWPM%| max|dWPM%| sum|dSNR| max|dSNR| n
# stations-sent-at-6-dB-or-more found-of-them
# With SCORE_DRIFT (Hz) the frequency error is from the nearest pitch the station had in the
# minute (its mean, the truth's, half the drift either side).
score() {
  awk -v drift="${SCORE_DRIFT:-0}" '
    FNR == NR { hz[$1] = $2; wpm[$1] = $3; snr[$1] = $5; level[$1] = $4; stations++; if ($4 >= 6) strong++; next }
    /^DX de / {
      call = substr($0, 27, 13); sub(/ +$/, "", call)
      head = substr($0, 1, 24); n = split(head, f, " "); khz = f[n]
      split(substr($0, 40), c, " ")
      spots++
      if (!(call in hz) || (khz * 1000 - hz[call]) > 100 || (hz[call] - khz * 1000) > 100) { busted++; next }
      if (call in seen) next
      seen[call] = 1; found++; if (level[call] >= 6) strongFound++
      d = khz * 1000 - hz[call]; if (d < 0) d = -d; d -= drift / 2; if (d < 0) d = 0; sf += d; if (d > mf) mf = d
      w = (c[4] - wpm[call]) / wpm[call] * 100; if (w < 0) w = -w; sw += w; if (w > mw) mw = w
      s = c[2] - snr[call]; if (s < 0) s = -s; ss += s; if (s > ms) ms = s
    }
    END { printf "%d %d %d %d %.1f %.1f %.2f %.2f %.2f %.2f %d %d %d\n", stations, found, spots, busted, sf, mf, sw, mw, ss, ms, found, strong, strongFound }
  ' "$1" "$2"
}

# run NAME GENERATOR-ARGS...: a minute of the generator's pileup through the skimmer, for each
# seed; adds up the scores and the CPU.
declare -A total
run_case() {
  local name=$1; shift
  local sum="0 0 0 0 0 0 0 0 0 0 0 0 0" cpu=0 audio=0
  for seed in $(seq "$first_seed" $((first_seed + seeds - 1))); do
    local wav=$work/$name-$seed.wav truth=$work/$name-$seed.txt
    if ! "$gen" -o "$wav" --truth "$truth" --seconds 60 --seed "$seed" "$@" >/dev/null; then
      echo "generator failed for $name" >&2; status=1; continue
    fi
    [ -n "${MIX_EBOOK2CW:-}" ] && mix_ebook2cw "$wav" "$truth" "$seed"
    local t0 t1
    if ! /usr/bin/time -f "%U %S" -o "$work/time" "$didah" --skimmer --audio-in="$wav" --start-time=12:00:00 \
        >"$work/spots" 2>/dev/null; then
      echo "didah failed for $name" >&2; status=1; continue
    fi
    read -r u s <"$work/time"
    cpu=$(awk -v a="$cpu" -v u="$u" -v s="$s" 'BEGIN { print a + u + s }')
    audio=$((audio + 60))
    sum=$(paste -d' ' <(echo "$sum") <(score "$truth" "$work/spots") |
      awk '{ n = NF / 2; for (i = 1; i <= n; i++) { v = (i == 6 || i == 8 || i == 10) ? ($i > $(i + n) ? $i : $(i + n)) : $i + $(i + n); printf "%s%s", v, i < n ? " " : "\n" } }')
  done
  echo "$sum $cpu $audio"
}

# row LABEL SUM...: a table row from the added-up scores.
row() {
  local label=$1; shift
  awk -v label="$label" '{
    st = $1; f = $2; sp = $3; b = $4; n = $11
    printf "| %s | %d | %.1f %% | %.1f %% | %.1f %% | %d | %s | %s | %s | %.2f %% |\n", label, st,
      st ? 100 * f / st : 0, $12 ? 100 * $13 / $12 : 0, sp ? 100 * (sp - b) / sp : 100, b,
      n ? sprintf("%.0f / %.0f Hz", $5 / n, $6) : "-",
      n ? sprintf("%.1f / %.1f %%", $7 / n, $8) : "-",
      n ? sprintf("%.1f / %.1f dB", $9 / n, $10) : "-",
      $15 ? 100 * $14 / $15 : 0 }' <<<"$*"
}

header() {
  echo "| $1 | stations | recall | recall from +6 dB | precision | busted | freq. error mean / max | speed error mean / max | SNR error mean / max | CPU of one core |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
}

# Stations from ebook2cw mixed into the generator's audio: five more, at 6 to 20 dB in 500 Hz,
# half-way between the generator's fifteen (whose pitches lie 173 Hz apart from 387 Hz on).
mix_ebook2cw() {
  local wav=$1 truth=$2 seed=$3 sigma=0.005 inputs=("$1")
  local calls=(F5EBB DJ1YFK OK1EBK SP9EBC G4EBK) hz=(473 1167 1687 2207 2727) wpm=(18 22 26 30 34)
  for i in 0 1 2 3 4; do
    local call=${calls[$i]} snr=$((6 + (i * 7 + seed * 3) % 15))
    local base=$work/eb-$seed-$i
    printf 'CQ TEST %s %s TEST\n' "$call" "$call" | ebook2cw -w "${wpm[$i]}" -f "${hz[$i]}" -s 8000 -O -o "$base" >/dev/null 2>&1
    sox "$base"0000.ogg -r 8000 -c 1 "$base.raw.wav" repeat 5 2>/dev/null
    local peak amp vol
    peak=$(sox "$base.raw.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')
    # The tone's amplitude for its level: power A^2 / 2 over the noise's in 500 Hz.
    amp=$(awk -v s="$sigma" -v snr="$snr" 'BEGIN { print sqrt(2 * s * s * 500 / 4000 * 10 ^ (snr / 10)) }')
    vol=$(awk -v a="$amp" -v p="$peak" 'BEGIN { print a / p }')
    sox -v "$vol" "$base.raw.wav" "$base.wav" pad "$((i + seed % 3))" trim 0 60
    inputs+=("-v" "1" "$base.wav")
    echo "$call ${hz[$i]} ${wpm[$i]} $snr $snr" >>"$truth"
  done
  sox -m "${inputs[@]}" "$work/mixed.wav" trim 0 60 2>/dev/null && mv "$work/mixed.wav" "$wav"
}

echo "### Against the level (20 stations in 2.6 kHz, one level each case, $seeds minutes a case)"
echo
header "SNR in 500 Hz"
for snr in 0 3 6 10 15 20; do
  row "$snr dB" $(run_case "snr$snr" --stations 20 --snr-low "$snr" --snr-high "$snr")
done
echo
echo "### Against the number of stations (6 to 20 dB in 500 Hz, 300-2900 Hz)"
echo
header "stations"
for n in 5 20 50; do
  row "$n" $(run_case "n$n" --stations "$n" --spacing 40)
done
echo
echo "### A band's troubles (20 stations, 6 to 20 dB)"
echo
header "case"
row "fading 10 dB at 0.2 Hz" $(run_case fading --stations 20 --station-fading-hz 0.2 --station-fading-db 10)
row "drift 40 Hz a minute" $(SCORE_DRIFT=40 run_case drift --stations 20 --station-drift 40)
row "carriers at 500, 1500, 2500 Hz" $(run_case carriers --stations 20 --carrier 500 --carrier 1500 --carrier 2500)
row "15 stations + 5 from ebook2cw" $(MIX_EBOOK2CW=1 run_case ebook --stations 15)
row "50 stations (6 to 20 dB, 300-2900 Hz), fading" $(run_case fading50 --stations 50 --spacing 40 --station-fading-hz 0.2 --station-fading-db 10)
row "20 stations at 48 kHz" $(run_case rate48k --stations 20 --rate 48000)
echo
echo "### Time"
echo
# Ten minutes of 50 stations at 48 kHz, from a file: the wall-clock time of the whole run.
"$gen" -o "$work/long.wav" --stations 50 --spacing 40 --seconds 600 --rate 48000 --seed 9 >/dev/null
t0=$(date +%s.%N)
"$didah" --skimmer --audio-in="$work/long.wav" >/dev/null 2>&1 || status=1
t1=$(date +%s.%N)
awk -v a="$t0" -v b="$t1" 'BEGIN { printf "| 10 minutes of 50 stations at 48 kHz, from a file | %.2f s of wall-clock time (%.2f s a minute of audio) |\n", b - a, (b - a) / 10 }' |
  { echo "| run | time |"; echo "|---|---|"; cat; }
echo

# The same skimmer from a capture device in real time: a PulseAudio server of its own with a
# null sink, a minute of 50 stations played into it, the skimmer on the sink's monitor.
echo "### In real time from a device (50 stations, a minute)"
echo
if command -v pulseaudio >/dev/null && command -v paplay >/dev/null; then
  pulse=$work/pulse
  mkdir -p "$pulse/run" "$pulse/state"
  ( export HOME=$pulse PULSE_RUNTIME_PATH=$pulse/run PULSE_STATE_PATH=$pulse/state; unset DBUS_SESSION_BUS_ADDRESS
    exec pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
      -L "module-native-protocol-unix socket=$pulse/native auth-anonymous=1" -L "module-null-sink sink_name=skim" \
      2>"$pulse/log" ) &
  server=$!
  export PULSE_SERVER=unix:$pulse/native
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  "$gen" -o "$work/live.wav" --truth "$work/live.txt" --stations 50 --spacing 40 --seconds 60 --seed 5 >/dev/null
  /usr/bin/time -f "%U %S %e" -o "$work/live.time" "$didah" --skimmer --audio-in=skim.monitor --display=none \
    --start-time=12:00:00 >"$work/live.spots" 2>/dev/null &
  skimmer=$!
  sleep 1
  paplay -d skim "$work/live.wav"
  sleep 2
  # The skimmer itself (the child of time) is ended, so that time reports it.
  child=$(cat "/proc/$skimmer/task/$skimmer/children" 2>/dev/null)
  kill -TERM ${child:-$skimmer}; wait "$skimmer" 2>/dev/null
  kill "$server"; wait "$server" 2>/dev/null
  unset PULSE_SERVER
  read -r u s e <"$work/live.time"
  header "source"
  # The CPU is the whole run's over its wall-clock time (the audio took as long as it played).
  row "a device, 50 stations" $(score "$work/live.txt" "$work/live.spots") "$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')" "$e"
else
  echo "(no pulseaudio or paplay: not measured)"
fi
exit $status
