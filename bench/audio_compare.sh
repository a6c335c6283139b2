#!/usr/bin/env bash
# Decoding from audio against fldigi: the character error rate against the signal-to-noise
# ratio, on the same files, side by side.
#
#   bench/audio_compare.sh [--jobs N] [--quick] [--snrs "DB ..."] [--keep DIR] [--didah PATH]
#
# Test audio comes from two generators: the tests' own (cw_audio_gen, Gaussian noise) and
# ebook2cw (its own noise, filtered to 1 kHz about its 800 Hz tone). Both write each file clean
# and noisy; didah_audio_signals measures the SNR of every file from the pair, and sets the
# level of ebook2cw's tone to reach the SNR wanted (ebook2cw's -N is a table entry, not a
# measured SNR). Files: 12, 20 and 30 wpm at +10 dB down to -14 dB in 3 dB steps, and at 20 wpm
# the same steps with fading (QSB: 10 dB deep, one cycle in 10 s) and with a second signal,
# 6 dB weaker and 150 Hz above, keying at 25 wpm.
#
# Each file is decoded by this program (--audio-in in virtual time, mode 1, the unit set with
# F2, or Shift+F2 as the text starts) and by fldigi in real time (bench/fldigi_decode.sh, its default
# and its matched filter), --jobs files at a time (default 10). --quick takes 20 wpm only,
# --snrs other SNRs (highest first), --didah another build of the program.
# Prints the tables of bench/README.md; the files and texts stay in --keep DIR when given, and
# a later run with the same --keep DIR makes again only the files and fldigi decodings missing
# there (this program's decodings are always made again: they take seconds).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build-bench}
jobs=10 quick=0 keep= snr_list="10 7 4 1 -2 -5 -8 -11 -14" didah=
while (($#)); do
  case $1 in
    --jobs) jobs=$2; shift 2 ;;
    --quick) quick=1; shift ;;
    --keep) keep=$2; shift 2 ;;
    --snrs) snr_list=$2; shift 2 ;;
    --didah) didah=$(realpath "$2"); shift 2 ;;
    *) echo "usage: $0 [--jobs N] [--quick] [--snrs \"DB ...\"] [--keep DIR] [--didah PATH]" >&2; exit 2 ;;
  esac
done

if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDIDAH_WINDOW=OFF >/dev/null || exit 1
fi
targets=(didah didah_audio_signals)
grep -q 'build cw_audio_gen:' "$build_dir/build.ninja" && targets+=(cw_audio_gen)
if ! cmake --build "$build_dir" --target "${targets[@]}" >"$build_dir/audio-compare-build.log" 2>&1; then
  cat "$build_dir/audio-compare-build.log" >&2
  exit 1
fi
didah=${didah:-$build_dir/didah}
signals=$build_dir/bench/didah_audio_signals
generator=$build_dir/cw_audio_gen
[ -x "$generator" ] || generator=

for tool in ebook2cw fldigi Xvfb pulseaudio paplay pactl curl unshare; do
  command -v "$tool" >/dev/null || { echo "audio_compare: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
if ! "$didah" --help 2>&1 | grep -q -- --audio-in; then
  echo "audio_compare: this build of didah has no --audio-in: only fldigi's columns are filled" >&2
  has_audio_in=0
else
  has_audio_in=1
fi

if [ -n "$keep" ]; then
  work=$(realpath -m "$keep")
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/audio-compare.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/files" "$work/decoded" "$work/home"
status=0  # 1 when a file could not be decoded

# What is sent: a short QSO of 143 characters after a preamble that is not scored (it lets a
# decoder settle on the signal, as a station tuning in would); the second station calls for a
# contest meanwhile.
preamble="VVV VVV"
sent="CQ CQ DE IK1ABC IK1ABC K DL2XYZ DE IK1ABC GM OM TNX FER CALL UR RST 579 579 NAME PAOLO \
QTH TORINO HW? IK1ABC/P DE DL2XYZ R FB PAOLO 73 ES GL TU"
second="TEST OH2BH OH2BH TEST OH2BH TEST OH2BH OH2BH TEST OH2BH TEST OH2BH OH2BH TEST OH2BH TEST \
OH2BH OH2BH TEST OH2BH TEST OH2BH"
printf '%s\n' "$sent" >"$work/sent.txt"
printf '%s %s\n' "$preamble" "$sent" >"$work/keyed.txt"
printf '%s\n' "$second" >"$work/second.txt"

read -r -a snrs <<<"$snr_list"
speeds=(12 20 30)
((quick)) && speeds=(20)
lead=5
manifest=$work/manifest.tsv  # name generator condition wpm target_db measured_db tone seconds
: >"$manifest"
# A file's line is kept beside it, so that a kept file is not made again.
add() { printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >"$work/files/$1.meta"; }
made() { [ -s "$work/files/$1.meta" ] && [ -s "$work/files/$1.wav" ]; }
listed() { cat "$work/files/$1.meta" >>"$manifest"; }
seconds_of() { soxi -D "$1" 2>/dev/null || echo 0; }
snr_of() { sed -n 's/^snr_db=\([-0-9.inf]*\).*/\1/p' <<<"$1"; }

echo "generating the files..." >&2
# ebook2cw: one clean and one noisy file per speed (its -N -6: its tone well above the coding
# noise of its Ogg output, the noise well above that); the second station clean at 950 Hz.
e2cw() {  # OUT WPM TONE TEXTFILE [ebook2cw options]
  local out=$1 wpm=$2 tone=$3 text=$4
  shift 4
  [ -s "$out.ogg" ] && return
  HOME=$work/home ebook2cw -w "$wpm" -f "$tone" -s 8000 -O -p -c '' -o "$out" "$@" "$text" >/dev/null 2>&1
  [ -s "$out.ogg" ] || { echo "audio_compare: ebook2cw wrote no $out.ogg" >&2; exit 1; }
}
e2cw "$work/files/ebook-second" 25 950 "$work/second.txt"
for wpm in "${speeds[@]}"; do
  e2cw "$work/files/ebook-$wpm-clean" "$wpm" 800 "$work/keyed.txt"
  e2cw "$work/files/ebook-$wpm-noisy" "$wpm" 800 "$work/keyed.txt" -N -6 -B 1000 -C 800
done
for wpm in "${speeds[@]}"; do
  conditions=(steady)
  ((wpm == 20)) && conditions+=(fading second)
  for cond in "${conditions[@]}"; do
    for snr in "${snrs[@]}"; do
      name=ebook-$cond-$wpm-$snr
      made "$name" && { listed "$name"; continue; }
      extra=()
      case $cond in
        fading) extra=(--fading-hz 0.1 --fading-db 10 --seed "$((wpm * 100 + snr + 50))") ;;
        second) extra=(--second "$work/files/ebook-second.ogg" --second-db -6) ;;
      esac
      line=$("$signals" remix --clean "$work/files/ebook-$wpm-clean.ogg" \
        --noisy "$work/files/ebook-$wpm-noisy.ogg" --tone 800 --snr "$snr" --pad "$lead" \
        --out "$work/files/$name.wav" "${extra[@]}") || exit 1
      add "$name" ebook2cw "$cond" "$wpm" "$snr" "$(snr_of "$line")" 800 "$(seconds_of "$work/files/$name.wav")"
      listed "$name"
    done
  done
done
# The tests' generator: its noisy file at the SNR wanted, measured here against its clean twin.
if [ -n "$generator" ]; then
  for wpm in "${speeds[@]}"; do
    conditions=(steady)
    ((wpm == 20)) && conditions+=(fading second)
    for cond in "${conditions[@]}"; do
      for snr in "${snrs[@]}"; do
        name=own-$cond-$wpm-$snr
        made "$name" && { listed "$name"; continue; }
        # Quiet enough that the loudest noise is never clipped.
        common=(--text-file "$work/keyed.txt" --wpm "$wpm" --tone 700 --amplitude 0.03 --lead "$lead" --tail "$lead")
        case $cond in
          fading) common+=(--fading-hz 0.1 --fading-db 10) ;;
          second) common+=(--second-text "$second" --second-wpm 25 --second-db -6 --second-offset 150) ;;
        esac
        "$generator" "${common[@]}" -o "$work/files/$name-clean.wav" --keying "$work/files/$name.keying" >/dev/null || exit 1
        own=$("$generator" "${common[@]}" -o "$work/files/$name.wav" --snr "$snr" \
          --seed "$((wpm * 100 + snr + 50))" | sed -n 's/^snr_db: //p') || exit 1
        line=$("$signals" measure --clean "$work/files/$name-clean.wav" --noisy "$work/files/$name.wav" \
          --tone 700 --keying "$work/files/$name.keying") || exit 1
        # Two measures of one file, made apart: they must agree.
        if ! awk -v a="$own" -v b="$(snr_of "$line")" 'BEGIN { d = a - b; exit !(d < 0.5 && d > -0.5) }'; then
          echo "audio_compare: $name: cw_audio_gen says $own dB, the bench measures $(snr_of "$line") dB" >&2
          status=1
        fi
        add "$name" cw_audio_gen "$cond" "$wpm" "$snr" "$(snr_of "$line")" 700 "$(seconds_of "$work/files/$name.wav")"
        listed "$name"
      done
    done
  done
else
  echo "audio_compare: cw_audio_gen is not built: only ebook2cw's files are used" >&2
fi

# What ebook2cw's -N gives, measured: the same text at 20 wpm, its tone at 800 Hz.
ebook_table=$work/ebook-n.md
if [ ! -s "$ebook_table" ]; then
  {
    echo "| ebook2cw -N | -B 100 | -B 500 | -B 1000 |"
    echo "|---|---|---|---|"
    for n in -10 -5 0 5 10; do
      row="| $n |"
      for b in 100 500 1000; do
        e2cw "$work/files/table-$n-$b" 20 800 "$work/keyed.txt" -N "$n" -B "$b" -C 800
        line=$("$signals" measure --clean "$work/files/ebook-20-clean.ogg" \
          --noisy "$work/files/table-$n-$b.ogg" --tone 800) || exit 1
        row+=" $(printf '%+.1f' "$(snr_of "$line")") |"
      done
      echo "$row"
    done
  } >"$ebook_table.part" && mv "$ebook_table.part" "$ebook_table"
fi

# ---------------------------------------------------------------------------------------------
# This program: mode 1, its tone told with --tone as fldigi's is; 0.4 s into the file (in the
# noise before the text) the unit set with F2 (240 / wpm ticks of 5 ms), or Shift+F2 pressed
# 0.2 s before the first mark, as an operator does when the station starts; the text saved
# through Esc's dialogue once the file has been played.
ours() {  # NAME TONE WPM SETUP SECONDS
  local name=$1 tone=$2 wpm=$3 setup=$4 seconds=$5 dir
  dir=$work/decoded/$name-$setup.run
  mkdir -p "$dir"
  printf "' DIDAH.CFG for the audio bench\r\n300 pacing\r\n1 com\r\n1 lpt\r\n1 sidetone\r\n1 colour\r\n0 tone\r\nIK1ABC call\r\nMario name\r\nTorino qth\r\nno auto\r\nx trigger\r\n" >"$dir/DIDAH.CFG"
  {
    echo "key Space"
    echo "key 1"
    if [ "$setup" = f2 ]; then
      echo "wait 400"
      echo "key F2"
      echo "type $(((240 + wpm / 2) / wpm))"
      echo "key Enter"
      echo "wait $(awk -v s="$seconds" 'BEGIN { printf "%d", s * 1000 - 300 }')"
    else
      echo "wait $((lead * 1000 - 200))"
      echo "key Shift+F2"
      echo "wait $(awk -v s="$seconds" -v l="$lead" 'BEGIN { printf "%d", (s - l) * 1000 + 300 }')"
    fi
    echo "key Esc"
    echo "key S"
    echo "type BENCH"
    echo "key Enter"
    echo "wait 100"
    echo "key S"
    echo "wait 100"
  } >"$dir/run.script"
  (cd "$dir" && /usr/bin/time -f '%U %S' -o cpu.txt "$didah" --display=none --virtual-time \
    --script=run.script --snapshot=end.txt --audio-in="$work/files/$name.wav" --tone="$tone" \
    >out.log 2>&1)
  # The synchronisation's " ^ " is the program's marker, not decoded text, and the text file
  # breaks its lines every 79 characters, inside words too.
  if [ -f "$dir/BENCH.CWC" ]; then
    tr -d '\r\n' <"$dir/BENCH.CWC" | sed 's/ \^ / /g' >"$work/decoded/$name-$setup.txt"
  else
    echo "audio_compare: no text saved from $name ($setup): $(tail -1 "$dir/out.log")" >&2
    status=1
  fi
  awk '{ print $1 + $2 }' "$dir/cpu.txt" >"$work/decoded/$name-$setup.cpu"
}
if ((has_audio_in)); then
  echo "decoding with didah..." >&2
  while IFS=$'\t' read -r name _ _ wpm _ _ tone seconds; do
    for setup in f2 shiftf2; do ours "$name" "$tone" "$wpm" "$setup" "$seconds"; done
  done <"$manifest"
fi

total=$(awk -F'\t' '{ s += $8 } END { printf "%.0f", s }' "$manifest")
echo "decoding with fldigi: $(wc -l <"$manifest") files, $total s of audio, $jobs at a time..." >&2
export work
cut -f1,4,7 "$manifest" | xargs -P "$jobs" -L 1 sh -c '
  [ -s "$work/decoded/$1.fldigi/fldigi-matched.bandwidth" ] && exit 0
  "$0" "$work/files/$1.wav" "$3" "$2" "$work/decoded/$1.fldigi" 2>"$work/decoded/$1.fldigi.log" && exit 0
  echo "audio_compare: fldigi failed on $1: $(tail -1 "$work/decoded/$1.fldigi.log")" >&2
  exit 1
' "$root/bench/fldigi_decode.sh" || status=1

# ---------------------------------------------------------------------------------------------
setups=(f2 shiftf2 fldigi-default fldigi-matched)
decoded_text() {  # NAME SETUP
  case $2 in
    fldigi-*) echo "$work/decoded/$1.fldigi/$2.txt" ;;
    *) echo "$work/decoded/$1-$2.txt" ;;
  esac
}
results=$work/results.tsv  # manifest columns, then the CER of each set-up ("-" when not run)
: >"$results"
while IFS= read -r row; do
  name=${row%%$'\t'*}
  cers=()
  for setup in "${setups[@]}"; do
    f=$(decoded_text "$name" "$setup")
    if [ -f "$f" ]; then
      cers+=("$("$signals" cer --sent "$work/sent.txt" --received "$f" | awk '{ print $3 }')")
    else
      cers+=(-)
    fi
  done
  printf '%s\t%s\t%s\t%s\t%s\n' "$row" "${cers[@]}" >>"$results"
done <"$manifest"

echo "| generator | signal | wpm | SNR wanted dB | SNR measured dB | CER F2 % | CER Shift+F2 % | CER fldigi default % | CER fldigi matched % |"
echo "|---|---|---|---|---|---|---|---|---|"
awk -F'\t' '{ printf "| %s | %s | %s | %+d | %+.1f | %s | %s | %s | %s |\n", $2, $3, $4, $5, $6, $9, $10, $11, $12 }' "$results"
echo
# Where the CER crosses 2 %: the rows of one generator, signal and speed from the lowest SNR
# up, interpolated linearly (in measured dB) between the last row above 2 % and the first at or
# under it. A "*" marks a crossing with a row above 2 % at a higher SNR too.
echo "| generator | signal | wpm | 2 % CER at (dB in 3 kHz): F2 | Shift+F2 | fldigi default | fldigi matched |"
echo "|---|---|---|---|---|---|---|"
awk -F'\t' '
  function cross(key, col,   i, n, at, mark, lo, hi, fail, pass) {
    n = count[key]
    if (rowcer[key, 1, col] == "-") return "-"
    # Rows run from the highest SNR down.
    at = 0
    for (i = n; i >= 1; --i) if (rowcer[key, i, col] <= 2) { at = i; break }
    if (!at) return sprintf("above %+.1f", rowsnr[key, 1])
    mark = ""
    for (i = at - 1; i >= 1; --i) if (rowcer[key, i, col] > 2) mark = " *"
    if (at == n) return sprintf("below %+.1f%s", rowsnr[key, n], mark)
    lo = rowsnr[key, at + 1]; hi = rowsnr[key, at]
    fail = rowcer[key, at + 1, col]; pass = rowcer[key, at, col]
    return sprintf("%+.1f%s", lo + (hi - lo) * (fail - 2) / (fail - pass), mark)
  }
  {
    key = $2 SUBSEP $3 SUBSEP $4
    if (!(key in count)) order[++keys] = key
    i = ++count[key]; rowsnr[key, i] = $6
    for (c = 1; c <= 4; ++c) rowcer[key, i, c] = $(8 + c)
  }
  END {
    for (k = 1; k <= keys; ++k) {
      split(order[k], part, SUBSEP)
      printf "| %s | %s | %s | %s | %s | %s | %s |\n", part[1], part[2], part[3],
             cross(order[k], 1), cross(order[k], 2), cross(order[k], 3), cross(order[k], 4)
    }
  }' "$results"
echo
echo "SNR in 3 kHz, measured, of ebook2cw's files by its -N (table entry) and -B (noise filter):"
echo
cat "$ebook_table"
echo
if ((has_audio_in)); then
  for setup in f2 shiftf2; do
    cpu=$(cat "$work"/decoded/*-"$setup".cpu | awk '{ s += $1 } END { print s }')
    awk -v a="$total" -v c="$cpu" -v s="$setup" 'BEGIN {
      printf "didah %s: %.0f s of audio in %.2f s of CPU: %.0f s of audio per CPU second\n",
             (s == "f2" ? "F2" : "Shift+F2"), a, c, (0 < c ? a / c : 0) }'
  done
fi
exit "$status"
