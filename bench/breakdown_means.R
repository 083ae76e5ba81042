# R data.table peer of bench/breakdown.sh: count, mean and standard deviation
# of N01-N08 within the categories of Q01, Q02 and Q03 and over the whole
# file, read from the fixed-column study the peer generator writes.
#
#   Rscript breakdown_means.R DATAFILE
suppressPackageStartupMessages(library(data.table))
args <- commandArgs(trailingOnly = TRUE)
lines <- fread(args[1], sep = "\n", header = FALSE, quote = "", strip.white = FALSE,
               colClasses = "character", showProgress = FALSE)[[1L]]
d <- data.table(q01 = as.integer(substr(lines, 1, 1)), q02 = as.integer(substr(lines, 2, 2)),
                q03 = as.integer(substr(lines, 3, 3)))
nums <- sprintf("n%02d", 1:8)
for (i in 1:8) set(d, j = nums[i], value = as.numeric(substr(lines, 43 + 6 * (i - 1), 48 + 6 * (i - 1))))
rm(lines)
n <- function(x) sum(!is.na(x))
m <- function(x) mean(x, na.rm = TRUE)
s <- function(x) sd(x, na.rm = TRUE)
print(d[, c(lapply(.SD, n), lapply(.SD, m), lapply(.SD, s)), .SDcols = nums])
for (g in c("q01", "q02", "q03"))
  print(d[, c(lapply(.SD, n), lapply(.SD, m), lapply(.SD, s)), by = g, .SDcols = nums][order(get(g))])
