#!/bin/sh
# The cost of a refused login try beside a checked one: the survey's login
# script (the templates password.pl and script_shared.pl, made up here as the
# generator makes them) run as a CGI server runs it, the median processor
# time (user + system) of ROUNDS tries each, and the least, taken in turns: from an address
# refused for its wrong passwords ("blocked"), from a new address past the
# survey's ceiling with the turns full ("busy"), and a wrong password from a
# new address checked on a survey below the ceiling ("checked"), beside
# starting Perl on a script of one statement ("perl"): the ratio is that of
# what each takes beyond starting Perl.
#
#   bench/login_refused.sh [ROUNDS] [TEMPLATE_FOLDER]
#
# TEMPLATE_FOLDER (default src/websurvey/templates) holds password.pl and
# script_shared.pl. Needs perl and python3 (for the child's resource usage).
set -eu

rounds=${1:-21}
repo=$(cd "$(dirname "$0")/.." && pwd)
templates=${2:-$repo/src/websurvey/templates}
work=$(mktemp -d /tmp/orvalis-bench-refused.XXXXXX)
trap 'rm -rf "$work"' EXIT
. "$repo/bench/login_survey.sh"

for survey in flood check; do
    make_login_survey "$templates" "$work" "$survey"
done

try() { # survey address times-file (survey "floor": Perl alone)
    python3 -c '
import os, sys
survey, address, work, times = sys.argv[1:]
body = b"password=wrong"
env = {"REQUEST_METHOD": "POST", "CONTENT_LENGTH": str(len(body)), "REMOTE_ADDR": address,
       "HTTP_REFERER": "http://127.0.0.1/%s/%s.htm" % (survey, survey), "PATH": "/usr/bin:/bin"}
r, w = os.pipe()
out = os.open(work + "/out", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
pid = os.fork()
if pid == 0:
    os.dup2(r, 0); os.dup2(out, 1)
    script = work + "/floor.pl" if survey == "floor" else work + "/" + survey + "/login.pl"
    os.execve("/usr/bin/perl", ["perl", script], env)
os.close(r); os.write(w, body); os.close(w)
_, _, usage = os.wait4(pid, 0)
with open(work + "/" + times + ".times", "a") as f:
    f.write("%f %f\n" % (usage.ru_utime, usage.ru_stime))
' "$1" "$2" "$work" "$3"
}
# The first try makes each index; then one address reaches its limit, and
# the flood survey passes its ceiling with the turns an hour ahead.
for survey in flood check; do try "$survey" 10.0.0.1 first; done
now=$(date +%s)
perl -MSDBM_File -MFcntl -e '
    my ($index, $now) = @ARGV;
    tie(my %h, "SDBM_File", $index, O_RDWR, 0640) or die "$index: $!";
    $h{"10.6.0.1"} = "10\t$now\t0\t0\t0\t";
    $h{"#m" . int($now / 60) % 60} = int($now / 60) . "\t100";
    $h{"#turn"} = $now + 3600;' "$work/flood/data/flood_tries" "$now"
echo '1;' > "$work/floor.pl"
n=1
while [ "$n" -le "$rounds" ]; do
    try floor 10.6.0.1 perl
    try flood 10.6.0.1 blocked
    grep -q 'tried from your address' "$work/out" || { echo "not refused as blocked" >&2; exit 1; }
    try flood "10.6.1.$n" busy
    grep -q 'being tried for this survey' "$work/out" || { echo "not refused as busy" >&2; exit 1; }
    try check "10.6.2.$n" checked
    grep -q 'That password is not known' "$work/out" || { echo "not checked" >&2; exit 1; }
    n=$((n + 1))
done
# The median and the least of a kind's processor times, in ms.
median() { awk '{ print ($1 + $2) * 1000 }' "$1" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
least() { awk '{ print ($1 + $2) * 1000 }' "$1" | sort -n | head -1; }
ratio() { echo "$1 $2 $3" | awk '{ printf "%.2f", ($1 - $2) / ($3 - $2) }'; }
for f in median least; do
    p=$($f "$work/perl.times"); b=$($f "$work/blocked.times"); q=$($f "$work/busy.times"); c=$($f "$work/checked.times")
    echo "login try, $f processor time: blocked $b ms, busy $q ms, checked $c ms, starting Perl $p ms;" \
        "beyond starting Perl blocked/checked $(ratio "$b" "$p" "$c"), busy/checked $(ratio "$q" "$p" "$c")"
done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
