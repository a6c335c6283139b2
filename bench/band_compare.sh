#!/usr/bin/env bash
# Decoding a real band's troubles from audio: the character error rate of this program, of
# fldigi and of the ideal slot detector on the same files, three noise seeds a point.
#
#   bench/band_compare.sh [--jobs N] [--fldigi-jobs N] [--keep DIR] [--no-fldigi] [--quick]
#                         [--didah PATH]
#
# Each file is the QSO of bench/audio_compare.sh (143 characters after "VVV VVV"), 700 Hz,
# 8 kHz, 5 s of noise before and after, at 15, 20 and 30 wpm, seeds 1, 2 and 3:
#   white      white noise (-12 to 0 dB)
#   good, moderate, poor, flutter   the two-path HF channel (0.1 Hz / 0.5 ms, 0.5 Hz / 1 ms,
#              1 Hz / 2 ms, 10 Hz / 2 ms; 0 to +30 dB), made twice: by the tests' generator
#              (cw_audio_gen, Watterson's Gaussian Doppler spectrum; source "gen") and by GNU
#              Radio's selective_fading_model (bench/gr_channel.py, Jakes' spectrum; "gr")
#   qsb        15 dB, one fade every 4 s (-3 to +6 dB, the unfaded tone's SNR)
#   qrn        static crashes, 5 a second, each 20 dB over the tone's peak dying in 2 ms
#   carrier    a steady carrier 300 Hz above, 3 dB down, this program with --tone=auto (20 wpm)
#   speed-up, slow-down   a sender going from 12 to 24 wpm, from 24 to 12, 40 s in
# The SNR is in 3 kHz (for the channel, the mean over the fades). Decoded by this program in
# virtual time, mode 1, the unit set with F2 (f2), or that and --track-speed (track); by fldigi
# 4.1.23 headless in real time, its default 150 Hz filter and its matched filter, told the tone
# and the speed, tracking on, squelch and AFC off (bench/fldigi_decode.sh); and by the ideal
# slot detector that knows the timing (bench/ideal_slot.py, told the channel's Doppler spread and
# delay; on the slowly fading channels the better of its two forms on each file; not for the
# speed changes).
#
# The files, fldigi's decodings and the ideal's stay in --keep DIR (default: band-compare in
# the build directory); a later run makes again only what is missing there, and always decodes
# again with this program (seconds), so that a new detector is measured against the same
# fldigi decodings with one command. fldigi plays each file in real time: a first full run
# takes about 40 min on 16 cores (--fldigi-jobs at a time, default --jobs); --no-fldigi leaves
# its columns empty, --quick takes 20 wpm and seed 1 only; BAND_SEEDS="4 5 6" takes other seeds
# (three a point still), to check a change on files it was never tried on.
# Prints the tables of bench/README.md.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build-bench}
case $build_dir in /*) ;; *) build_dir=$root/$build_dir ;; esac
jobs=12 fldigi_jobs= keep= fldigi=1 quick=0 didah=
while (($#)); do
  case $1 in
    --jobs) jobs=$2; shift 2 ;;
    --fldigi-jobs) fldigi_jobs=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --no-fldigi) fldigi=0; shift ;;
    --quick) quick=1; shift ;;
    --didah) didah=$(realpath "$2"); shift 2 ;;
    *) echo "usage: $0 [--jobs N] [--fldigi-jobs N] [--keep DIR] [--no-fldigi] [--quick] [--didah PATH]" >&2; exit 2 ;;
  esac
done
fldigi_jobs=${fldigi_jobs:-$jobs}
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDIDAH_WINDOW=OFF >/dev/null || exit 1
fi
cmake --build "$build_dir" --target didah didah_audio_signals cw_audio_gen >"$build_dir/band-compare-build.log" 2>&1 ||
  { cat "$build_dir/band-compare-build.log" >&2; exit 1; }
didah=${didah:-$build_dir/didah}
python=/usr/bin/python3
"$python" -c 'import numpy; from gnuradio import channels' 2>/dev/null ||
  { echo "band_compare: GNU Radio's Python modules are missing (scripts/setup installs gnuradio)" >&2; exit 1; }
if ((fldigi)); then
  for tool in fldigi Xvfb pulseaudio paplay pactl curl unshare; do
    command -v "$tool" >/dev/null || { echo "band_compare: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
  done
fi
work=$(realpath -m "${keep:-$build_dir/band-compare}")
mkdir -p "$work/files" "$work/decoded"
export work build_dir didah python root
sent="CQ CQ DE IK1ABC IK1ABC K DL2XYZ DE IK1ABC GM OM TNX FER CALL UR RST 579 579 NAME PAOLO QTH TORINO HW? IK1ABC/P DE DL2XYZ R FB PAOLO 73 ES GL TU"
printf '%s\n' "$sent" >"$work/sent.txt"
export sent

# ---------------------------------------------------------------------------------------------
# The points: NAME CONDITION SOURCE WPM SNR SEED TONE [generator options]. A file once made is
# kept (its .done beside it).
speeds="15 20 30" seeds=${BAND_SEEDS:-1 2 3}
((quick)) && speeds=20 seeds=1
{
  for seed in $seeds; do
    for wpm in $speeds; do
      for snr in -12 -10 -8 -6 -4 -2 0; do echo "white $wpm $snr $seed gen 700"; done
      for ch in good moderate poor flutter; do
        for snr in 0 6 12 30; do
          echo "$ch $wpm $snr $seed gen 700 --channel $ch"
          echo "$ch $wpm $snr $seed gr 700"
        done
      done
      for snr in -3 0 6; do echo "qsb $wpm $snr $seed gen 700 --fading-hz 0.25 --fading-db 15"; done
      for snr in -6 -3 6; do echo "qrn $wpm $snr $seed gen 700 --qrn-rate 5 --qrn-db 20"; done
    done
    echo "carrier 20 10 $seed gen auto --carrier-offset 300 --carrier-db -3"
    echo "speed-up 12 10 $seed gen 700 --later-wpm 24 --later-at 40"
    echo "slow-down 24 10 $seed gen 700 --later-wpm 12 --later-at 40"
  done
} | awk '{ printf "%s-%s-%s-%s-%s %s\n", $1, $5, $2, $3, $4, $0 }' >"$work/points.txt"

make_file() {  # NAME CONDITION WPM SNR SEED SOURCE TONE [generator options]
  local name=$1 cond=$2 wpm=$3 snr=$4 seed=$5 source=$6 clean_opts=() noisy_extra=() doppler delay
  shift 7
  local f=$work/files/$name
  [ -f "$f.done" ] && return 0
  local common=(--text "VVV VVV $sent" --wpm "$wpm" --tone 700 --amplitude 0.03 --lead 5 --tail 5)
  # The clean twin: everything but the noise and the crashes (the ideal detector's reference).
  while (($#)); do
    case $1 in
      --qrn-*) noisy_extra+=("$1" "$2"); shift 2 ;;
      *) clean_opts+=("$1" "$2"); shift 2 ;;
    esac
  done
  if [ "$source" = gr ]; then
    case $cond in
      good) doppler=0.1 delay=0.5 ;;
      moderate) doppler=0.5 delay=1 ;;
      poor) doppler=1 delay=2 ;;
      flutter) doppler=10 delay=2 ;;
    esac
    "$build_dir/cw_audio_gen" "${common[@]}" -o "$f-unfaded.wav" --keying "$f.keying" >/dev/null || return 1
    "$python" "$root/bench/gr_channel.py" "$f-unfaded.wav" "$doppler" "$delay" "$snr" "$seed" 0.03 \
      "$f.wav" "$f-clean.wav" >"$f.gen" || return 1
    rm -f "$f-unfaded.wav"
  else
    "$build_dir/cw_audio_gen" "${common[@]}" "${clean_opts[@]}" --seed "$seed" -o "$f-clean.wav" \
      --keying "$f.keying" >/dev/null || return 1
    "$build_dir/cw_audio_gen" "${common[@]}" "${clean_opts[@]}" "${noisy_extra[@]}" --seed "$seed" --snr "$snr" \
      -o "$f.wav" >"$f.gen" || return 1
  fi
  touch "$f.done"
}
export -f make_file
echo "making the files..." >&2
xargs -P "$jobs" -L 1 bash -c 'make_file "$@" || echo "band_compare: could not make $1" >&2' _ <"$work/points.txt"

# ---------------------------------------------------------------------------------------------
# This program: mode 1, F2 0.4 s in, the text saved through Esc's dialogue at the end.
ours() {  # NAME CONDITION WPM SNR SEED SOURCE TONE ... , SETUP last
  local name=$1 wpm=$3 tone=$7 setup=${!#} dir secs extra=() tonearg=()
  dir=$work/decoded/$name-$setup.run
  rm -rf "$dir"
  mkdir -p "$dir"
  secs=$(awk 'END { print $2 }' "$work/files/$name.keying")
  secs=$(awk -v s="$secs" 'BEGIN { print s + 5 }')
  printf "' DIDAH.CFG\r\n300 pacing\r\n1 com\r\n1 lpt\r\n1 sidetone\r\n1 colour\r\n0 tone\r\nIK1ABC call\r\nMario name\r\nTorino qth\r\nno auto\r\nx trigger\r\n" >"$dir/DIDAH.CFG"
  { echo "key Space"; echo "key 1"; echo "wait 400"; echo "key F2"; echo "type $(((240 + wpm / 2) / wpm))"; echo "key Enter"
    echo "wait $(awk -v s="$secs" 'BEGIN { printf "%d", s * 1000 - 300 }')"; echo "key Esc"; echo "key S"; echo "type BENCH"
    echo "key Enter"; echo "wait 100"; echo "key S"; echo "wait 100"; } >"$dir/run.script"
  [ "$setup" = track ] && extra=(--track-speed)
  [ "$tone" = auto ] || tonearg=(--tone="$tone")
  (cd "$dir" && "$didah" --display=none --virtual-time --script=run.script --snapshot=end.txt \
    --audio-in="$work/files/$name.wav" "${tonearg[@]}" "${extra[@]}" >out.log 2>&1)
  if [ -f "$dir/BENCH.CWC" ]; then
    tr -d '\r\n' <"$dir/BENCH.CWC" | sed 's/ \^ / /g' >"$work/decoded/$name-$setup.txt"
  else
    echo "band_compare: no text saved from $name ($setup): $(tail -1 "$dir/out.log")" >&2
    rm -f "$work/decoded/$name-$setup.txt"
  fi
  rm -rf "$dir"
}
# The limit: the slot detector that knows the timing, the tone and the noise.
ideal() {  # NAME CONDITION WPM ...
  local name=$1 cond=$2 wpm=$3 f=$work/files/$1 channel=()
  case $cond in
    speed-up|slow-down) return 0 ;;
    good) channel=(0.1 0.5) ;;
    moderate) channel=(0.5 1) ;;
    poor) channel=(1 2) ;;
    flutter) channel=(10 2) ;;
  esac
  [ -s "$work/decoded/$name-ideal.txt" ] && return 0
  local out=$work/decoded/$name-ideal modes=(auto) mode best= cer
  # A slowly fading channel: the amplitude from the slots about, or the channel's statistics,
  # whichever copies this file better.
  case $cond in good|moderate|poor) modes=(amplitude statistics) ;; esac
  for mode in "${modes[@]}"; do
    "$python" "$root/bench/ideal_slot.py" "$f.wav" "$f-clean.wav" "$f.keying" 700 "$wpm" "${channel[@]}" \
      ${channel[0]:+"$mode"} >"$out.$mode" || return 1
    cer=$("$build_dir/bench/didah_audio_signals" cer --sent "$work/sent.txt" --received "$out.$mode" | awk '{ print $1 }')
    if [ -z "$best" ] || ((cer < best)); then best=$cer; cp "$out.$mode" "$out.txt.part"; fi
    rm -f "$out.$mode"
  done
  mv "$out.txt.part" "$out.txt"
}
export -f ours ideal
echo "decoding with didah and the ideal detector..." >&2
{ sed 's/$/ f2/' "$work/points.txt"; sed 's/$/ track/' "$work/points.txt"; } |
  xargs -P "$jobs" -L 1 bash -c 'ours "$@"' _
xargs -P "$jobs" -L 1 bash -c 'ideal "$@"' _ <"$work/points.txt"

if ((fldigi)); then
  todo=$(while read -r name _; do [ -s "$work/decoded/$name.fldigi/fldigi-matched.bandwidth" ] || echo "$name"; done <"$work/points.txt" | wc -l)
  echo "decoding with fldigi: $todo files left, $fldigi_jobs at a time, in real time..." >&2
  awk '{ print $1, $3 }' "$work/points.txt" | xargs -P "$fldigi_jobs" -L 1 bash -c '
    [ -s "$work/decoded/$1.fldigi/fldigi-matched.bandwidth" ] && exit 0
    "$root/bench/fldigi_decode.sh" "$work/files/$1.wav" 700 "$2" "$work/decoded/$1.fldigi" \
      2>"$work/decoded/$1.fldigi.log" && exit 0
    echo "band_compare: fldigi failed on $1: $(tail -1 "$work/decoded/$1.fldigi.log")" >&2
    rm -rf "$work/decoded/$1.fldigi"
  ' _
fi

# ---------------------------------------------------------------------------------------------
# The CER of every decoding there is: NAME CONDITION SOURCE WPM SNR SEED then one per decoder.
decoders="f2 track fldigi-default fldigi-matched ideal"
cer_of() {  # FILE
  [ -f "$1" ] || { echo -; return; }
  "$build_dir/bench/didah_audio_signals" cer --sent "$work/sent.txt" --received "$1" | awk '{ print $3 }'
}
while read -r name cond wpm snr seed source _; do
  row="$name $cond $source $wpm $snr $seed"
  for d in $decoders; do
    case $d in
      fldigi-*) row+=" $(cer_of "$work/decoded/$name.fldigi/$d.txt")" ;;
      *) row+=" $(cer_of "$work/decoded/$name-$d.txt")" ;;
    esac
  done
  echo "$row"
done <"$work/points.txt" >"$work/cer.txt"

echo "| signal | source | wpm | SNR dB | didah F2 | didah track | fldigi default | fldigi matched | ideal slot |"
echo "|---|---|---|---|---|---|---|---|---|"
# The mean of the seeds, and the seeds' lowest and highest after it.
sort -k2,2 -k3,3 -k4n -k5n "$work/cer.txt" | awk '
  function cell(k, c) { if (n[k, c] == 0) return "-"
    return sprintf("%.1f (%.1f-%.1f)", s[k, c] / n[k, c], lo[k, c], hi[k, c]) }
  { k = $2 " " $3 " " $4 " " $5; if (!(k in seen)) { seen[k] = 1; order[++m] = k }
    for (c = 1; c <= 5; ++c) { v = $(6 + c); if (v == "-") continue
      if (n[k, c] == 0 || v < lo[k, c]) lo[k, c] = v; if (n[k, c] == 0 || v > hi[k, c]) hi[k, c] = v
      s[k, c] += v; n[k, c]++ } }
  END { for (i = 1; i <= m; ++i) { k = order[i]; split(k, p, " ")
        printf "| %s | %s | %s | %+d | %s | %s | %s | %s | %s |\n", p[1], p[2], p[3], p[4],
               cell(k, 1), cell(k, 2), cell(k, 3), cell(k, 4), cell(k, 5) } }'
echo
# Where each seed's CER crosses a level: from the lowest SNR up, interpolated linearly between
# the last point above it and the first at or under it; the mean of the seeds, then their spread
# (half the range). "<" when every point is at or under it, ">" when none is.
for level in 2 10; do
  echo "| signal | source | wpm | $level % CER at (dB): didah F2 | didah track | fldigi default | fldigi matched | ideal slot |"
  echo "|---|---|---|---|---|---|---|---|"
  grep -v -E '^(carrier|speed-up|slow-down)-' "$work/cer.txt" | sort -k2,2 -k3,3 -k4n -k6n -k5n | awk -v level="$level" '
    function crossing(key, c,   i, at, first) {
      at = ""
      for (i = cnt[key]; i >= 1; --i) {
        if (val[key, i, c] == "-") return "-"
        if (val[key, i, c] > level) break
        at = i
      }
      if (at == "") return ">"
      if (at == 1) return "<"
      return snr[key, at - 1] + (snr[key, at] - snr[key, at - 1]) * (val[key, at - 1, c] - level) / (val[key, at - 1, c] - val[key, at, c])
    }
    { key = $2 " " $3 " " $4 " " $6; if (!(key in cnt)) keys[++nk] = key
      i = ++cnt[key]; snr[key, i] = $5; for (c = 1; c <= 5; ++c) val[key, i, c] = $(6 + c) }
    END {
      for (j = 1; j <= nk; ++j) { split(keys[j], p, " "); g = p[1] " " p[2] " " p[3]
        if (!(g in gn)) groups[++ng] = g
        gn[g]++; lowest[g] = snr[keys[j], 1]; highest[g] = snr[keys[j], cnt[keys[j]]]
        for (c = 1; c <= 5; ++c) x[g, gn[g], c] = crossing(keys[j], c) }
      for (h = 1; h <= ng; ++h) { g = groups[h]; split(g, p, " "); line = sprintf("| %s | %s | %s |", p[1], p[2], p[3])
        for (c = 1; c <= 5; ++c) {
          sum = 0; num = 0; mn = 1e9; mx = -1e9; below = 0; above = 0; none = 0
          for (i = 1; i <= gn[g]; ++i) { v = x[g, i, c]
            if (v == "-") { none++; continue } if (v == "<") { below++; v = lowest[g] } else if (v == ">") { above++; v = highest[g] }
            sum += v; num++; if (v < mn) mn = v; if (v > mx) mx = v }
          if (num == 0) cell = "-"
          else if (above == num) cell = sprintf("> %+d", highest[g])
          else if (below == num) cell = sprintf("< %+d", lowest[g])
          else cell = sprintf("%+.1f +-%.1f%s", sum / num, (mx - mn) / 2, (above ? " (" above " >)" : "") (below ? " (" below " <)" : ""))
          line = line " " cell " |" }
        print line } }'
  echo
done
missing=$(awk -v fldigi="$fldigi" '{ for (c = 7; c <= 11; ++c) if ($c == "-" && !(c == 11 && ($2 == "speed-up" || $2 == "slow-down")) && (fldigi || c < 9 || c > 10)) n++ }
  END { print n + 0 }' "$work/cer.txt")
echo "points: $(wc -l <"$work/points.txt"); decodings missing: $missing"
((missing == 0))
