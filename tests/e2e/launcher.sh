#!/usr/bin/env bash
# The menu entry as installed: its Exec= names the installed launcher, and the launcher starts the
# panel in $XDG_DATA_HOME/velorin-panel (default ~/.local/share/velorin-panel), made first. The
# installed panel is swapped for a stand-in that reports its working folder and arguments.
# Usage: launcher.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
desktop=$prefix/share/applications/velorin-panel.desktop
launcher=$(sed -n 's/^Exec=//p' "$desktop")
[ "$launcher" = "$prefix/libexec/velorin-panel/velorin-panel-launch" ] ||
    fail "Exec=$launcher does not name the installed launcher"
[ -x "$launcher" ] || fail "the launcher is not installed as a program"

printf '#!/bin/sh\necho "folder=$PWD args=$#"\n' >"$prefix/bin/velorin-panel"

# name | HOME | XDG_DATA_HOME ("-" for unset) | folder the panel must start in
cases=(
    "XDG_DATA_HOME set|$tmp/home|$tmp/data|$tmp/data/velorin-panel"
    "XDG_DATA_HOME unset|$tmp/home|-|$tmp/home/.local/share/velorin-panel"
    "XDG_DATA_HOME empty|$tmp/home||$tmp/home/.local/share/velorin-panel"
    "XDG_DATA_HOME relative, ignored|$tmp/home|data|$tmp/home/.local/share/velorin-panel"
    "folder with blanks and Cyrillic|$tmp/дом с пробелом|-|$tmp/дом с пробелом/.local/share/velorin-panel"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name home xdg folder <<<"$row"
    env_args=(-u XDG_DATA_HOME HOME="$home")
    [ "$xdg" = - ] || env_args+=(XDG_DATA_HOME="$xdg")
    got=$(cd "$tmp" && env "${env_args[@]}" "$launcher") || fail "$name: launcher failed"
    [ "$got" = "folder=$folder args=0" ] || fail "$name: got \"$got\", expected folder $folder"
    [ -d "$folder" ] || fail "$name: $folder not made"
done

# A folder that cannot be made: the launcher says so and does not start the panel.
touch "$tmp/file"
status=0
got=$(env -u XDG_DATA_HOME HOME="$tmp/file" "$launcher" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "unusable folder: exit code $status"
case $got in
*"cannot use the settings folder $tmp/file/.local/share/velorin-panel"*) ;;
*) fail "unusable folder: got \"$got\"" ;;
esac
case $got in *folder=*) fail "unusable folder: the panel was started" ;; esac
echo "PASS: menu entry names the launcher; the launcher's folder in every case"
