# R peer of bench/fair.sh: one job over the fixed-column peer study, reading
# only the fields that job uses (data.table's fread for the lines when it is
# installed, readLines otherwise: fread has no fixed-column mode, so its
# select= has nothing to pick from), then the same statistics as Orvalis.
# The CSV jobs read the study's CSV with fread (csv-read: only that;
# csv-import: kept as R's own data file with saveRDS); csv-export reads
# every field as its type and writes them with fwrite.
#
#   Rscript fair_peer.R JOB DATAFILE
args <- commandArgs(trailingOnly = TRUE)
job <- args[1]; datafile <- args[2]
options(width = 200)
have_dt <- requireNamespace("data.table", quietly = TRUE)

if (job == "csv-read" || job == "csv-import") {
  d <- if (have_dt) data.table::fread(datafile, showProgress = FALSE) else read.csv(datafile)
  if (job == "csv-import") saveRDS(d, "r_import.rds", compress = FALSE)
  quit(save = "no")
}

# Columns of the study's fields (the peer generator's layout).
field <- function(name) {
  k <- as.integer(substring(name, 2))
  switch(substr(name, 1, 1),
    q = if (k <= 18) c(k, k) else c(19 + 2 * (k - 19), 20 + 2 * (k - 19)),
    n = c(43 + 6 * (k - 1), 48 + 6 * (k - 1)),
    s = c(91 + 10 * (k - 1), 100 + 10 * (k - 1)))
}
use <- switch(job,
  frequencies = sprintf("q%02d", 1:30),
  crosstabs = c("q01", "q02", "q11", "q12", "q19", "q25", "q30"),
  breakdown = c("q01", "q02", "q03", sprintf("n%02d", 1:8)),
  anova = c("q01", "q02", "n07"),
  ttest = c("q01", sprintf("n%02d", 1:8)),
  regress = c("n01", "n02"),
  logit = c("q01", sprintf("n%02d", 1:8)),
  probit = c("q01", sprintf("n%02d", 1:8)),
  banners = sprintf("q%02d", c(1:13, 19, 20)),
  discriminant = c("q01", sprintf("n%02d", 1:8)),
  aggregate = c("q01", sprintf("n%02d", 1:8)),
  "csv-export" = c(sprintf("q%02d", 1:30), sprintf("n%02d", 1:8), "s01", "s02"),
  sprintf("n%02d", 1:8))  # descriptives, correlate, stepwise, factor, pca, canonical

lines <- if (have_dt) {
  data.table::fread(datafile, sep = "\n", header = FALSE, quote = "", strip.white = FALSE,
                    colClasses = "character", showProgress = FALSE)[[1L]]
} else readLines(datafile)
d <- lapply(use, function(v) {
  at <- field(v); s <- substr(lines, at[1], at[2])
  switch(substr(v, 1, 1), q = as.integer(s), n = as.numeric(s), s = sub(" +$", "", s))
})
names(d) <- use
rm(lines)
d <- as.data.frame(d)
nums <- grep("^n", names(d), value = TRUE)

if (job == "frequencies") {
  for (v in use) print(table(d[[v]], useNA = "ifany"))
} else if (job == "crosstabs") {
  for (a in c("q01", "q02")) for (b in c("q11", "q12", "q19", "q25", "q30")) print(table(d[[a]], d[[b]]))
} else if (job == "descriptives") {
  print(t(sapply(d[nums], function(x) c(N = sum(!is.na(x)), Mean = mean(x, na.rm = TRUE),
        SD = sd(x, na.rm = TRUE), Min = min(x, na.rm = TRUE), Max = max(x, na.rm = TRUE)))))
} else if (job == "breakdown") {
  for (g in c("q01", "q02", "q03")) for (v in nums) {
    print(tapply(d[[v]], d[[g]], function(x) c(sum(!is.na(x)), mean(x, na.rm = TRUE), sd(x, na.rm = TRUE))))
  }
} else if (job == "anova") {
  print(summary(aov(n07 ~ factor(q01) * factor(q02), data = d)))
} else if (job == "ttest") {
  g <- d[d$q01 %in% c(1, 2), ]
  for (v in nums) print(t.test(g[[v]] ~ g$q01))
} else if (job == "correlate") {
  print(cor(d, use = "pairwise.complete.obs"))
} else if (job == "regress") {
  print(summary(lm(n02 ~ n01, d)))
} else if (job == "stepwise") {
  print(summary(lm(n01 ~ ., d)))
} else if (job == "factor" || job == "pca") {
  # The eigen of the correlations, as Orvalis and PSPP work.
  e <- eigen(cor(d, use = "complete.obs"), symmetric = TRUE)
  print(e$values)
  loadings <- e$vectors[, 1:2] %*% diag(sqrt(e$values[1:2]))
  if (job == "factor") print(varimax(loadings)$loadings) else print(e$vectors %*% diag(sqrt(e$values)))
} else if (job == "logit" || job == "probit") {
  d$high <- ifelse(d$q01 <= 3, 1, 0)
  f <- glm(high ~ n01 + n02 + n03 + n04 + n05 + n06 + n07 + n08,
           family = binomial(link = job), data = d)
  print(summary(f))
} else if (job == "banners") {
  for (a in sprintf("q%02d", 1:10)) for (b in c("q11", "q12", "q13", "q19", "q20")) print(table(d[[a]], d[[b]]))
} else if (job == "discriminant") {
  g <- d[d$q01 %in% 1:3 & complete.cases(d), ]
  fit <- MASS::lda(q01 ~ ., data = g)
  print(fit$scaling)
  print(table(g$q01, predict(fit)$class))
} else if (job == "canonical") {
  d <- na.omit(d)
  print(cancor(as.matrix(d[, 1:4]), as.matrix(d[, 5:8]))$cor)
} else if (job == "aggregate") {
  # The file is sorted on Q01, as the others read it.
  if (have_dt) {
    t <- data.table::as.data.table(d)
    print(t[, c(lapply(.SD, mean, na.rm = TRUE), lapply(.SD, sd, na.rm = TRUE), lapply(.SD, min, na.rm = TRUE),
                lapply(.SD, max, na.rm = TRUE)), by = q01, .SDcols = nums])
  } else {
    for (f in list(mean, sd, min, max)) print(sapply(d[nums], function(x) tapply(x, d$q01, f, na.rm = TRUE)))
  }
} else if (job == "csv-export") {
  if (have_dt) data.table::fwrite(d, "r_export.csv") else write.csv(d, "r_export.csv", row.names = FALSE)
} else stop("unknown job ", job)
