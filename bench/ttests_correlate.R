# R data.table version of the TTEST and CORRELATE benchmark jobs, reading
# the lines of the peer benchmark study with fread and decoding only the
# fields of the job (q01 and n01-n08 for ttest, n01-n08 for correlate), then:
#   ttest:     t.test(var.equal = TRUE) of n01-n08 between q01 = 1 and q01 = 2
#   correlate: cor() of n01-n08 with pairwise deletion, with n and p per pair
#
#   Rscript ttests_correlate.R ttest|correlate DATAFILE LAYOUT.TSV
args <- commandArgs(trailingOnly = TRUE)
job <- args[1]; datafile <- args[2]
lay <- read.delim(args[3], stringsAsFactors = FALSE)
suppressPackageStartupMessages(library(data.table))
lay <- lay[lay$kind == "num" | (job == "ttest" & lay$name == "q01"), ]
lines <- fread(datafile, sep = "\n", header = FALSE, quote = "", strip.white = FALSE,
               colClasses = "character", showProgress = FALSE)[[1L]]
d <- vector("list", nrow(lay)); names(d) <- lay$name
for (i in seq_len(nrow(lay))) {
  s <- substr(lines, lay$start[i], lay$end[i])
  d[[i]] <- switch(lay$kind[i], cat = as.integer(s), num = as.numeric(s), str = s)
}
rm(lines)
setDT(d)
nums <- lay$name[lay$kind == "num"]
if (job == "ttest") {
  for (v in nums) {
    x <- d[q01 == 1L][[v]]; y <- d[q01 == 2L][[v]]
    t <- t.test(x, y, var.equal = TRUE)
    cat(sprintf("%s %d %.4f %.4f %d %.4f %.6f %.0f %.4f\n", v, sum(!is.na(x)), mean(x, na.rm = TRUE),
                sd(x, na.rm = TRUE), sum(!is.na(y)), mean(y, na.rm = TRUE), t$statistic, t$parameter, t$p.value))
  }
} else if (job == "correlate") {
  m <- as.matrix(d[, ..nums])
  r <- cor(m, use = "pairwise.complete.obs")
  n <- crossprod(!is.na(m))
  t <- r * sqrt((n - 2) / (1 - r^2))
  p <- 2 * pt(-abs(t), n - 2)
  print(round(r, 3)); print(n); print(round(p, 3))
} else stop("unknown job ", job)
