# What the real-time benches share; sourced by bench/realtime_*.sh after their options are read.

# The binary given (or the build's), made absolute; stops when it is not built.
rt_binary() {
  binary=$(realpath "$binary" 2>/dev/null || echo "$binary")
  [ -x "$binary" ] || { echo "no $binary: build first (scripts/build)" >&2; exit 1; }
}

# Debian's cwdaemon, the peer some benches key beside this program; stops when it is missing.
rt_cwdaemon() {
  cwdaemon=$(command -v cwdaemon || echo /usr/sbin/cwdaemon)
  [ -x "$cwdaemon" ] || { echo "cwdaemon is not installed (apt-get install cwdaemon)" >&2; exit 1; }
}

# A scratch folder ($work); the processes put in $pids are ended with it. KEEP=1 keeps it.
rt_workdir() {
  work=$(mktemp -d)
  pids=()
  trap rt_cleanup EXIT
}
rt_cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -n "${KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}

# The port taken from the station-hardware tests (they use it too: one at a time), and the line
# probe built and tried on it; stops when the device shows no modem lines.
rt_take_port() {
  exec 9>"/tmp/didah-$(basename "$device").lock"
  flock 9
  c++ -O2 -std=c++20 -o "$work/probe" "$root/bench/realtime_line_probe.cpp"
  "$work/probe" --check "$device" || { echo "$device shows no modem lines: nothing to measure" >&2; exit 1; }
}

# DIDAH.CFG in $work for a station titled $1, pacing count 300: 500 us of tick work and 300
# passes of 15 us, a 5.000 ms tick.
rt_station_config() {
  printf "' %s\r\n300 \r\n1 \r\n1 \r\n1 \r\n0 \r\n0 \r\nik1abc \r\nmario \r\ngenova \r\nx \r\nx \r\n" "$1" >"$work/DIDAH.CFG"
}
