# The R side of bench/discriminant.sh: the data file read with data.table
# (every line as text, only the fields of the job decoded), q01 and the eight
# numeric fields cut out, the records of groups 1-3 kept, then MASS::lda
# with its classification of the cases.
#
#   Rscript bench/discriminant_peer.R DATAFILE
suppressPackageStartupMessages({
    library(data.table)
    library(MASS)
})
args <- commandArgs(trailingOnly = TRUE)
lines <- fread(args[1], sep = "\n", header = FALSE, quote = "", strip.white = FALSE,
               colClasses = "character", showProgress = FALSE)[[1L]]
starts <- seq(43, 85, by = 6)
d <- as.data.table(lapply(starts, function(s) as.numeric(substr(lines, s, s + 5))))
setnames(d, sprintf("n%02d", 1:8))
d[, g := as.integer(substr(lines, 1, 1))]
rm(lines)
d <- d[g %in% 1:3 & complete.cases(d)]
fit <- lda(g ~ ., data = d)
print(fit$svd^2 * 2 / (nrow(d) - 3))
print(fit$scaling)
print(table(d$g, predict(fit)$class))
