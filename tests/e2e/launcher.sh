#!/usr/bin/env bash
# The menu entry as installed: its Exec= names the installed launcher as a menu reads it, also
# under a prefix with blanks and quotes, and the launcher starts the panel in
# $XDG_DATA_HOME/velorin-panel (default ~/.local/share/velorin-panel), made first. The installed
# panel is swapped for a stand-in that reports its working folder and arguments.
# Usage: launcher.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

check_prefix() { # prefix
    local prefix=$1
    rm -rf "$tmp/home" "$tmp/data" "$tmp/дом с пробелом" "$tmp/file"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    local desktop=$prefix/share/applications/velorin-panel.desktop
    local launcher=$prefix/libexec/velorin-panel/velorin-panel-launch
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop" || fail "$prefix: desktop-file-validate refuses the entry"
    fi
    local exec_args
    exec_args=$(python3 "$here/desktop_exec.py" "$desktop") || fail "$prefix: Exec= unreadable"
    [ "$exec_args" = "$launcher" ] ||
        fail "$prefix: Exec= reads as \"$exec_args\", not the installed launcher"
    [ -x "$launcher" ] || fail "$prefix: the launcher is not installed as a program"

    printf '#!/bin/sh\necho "folder=$PWD args=$#"\n' >"$prefix/bin/velorin-panel"

    # name | HOME | XDG_DATA_HOME ("-" for unset) | folder the panel must start in
    local cases=(
        "XDG_DATA_HOME set|$tmp/home|$tmp/data|$tmp/data/velorin-panel"
        "XDG_DATA_HOME unset|$tmp/home|-|$tmp/home/.local/share/velorin-panel"
        "XDG_DATA_HOME empty|$tmp/home||$tmp/home/.local/share/velorin-panel"
        "XDG_DATA_HOME relative, ignored|$tmp/home|data|$tmp/home/.local/share/velorin-panel"
        "folder with blanks and Cyrillic|$tmp/дом с пробелом|-|$tmp/дом с пробелом/.local/share/velorin-panel"
    )
    local row name home xdg folder got env_args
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
    local status=0
    got=$(env -u XDG_DATA_HOME HOME="$tmp/file" "$launcher" 2>&1) || status=$?
    [ "$status" -eq 1 ] || fail "unusable folder: exit code $status"
    case $got in
    *"cannot use the settings folder $tmp/file/.local/share/velorin-panel"*) ;;
    *) fail "unusable folder: got \"$got\"" ;;
    esac
    case $got in *folder=*) fail "unusable folder: the panel was started" ;; esac
}

check_prefix "$tmp/prefix"
# Blanks, and what a shell or a menu would take for its own: $, double and back quotes, '.
check_prefix "$tmp/pre fix \$HOME \"quoted\" \`back\` it's"
echo "PASS: menu entry names the launcher, under a prefix with blanks too; the launcher's folder in every case"
