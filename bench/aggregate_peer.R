# R data.table peer of bench/aggregate.sh: reads Q01 and N01-N08 of the peer
# study and aggregates by Q01 (mean, SD, minimum, maximum of each N).
#   Rscript aggregate_peer.R DATAFILE OUTFILE
args <- commandArgs(trailingOnly = TRUE)
suppressPackageStartupMessages(library(data.table))
lines <- fread(args[1], sep = "\n", header = FALSE, quote = "", strip.white = FALSE,
               colClasses = "character", showProgress = FALSE)[[1L]]
d <- data.table(q01 = as.integer(substr(lines, 1, 1)))
for (k in 1:8) set(d, j = sprintf("n%02d", k), value = as.numeric(substr(lines, 37 + 6 * k, 42 + 6 * k)))
rm(lines)
cols <- sprintf("n%02d", 1:8)
agg <- d[, c(lapply(.SD, mean, na.rm = TRUE), lapply(.SD, sd, na.rm = TRUE),
             lapply(.SD, min, na.rm = TRUE), lapply(.SD, max, na.rm = TRUE)),
         by = q01, .SDcols = cols]
fwrite(agg, args[2])
