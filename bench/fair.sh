#!/bin/sh
# The fair side-by-side run: every job of Orvalis, GNU PSPP and R over the
# peer benchmark study, each tool pinned to one core, each peer decoding only
# the fields its job uses, ROUNDS rounds with the tools taking turns; the
# medians go into one table, with Orvalis on all cores as a separate column
# and `cat` of the same file as the floor.
#
#   bench/fair.sh [RECORDS] [ROUNDS] [JOB...]
#
# RECORDS (default 1000000) records are generated once into $BENCH_DATA
# (default /tmp/orvalis-bench-fair) by the peer benchmark's generator (see
# peer_study.sh). ROUNDS defaults to 3. JOBs (default all): frequencies
# crosstabs descriptives breakdown anova ttest correlate regress stepwise
# factor pca logit probit (GNU PSPP has no PROBIT: "-" in its columns).
# BENCH_CORE (default 1) is the core the one-core runs are pinned to (taskset). The table is printed and written to $BENCH_DATA/fair.txt.
# Needs: the built orvalis-run (make), python3, pspp, Rscript (data.table
# when installed, base R otherwise), GNU time, taskset.
set -eu

records=${1:-1000000}
rounds=${2:-3}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
jobs=${*:-frequencies crosstabs descriptives breakdown anova ttest correlate regress stepwise factor pca logit probit}
core=${BENCH_CORE:-1}
data=${BENCH_DATA:-/tmp/orvalis-bench-fair}
. "$(dirname "$0")/peer_study.sh"
. "$repo/bench/timing.sh"
export BENCH_CORE="$core"

# A DATA LIST of only the named fields, from the generator's layout.
data_list() {
    awk -v want=" $* " 'NR > 1 && index(want, " " $1 " ") {
        f = f " " $1 " " $2 (($3 > $2) ? "-" $3 : "") (($4 == "num") ? " (2)" : "")
    } END { print "DATA LIST FIXED FILE='"'"'data.dat'"'"' RECORDS=1 /" f "." }' "$peer/layout.tsv"
}
q_all="q01 q02 q03 q04 q05 q06 q07 q08 q09 q10 q11 q12 q13 q14 q15 q16 q17 q18 q19 q20 q21 q22 q23 q24 q25 q26 q27 q28 q29 q30"
n_all="n01 n02 n03 n04 n05 n06 n07 n08"

# job NAME: writes NAME.pro and NAME.sps into $data and sets `title`.
job() {
    pro=$data/$1.pro
    sps=$data/$1.sps
    case $1 in
    frequencies)
        title="FREQUENCIES of 30 variables"
        printf 'STUDY Big\nOPTIONS TF=A PN=Y CP=Y CC=D\nFREQUENCIES %s\n..\n' "$(echo "$q_all" | tr a-z A-Z)" > "$pro"
        { data_list $q_all; echo "FREQUENCIES /VARIABLES=q01 TO q30 /STATISTICS=NONE."; } > "$sps" ;;
    crosstabs)
        title="CROSSTABS, 10 tables"
        printf 'STUDY Big\nOPTIONS CC=D PF=N ST=N\nCROSSTABS Q01 Q02 BY Q11 Q12 Q19 Q25 Q30\n..\n' > "$pro"
        { data_list q01 q02 q11 q12 q19 q25 q30; echo "CROSSTABS /TABLES=q01 q02 BY q11 q12 q19 q25 q30."; } > "$sps" ;;
    descriptives)
        title="DESCRIPTIVE of 8 variables"
        printf 'STUDY Big\nTITLE Numeric variables\nOPTIONS OA=Y ST=(NC ME US MI MA) DP=2\nDESCRIPTIVE N01-N08\n..\n' > "$pro"
        { data_list $n_all; echo "DESCRIPTIVES n01 TO n08."; } > "$sps" ;;
    breakdown)
        title="BREAKDOWN, 8 by 3"
        printf 'STUDY Big\nTITLE Numeric variables by (#)\nOPTIONS DP=2 L1=100 LW=2 CS=.1 LJ=R\nBREAKDOWN N01-N08 BY Q01 Q02 Q03\n..\n' > "$pro"
        { data_list q01 q02 q03 $n_all
          echo "MEANS TABLES=n01 TO n08 BY q01 /n01 TO n08 BY q02 /n01 TO n08 BY q03 /CELLS=COUNT MEAN STDDEV."; } > "$sps" ;;
    anova)
        title="ANOVA, two factors"
        printf 'STUDY Big\nTITLE Score by two factors\nOPTIONS DS=Y CC=D CF=.05 CT=.05 DP=2 F1=F F2=F\nANOVA (4) N07 (Q01) (Q02)\n..\n' > "$pro"
        { data_list q01 q02 n07; echo "GLM n07 BY q01 q02."; } > "$sps" ;;
    ttest)
        title="TTEST, 8 variables"
        printf 'STUDY Big\nTITLE Numeric variables by Q01\nOPTIONS DP=2 LJ=R\nTTEST N01-N08 BY Q01 = (1)(2)\n..\n' > "$pro"
        { data_list q01 $n_all; echo "T-TEST GROUPS=q01(1,2) /VARIABLES=n01 TO n08."; } > "$sps" ;;
    correlate)
        title="CORRELATE, 8 variables"
        printf 'STUDY Big\nTITLE Numeric variables\nOPTIONS SC=Y CC=Y NC=Y PR=Y DP=3\nCORRELATE N01-N08\n..\n' > "$pro"
        { data_list $n_all; echo "CORRELATIONS /VARIABLES=n01 TO n08 /PRINT=TWOTAIL NOSIG /MISSING=PAIRWISE."; } > "$sps" ;;
    regress)
        title="REGRESS N02 on N01"
        printf 'STUDY Big\nTITLE N02 on N01\nOPTIONS TX=H TY=H ST=Y DP=4 CL=95\nREGRESS N02 N01\n..\n' > "$pro"
        { data_list n01 n02; echo "REGRESSION /VARIABLES=n01 /DEPENDENT=n02 /STATISTICS=COEFF R ANOVA."; } > "$sps" ;;
    stepwise)
        title="STEPWISE N01 on 7"
        printf 'STUDY Big\nTITLE N01 on N02 to N08\nOPTIONS FE=4 FR=3.9 SL=100 DP=4 CL=95 PS=Y ST=Y RS=Y RC=Y\nSTEPWISE N01 N02 N03 N04 N05 N06 N07 N08\n..\n' > "$pro"
        { data_list $n_all
          echo "REGRESSION /VARIABLES=n02 n03 n04 n05 n06 n07 n08 /DEPENDENT=n01 /STATISTICS=COEFF R ANOVA."; } > "$sps" ;;
    factor)
        title="FACTOR, 2 factors"
        printf 'STUDY Big\nTITLE Structure of the numeric variables\nOPTIONS DS=Y PC=Y TY=V DI=1 EX=1 NF=2 IT=1000 TL=.00001 RF=.1 DP=3\nFACTOR N01 N02 N03 N04 N05 N06 N07 N08\n..\n' > "$pro"
        { data_list $n_all; echo "FACTOR /VARIABLES=n01 TO n08 /EXTRACTION=PC /CRITERIA=FACTORS(2) /ROTATION=VARIMAX."; } > "$sps" ;;
    pca)
        title="PCA of 8 variables"
        printf 'STUDY Big\nTITLE Principal components of N01-N08\nOPTIONS PC=A DP=4\nPCA N01 N02 N03 N04 N05 N06 N07 N08\n..\n' > "$pro"
        { data_list $n_all; echo "FACTOR /VARIABLES=n01 TO n08 /EXTRACTION=PC /PRINT=INITIAL EXTRACTION."; } > "$sps" ;;
    logit)
        title="LOGIT, 8 predictors"
        printf 'STUDY Big\nTITLE Logistic regression of Q01 in 1-3\nNEW (N1) HIGH\nCOMPUTE HIGH = Q01\nRECODE HIGH (1-3=1)(4-9=0)\nOPTIONS DP=4 CT=Y\nLOGIT HIGH N01 N02 N03 N04 N05 N06 N07 N08\n..\n' > "$pro"
        { data_list q01 $n_all
          echo "RECODE q01 (1 thru 3=1) (4 thru 9=0) INTO high."
          echo "LOGISTIC REGRESSION high WITH n01 n02 n03 n04 n05 n06 n07 n08."; } > "$sps" ;;
    probit)
        title="PROBIT, 8 predictors"
        printf 'STUDY Big\nTITLE Probit regression of Q01 in 1-3\nNEW (N1) HIGH\nCOMPUTE HIGH = Q01\nRECODE HIGH (1-3=1)(4-9=0)\nOPTIONS DP=4 CT=Y\nPROBIT HIGH N01 N02 N03 N04 N05 N06 N07 N08\n..\n' > "$pro"
        rm -f "$sps" ;;
    *) echo "unknown job: $1" >&2; exit 1 ;;
    esac
}

cd "$data"
export ORVALIS_HOME="$data/home" QT_QPA_PLATFORM=offscreen
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for j in $jobs; do
    job "$j"
    for t in cat one all pspp r; do : > "$j.$t.times"; done
done
# A warm page cache for everyone.
cat data.dat > /dev/null
i=0
while [ "$i" -lt "$rounds" ]; do
    for j in $jobs; do
        timed sh -c "cat data.dat > /dev/null" >> "$j.cat.times"
        timed "$runner" -o "$data/$j-1.rtf" "$data/$j.pro" >> "$j.one.times"
        timed_all_cores "$runner" -o "$data/$j-n.rtf" "$data/$j.pro" >> "$j.all.times"
        [ ! -f "$j.sps" ] || timed pspp "$j.sps" -o "$j.pspp.txt" >> "$j.pspp.times"
        timed Rscript "$repo/bench/fair_peer.R" "$j" data.dat >> "$j.r.times"
    done
    i=$((i + 1))
done

r_reader=base
Rscript -e 'quit(status = !requireNamespace("data.table", quietly = TRUE))' 2>/dev/null && r_reader=data.table
{
    echo "$records records ($(wc -c < data.dat) bytes), median of $rounds rounds; one-core runs pinned to core $core"
    echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors); R reads with $r_reader"
    echo
    printf '| %-28s | %8s | %8s | %8s | %8s | %8s | %8s | %8s | %7s | %7s | %9s |\n' job "cat s" "Orvalis" "MiB" \
        "all cores" "PSPP s" "MiB" "R s" "PSPP/O" "R/O" "O/cat"
    printf '|%s|\n' "---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:"
    for j in $jobs; do
        job "$j"
        echo "$title|$(median "$j.cat.times")|$(median "$j.one.times")|$(median "$j.all.times")|$([ ! -s "$j.pspp.times" ] || median "$j.pspp.times")|$(median "$j.r.times")"
    done | awk -F'|' '{
        split($2, c, " "); split($3, o, " "); split($4, a, " "); split($5, p, " "); split($6, r, " ")
        ps = $5 == "" ? "-" : sprintf("%.2f", p[1]); pm = $5 == "" ? "-" : sprintf("%.1f", p[2] / 1024)
        pr = $5 == "" || o[1] <= 0 ? "-" : sprintf("%.1fx", p[1] / o[1])
        printf "| %-28s | %8.3f | %8.2f | %8.1f | %8.2f | %8s | %8s | %8.2f | %7s | %6.1fx | %8.1fx |\n",
            $1, c[1], o[1], o[2] / 1024, a[1], ps, pm, r[1],
            pr, (o[1] > 0 ? r[1] / o[1] : 0), (c[1] > 0 ? o[1] / c[1] : 0)
    }'
    echo
    echo "Orvalis: orvalis-run pinned to one core (MiB its peak); all cores: the same run unpinned."
    echo "PSPP and R: pinned to the same core, reading only the fields of the job; O/cat: Orvalis over cat of the file."
} | tee "$data/fair.txt"
