#!/usr/bin/env bash
# Decoding a real band's troubles from audio: the character error rate of this program on the
# tests' generator's band material, three noise seeds a point.
#
#   bench/band_compare.sh [--jobs N] [--setups "f2 track"]
#
# Each file is the QSO of bench/audio_compare.sh (143 characters after "VVV VVV"), 20 wpm
# unless said, 700 Hz, 8 kHz, 5 s of noise before and after, from cw_audio_gen: white noise,
# the two-path HF channel (good 0.1 Hz / 0.5 ms, moderate 0.5 Hz / 1 ms, poor 1 Hz / 2 ms,
# flutter 10 Hz / 2 ms), QSB (15 dB, one fade every 4 s), static crashes (5 a second, 20 dB
# over the tone's peak), a carrier 300 Hz above, 3 dB down (with --tone=auto), and a sender
# going from 12 to 24 wpm and from 24 to 12 after 40 s. Decoded in virtual time, mode 1, the
# unit set with F2 (f2), or that and --track-speed (track). Prints one line a point: the
# condition, wpm, SNR (dB in 3 kHz; the unfaded tone's for QSB, the mean for the channel),
# the set-up, the mean CER and the CER of each seed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build-bench}
jobs=8 setups="f2 track"
while (($#)); do
  case $1 in
    --jobs) jobs=$2; shift 2 ;;
    --setups) setups=$2; shift 2 ;;
    *) echo "usage: $0 [--jobs N] [--setups \"f2 track\"]" >&2; exit 2 ;;
  esac
done
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDIDAH_WINDOW=OFF >/dev/null || exit 1
fi
cmake --build "$build_dir" --target didah didah_audio_signals cw_audio_gen >"$build_dir/band-compare-build.log" 2>&1 ||
  { cat "$build_dir/band-compare-build.log" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/band-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
export work build_dir
sent="CQ CQ DE IK1ABC IK1ABC K DL2XYZ DE IK1ABC GM OM TNX FER CALL UR RST 579 579 NAME PAOLO QTH TORINO HW? IK1ABC/P DE DL2XYZ R FB PAOLO 73 ES GL TU"
printf '%s\n' "$sent" >"$work/sent.txt"
export sent

one() {  # NAME WPM SNR SEED SETUP TONE [generator options]
  local name=$1 wpm=$2 snr=$3 seed=$4 setup=$5 tone=$6 dir secs extra=() tonearg=()
  shift 6
  dir=$work/$name-$wpm-$snr-$seed-$setup
  mkdir -p "$dir"
  "$build_dir/cw_audio_gen" --text "VVV VVV $sent" --wpm "$wpm" --tone 700 --amplitude 0.03 --lead 5 --tail 5 \
    --snr "$snr" --seed "$seed" -o "$dir/a.wav" "$@" >"$dir/gen.txt" || return 1
  secs=$(sed -n 's/^seconds: //p' "$dir/gen.txt")
  printf "' DIDAH.CFG\r\n300 pacing\r\n1 com\r\n1 lpt\r\n1 sidetone\r\n1 colour\r\n0 tone\r\nIK1ABC call\r\nMario name\r\nTorino qth\r\nno auto\r\nx trigger\r\n" >"$dir/DIDAH.CFG"
  { echo "key Space"; echo "key 1"; echo "wait 400"; echo "key F2"; echo "type $(((240 + wpm / 2) / wpm))"; echo "key Enter"
    echo "wait $(awk -v s="$secs" 'BEGIN { printf "%d", s * 1000 - 300 }')"; echo "key Esc"; echo "key S"; echo "type BENCH"
    echo "key Enter"; echo "wait 100"; echo "key S"; echo "wait 100"; } >"$dir/run.script"
  [ "$setup" = track ] && extra=(--track-speed)
  [ "$tone" = auto ] || tonearg=(--tone="$tone")
  (cd "$dir" && "$build_dir/didah" --display=none --virtual-time --script=run.script --snapshot=end.txt \
    --audio-in=a.wav "${tonearg[@]}" "${extra[@]}" >out.log 2>&1)
  tr -d '\r\n' <"$dir/BENCH.CWC" 2>/dev/null | sed 's/ \^ / /g' >"$dir/got.txt"
  printf '%s %s %s %s %s %s\n' "$name" "$wpm" "$snr" "$seed" "$setup" \
    "$("$build_dir/bench/didah_audio_signals" cer --sent "$work/sent.txt" --received "$dir/got.txt" | awk '{ print $3 }')"
}
export -f one

{
  for setup in $setups; do
    for seed in 1 2 3; do
      for wpm in 15 20 30; do
        for snr in -10 -8 -6 -4; do echo "white $wpm $snr $seed $setup 700"; done
        for ch in good moderate poor flutter; do
          for snr in 0 6 12 30; do echo "$ch $wpm $snr $seed $setup 700 --channel $ch"; done
        done
        for snr in -3 0 6; do echo "qsb $wpm $snr $seed $setup 700 --fading-hz 0.25 --fading-db 15"; done
        for snr in -6 -3 6; do echo "qrn $wpm $snr $seed $setup 700 --qrn-rate 5 --qrn-db 20"; done
      done
      echo "carrier 20 10 $seed $setup auto --carrier-offset 300 --carrier-db -3"
      echo "speed-up 12 10 $seed $setup 700 --later-wpm 24 --later-at 40"
      echo "slow-down 24 10 $seed $setup 700 --later-wpm 12 --later-at 40"
    done
  done
} | xargs -P "$jobs" -L 1 bash -c 'one "$@"' _ >"$work/results.txt"
sort -k1,1 -k2n -k3n "$work/results.txt" | awk '
  { k = $1 " " $2 " " $3 " " $5; s[k] += $6; n[k]++; v[k] = v[k] " " $6; if (!(k in seen)) { seen[k] = 1; order[++m] = k } }
  END { for (i = 1; i <= m; ++i) { k = order[i]; split(k, p, " ")
        printf "| %s | %s | %+d | %s | %.1f |%s |\n", p[1], p[2], p[3], p[4], s[k] / n[k], v[k] } }'
