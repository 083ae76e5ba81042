#!/usr/bin/env python3
"""Option texts as the batch runner reads them: each text below runs through
orvalis-run beside the same options written plainly and beside the text
without the option. The text must give the plain form's document, and the
plain form must differ from the one without the option (the option does
something there). A key stands anywhere, also inside a longer code, another
key's value or a quoted heading; a number after "= " skips the blank; a
first-character key reads the blank; the weight is the first WT=.

    option_texts_test.py ORVALIS_RUN EXAMPLES"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

RUN = sys.argv[1]
EXAMPLES = sys.argv[2]
P = ("NEW (N2) PROMOTER\nCOMPUTE PROMOTER = RECOMMEND\nRECODE PROMOTER (0-8=0)(9-10=1)\n")
G = ("NEW (N2) GROUP\nLABELS GROUP (1=Detractor)(2=Passive)(3=Promoter)\n"
     "COMPUTE GROUP = RECOMMEND\nRECODE GROUP (0-6=1)(7-8=2)(9-10=3)\n")
rows = [
    # name, data lines, procedure line, text, plain, without
    ("LOGIT IT= 1", P, "LOGIT PROMOTER OVERALL QUALITY STAFF AGE", "IT= 1", "IT=1", ""),
    ("PROBIT IT= 1", P, "PROBIT PROMOTER OVERALL QUALITY STAFF AGE", "IT= 1", "IT=1", ""),
    ("CLUSTER NC= 2", "", "CLUSTER OVERALL QUALITY STAFF VALUE", "TY=5 NC= 2", "TY=5 NC=2", "TY=5"),
    ("PCA DP= 5", "", "PCA OVERALL QUALITY STAFF VALUE AGE", "DP= 5", "DP=5", ""),
    ("FACTOR DP= 5", "", "FACTOR OVERALL QUALITY STAFF VALUE RECOMMEND", "DP= 5", "DP=5", ""),
    ("CANONICAL DP= 5", "", "CANONICAL OVERALL QUALITY STAFF VALUE WITH RECOMMEND AGE CUSTYEARS", "DP= 5", "DP=5", ""),
    ("REGRESS DP= 5", "", "REGRESS RECOMMEND OVERALL QUALITY", "DP= 5", "DP=5", ""),
    ("FREQUENCIES M1= 3", "", "FREQUENCIES OVERALL", "ME=S M1= 3", "ME=S M1=3", "ME=S"),
    ("DESCRIPTIVE DP= 4", "", "DESCRIPTIVE OVERALL AGE", "DP= 4", "DP=0", ""),
    ("CORRELATE DP= 5", "", "CORRELATE OVERALL QUALITY STAFF", "DP= 5", "DP=0", ""),
    ("FREQUENCIES OA=Y XPT=Y", "", "FREQUENCIES OVERALL QUALITY STAFF VALUE", "OA=Y XPT=Y", "OA=Y PT=Y", "OA=Y"),
    ("DISCRIMINANT XFE=.01 XFR=.005", G, "DISCRIMINANT GROUP OVERALL QUALITY STAFF VALUE AGE CUSTYEARS",
     "ST=Y XFE=.01 XFR=.005", "ST=Y FE=.01 FR=.005", "ST=Y"),
    ("PCA XMS=Y", "", "PCA OVERALL QUALITY STAFF VALUE AGE", "XMS=Y", "MS=Y", ""),
    ("LOGIT DS=YIT=1", P, "LOGIT PROMOTER OVERALL QUALITY STAFF AGE", "DS=YIT=1", "DS=Y IT=1", "DS=Y"),
    ("CLUSTER TD=NNC=2", "", "CLUSTER OVERALL QUALITY STAFF VALUE", "TY=5 TD=NNC=2", "TY=5 TD=N NC=2", "TY=5 TD=N"),
    ("FREQUENCIES PN=YM1=3", "", "FREQUENCIES OVERALL", "ME=S PN=YM1=3", "ME=S PN=Y M1=3", "ME=S PN=Y"),
    ("DESCRIPTIVE MI=YDP=4", "", "DESCRIPTIVE OVERALL AGE", "MI=YDP=4", "MI=Y DP=4", "MI=Y"),
    ("LIST SH=\"Heading CB=Y\"", "", "LIST ID REGION OVERALL", "SH=\"Heading CB=Y\"", "CB=Y SH=\"Heading CB=Y\"", "SH=\"Heading\""),
    ("BANNERS SH=\"Base PP=Y note\"", "", "BANNERS OVERALL, QUALITY BY GENDER, REGION", "SH=\"Base PP=Y note\"",
     "PP=Y SH=\"Base PP=Y note\"", "PP=N SH=\"Base PP=Y note\""),
    ("FREQUENCIES XWT=(V9)", "", "FREQUENCIES OVERALL", "XWT=(V9)", "WT=(V9)", ""),
    ("FREQUENCIES DP=2WT=(V9)", "", "FREQUENCIES OVERALL", "DP=2WT=(V9)", "DP=2 WT=(V9)", "DP=2"),
]

def run(work, name, data, proc, options):
    study = os.path.join(work, name)
    shutil.copytree(EXAMPLES, study)
    home = os.path.join(work, name + "-home")
    os.makedirs(home)
    pro = os.path.join(study, "job.pro")
    lines = "STUDY Satisfaction\nTITLE Check\n" + data + ("OPTIONS " + options + "\n" if options else "") + proc + "\n..\n"
    with open(pro, "w", newline="\r\n") as f:
        f.write(lines)
    env = dict(os.environ, ORVALIS_HOME=home)
    r = subprocess.run([RUN, pro], cwd=study, env=env, capture_output=True, text=True)
    docs = sorted(glob.glob(os.path.join(study, "**", "*.rtf"), recursive=True) +
                  glob.glob(os.path.join(home, "**", "*.rtf"), recursive=True))
    text = ""
    for d in docs:
        with open(d, "rb") as f:
            text += f.read().decode("latin-1")
    # Dates and times in the document heading.
    text = re.sub(r"\d{1,2}:\d\d(:\d\d)?( [AP]M)?", "T", text)
    text = re.sub(r"\d{1,2}/\d{1,2}/\d{2,4}", "D", text)
    text = re.sub(r"\\creatim[^}]*", "", text)
    return r.returncode, text, r.stderr, docs

work = tempfile.mkdtemp(prefix="orvalis-option-texts.")
failed = 0
for i, (name, data, proc, text, plain, without) in enumerate(rows):
    a = run(work, "t%d" % i, data, proc, text)
    b = run(work, "p%d" % i, data, proc, plain)
    c = run(work, "w%d" % i, data, proc, without)
    same = a[1] == b[1] and a[1] != ""
    differs = b[1] != c[1]
    ok = same and differs
    failed += not ok
    print("%-34s %s  (text = plain: %s; plain differs from without: %s; exit %d/%d/%d; %d docs)" % (
        name, "ok" if ok else "FAIL", same, differs, a[0], b[0], c[0], len(a[3])))
    if not ok and a[2]:
        print("   stderr:", a[2][:300])
if failed:
    print("the runs are kept in", work)
    sys.exit(1)
shutil.rmtree(work, ignore_errors=True)
print("every option text reads as its plain form")
