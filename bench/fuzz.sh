#!/usr/bin/env bash
# Fuzzing: builds every libFuzzer target of tests/fuzz with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-fuzz-all, or $FUZZ_BUILD_DIR), runs them all at once for
# SECONDS each (default 600) from their corpora in tests/fuzz, and prints a table: executions,
# coverage, and whether anything crashed or a sanitizer reported. Any sanitizer report stops a
# target (halt_on_error), and its input is kept in the run directory. The working corpora grow in
# the run directory only; tests/fuzz keeps its small seed corpora.
#
#   bench/fuzz.sh [SECONDS]        KEEP=1 keeps the run directory and names it.
# Exit status 0 when no target crashed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
build_dir=${FUZZ_BUILD_DIR:-$root/build-fuzz-all}
if [ ! -f "$build_dir/build.ninja" ]; then
  CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DDIDAH_FUZZ=ON -DDIDAH_WINDOW=OFF \
    -DDIDAH_BENCH=OFF -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
fi
targets=()
for src in "$root"/tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
if ! cmake --build "$build_dir" --target "${targets[@]}" >"$build_dir/fuzz-build.log" 2>&1; then
  cat "$build_dir/fuzz-build.log" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/didah-fuzz-XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then echo "run directory: $work"; else trap 'rm -rf "$work"' EXIT; fi

pids=()
for t in "${targets[@]}"; do
  short=${t%_fuzz}
  seeds=$root/tests/fuzz/corpus_$t
  [ -d "$seeds" ] || seeds=$root/tests/fuzz/corpus_$short
  [ -d "$seeds" ] || seeds=
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  (cd "$work/$t" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build_dir/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$t/artifacts/" corpus ${seeds:+"$seeds"} >log.txt 2>&1; echo $? >status.txt) &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || true; done

echo "Fuzzing: ${#targets[@]} targets at once, $seconds s each, clang with ASan and UBSan"
echo
echo "| target | seconds | executions | exec/s | coverage (edges) | features | corpus reached | seeds | crashes | sanitizer reports |"
echo "|---|---|---|---|---|---|---|---|---|---|"
failed=0
for t in "${targets[@]}"; do
  log=$work/$t/log.txt
  status=$(cat "$work/$t/status.txt")
  execs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\/[0-9A-Za-z]*\).*/\1/p' <<<"$last")
  short=${t%_fuzz}
  seeds=$root/tests/fuzz/corpus_$t
  [ -d "$seeds" ] || seeds=$root/tests/fuzz/corpus_$short
  nseeds=$(find "$seeds" -type f 2>/dev/null | wc -l)
  crashes=$(find "$work/$t/artifacts" -type f | wc -l)
  reports=$(grep -c -E 'runtime error|ERROR: AddressSanitizer|ERROR: LeakSanitizer|SUMMARY: ' "$log" || true)
  rate=$(( ${secs:-0} > 0 ? ${execs:-0} / secs : 0 ))
  echo "| $t | ${secs:-?} | ${execs:-?} | $rate | ${cov:-?} | ${ft:-?} | ${corp:-?} | $nseeds | $crashes | $reports |"
  if [ "$status" != 0 ] || [ "$crashes" != 0 ] || [ "$reports" != 0 ]; then
    failed=1
    echo "  $t: exit $status; see $work/$t/log.txt" >&2
  fi
done
if [ "$failed" = 1 ]; then
  KEEP=1
  trap - EXIT
  echo
  echo "a target failed; its log and inputs are kept in $work"
fi
exit "$failed"
