#!/bin/sh
# The cost of one login try of the survey's login script (the templates
# password.pl and script_shared.pl, made up here as the generator makes them)
# with none and with RECORDS addresses in its tries index (members who logged
# in that day, read from an older script's tries file), run as a CGI server
# runs it: the median processor time (user + system) of ROUNDS wrong and
# ROUNDS right passwords from new addresses, taken in turns on both.
#
#   bench/login_tries.sh [RECORDS] [ROUNDS]
#
# Needs perl and GNU time.
set -eu

records=${1:-100000}
rounds=${2:-9}
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/orvalis-bench-login.XXXXXX)
trap 'rm -rf "$work"' EXIT
. "$repo/bench/login_survey.sh"

for survey in busy quiet; do
    make_login_survey "$repo/src/websurvey/templates" "$work" "$survey"
done
perl -e 'my $t = time - 600; printf "+127.1.%d.%d\t0\t%d\n", $_ / 256, $_ % 256, $t for 0 .. $ARGV[0] - 1' \
    "$records" > "$work/busy/data/busy_tries.txt"

try() { # survey address password
    body="password=$3"
    printf '%s' "$body" | env -i REQUEST_METHOD=POST CONTENT_LENGTH=${#body} REMOTE_ADDR="$2" \
        HTTP_REFERER="http://127.0.0.1/$1/$1.htm" /usr/bin/time -f '%U %S' -a -o "$work/$1.times" \
        perl "$work/$1/login.pl" > /dev/null
}
# The first try reads the old file into the index.
for survey in busy quiet; do try "$survey" 10.0.0.1 right; : > "$work/$survey.times"; done
n=1
while [ "$n" -le "$rounds" ]; do
    for survey in busy quiet; do
        try "$survey" "10.9.$n.1" wrong
        try "$survey" "10.9.$n.2" right
    done
    n=$((n + 1))
done
median() { awk '{ print ($1 + $2) * 1000 }' "$1" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "login try, median processor time: $(median "$work/busy.times") ms with $records addresses, $(median "$work/quiet.times") ms with none"
