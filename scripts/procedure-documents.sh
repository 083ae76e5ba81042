#!/usr/bin/env bash
# The procedures' documents, byte for byte: every results document (.rtf) and
# graph file (.gph) that the procedure tests and the demo run
# (examples/Satisfaction.pro through apps/orvalis-run, as `make run` runs it)
# put in place, kept in a folder and compared with cmp. Take a folder on the
# tree before a change and one after; the compare lists every document that
# differs or is missing (and lists the new ones), and counts the identical
# documents of each test program; it fails when one differs or is missing.
#
#   scripts/procedure-documents.sh capture FOLDER [BUILD]   (BUILD: default build)
#   scripts/procedure-documents.sh compare BEFORE AFTER
#
# Each test runs in a process of its own, so its documents are named after
# it ("<program>.<Suite.Test>.<n>.<file>"); the demo's are "demo.<n>.<file>".
# The random part of a test folder's name is blanked in the kept copies.
# The test programs and orvalis-run must be built first. The tests' own
# golden files are compared by the tests themselves.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-3}

capture() {
    local folder=$1 build=${2:-$here/build}
    build=$(cd "$build" && pwd)
    mkdir -p "$folder"
    folder=$(cd "$folder" && pwd)
    local shim=$build/document-capture.so
    cc -shared -fPIC -O2 -o "$shim" "$here/scripts/document-capture.c" -ldl -lpthread
    local programs
    programs=$(find "$build/tests/analysis/procedures" "$build/tests/analysis/run" -type f -perm -u+x \
        -name 'test_*' | sort)
    local list=$folder/.tests
    : >"$list"
    for program in $programs; do
        "$program" --gtest_list_tests | awk -v p="$program" '
            /^[^ ]/ { suite = $1; next }
            /^  / { print p "\t" suite $1 }' >>"$list"
    done
    export ORVALIS_DOCUMENT_CAPTURE=$folder LD_PRELOAD=$shim QT_QPA_PLATFORM=offscreen
    # A failing test still leaves what it wrote; the compare shows it.
    tr '\t' ' ' <"$list" | xargs -P "$jobs" -L 1 sh -c '
        cd "$(dirname "$0")" && ORVALIS_DOCUMENT_TAG="$(basename "$0").$(echo "$1" | tr / _)" \
            "$0" --gtest_filter="$1" >/dev/null 2>&1 || echo "failed: $(basename "$0") $1" >&2' 
    local demo
    demo=$(mktemp -d)
    mkdir -p "$demo/home"
    cp "$here"/examples/Satisfaction.{cod,dat,pro} "$demo/"
    (cd "$demo" && ORVALIS_HOME="$demo/home" ORVALIS_SECRET_STORE=file ORVALIS_DOCUMENT_TAG=demo \
        "$build/apps/orvalis-run" Satisfaction.pro >/dev/null)
    rm -rf "$demo"
    # A test's own folder (TempDir) is named at random; a document that names
    # a file in it gets the same name each time.
    env -u LD_PRELOAD -u ORVALIS_DOCUMENT_CAPTURE find "$folder" -type f ! -name '.*' -exec sed -i 's#/tmp/orvalis-test-[A-Za-z0-9]\{6\}#/tmp/orvalis-test-XXXXXX#g' {} +
    echo "$(find "$folder" -type f ! -name '.*' | wc -l) documents from $(wc -l <"$list") tests and the demo in $folder"
}

compare() {
    local before=$1 after=$2 same=0 differ=0 missing=0 extra=0
    declare -A perProgram
    for file in "$before"/*; do
        local name
        name=$(basename "$file")
        local program=${name%%.*}
        if [ ! -e "$after/$name" ]; then
            echo "missing after: $name"
            missing=$((missing + 1))
        elif cmp -s "$file" "$after/$name"; then
            same=$((same + 1))
            perProgram[$program]=$((${perProgram[$program]:-0} + 1))
        else
            echo "differs: $name"
            cmp "$file" "$after/$name" | head -1 || true
            differ=$((differ + 1))
        fi
    done
    for file in "$after"/*; do
        [ -e "$before/$(basename "$file")" ] || { echo "new after: $(basename "$file")"; extra=$((extra + 1)); }
    done
    for program in $(printf '%s\n' "${!perProgram[@]}" | sort); do
        echo "  $program: ${perProgram[$program]} identical"
    done
    # A new document (of a test added since) is listed but fails nothing.
    echo "$same identical, $differ differ, $missing missing, $extra new"
    [ "$differ" -eq 0 ] && [ "$missing" -eq 0 ]
}

case ${1:-} in
capture) shift; capture "$@" ;;
compare) shift; compare "$@" ;;
*) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
