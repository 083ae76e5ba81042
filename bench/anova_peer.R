# The R side of bench/anova.sh: the data file read with data.table (every
# line as text) and only the job's fields decoded, the three fields cut out,
# then aov(n07 ~ q01 * q02).
#
#   Rscript bench/anova_peer.R DATAFILE
suppressPackageStartupMessages(library(data.table))
args <- commandArgs(trailingOnly = TRUE)
lines <- fread(args[1], sep = "\n", header = FALSE, quote = "", strip.white = FALSE,
               colClasses = "character", showProgress = FALSE)[[1L]]
d <- data.table(q01 = factor(as.integer(substr(lines, 1, 1))),
                q02 = factor(as.integer(substr(lines, 2, 2))),
                n07 = as.numeric(substr(lines, 79, 84)))
rm(lines)
print(summary(aov(n07 ~ q01 * q02, data = d)))
