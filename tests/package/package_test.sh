#!/usr/bin/env bash
# The Debian package as a user meets it: what it installs, its menu entry, its manual page,
# lintian's verdict, and the program running from the unpacked files. `build` makes the package
# the other checks read; it is never installed on this machine.
set -euo pipefail
build=$1 source=$2 check=$3
pkg=$build/package-test
root=$pkg/root
deb() { ls "$pkg"/didah_*_amd64.deb; }
fail() { echo "FAIL: $*" >&2; exit 1; }

case $check in
build)
  rm -rf "$pkg"
  (cd "$build" && cpack --config CPackConfig.cmake -B "$pkg" >"$pkg.log" 2>&1) || { cat "$pkg.log"; fail "cpack"; }
  [ "$(basename "$(deb)")" = "didah_$(cd "$build" && ./didah --version | cut -d' ' -f2)_amd64.deb" ] ||
    fail "package name $(deb)"
  mkdir -p "$root"
  dpkg-deb -x "$(deb)" "$root"
  ;;
files)
  diff -u <(grep -v '^#' "$source/tests/package/files.txt") \
          <(dpkg-deb -c "$(deb)" | awk '{print $6}' | grep -v '/$' | sed 's|^\./|/|' | sort) ||
    fail "the package's files differ from tests/package/files.txt"
  depends=$(dpkg-deb -f "$(deb)" Depends)
  echo "Depends: $depends"
  needs() { [[ ", $depends," == *", $1 "* || ", $depends," == *", $1,"* ]]; }
  needs console-setup-linux || fail "Depends lacks console-setup-linux (the fonts)"
  # Every shared library the program links comes with a package the package depends on.
  for lib in $(objdump -p "$root/usr/bin/didah" | awk '$1 == "NEEDED" {print $2}'); do
    path=$(ldd "$root/usr/bin/didah" | awk -v lib="$lib" '$1 == lib {print $3}')
    [ -n "$path" ] || fail "$lib is not found"
    # The dynamic loader may name /usr/lib or /lib for the same file; dpkg knows one of them.
    owner=$( (dpkg -S "$path" || dpkg -S "${path#/usr}" || dpkg -S "/usr$path") 2>/dev/null | head -1 | cut -d: -f1)
    [ -n "$owner" ] || fail "no installed package holds $path"
    needs "$owner" || fail "Depends lacks $owner, which holds $lib"
  done
  # Nothing that only the tests and benchmarks link.
  [[ $depends != *gtest* && $depends != *benchmark* ]] || fail "Depends names a test library"
  ;;
desktop)
  entry=$root/usr/share/applications/didah.desktop
  desktop-file-validate "$entry" || fail "desktop-file-validate"
  grep -qx 'Terminal=false' "$entry" || fail "Terminal=false"
  # The window, in the station folder the README names.
  grep -qx 'Exec=didah --display=window "--folder=~/cw"' "$entry" || fail "Exec starts the window in ~/cw"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -s "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon named $icon"
  ;;
manual)
  page=$root/usr/share/man/man1/didah.1.gz
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$pkg/man.err")
  [ ! -s "$pkg/man.err" ] || { cat "$pkg/man.err"; fail "man -l warns"; }
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'SCRIPT LANGUAGE' FILES 'STATION HARDWARE' \
                 'EXIT STATUS'; do
    grep -qx "$section" <<<"$text" || fail "no section $section"
  done
  # Every option the program knows is in the page.
  options=$("$root/usr/bin/didah" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u)
  [ -n "$options" ] || fail "didah --help lists no options"
  for option in $options; do
    grep -q -- "$option" <<<"$text" || fail "the manual page does not describe $option"
  done
  ;;
lintian)
  report=$(lintian --tag-display-limit 0 "$(deb)" 2>&1 | grep -v 'running with root privileges' || true)
  [ -z "$report" ] || echo "$report"
  ! grep -q '^E:' <<<"$report" || fail "lintian reports errors"
  ;;
run)
  # From another directory, with the package's own examples as the station's files.
  station=$(mktemp -d)
  trap 'rm -rf "$station"' EXIT
  [ "$(cd / && "$root/usr/bin/didah" --version)" = "didah 2.0" ] || fail "--version"
  cp "$root"/usr/share/doc/didah/examples/* "$station"
  printf 'wait 100\nkey Space\nwait 100\n' >"$station/start.script"
  (cd "$station" && "$root/usr/bin/didah" --display=none --virtual-time --script=start.script \
     --snapshot=end.txt) || fail "scripted run"
  grep -q 'BATTERE IL TASTO CORRISPONDENTE ALLE SEGUENTI SELEZIONI' "$station/end.txt" ||
    fail "the mode page did not follow the title"
  # The demonstration is in the program itself: from anywhere, with nothing of the source tree,
  # it ends on the simulated call decoded, and leaves nothing behind.
  demo=$(cd / && TMPDIR=$station "$root/usr/bin/didah" --demo) || fail "didah --demo"
  grep -q 'CQ DE N0CALL' <<<"$demo" || { echo "$demo"; fail "the demonstration decoded nothing"; }
  last=$(grep -v '^ *$' <<<"$demo" | tail -1)
  [[ $last == *'SH  5"' ]] || { echo "$demo"; fail "the demonstration ends on \"$last\""; }
  [ -z "$(find "$station" -name 'didah-demo-*')" ] || fail "the demonstration left its folder"
  # The menu entry's station folder: made on the first start with the examples, kept after.
  home=$station/home
  mkdir "$home"
  printf 'wait 100\n' >"$station/quick.script"
  HOME=$home "$root/usr/bin/didah" '--folder=~/cw' --display=none --virtual-time --script="$station/quick.script" \
    2>"$station/folder.err" || fail "--folder=~/cw"
  grep -q "the station folder $home/cw was made" "$station/folder.err" || { cat "$station/folder.err"; fail "not said"; }
  cmp "$home/cw/DIDAH.CFG" "$root/usr/share/doc/didah/examples/DIDAH.CFG" || fail "DIDAH.CFG not copied"
  cmp "$home/cw/DIDAH.BCN" "$root/usr/share/doc/didah/examples/DIDAH.BCN" || fail "DIDAH.BCN not copied"
  ;;
*) fail "unknown check $check" ;;
esac
