# The R side of bench/factor.sh: the data file read with data.table (every
# line as text) and only the job's fields decoded, the eight numeric fields cut
# out, then the principal components of their correlation matrix and varimax.
#
#   Rscript bench/factor_peer.R DATAFILE
suppressPackageStartupMessages(library(data.table))
args <- commandArgs(trailingOnly = TRUE)
lines <- fread(args[1], sep = "\n", header = FALSE, quote = "", strip.white = FALSE,
               colClasses = "character", showProgress = FALSE)[[1L]]
starts <- seq(43, 85, by = 6)
d <- as.data.table(lapply(starts, function(s) as.numeric(substr(lines, s, s + 5))))
rm(lines)
e <- eigen(cor(d, use = "complete.obs"), symmetric = TRUE)
loadings <- e$vectors[, 1:2] %*% diag(sqrt(e$values[1:2]))
print(e$values)
print(varimax(loadings)$loadings)
