#!/usr/bin/env bash
# Every include between the folders of src/ runs down the layers of docs/ARCHITECTURE.md, and
# program code includes of the platform machine.h alone. Prints each include that does not and
# exits 1; prints the folder-to-folder counts with --counts.
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/../.." && pwd)/src}
[ "${2:-}" = --counts ] && counts=1 || counts=0
# Lowest first; folders on one line share a layer and do not include each other. The front ends
# stand beside the program, above the platform; the launcher above them, and the top of src/
# (main and the command line) above everything.
layers=(
  "dsp"
  "platform"
  "state"
  "pc"
  "morse"
  "status"
  "receiver"
  "transmitter"
  "input"
  "recording"
  "controls"
  "startup"
  "station frontends"
  "launcher"
  "top"
)
program="state pc morse status receiver transmitter input recording controls startup station"
declare -A rank
for i in "${!layers[@]}"; do for f in ${layers[$i]}; do rank[$f]=$i; done; done
status=0
declare -A pairs
while IFS= read -r file; do
  rel=${file#"$src"/}
  case $rel in */*) from=${rel%%/*} ;; *) from=top ;; esac
  if [ -z "${rank[$from]+x}" ]; then echo "$rel: folder $from has no layer"; status=1; continue; fi
  while IFS= read -r inc; do
    to=${inc%%/*}
    [ "$to" = "$inc" ] && continue
    [ -z "${rank[$to]+x}" ] && continue
    [ "$to" = "$from" ] && continue
    pairs["$from -> $to"]=$(( ${pairs["$from -> $to"]:-0} + 1 ))
    if (( rank[$to] >= rank[$from] )); then
      echo "$rel includes $inc: $to is not below $from"; status=1
    fi
    if [[ " $program " == *" $from "* && $to == platform && $inc != platform/machine.h ]]; then
      echo "$rel includes $inc: program code sees only platform/machine.h"; status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -name '*.cpp' -o -name '*.h' | sort)
if ((counts)); then for p in "${!pairs[@]}"; do echo "${pairs[$p]} $p"; done | sort -k2; fi
exit $status
