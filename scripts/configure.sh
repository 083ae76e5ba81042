#!/usr/bin/env bash
# Usage: scripts/configure.sh BUILD_DIR CMAKE_ARGUMENT...
# Configures BUILD_DIR with CMake (source: the checkout) unless it is already
# configured with the same arguments and package list. A build with nothing
# to do then costs no configure run: once configured, the build tool itself
# runs CMake again when a CMake file changes (or a globbed folder gains or
# loses a file), so what is checked here is only what it cannot see: the
# arguments (compiler, flags, options) and scripts/deps.txt (the libraries
# find_package looks for).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
stamp="$build/.configured-with"
wanted=$(
    printf '%q ' "$@"
    echo
    sha256sum "$here/deps.txt" | cut -d' ' -f1
)
if [ -f "$build/build.ninja" ] && [ -f "$build/CMakeCache.txt" ] && [ -f "$stamp" ] &&
    [ "$(cat "$stamp")" = "$wanted" ]; then
    exit 0
fi
rm -f "$stamp"
cmake -S "$here/.." -B "$build" "$@" >/dev/null
printf '%s\n' "$wanted" >"$stamp"
