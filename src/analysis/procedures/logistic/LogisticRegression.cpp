#include "analysis/procedures/logistic/LogisticRegression.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/CaseReader.h"
#include "analysis/procedures/FittedSample.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/SavedLines.h"
#include "analysis/procedures/SplitDataPass.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/logistic/BinaryModelFile.h"
#include "analysis/procedures/logistic/LogisticOptions.h"
#include "analysis/stats/Distributions.h"
#include "analysis/stats/LogitModelMath.h"
#include "analysis/stats/ScaledAdd.h"
#include "analysis/stats/Separation.h"
#include "base/CpuClones.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "study/CodebookTables.h"
#include "study/DataFileReader.h"

namespace {

using stats::BinaryLink;

// The bytes of the fitted sample held in memory; the rest goes to work files.
// 30 MiB: with the rest of a run the peak stays below 64 MiB.
constexpr std::size_t kDefaultCaseMemory = std::size_t{30} << 20;
std::atomic<std::size_t> gCaseMemory{kDefaultCaseMemory};
std::atomic<std::size_t> gBlockRows{FittedSample::kDefaultBlockRows};

using stats::AddScaled;

// What the rows of one part add to an estimation pass, apart from the score
// and the information (plain arrays: the score, then the information's upper
// triangle row by row).
struct RowSums {
    double LogLikelihood = 0;
    double ExtremeCases = 0;
    std::array<std::array<double, 11>, 2> Classes{};
    std::optional<double> LastProbability;
    // LOGIT's log likelihood in parts: minus the sum of each case's weight
    // times the linear part of its outcome's log probability, the sum of the
    // logs of 1 + e^-|eta| of the weighted cases, and the product of 1 +
    // e^-|eta| of the cases of weight 1 (a log taken only every
    // kTailFactors of them; each factor is at most 2, so the product cannot
    // overflow).
    static constexpr int kTailFactors = 64;
    double Linear = 0;
    double Tails = 0;
    double TailProduct = 1;
    int TailFactors = 0;
    // The log likelihood of the parts gathered (LOGIT).
    void FinishLogit() {
        Tails += std::log(TailProduct);
        TailProduct = 1;
        TailFactors = 0;
        LogLikelihood = -(Linear + Tails);
    }
};

// A fitted probability this close to 0 or 1 is a case predicted with
// certainty: a sign that the predictors may separate the outcome (then
// tested on the data).
constexpr double kCertainty = 1e-6;

// The rows' x (1, then the independent variables) are copied out of the
// columns a run of rows ahead: a row's x, written value by value, is read in
// vectors only once those writes are done with, not while they are still on
// their way to memory.
constexpr std::size_t kRowRun = 32;

// Four doubles in a vector (two halves where the processor has no wider
// vectors): every operation works on each element as it would on a double.
// Copied from and to the doubles (which need not be aligned for vectors);
// no vector is passed to or returned from a call.
using Doubles4 = double __attribute__((vector_size(32)));
using Bits4 = unsigned long long __attribute__((vector_size(32)));
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int __attribute__((vector_size(16)));
[[gnu::always_inline]] inline void Load4(Doubles4& v, const double* p) {
    std::memcpy(&v, p, sizeof v);
}
[[gnu::always_inline]] inline void Store4(double* p, const Doubles4& v) {
    std::memcpy(p, &v, sizeof v);
}

template <std::size_t M>
[[gnu::always_inline]] inline void CopyRowRun(const double* const* columns, std::size_t from,
                                              std::size_t rows, std::size_t mm, double* xs,
                                              std::size_t stride) {
    for (std::size_t r = 0; r < rows; ++r) {
        double* x = xs + r * stride;
        x[0] = 1;
#pragma GCC unroll 16
        for (std::size_t i = 1; i < mm; ++i)
            x[i] = columns[i][from + r];
    }
}

// Where a run of rows' x are copied to: on the stack where m is known when
// compiled (M), else on the heap.
template <std::size_t M> struct RowRunBuffer {
    explicit RowRunBuffer(std::size_t mm) {
        if (M == 0) {
            Wide.resize(kRowRun * mm);
            Rows = Wide.data();
            Stride = mm;
        }
    }
    double Run[M != 0 ? kRowRun * M : 1];
    std::vector<double> Wide;
    double* Rows = Run;
    std::size_t Stride = M != 0 ? M : 1;
};

// A row's score and information: s times x, and h times the products of x.
template <std::size_t M>
[[gnu::always_inline]] inline void AddRowTerms(const double* x, std::size_t mm, double s, double h,
                                               double* score, double* information) {
    AddScaled(score, s, x, mm);
    // Unrolled where m is known: each row's length is then known too.
#pragma GCC unroll 16
    for (std::size_t i = 0; i < mm; ++i)
        AddScaled(information + i * mm + i, h * x[i], x + i, mm - i);
}

// The fit's certainty mark, the classification and the last probability of
// a row with fitted P1 `p1`.
[[gnu::always_inline]] inline void AddRowClass(RowSums& sums, double p1, bool one, double w) {
    if (std::min(p1, 1 - p1) < kCertainty) sums.ExtremeCases += w;
    // Bands of a tenth; the probability as a single-precision value (in
    // [0, 1] the plain conversion, without a call).
    const double single =
        p1 >= 0 && p1 <= 1 ? static_cast<double>(static_cast<float>(p1)) : static_cast<double>(ToSingle(p1));
    const int band = std::clamp(static_cast<int>(std::floor((single + 0.1) * 10)), 1, 10);
    sums.Classes[one ? 1 : 0][static_cast<std::size_t>(band)] += w;
    sums.LastProbability = p1;
}

// Adds `count` rows of the fitted sample (columns[0]: the signed weights,
// columns[1..]: the independent variables) at the coefficients `beta` (m of
// them, the constant first) for PROBIT. `M` is m where it is known when
// compiled, so that the loops over the terms unroll; 0 where it is not.
template <std::size_t M>
[[gnu::always_inline]] inline void AddProbitRowsOf(const double* beta, std::size_t m,
                                                   const double* const* columns, std::size_t count,
                                                   double* score, double* information, RowSums& sums) {
    const std::size_t mm = M != 0 ? M : m;
    RowRunBuffer<M> buffer(mm);
    double* const xs = buffer.Rows;
    const std::size_t stride = M != 0 ? M : buffer.Stride;
    for (std::size_t from = 0; from < count; from += kRowRun) {
        const std::size_t rows = std::min(kRowRun, count - from);
        CopyRowRun<M>(columns, from, rows, mm, xs, stride);
        for (std::size_t r = 0; r < rows; ++r) {
            const double* x = xs + r * stride;
            const double stored = columns[0][from + r];
            const double w = std::abs(stored);
            const double y = stored > 0 ? 1 : 0;
            double eta = 0;
#pragma GCC unroll 16
            for (std::size_t i = 0; i < mm; ++i)
                eta += beta[i] * x[i];
            const stats::LinkValues v = stats::EvaluateBinaryLink(BinaryLink::Probit, eta);
            sums.LogLikelihood += w * (y == 1 ? v.LogP1 : v.LogP0);
            AddRowTerms<M>(x, mm, w * v.ScoreWeight(y), w * v.InformationWeight, score, information);
            AddRowClass(sums, v.P1, y == 1, w);
        }
    }
}

// The same for LOGIT, a run of rows at a time: first the run's linear
// predictors and link values, each row's with the operations of one row at a
// time (term by term over the run's rows), then each row's additions in row
// order. P1 = 1 / (1 + e^-eta) comes from e = e^-|eta| alone: the likelier
// outcome has 1 / (1 + e), the other e / (1 + e), both without cancellation
// however far eta is in a tail. The score weight is y - P1, the information
// weight P1 P0, and the outcome's log probability minus (its linear part +
// log(1 + e)).
template <std::size_t M>
[[gnu::always_inline]] inline void AddLogitRowsOf(const double* beta, std::size_t m,
                                                  const double* const* columns, std::size_t count,
                                                  double* score, double* information, RowSums& sums) {
    const std::size_t mm = M != 0 ? M : m;
    RowRunBuffer<M> buffer(mm);
    double* const xs = buffer.Rows;
    const std::size_t stride = M != 0 ? M : buffer.Stride;
    // The last run, shorter than kRowRun, goes through a copy padded with
    // zeros, so that every run's loops over its rows have the same length.
    std::vector<double> padded;
    std::vector<const double*> paddedColumns;
    alignas(32) double eta[kRowRun], e[kRowRun], s[kRowRun], h[kRowRun], p1s[kRowRun], linear[kRowRun],
        onePlus[kRowRun], certain[kRowRun];
    alignas(16) int bands[kRowRun];
    for (std::size_t from = 0; from < count; from += kRowRun) {
        const std::size_t rows = std::min(kRowRun, count - from);
        CopyRowRun<M>(columns, from, rows, mm, xs, stride);
        const double* const* at = columns;
        std::size_t first = from;
        if (rows < kRowRun) {
            padded.assign(mm * kRowRun, 0.0);
            paddedColumns.resize(mm);
            for (std::size_t i = 0; i < mm; ++i) {
                std::copy(columns[i] + from, columns[i] + from + rows,
                          padded.begin() + static_cast<std::ptrdiff_t>(i * kRowRun));
                paddedColumns[i] = padded.data() + i * kRowRun;
            }
            at = paddedColumns.data();
            first = 0;
        }
        // Four rows at a time in vectors: each row's element gets the very
        // operations it would get alone.
        for (std::size_t r = 0; r < kRowRun; r += 4)
            Store4(eta + r, Doubles4{} + beta[0] * 1.0);
        for (std::size_t i = 1; i < mm; ++i) {
            const double b = beta[i];
            const double* c = at[i] + first;
#pragma GCC unroll 8
            for (std::size_t r = 0; r < kRowRun; r += 4) {
                Doubles4 sum, x;
                Load4(sum, eta + r);
                Load4(x, c + r);
                Store4(eta + r, sum + b * x);
            }
        }
        for (std::size_t r = 0; r < kRowRun; ++r)
            e[r] = std::exp(-std::abs(eta[r]));
        const double* stored = at[0] + first;
        for (std::size_t r = 0; r < kRowRun; r += 4) {
            Doubles4 signedWeight, ex, t;
            Load4(signedWeight, stored + r);
            Load4(ex, e + r);
            Load4(t, eta + r);
            // The magnitude, as std::abs gives it: the sign bit cleared.
            const Doubles4 w =
                __builtin_bit_cast(Doubles4, __builtin_bit_cast(Bits4, signedWeight) & (~Bits4{} >> 1));
            const auto one = signedWeight > 0;
            const Doubles4 plus = 1 + ex;
            const Doubles4 likelier = 1 / plus;
            const Doubles4 other = ex / plus;
            const auto up = t >= 0;
            const Doubles4 p1 = up ? likelier : other;
            const Doubles4 p0 = up ? other : likelier;
            Store4(s + r, w * (one ? p0 : -p1));
            Store4(h + r, w * (p1 * p0));
            // std::max(x, 0.0) as it is written: x unless x < 0.
            const Doubles4 below = -t < 0 ? Doubles4{} : -t, above = t < 0 ? Doubles4{} : t;
            Store4(linear + r, w * (one ? below : above));
            Store4(p1s + r, p1);
            Store4(onePlus + r, plus);
            // As AddRowClass has them for a P1 in [0, 1] (the only kind the
            // additions below take from here): the certainty mark, and the
            // band of P1 as a single-precision value, where floor is the
            // plain conversion (the argument is at least 1).
            const Doubles4 complement = 1 - p1;
            const Doubles4 least = complement < p1 ? complement : p1;
            Store4(certain + r, least < kCertainty ? Doubles4{} + 1 : Doubles4{});
            const Doubles4 single = __builtin_convertvector(__builtin_convertvector(p1, Floats4), Doubles4);
            Ints4 band = __builtin_convertvector((single + 0.1) * 10, Ints4);
            band = band < 1 ? Ints4{} + 1 : band;
            band = band > 10 ? Ints4{} + 10 : band;
            std::memcpy(bands + r, &band, sizeof band);
        }
        for (std::size_t r = 0; r < rows; ++r) {
            const double w = std::abs(stored[r]);
            sums.Linear += linear[r];
            if (w == 1) {
                sums.TailProduct *= onePlus[r];
                if (++sums.TailFactors == RowSums::kTailFactors) {
                    sums.Tails += std::log(sums.TailProduct);
                    sums.TailProduct = 1;
                    sums.TailFactors = 0;
                }
            } else {
                sums.Tails += w * std::log1p(e[r]);
            }
            AddRowTerms<M>(xs + r * stride, mm, s[r], h[r], score, information);
            if (p1s[r] >= 0 && p1s[r] <= 1) {
                if (certain[r] != 0) sums.ExtremeCases += w;
                sums.Classes[stored[r] > 0 ? 1 : 0][static_cast<std::size_t>(bands[r])] += w;
            } else {
                AddRowClass(sums, p1s[r], stored[r] > 0, w);
            }
        }
        if (rows > 0) sums.LastProbability = p1s[rows - 1];
    }
}

// Wider vectors where the processor has them: the same operations on each
// element, so the same sums.
ORVALIS_AVX2_CLONES void AddFittedRows(stats::BinaryLink link, const double* beta, std::size_t m,
                                       const double* const* columns, std::size_t count, double* score,
                                       double* information, RowSums& sums) {
    switch (m) {
#define ORVALIS_FITTED_ROWS(n)                                                                               \
    case n:                                                                                                  \
        if (link == BinaryLink::Logit)                                                                       \
            AddLogitRowsOf<n>(beta, m, columns, count, score, information, sums);                            \
        else                                                                                                 \
            AddProbitRowsOf<n>(beta, m, columns, count, score, information, sums);                           \
        return;
        ORVALIS_FITTED_ROWS(2)
        ORVALIS_FITTED_ROWS(3)
        ORVALIS_FITTED_ROWS(4)
        ORVALIS_FITTED_ROWS(5)
        ORVALIS_FITTED_ROWS(6)
        ORVALIS_FITTED_ROWS(7)
        ORVALIS_FITTED_ROWS(8)
        ORVALIS_FITTED_ROWS(9)
        ORVALIS_FITTED_ROWS(10)
        ORVALIS_FITTED_ROWS(11)
        ORVALIS_FITTED_ROWS(12)
#undef ORVALIS_FITTED_ROWS
    default:
        if (link == BinaryLink::Logit)
            AddLogitRowsOf<0>(beta, m, columns, count, score, information, sums);
        else
            AddProbitRowsOf<0>(beta, m, columns, count, score, information, sums);
    }
}

// The screening's sums over the cases of the fitted sample, added a run of
// cases at a time: the weighted running means and sums of products of
// deviations of the values (the IVs, then the DV; n of them), and each
// outcome group's sums and products of x (1, then the IVs). Each sum gets
// the cases in their order with the very operations of one case at a time;
// the run only orders the work so that values written one by one are read
// in vectors once those writes are done with: the running means of all the
// run's cases first, then their products.
struct ScreenedRun {
    static constexpr std::size_t kRows = 32;
    explicit ScreenedRun(std::size_t n)
        : Width(n), Weights(kRows), Valid(kRows), Ones(kRows), Values(kRows * n), X(kRows * n),
          Deviations(kRows * n), Factors(kRows * n) {}
    std::size_t Width;
    std::size_t Count = 0;
    std::vector<double> Weights, Valid;
    std::vector<unsigned char> Ones; // the case's outcome is 1
    std::vector<double> Values, X, Deviations, Factors;
};

template <std::size_t M>
[[gnu::always_inline]] inline void AddScreenedRunOf(ScreenedRun& run, double* means, double* comoments,
                                                    double* group0, double* group1, double* products0,
                                                    double* products1) {
    const std::size_t n = M != 0 ? M : run.Width;
    for (std::size_t r = 0; r < run.Count; ++r) {
        const double w = run.Weights[r], valid = run.Valid[r];
        const double* values = run.Values.data() + r * n;
        double* deviations = run.Deviations.data() + r * n;
        double* factors = run.Factors.data() + r * n;
#pragma GCC unroll 16
        for (std::size_t i = 0; i < n; ++i) {
            deviations[i] = values[i] - means[i];
            means[i] += w * deviations[i] / valid;
        }
#pragma GCC unroll 16
        for (std::size_t i = 0; i < n; ++i)
            factors[i] = w * (values[i] - means[i]);
    }
    for (std::size_t r = 0; r < run.Count; ++r) {
        const double w = run.Weights[r];
        const double* values = run.Values.data() + r * n;
        const double* x = run.X.data() + r * n;
        const double* deviations = run.Deviations.data() + r * n;
        const double* factors = run.Factors.data() + r * n;
        double* group = run.Ones[r] ? group1 : group0;
        double* products = run.Ones[r] ? products1 : products0;
#pragma GCC unroll 16
        for (std::size_t i = 0; i < n; ++i)
            AddScaled(comoments + i * n + i, factors[i], deviations + i, n - i);
        group[0] += w;
#pragma GCC unroll 16
        for (std::size_t i = 0; i + 1 < n; ++i)
            group[i + 1] += w * values[i];
#pragma GCC unroll 16
        for (std::size_t i = 0; i < n; ++i)
            AddScaled(products + i * n + i, w * x[i], x + i, n - i);
    }
    run.Count = 0;
}

ORVALIS_AVX2_CLONES void AddScreenedRun(ScreenedRun& run, double* means, double* comoments, double* group0,
                                        double* group1, double* products0, double* products1) {
    switch (run.Width) {
#define ORVALIS_SCREENED_RUN(size)                                                                           \
    case size:                                                                                               \
        AddScreenedRunOf<size>(run, means, comoments, group0, group1, products0, products1);                 \
        return;
        ORVALIS_SCREENED_RUN(2)
        ORVALIS_SCREENED_RUN(3)
        ORVALIS_SCREENED_RUN(4)
        ORVALIS_SCREENED_RUN(5)
        ORVALIS_SCREENED_RUN(6)
        ORVALIS_SCREENED_RUN(7)
        ORVALIS_SCREENED_RUN(8)
        ORVALIS_SCREENED_RUN(9)
        ORVALIS_SCREENED_RUN(10)
        ORVALIS_SCREENED_RUN(11)
        ORVALIS_SCREENED_RUN(12)
#undef ORVALIS_SCREENED_RUN
    default:
        AddScreenedRunOf<0>(run, means, comoments, group0, group1, products0, products1);
    }
}

// The parts the fitted sample is kept in: one for every 16 MiB of the data
// file, at most four, as a split pass of the file reads it where there are
// four processors or more. The sums add up part by part, so the document is
// the same however many processors a run may use. A split forced for tests
// (which SplitDataPassParts gives even for an empty file) is kept.
int FittedParts(uint64_t bytes) {
    if (const int forced = SplitDataPassParts(0); forced > 1) return forced;
    return static_cast<int>(std::clamp<uint64_t>(bytes / (uint64_t{16} << 20), 1, 4));
}

constexpr int kMaxHalvings = 19;
// The probability the starting values' grid is kept within.
constexpr double kSmallestProbability = 1e-8;

struct Procedure {
    BinaryLink Link;
    const OptionTableDef& Options;
    const char* TocPrefix; // before the caption in the table of contents
    const char* CoefficientTitle;
};

constexpr Procedure kLogit{BinaryLink::Logit, kLogisticOptionTable,
                           "Logistic Regression: ", "Logistic Regression Coefficients"};
constexpr Procedure kProbit{BinaryLink::Probit, kProbitOptionTable,
                            "Probit Regression: ", "Probit Regression Coefficients"};

struct Variable {
    int Number = 0; // 0: the record number
    int Original = 0;
    DataField Field;
    std::size_t FieldIndex = 0;
    std::string Label;
};

// Fixed decimals: the whole integer part, at least one digit before the point.
std::string Fixed(double value, int decimals) {
    return Format(value, "0." + std::string(static_cast<std::size_t>(std::max(decimals, 1)), '0'));
}

// What one estimation pass adds up; the parts of a split pass add theirs.
struct PassSums {
    double LogLikelihood = 0;
    stats::Vector Score;
    stats::Matrix Information;
    std::array<std::array<double, 11>, 2> Classes{};
    double ExtremeCases = 0;
    std::optional<double> LastProbability;

    explicit PassSums(stats::Index m)
        : Score(stats::Vector::Zero(m)), Information(stats::Matrix::Zero(m, m)) {}
    void Add(const PassSums& part) {
        LogLikelihood += part.LogLikelihood;
        Score += part.Score;
        Information += part.Information;
        for (std::size_t y = 0; y < 2; ++y)
            for (std::size_t b = 0; b < 11; ++b)
                Classes[y][b] += part.Classes[y][b];
        ExtremeCases += part.ExtremeCases;
        if (part.LastProbability) LastProbability = part.LastProbability;
    }
};

// A case of the fitted sample (or of the saving pass).
struct CaseRow {
    std::vector<double> X; // 1, then the independent variables
    double Y = 0;
    bool DVPresent = false;
};

class BinaryRegressionRun {
public:
    BinaryRegressionRun(RunContext& run, const Procedure& p)
        : run_(run), p_(p), writer_(run.Writer), w_(run.Writer.State()), frame_(run, p.Options, FrameStyle()),
          table_(run.Writer) {}
    void Run();

private:
    static ProcedureFrameStyle FrameStyle() {
        ProcedureFrameStyle style;
        style.FontSizeForPassOnly = true;
        return style;
    }

    bool SetUp();
    bool ReadVariables(std::string& alpha);
    void Label(Variable& v, int labeling) const;
    CaseSource Source() const;
    void AddFields(CaseReader& cases);
    // Reads the case's values in list order into values_ (every field once).
    void ReadValues(CaseReader& cases);
    // The row of values_; false when a value the row needs is missing.
    // `substituted` counts the substituted values.
    bool RowOfValues(CaseRow& row, bool needDV, double* substituted) const;
    bool ReadRow(CaseReader& cases, CaseRow& row, bool needDV, double* substituted);
    // Adds values_ to the means of every variable over the records where it
    // is present: a pass of their own before the screening with mean
    // substitution (which needs them), else gathered in the screening pass.
    void AddPresentValues(double weight);
    bool FirstPass();
    bool MeansOfPresentValues();
    bool SecondPass();
    // One pass at `beta`: the log likelihood, its score and its information.
    bool EstimationPass(const stats::Vector& beta);
    // What one part of the fitted sample adds to that pass; `poll` between
    // runs of rows (false stops the reading). False with `error` when a work
    // file cannot be read back.
    bool EstimationPart(int part, const stats::Vector& beta, PassSums& sums,
                        const std::function<bool(std::size_t)>& poll, std::string& error) const;
    bool StartingValues();
    bool Estimate();
    // Whether the outcomes of the fitted sample are separated.
    stats::Separation SeparationOfSample() const;
    bool SavePass();
    void WriteModelFile();

    void KeepTogether(int lines);
    void Stop() { frame_.Discard(); }
    void FailInResults(const std::string& message);
    std::string VariableName(std::size_t listPosition) const;

    void PrintDescriptives();
    void PrintDescriptiveHeading(const std::vector<TabStop>& stops);
    bool ScreenCorrelations();
    bool PrintCorrelationMatrix();
    bool PrintCoefficientTable();
    void PrintFitStatistics();
    bool PrintChangeTable();
    bool PrintClassificationTable();
    void PrintTabbedHeading(const std::vector<std::string>& headings, const std::string& first);
    std::vector<TabStop> TabbedStops(const std::vector<std::string>& headings) const;

    RunContext& run_;
    const Procedure& p_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;
    ProcedureFrame frame_;
    ResultsTable table_;
    LogisticOptions o_;
    float fontSize_ = 10;

    // Independent variables in list order, then the dependent variable.
    std::vector<Variable> vars_;
    std::size_t k_ = 0;
    std::string caption_;
    std::string expandedTitle_;

    // The data pass.
    std::vector<double> presentSums_, presentWeights_;
    std::vector<double> firstMeans_; // per variable, over the records where it is present
    double valid_ = 0, ones_ = 0, missing_ = 0, substitutions_ = 0, otherOutcomes_ = 0;
    std::vector<double> means_;      // weighted means of the used cases
    stats::Matrix comoments_;        // sums of w (x_i - mean_i)(x_j - mean_j)
    std::vector<double> groupSums0_; // sums of w x over the cases with DV 0
    std::vector<double> groupSums1_;
    stats::Matrix groupProducts0_; // sums of w x x' (x = 1, then the IVs) over the cases with DV 0
    stats::Matrix groupProducts1_;
    std::vector<double> sd_;
    stats::Matrix correlations_;

    // The estimation.
    stats::Vector beta_;
    double logLikelihood_ = 0;
    stats::Vector score_;
    stats::Matrix information_;
    stats::Matrix covariance_;
    double extremeCases_ = 0;
    double lastProbability_ = 0;
    std::array<std::array<double, 11>, 2> classes_{};
    int passes_ = 0;
    // The fitted sample, read from the text once and gone over on every
    // iteration: per row the weight (negative for an outcome of 0), then the
    // independent variables. It is kept in the parts a split pass of the data
    // file reads, so that every sum adds up in the order such a pass gives
    // (the parts merged in order).
    FittedSample fitted_;
    // The case's values in list order (ReadValues); present_[i] is 0 where
    // the field gives none. Plain arrays: each value is written and read
    // as a double.
    std::vector<double> values_;
    std::vector<unsigned char> present_;
    // Where the variables' fields are in a record that holds them all: one
    // of wholeRecord_ bytes or more (none when the record number is an item
    // or a field is empty).
    std::vector<std::size_t> fieldFrom_, fieldWidth_;
    std::size_t wholeRecord_ = std::numeric_limits<std::size_t>::max();
};

ProcedureState& StateOf(RunContext& run) {
    return run.Procedure;
}

bool BinaryRegressionRun::SetUp() {
    ProcedureState& s = StateOf(run_);
    s.SavedVariablesWritten = 0;
    s.PredictFileWritten = 0;
    s.SavedVariablesHandling = 2;
    const bool started = frame_.Start(
        [&](const PrintOptions& print, const ProcedureOptionTexts& texts) -> std::optional<double> {
            o_.Zoom = print.zoom;
            const OptionReader<LogisticOptions>& reader = LogisticOptionReader(p_.Options.ProcedureCode);
            texts.Each([&](std::string_view text) { reader.Read(o_, text, texts.LocalZoom ? 1 : 0); });
            if (o_.Zoom != 1) {
                o_.ColumnSpacing = static_cast<float>(o_.ColumnSpacing * o_.Zoom);
                o_.ColumnWidth = static_cast<float>(o_.ColumnWidth * o_.Zoom);
                o_.LabelWidth = static_cast<float>(o_.LabelWidth * o_.Zoom);
            }
            return o_.Zoom;
        });
    if (!started) return false;
    if (o_.FileHandling != 0) s.SavedVariablesHandling = o_.FileHandling;
    fontSize_ = frame_.FontSize();
    s.SavedVariablesPath = JoinPath(run_.Settings.ProjectPath, writer_.LoginName() + "-Residuals");
    return true;
}

void BinaryRegressionRun::Label(Variable& v, int labeling) const {
    const CodebookTables& codebook = run_.Codebook;
    const auto n = static_cast<std::size_t>(v.Number);
    const bool known = v.Number >= 1 && v.Number < kCodebookTableSize;
    const std::string name = known ? codebook.VarNames[n] : std::string();
    const std::string question = known ? codebook.VarQuestions[n] : std::string();
    const std::string numbered = "V" + IntegerText(v.Original);
    std::string label;
    if (labeling == 1) label = question;
    if (labeling == 2) label = name;
    if (labeling == 3) label = numbered;
    if (label.empty()) label = !question.empty() ? question : !name.empty() ? name : numbered;
    v.Label = label;
}

bool BinaryRegressionRun::ReadVariables(std::string& alpha) {
    const ProcedureState& s = StateOf(run_);
    const std::string list = s.CurrentVariable2 + "," + s.CurrentVariable1 + ",";
    std::size_t from = 0;
    std::vector<int> alphaNumbers;
    while (from < list.size()) {
        const std::size_t comma = list.find(',', from);
        const std::string_view item = TrimBlanks(std::string_view(list).substr(from, comma - from));
        from = comma + 1;
        if (item.empty()) continue;
        Variable v;
        v.Number = static_cast<int>(Val(item));
        const auto n = static_cast<std::size_t>(std::max(v.Number, 0));
        v.Original = n < s.VarOriginalNumbers.size() && s.VarOriginalNumbers[n] != 0 ? s.VarOriginalNumbers[n]
                                                                                     : v.Number;
        if (v.Number == 0) {
            v.Label = "Record";
        } else {
            v.Field = DataFieldOf(run_.Codebook, v.Number);
            Label(v, o_.Labeling);
            if (v.Number < kCodebookTableSize && !run_.Codebook.VarFormats[n].empty() &&
                (run_.Codebook.VarFormats[n][0] == 'A' || run_.Codebook.VarFormats[n][0] == 'a'))
                alphaNumbers.push_back(v.Original);
        }
        vars_.push_back(std::move(v));
    }
    for (std::size_t i = 0; i < alphaNumbers.size(); ++i)
        alpha += (i > 0 ? ", " : "") + IntegerText(alphaNumbers[i]);
    return !vars_.empty();
}

std::string BinaryRegressionRun::VariableName(std::size_t listPosition) const {
    // List position 0 is the DV, then the IVs.
    if (listPosition == 0) return "DV" + IntegerText(vars_[k_].Original);
    return "V" + IntegerText(vars_[listPosition - 1].Original);
}

CaseSource BinaryRegressionRun::Source() const {
    return CaseSourceOf(run_, FrequencyWeights());
}

void BinaryRegressionRun::AddFields(CaseReader& cases) {
    values_.assign(vars_.size(), 0);
    present_.assign(vars_.size(), 0);
    fieldFrom_.assign(vars_.size(), 0);
    fieldWidth_.assign(vars_.size(), 0);
    std::size_t whole = 0;
    for (std::size_t i = 0; i < vars_.size(); ++i) {
        Variable& v = vars_[i];
        if (v.Number == 0 || v.Field.width <= 0) {
            whole = std::numeric_limits<std::size_t>::max();
        } else {
            // As CutField places it.
            fieldFrom_[i] = v.Field.start > 1 ? static_cast<std::size_t>(v.Field.start - 1) : 0;
            fieldWidth_[i] = static_cast<std::size_t>(v.Field.width);
            if (whole != std::numeric_limits<std::size_t>::max())
                whole = std::max(whole, fieldFrom_[i] + fieldWidth_[i]);
        }
        if (v.Number != 0) v.FieldIndex = cases.AddField(v.Field);
    }
    wholeRecord_ = whole;
}

void BinaryRegressionRun::ReadValues(CaseReader& cases) {
    const std::string_view record = cases.Record();
    if (record.size() >= wholeRecord_) {
        // Every field in place: cut without further checks.
        for (std::size_t i = 0; i < vars_.size(); ++i) {
            double value = 0;
            const bool present = ReadFieldValueInto(
                std::string_view(record.data() + fieldFrom_[i], fieldWidth_[i]), value, ReadOtherFieldValue);
            values_[i] = present ? value : 0;
            present_[i] = present ? 1 : 0;
        }
        return;
    }
    values_.resize(vars_.size());
    present_.resize(vars_.size());
    for (std::size_t i = 0; i < vars_.size(); ++i) {
        const Variable& v = vars_[i];
        double value = 0;
        bool present = true;
        if (v.Number == 0) {
            value = static_cast<double>(cases.Records());
        } else {
            const std::string_view field = cases.Field(v.FieldIndex);
            switch (ReadPlainField(field, value)) {
            case PlainField::Blank:
                present = false;
                break;
            case PlainField::Number:
                break;
            case PlainField::Other: {
                const std::optional<double> other = ReadOtherFieldValue(field);
                present = other.has_value();
                value = other.value_or(0);
                break;
            }
            }
        }
        values_[i] = value;
        present_[i] = present ? 1 : 0;
    }
}

bool BinaryRegressionRun::RowOfValues(CaseRow& row, bool needDV, double* substituted) const {
    const bool y = present_[k_] != 0;
    row.DVPresent = y;
    if (!y && needDV) return false;
    row.Y = y ? values_[k_] : 0;
    row.X[0] = 1;
    double count = 0;
    for (std::size_t i = 0; i < k_; ++i) {
        double x = values_[i];
        if (!present_[i]) {
            if (!o_.MeanSubstitution) return false;
            x = firstMeans_[i];
            ++count;
        }
        row.X[i + 1] = x;
    }
    if (substituted) *substituted = count;
    return true;
}

bool BinaryRegressionRun::ReadRow(CaseReader& cases, CaseRow& row, bool needDV, double* substituted) {
    ReadValues(cases);
    return RowOfValues(row, needDV, substituted);
}

void BinaryRegressionRun::AddPresentValues(double w) {
    for (std::size_t i = 0; i < vars_.size(); ++i) {
        if (!present_[i]) continue;
        presentSums_[i] += w * values_[i];
        presentWeights_[i] += w;
    }
}

bool BinaryRegressionRun::FirstPass() {
    CaseReader cases(Source());
    if (!frame_.OpenCases(cases)) return false;
    AddFields(cases);
    while (cases.Next()) {
        ReadValues(cases);
        AddPresentValues(cases.Weight());
    }
    if (cases.End() == CaseEnd::Failed) {
        run_.Errors.Fail(cases.Error());
        return false;
    }
    return cases.End() == CaseEnd::Finished && MeansOfPresentValues();
}

bool BinaryRegressionRun::MeansOfPresentValues() {
    const std::size_t n = vars_.size();
    firstMeans_.assign(n, 0);
    // The DV is reported first, then the IVs in list order.
    for (std::size_t order = 0; order < n; ++order) {
        const std::size_t i = order == 0 ? k_ : order - 1;
        if (presentWeights_[i] < 1e-14) {
            const std::string what = i == k_
                                         ? "the dependent variable."
                                         : "independent variable V" + IntegerText(vars_[i].Original) + ".";
            FailInResults("There is no numerical data for " + what);
            return false;
        }
        // The mean as its decimal text gives it, as substitution reads it.
        firstMeans_[i] = RoundToFifteenDigits(presentSums_[i] / presentWeights_[i]);
    }
    return true;
}

bool BinaryRegressionRun::SecondPass() {
    CaseReader cases(Source());
    if (!frame_.OpenCases(cases)) return false;
    AddFields(cases);
    const std::size_t n = k_ + 1; // analysis order: the IVs, then the DV
    means_.assign(n, 0);
    comoments_ = stats::Matrix::Zero(static_cast<stats::Index>(n), static_cast<stats::Index>(n));
    groupSums0_.assign(n, 0);
    groupSums1_.assign(n, 0);
    groupProducts0_ = stats::Matrix::Zero(static_cast<stats::Index>(n), static_cast<stats::Index>(n));
    groupProducts1_ = groupProducts0_;
    CaseRow row;
    row.X.assign(k_ + 1, 0);
    // Plain arrays in the loop (upper triangles, row by row).
    std::vector<double> comoments(n * n, 0.0), products0(n * n, 0.0), products1(n * n, 0.0);
    ScreenedRun screened(n);
    const auto addScreened = [&] {
        AddScreenedRun(screened, means_.data(), comoments.data(), groupSums0_.data(), groupSums1_.data(),
                       products0.data(), products1.data());
    };
    // The fitted sample is kept in the parts the split pass of the file
    // would read (one with the record number as a predictor).
    const bool recordItem =
        std::any_of(vars_.begin(), vars_.end(), [](const Variable& v) { return v.Number == 0; });
    std::vector<uint64_t> cuts;
    if (!recordItem) {
        DataFileReader whole;
        if (!whole.Open(Source().DataPath)) {
            run_.Errors.Fail(whole.ErrorMessage());
            return false;
        }
        const int parts = FittedParts(whole.Progress().totalBytes);
        if (parts > 1 && !whole.RecordStarts(parts, cuts)) {
            run_.Errors.Fail(whole.ErrorMessage());
            return false;
        }
        if (cuts.size() <= 2) cuts.clear();
    }
    fitted_.Start(k_ + 1, cuts.empty() ? 1 : static_cast<int>(cuts.size()) - 1, gCaseMemory.load(),
                  JoinPath(run_.Settings.ProjectPath, writer_.LoginName() + "-LogitWork"), gBlockRows.load());
    std::vector<double> stored(k_ + 1);
    int part = 0;
    const std::size_t stride = fitted_.RowStride();
    while (cases.Next()) {
        const double w = cases.Weight();
        ReadValues(cases);
        if (!o_.MeanSubstitution) {
            // Without mean substitution a case takes part only with every
            // value present: the steps below in one sweep over the values.
            bool complete = true;
            for (std::size_t i = 0; i <= k_; ++i)
                complete = complete && present_[i] != 0;
            if (!complete) {
                AddPresentValues(w);
                missing_ += w;
                continue;
            }
            const double y = values_[k_];
            for (std::size_t i = 0; i <= k_; ++i) {
                presentSums_[i] += w * values_[i];
                presentWeights_[i] += w;
            }
            if (y != 0 && y != 1) {
                missing_ += w;
                otherOutcomes_ += w;
                continue;
            }
            substitutions_ += w * 0.0;
            if (w == 0) continue;
            while (part + 1 < fitted_.Parts() &&
                   cases.Data().RecordOffset() >= cuts[static_cast<std::size_t>(part) + 1])
                ++part;
            double* next = fitted_.NextRow(part);
            // Frequency weights are positive: the sign carries the outcome.
            next[0] = y == 1 ? w : -w;
            valid_ += w;
            if (y == 1) ones_ += w;
            const std::size_t r = screened.Count++;
            screened.Weights[r] = w;
            screened.Valid[r] = valid_;
            screened.Ones[r] = y == 1 ? 1 : 0;
            double* values = screened.Values.data() + r * n;
            double* x = screened.X.data() + r * n;
            x[0] = 1;
            for (std::size_t i = 0; i < k_; ++i) {
                const double v = values_[i];
                values[i] = v;
                x[i + 1] = v;
                next[(i + 1) * stride] = v;
            }
            values[k_] = y;
            if (FileResult f = fitted_.Commit(part); !f) {
                run_.Errors.Fail(f.Message);
                return false;
            }
            if (screened.Count == ScreenedRun::kRows) addScreened();
            continue;
        }
        double substituted = 0;
        if (!RowOfValues(row, true, &substituted)) {
            missing_ += w;
            continue;
        }
        // The fitted sample: the outcome must be 0 or 1.
        if (row.Y != 0 && row.Y != 1) {
            missing_ += w;
            otherOutcomes_ += w;
            continue;
        }
        substitutions_ += w * substituted;
        if (w == 0) continue;
        // Frequency weights are positive: the sign carries the outcome.
        stored[0] = row.Y == 1 ? w : -w;
        std::copy(row.X.begin() + 1, row.X.end(), stored.begin() + 1);
        while (part + 1 < fitted_.Parts() &&
               cases.Data().RecordOffset() >= cuts[static_cast<std::size_t>(part) + 1])
            ++part;
        if (FileResult r = fitted_.Add(part, stored.data()); !r) {
            run_.Errors.Fail(r.Message);
            return false;
        }
        valid_ += w;
        if (row.Y == 1) ones_ += w;
        // The case into the screening's run.
        const std::size_t r = screened.Count++;
        screened.Weights[r] = w;
        screened.Valid[r] = valid_;
        screened.Ones[r] = row.Y == 1 ? 1 : 0;
        double* values = screened.Values.data() + r * n;
        for (std::size_t i = 0; i < k_; ++i)
            values[i] = row.X[i + 1];
        values[k_] = row.Y;
        std::copy(row.X.begin(), row.X.end(), screened.X.begin() + static_cast<std::ptrdiff_t>(r * n));
        if (screened.Count == ScreenedRun::kRows) addScreened();
    }
    addScreened();
    // The upper triangles into the matrices.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i; j < n; ++j) {
            const auto r = static_cast<stats::Index>(i), c = static_cast<stats::Index>(j);
            comoments_(r, c) = comoments[i * n + j];
            groupProducts0_(r, c) = products0[i * n + j];
            groupProducts1_(r, c) = products1[i * n + j];
        }
    if (cases.End() == CaseEnd::Failed) {
        run_.Errors.Fail(cases.Error());
        return false;
    }
    if (cases.End() == CaseEnd::Stopped) return false;
    if (FileResult r = fitted_.Finish(); !r) {
        run_.Errors.Fail(r.Message);
        return false;
    }
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < i; ++j)
            comoments_(static_cast<stats::Index>(i), static_cast<stats::Index>(j)) =
                comoments_(static_cast<stats::Index>(j), static_cast<stats::Index>(i));
    return true;
}

void BinaryRegressionRun::KeepTogether(int lines) {
    if (!table_.Room(lines)) {
        table_.NewPage();
        return;
    }
    frame_.WriteFont();
    table_.BlankLines(2);
}

void BinaryRegressionRun::FailInResults(const std::string& message) {
    // The message is part of the results the user reads; the run goes on.
    run_.Errors.ErrorMessage = message;
    if (w_.OutputFile) {
        frame_.FinishAfterMessage(message);
    } else {
        frame_.FinishWithMessage(expandedTitle_, message);
    }
}

// --- Variables in the analysis ------------------------------------------------

void BinaryRegressionRun::PrintDescriptiveHeading(const std::vector<TabStop>& stops) {
    table_.Line(std::string("Variables in the Analysis") +
                (o_.Descriptives ? " - Descriptive Statistics" : ""));
    table_.Line();
    table_.Stops(stops);
    if (o_.Descriptives) {
        table_.UnderlinedRow({"Variable", "DV=0", "DV=1", "Overall", "SD"});
    } else {
        table_.UnderlinedRow({"Variable", ""});
    }
}

void BinaryRegressionRun::PrintDescriptives() {
    const int d = o_.DecimalPlaces;
    int32_t widest = 0;
    for (const Variable& v : vars_)
        widest = std::max(widest, writer_.MeasureTextWidth(v.Label, fontSize_));
    int32_t statWidth = o_.Descriptives ? o_.StatisticWidth : 100;
    if (o_.Descriptives) {
        // A narrow DW option still leaves each figure a blank before it.
        const double zeros = valid_ - ones_;
        int32_t figure = 0;
        for (const char* heading : {"DV=0", "DV=1", "Overall", "SD"})
            figure = std::max(figure, writer_.MeasureTextWidth(heading, fontSize_));
        for (std::size_t i = 0; i < k_; ++i)
            for (double value :
                 {groupSums0_[i + 1] / zeros, groupSums1_[i + 1] / ones_, firstMeans_[i], sd_[i]})
                figure = std::max(figure, writer_.MeasureTextWidth(Fixed(value, d), fontSize_));
        statWidth = PitchForWidest(statWidth, figure);
    }
    const auto spacing = static_cast<int32_t>(1440.0 * o_.ColumnSpacing);
    int32_t labelArea = w_.PrintableWidth - 4 * statWidth - 2 * spacing - 1080;
    labelArea = std::min(labelArea, widest + 2 * spacing);
    const int32_t wrapWidth = std::max<int32_t>(labelArea - spacing, 720);
    const int32_t t1 = 1080 + labelArea + spacing + statWidth;
    const std::vector<TabStop> stops = {{t1, CellAlign::Right},
                                        {t1 + statWidth, CellAlign::Right},
                                        {t1 + 2 * statWidth, CellAlign::Right},
                                        {t1 + 3 * statWidth, CellAlign::Right}};
    std::vector<TabStop> rowStops = {{1080, CellAlign::Left}};
    rowStops.insert(rowStops.end(), stops.begin(), stops.end());

    PrintDescriptiveHeading(stops);
    table_.Stops(rowStops);
    WrappedLineArray lines{};
    // The variable's name, then its label's lines at the first stop; the
    // row's figures follow the last line.
    const auto printLabel = [&](const std::string& name, int count) {
        std::vector<std::string> label;
        for (int i = 1; i <= std::max(count, 1); ++i)
            label.push_back(Indented(Plain(lines[static_cast<std::size_t>(i)])));
        label.front() = name + label.front();
        table_.LabelLines(label);
    };
    printLabel(VariableName(0), writer_.WrapLabel(vars_[k_].Label, fontSize_, wrapWidth, lines));
    table_.Line();
    const double zeros = valid_ - ones_;
    for (std::size_t i = 0; i < k_; ++i) {
        const int count = writer_.WrapLabel(vars_[i].Label, fontSize_, wrapWidth, lines);
        if (!table_.Room(count)) {
            table_.NewPage();
            PrintDescriptiveHeading(stops);
            table_.Stops(rowStops);
        }
        printLabel(VariableName(i + 1), count);
        std::vector<std::string> figures = {""};
        if (o_.Descriptives) {
            for (double value :
                 {groupSums0_[i + 1] / zeros, groupSums1_[i + 1] / ones_, firstMeans_[i], sd_[i]})
                figures.push_back(Fixed(value, d));
        }
        table_.Row(figures);
    }

    KeepTogether(8);
    table_.Line("Number of valid cases =" + PrintNumber(valid_));
    table_.Line("Number of cases where DV is 1 =" + PrintNumber(ones_));
    table_.Line("Number of cases where DV is 0 =" + PrintNumber(zeros));
    table_.Line("Number of missing cases =" + PrintNumber(missing_));
    if (otherOutcomes_ > 0)
        table_.Line("Missing cases whose DV is neither 0 nor 1 =" + PrintNumber(otherOutcomes_));
    std::string response = "Response percent = " + Fixed(100 * valid_ / (missing_ + valid_), 1) + " %";
    if (o_.MeanSubstitution && substitutions_ > 0)
        response += "  (Mean substitution used" + PrintNumber(substitutions_) + " times)";
    table_.Line(response);
    table_.Line("Mean of dependent variable = " + Fixed(ones_ / valid_, d));
}

// --- Correlations ---------------------------------------------------------------

bool BinaryRegressionRun::ScreenCorrelations() {
    const auto n = static_cast<stats::Index>(k_ + 1);
    correlations_ = stats::Matrix::Identity(n, n);
    bool redundant = false;
    for (stats::Index i = 0; i < n; ++i)
        for (stats::Index j = i + 1; j < n; ++j) {
            const double r = comoments_(i, j) / std::sqrt(comoments_(i, i) * comoments_(j, j));
            correlations_(i, j) = correlations_(j, i) = r;
            if (std::abs(r) > 0.9999) redundant = true;
        }
    if (o_.SimpleCorrelations || redundant)
        if (!PrintCorrelationMatrix()) return false;
    if (redundant) {
        FailInResults(
            "At least one pair of variables has a correlation greater than 0.9999. Omit the redundant "
            "variables.");
        return false;
    }
    return true;
}

bool BinaryRegressionRun::PrintCorrelationMatrix() {
    // Lower triangle over the list positions: columns DV, IV1 .. IV(k-1);
    // rows IV1 .. IVk. Column blocks as wide as the page allows.
    const int d = o_.DecimalPlaces;
    const auto labelWidth = static_cast<int32_t>(1440.0 * o_.LabelWidth);
    const auto cellWidth = std::max<int32_t>(static_cast<int32_t>(1440.0 * o_.ColumnWidth), 144);
    const int perBlock = std::max(1, (w_.PrintableWidth - labelWidth - 600) / cellWidth);
    const auto at = [&](std::size_t listPosition) {
        // Analysis index of a list position.
        return static_cast<stats::Index>(listPosition == 0 ? k_ : listPosition - 1);
    };
    const int lines = o_.CorrelationProbabilities ? 2 : 1;
    const double df = valid_ - 2;
    const int columns = static_cast<int>(k_);
    for (int first = 1; first <= columns; first += perBlock) {
        const int last = std::min(columns, first + perBlock - 1);
        // The label cell, the r/p cell (ruled on its right in the rows
        // below the heading), then the block's columns (ruled below in the
        // heading).
        const auto rowDefinition = [&](bool heading) {
            std::vector<CellBoundary> cells = {{labelWidth, false, false},
                                               {labelWidth + 600, !heading, false}};
            int32_t x = labelWidth + 600;
            for (int c = first; c <= last; ++c) {
                x += cellWidth;
                cells.push_back({x, false, heading});
            }
            return SpacedCellRowDefinition(72, cells);
        };
        std::string heading = rowDefinition(true) + CellParagraph(CellAlign::Left) + CellEnd() +
                              NextCellParagraph(CellAlign::Right) + CellEnd();
        for (int c = first; c <= last; ++c)
            heading += VariableName(static_cast<std::size_t>(c - 1)) + CellEnd();
        // Every block, and every page of a block, starts with the title and
        // the heading row.
        const auto printTop = [&] {
            table_.UnderlinedLine("Simple Correlation Matrix");
            table_.Line();
            table_.CellRowOf(heading);
        };
        const int rowLines = lines + (o_.SpacerRows ? 1 : 0);
        if (first == 1 && w_.EcologyFlag == 0) {
            // The matrix starts on a new page when the rest of this one
            // cannot hold its whole first column block (once only: a block
            // longer than a page goes on over the pages after).
            const int32_t room = w_.PageBottom - w_.FootnoteHeight - w_.PagePosition - w_.MeasuredLineHeight;
            const int32_t fit = (room - 4 * w_.LineHeight) / std::max(rowLines * w_.MeasuredLineHeight, 1);
            if (fit < columns) table_.NewPage();
        }
        KeepTogether(6);
        printTop();
        const std::string plain = rowDefinition(false);
        for (int r = first + 1; r <= columns + 1; ++r) {
            if (w_.EcologyFlag == 0 &&
                w_.PagePosition + rowLines * w_.MeasuredLineHeight > w_.PageBottom - w_.FootnoteHeight) {
                table_.NewPage();
                printTop();
            }
            if (o_.SpacerRows) {
                std::string spacer = plain + CellParagraph(CellAlign::Left) + CellEnd() +
                                     NextCellParagraph(CellAlign::Centre) + CellEnd() +
                                     NextCellParagraph(CellAlign::Right);
                for (int c = first; c <= last; ++c)
                    spacer += CellEnd();
                table_.CellRowOf(spacer);
            }
            for (int line = 1; line <= lines; ++line) {
                std::string text = plain + CellParagraph(CellAlign::Justified);
                text +=
                    (line == 1 ? VariableName(static_cast<std::size_t>(r - 1)) : std::string()) + CellEnd();
                text += NextCellParagraph(CellAlign::Right);
                if (o_.CorrelationProbabilities) text += line == 1 ? " r " : " p ";
                text += CellEnd();
                for (int c = first; c <= last; ++c) {
                    if (c >= r) {
                        text += CellEnd();
                        continue;
                    }
                    const double rho = correlations_(at(static_cast<std::size_t>(r - 1)),
                                                     at(static_cast<std::size_t>(c - 1)));
                    if (line == 1) {
                        text += Fixed(rho, d);
                    } else if (std::abs(rho) >= 1 || df < 1) {
                        text += "---";
                    } else {
                        const double t = rho * std::sqrt(df) / std::sqrt(1 - rho * rho);
                        text += Fixed(ProbabilityOfT(t, df), std::max(d, 3));
                    }
                    text += CellEnd();
                }
                table_.CellRowOf(text);
                if (frame_.Stopped()) {
                    Stop();
                    return false;
                }
            }
        }
        frame_.WriteFont();
    }
    return true;
}

// --- Estimation ----------------------------------------------------------------

bool BinaryRegressionRun::EstimationPart(int part, const stats::Vector& beta, PassSums& sums,
                                         const std::function<bool(std::size_t)>& poll,
                                         std::string& error) const {
    const std::size_t mm = k_ + 1;
    std::vector<double> b(mm);
    for (std::size_t i = 0; i < mm; ++i)
        b[i] = beta(static_cast<stats::Index>(i));
    // Plain arrays in the loop; each element adds up as it did in the matrices.
    std::vector<double> score(mm, 0.0), information(mm * mm, 0.0);
    RowSums rowSums;
    const auto rows = [&](const double* const* columns, std::size_t count) {
        if (!poll(count)) return false;
        AddFittedRows(p_.Link, b.data(), mm, columns, count, score.data(), information.data(), rowSums);
        return true;
    };
    if (!fitted_.Read(part, rows, error)) return false;
    if (p_.Link == BinaryLink::Logit) rowSums.FinishLogit();
    sums.LogLikelihood = rowSums.LogLikelihood;
    sums.ExtremeCases = rowSums.ExtremeCases;
    sums.Classes = rowSums.Classes;
    sums.LastProbability = rowSums.LastProbability;
    for (std::size_t i = 0; i < mm; ++i) {
        sums.Score(static_cast<stats::Index>(i)) = score[i];
        for (std::size_t j = i; j < mm; ++j)
            sums.Information(static_cast<stats::Index>(i), static_cast<stats::Index>(j)) =
                information[i * mm + j];
    }
    return true;
}

bool BinaryRegressionRun::EstimationPass(const stats::Vector& beta) {
    const auto m = static_cast<stats::Index>(k_ + 1);
    const CaseSource source = Source();
    const int partCount = fitted_.Parts();
    std::vector<PassSums> parts(static_cast<std::size_t>(partCount), PassSums(m));
    std::vector<std::string> errors(static_cast<std::size_t>(partCount));
    std::atomic<int64_t> rows{0};
    std::atomic<bool> stop{false};
    int64_t reported = 0;
    // The stop and the progress, as a pass over the file gives them.
    const auto check = [&] {
        if (source.StopRequested && source.StopRequested()) stop.store(true);
        const int64_t done = rows.load(std::memory_order_relaxed);
        if (source.Progress && source.ProgressEvery > 0 && done / source.ProgressEvery > reported) {
            reported = done / source.ProgressEvery;
            source.Progress(done);
        }
    };
    // Between runs of rows.
    const std::function<bool(std::size_t)> poll = [&](std::size_t count) {
        rows.fetch_add(static_cast<int64_t>(count), std::memory_order_relaxed);
        return !stop.load(std::memory_order_relaxed);
    };
    bool read = true;
    if (partCount == 1 || UsableProcessors() == 1) {
        // One after the other on this thread when the run may use only one
        // processor: threads would only take turns on it. The sums are the
        // same, added in part order.
        for (int part = 0; read && part < partCount; ++part) {
            const auto at = static_cast<std::size_t>(part);
            read = EstimationPart(
                part, beta, parts[at],
                [&](std::size_t count) { return poll(count) && (check(), !stop.load()); }, errors[at]);
        }
    } else {
        // Each part on a thread of its own; the sums are added in part order
        // afterwards, as one thread would. The calling thread asks for a stop
        // and reports the progress meanwhile.
        std::mutex mutex;
        std::condition_variable finishedOne;
        int finished = 0;
        std::vector<char> ok(static_cast<std::size_t>(partCount), 0);
        std::vector<std::exception_ptr> failures(static_cast<std::size_t>(partCount));
        std::vector<std::thread> threads;
        threads.reserve(static_cast<std::size_t>(partCount));
        try {
            for (int part = 0; part < partCount; ++part)
                threads.emplace_back([&, part] {
                    const auto at = static_cast<std::size_t>(part);
                    try {
                        ok[at] = EstimationPart(part, beta, parts[at], poll, errors[at]) ? 1 : 0;
                    } catch (...) {
                        failures[at] = std::current_exception();
                    }
                    if (!ok[at]) stop.store(true);
                    {
                        const std::lock_guard<std::mutex> lock(mutex);
                        ++finished;
                    }
                    finishedOne.notify_one();
                });
        } catch (...) {
            // No thread for a part: the started ones are stopped and waited for.
            stop.store(true);
            for (std::thread& thread : threads)
                thread.join();
            throw;
        }
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (finished < partCount) {
                finishedOne.wait_for(lock, std::chrono::milliseconds(20));
                if (finished == partCount) break;
                lock.unlock();
                check();
                lock.lock();
            }
        }
        for (std::thread& thread : threads)
            thread.join();
        for (const std::exception_ptr& failure : failures)
            if (failure) std::rethrow_exception(failure);
        check();
        read = std::all_of(ok.begin(), ok.end(), [](char b) { return b != 0; });
    }
    for (const std::string& error : errors)
        if (!error.empty()) {
            run_.Errors.Fail(error);
            return false;
        }
    if (stop.load() || !read) {
        Stop();
        return false;
    }
    PassSums total(m);
    for (const PassSums& part : parts)
        total.Add(part);
    for (stats::Index i = 0; i < m; ++i)
        for (stats::Index j = 0; j < i; ++j)
            total.Information(i, j) = total.Information(j, i);
    ++passes_;
    logLikelihood_ = total.LogLikelihood;
    score_ = total.Score;
    information_ = total.Information;
    // The classification and the certainty check of the point; the last
    // point taken is the fit's.
    classes_ = total.Classes;
    extremeCases_ = total.ExtremeCases;
    if (total.LastProbability) lastProbability_ = *total.LastProbability;
    return true;
}

// The starting point: each outcome group's score, as a function of the
// linear predictor, is replaced by a straight line fitted over a grid around
// the link of the share of ones; the score equations are then linear in the
// coefficients and solved once.
bool BinaryRegressionRun::StartingValues() {
    const auto m = static_cast<stats::Index>(k_ + 1);
    const bool probit = p_.Link == BinaryLink::Probit;
    const double zeroShare = (valid_ - ones_) / valid_;
    const double base = zeroShare == 0.5 ? 0 : stats::LinkOfProbability(p_.Link, 1 - zeroShare);
    // PROBIT's grid, as its constant, is on the scale offset by 5.
    const double offset = probit ? 5 : 0;
    double sw = 0, swz = 0, swzz = 0, swa = 0, swza = 0, swb = 0, swzb = 0;
    for (int g = 1; g <= 21; ++g) {
        const double t = (g - 11) / 5.0;
        const double z = t + offset + base;
        double weight = 0, a = 0, b = 0;
        if (probit) {
            weight = stats::NormalDensity(t);
            const double x = z - offset;
            const double p = std::clamp(stats::NormalCdf(x), kSmallestProbability, 1 - kSmallestProbability);
            const double density = stats::NormalDensity(x);
            a = -density / p;
            b = density / (1 - p);
        } else {
            weight = std::exp(t) / ((std::exp(t) + 1) * (std::exp(t) + 1));
            const double p = 1 / (std::exp(-z) + 1);
            a = -p;
            b = 1 - p;
        }
        sw += weight;
        swz += weight * z;
        swzz += weight * z * z;
        swa += weight * a;
        swza += weight * z * a;
        swb += weight * b;
        swzb += weight * z * b;
    }
    const double d = sw * swzz - swz * swz;
    const double a0 = (swa * swzz - swz * swza) / d, a1 = (sw * swza - swz * swa) / d;
    const double b0 = (swb * swzz - swz * swzb) / d, b1 = (sw * swzb - swz * swb) / d;
    stats::Matrix system(m, m);
    stats::Vector column(m);
    for (stats::Index i = 0; i < m; ++i) {
        for (stats::Index j = i; j < m; ++j)
            system(i, j) = system(j, i) = a1 * groupProducts0_(i, j) + b1 * groupProducts1_(i, j);
        column(i) =
            a0 * groupSums0_[static_cast<std::size_t>(i)] + b0 * groupSums1_[static_cast<std::size_t>(i)];
    }
    // The system is definite, negative for LOGIT and positive for PROBIT.
    const double sign = system(0, 0) < 0 ? -1 : 1;
    stats::Matrix inverse = sign * system;
    if (!stats::SweepInvert(inverse)) {
        FailInResults("The matrix is singular. Try a different set of independent variables.");
        return false;
    }
    const stats::Vector solved = sign * (inverse * column);
    if (probit) {
        beta_ = solved;
        beta_(0) += 10 - offset;
    } else {
        beta_ = -solved;
    }
    return true;
}

namespace {

// A point of the fit with what its pass gathered.
struct FitPoint {
    stats::Vector Beta;
    double LogLikelihood = 0;
    stats::Vector Score;
    stats::Matrix Information;
    std::array<std::array<double, 11>, 2> Classes{};
    double ExtremeCases = 0;
    double LastProbability = 0;
};

} // namespace

stats::Separation BinaryRegressionRun::SeparationOfSample() const {
    const std::size_t mm = k_ + 1;
    const CaseSource source = Source();
    std::vector<double> x(mm);
    const stats::CasePass pass = [&](const stats::CaseVisitor& visit) {
        for (int part = 0; part < fitted_.Parts(); ++part) {
            std::string error;
            const auto rows = [&](const double* const* columns, std::size_t count) {
                if (source.StopRequested && source.StopRequested()) return false;
                for (std::size_t r = 0; r < count; ++r) {
                    // A case of weight 0 adds nothing to the likelihood.
                    const double stored = columns[0][r];
                    if (stored == 0) continue;
                    x[0] = 1;
                    for (std::size_t i = 1; i < mm; ++i)
                        x[i] = columns[i][r];
                    visit(x.data(), stored > 0);
                }
                return true;
            };
            if (!fitted_.Read(part, rows, error) || !error.empty()) return false;
        }
        return !(source.StopRequested && source.StopRequested());
    };
    return stats::OutcomeSeparation(mm, pass);
}

bool BinaryRegressionRun::Estimate() {
    const auto m = static_cast<stats::Index>(k_ + 1);
    const auto point = [&] {
        return FitPoint{beta_,    logLikelihood_, score_,          information_,
                        classes_, extremeCases_,  lastProbability_};
    };
    if (!StartingValues() || !EstimationPass(beta_)) return false;
    FitPoint best = point();
    stats::Vector step = stats::Vector::Zero(m);
    double previous = logLikelihood_;
    // A Newton step (scoring for PROBIT) from the current point, then a pass
    // at the new point.
    const auto newtonStep = [&] {
        stats::Matrix inverse = information_;
        if (!stats::SweepInvert(inverse)) {
            FailInResults("The matrix is singular. Try a different set of independent variables.");
            return false;
        }
        step = inverse * score_;
        previous = logLikelihood_;
        beta_ += step;
        return EstimationPass(beta_);
    };
    if (!newtonStep()) return false;
    // Converged: by the tolerance, or at a point no step can raise.
    bool converged = false;
    int halvings = 0;
    for (;;) {
        if (passes_ > o_.IterationLimit) {
            table_.Line();
            table_.Line("Maximum number of iterations reached.");
            break;
        }
        if (logLikelihood_ > previous) {
            halvings = 0;
            // The relative change of the log likelihood over the last step.
            if (std::abs((logLikelihood_ - previous) / logLikelihood_) <= o_.Tolerance) {
                converged = true;
                KeepTogether(3);
                table_.Line("The function converged after" + PrintNumber(passes_) + "iterations.");
                break;
            }
            if (logLikelihood_ > best.LogLikelihood) best = point();
            if (!newtonStep()) return false;
            continue;
        }
        // No rise: back to the point the step was taken from plus half the step.
        if (++halvings > kMaxHalvings) {
            converged = true;
            break;
        }
        step /= 2;
        beta_ -= step;
        if (!EstimationPass(beta_)) return false;
    }
    if (!(logLikelihood_ > best.LogLikelihood)) {
        beta_ = best.Beta;
        logLikelihood_ = best.LogLikelihood;
        score_ = best.Score;
        information_ = best.Information;
        classes_ = best.Classes;
        extremeCases_ = best.ExtremeCases;
        lastProbability_ = best.LastProbability;
        KeepTogether(6);
        table_.Line("Results are not based on the last iteration but on the previous iteration,");
        table_.Line("which had a higher value for the Log likelihood function.");
        table_.Line();
        table_.Line("Convergence assumed after" + PrintNumber(passes_) + " iterations.");
    }
    covariance_ = information_;
    if (!stats::SweepInvert(covariance_)) {
        FailInResults("The Variance-Covariance matrix is singular.");
        return false;
    }
    // A separated outcome has no maximum: the likelihood keeps rising as
    // some cases are predicted with certainty. Whether it is separated is
    // told from the fitted sample itself, not from where the iterations
    // stopped (a loose tolerance or a low limit ends them while the steps
    // are still large, and a fit that exists may still predict some cases
    // with near certainty). The test takes passes of its own, so it is made
    // only when the fit shows a sign of separation: iterations that ended
    // before converging, or a case predicted with certainty while the last
    // step still moved the coefficients (a separated fit keeps moving them).
    bool moving = !converged;
    if (extremeCases_ > 0)
        for (stats::Index i = 0; i < m; ++i)
            if (std::abs(step(i)) > 1e-3 * (1 + std::abs(beta_(i)))) moving = true;
    if (moving) {
        const stats::Separation separation = SeparationOfSample();
        if (frame_.Stopped()) {
            Stop();
            return false;
        }
        if (separation == stats::Separation::Separated) {
            FailInResults(
                "The outcome is separated by the independent variables: some cases are predicted with "
                "a probability of 0 or 1, so the estimates do not exist. Omit or combine the variables "
                "that separate the outcome.");
            return false;
        }
    }
    return true;
}

// --- Tables -----------------------------------------------------------------------

std::vector<TabStop> BinaryRegressionRun::TabbedStops(const std::vector<std::string>& headings) const {
    std::vector<TabStop> stops;
    int32_t next = 1440;
    for (const std::string& heading : headings) {
        stops.push_back({next + writer_.MeasureTextWidth(heading, fontSize_), CellAlign::Right});
        next = stops.back().Position + 770;
    }
    return stops;
}

void BinaryRegressionRun::PrintTabbedHeading(const std::vector<std::string>& headings,
                                             const std::string& first) {
    const std::vector<TabStop> stops = TabbedStops(headings);
    table_.Stops(stops);
    std::vector<std::string> cells = {first};
    cells.insert(cells.end(), headings.begin(), headings.end());
    table_.UnderlinedRow(cells);
    table_.Stops(stops);
}

bool BinaryRegressionRun::PrintCoefficientTable() {
    const int d = o_.DecimalPlaces;
    const int d3 = std::max(d, 3);
    if (!table_.Room(static_cast<int>(k_) + 5)) {
        table_.NewPage();
    } else {
        table_.BlankLines(2);
    }
    table_.UnderlinedLine(p_.CoefficientTitle);
    table_.Line();
    const std::vector<std::string> headings = {"Coeff.", "Std. Error", "T-Ratio", "Prob."};
    PrintTabbedHeading(headings, "Var.");
    for (std::size_t j = 0; j <= k_; ++j) {
        if (j > 0 && !table_.Room(1)) {
            table_.NewPage();
            PrintTabbedHeading(headings, "Var.");
        }
        const auto i = static_cast<stats::Index>(j);
        const double b = beta_(i);
        double se = 0, t = 0, p = 1;
        if (covariance_(i, i) > 0) {
            se = std::sqrt(covariance_(i, i));
            t = b / se;
            p = 2 * stats::NormalCdf(-std::abs(t));
        }
        table_.Row({j == 0 ? "Const." : VariableName(j), Fixed(b, d), Fixed(se, d), Fixed(t, j == 0 ? d3 : d),
                    Fixed(p, d3)});
        if (frame_.Stopped()) {
            Stop();
            return false;
        }
    }
    return true;
}

void BinaryRegressionRun::PrintFitStatistics() {
    const double zeros = valid_ - ones_;
    // The constant-only model on the fitted sample.
    const double l0 = ones_ * std::log(ones_ / valid_) + zeros * std::log(zeros / valid_);
    const double chi = std::max(0.0, 2 * (logLikelihood_ - l0));
    KeepTogether(6);
    table_.Line("Log of likelihood function = " + Format(logLikelihood_, "#.######"));
    table_.Line("Chi-square statistic for significance of equation = " + Fixed(chi, o_.DecimalPlaces));
    table_.Line("Degrees of freedom =" + PrintNumber(static_cast<double>(k_)));
    table_.Line("Significance level = " +
                Fixed(ChiSquareUpperTail(chi, static_cast<double>(k_)), std::max(o_.DecimalPlaces, 3)));
}

bool BinaryRegressionRun::PrintChangeTable() {
    const int d = o_.DecimalPlaces;
    const double share = ones_ / valid_;
    std::array<double, 6> slopes{};
    const std::array<double, 6> at = {share, 0.1, 0.3, 0.5, 0.7, 0.9};
    for (std::size_t j = 0; j < 6; ++j) {
        // The slope of the probability curve where it passes through at[j].
        const double eta = stats::LinkOfProbability(p_.Link, at[j]);
        slopes[j] = stats::EvaluateBinaryLink(p_.Link, eta).Density;
    }
    if (!table_.Room(static_cast<int>(k_) + 6)) {
        table_.NewPage();
    } else {
        frame_.WriteFont();
        table_.BlankLines(2);
    }
    table_.UnderlinedLine("Change in Probability Table");
    table_.Line();
    const std::vector<std::string> headings = {
        "P=" + Fixed(share, std::max(d, 3)), "P=.1", "P=.3", "P=.5", "P=.7", "P=.9"};
    PrintTabbedHeading(headings, "Var.");
    for (std::size_t i = 1; i <= k_; ++i) {
        if (!table_.Room(1)) {
            table_.NewPage();
            PrintTabbedHeading(headings, "Var.");
        }
        std::vector<std::string> row = {VariableName(i)};
        for (double slope : slopes)
            row.push_back(PrintNumber(Val(Fixed(beta_(static_cast<stats::Index>(i)) * slope, d))));
        table_.Row(row);
        if (frame_.Stopped()) {
            Stop();
            return false;
        }
    }
    return true;
}

bool BinaryRegressionRun::PrintClassificationTable() {
    static const std::array<const char*, 10> kBands = {"0-.09",  ".1-.19", ".2-.29", ".3-.39", ".4-.49",
                                                       ".5-.59", ".6-.69", ".7-.79", ".8-.89", ".9-1.0"};
    KeepTogether(10);
    table_.UnderlinedLine("Classification Table");
    table_.Line();
    // The row labels keep their own column, and the bands close up (down to
    // the least gap) rather than run past the right margin.
    int32_t bands = 0;
    for (const char* band : kBands)
        bands += writer_.MeasureTextWidth(band, fontSize_);
    const int32_t label = std::max({1080 - 288, writer_.MeasureTextWidth("Observed", fontSize_),
                                    writer_.MeasureTextWidth("% Correct", fontSize_)});
    const int32_t gap = std::clamp((w_.PrintableWidth - label - bands) / 10, kMinimumColumnGap, 288);
    std::vector<TabStop> stops;
    int32_t x = label;
    for (const char* band : kBands) {
        x += gap + writer_.MeasureTextWidth(band, fontSize_);
        stops.push_back({x, CellAlign::Right});
    }
    table_.Stops(stops);
    // "Predicted" at the fifth band's stop.
    table_.Row({"", "", "", "", "", "Predicted"});
    table_.Line();
    std::vector<std::string> heading = {"Observed"};
    heading.insert(heading.end(), kBands.begin(), kBands.end());
    table_.UnderlinedRow(heading);
    table_.Stops(stops);
    for (int outcome = 0; outcome <= 1; ++outcome) {
        std::vector<std::string> row = {outcome == 0 ? "DV=0" : "DV=1"};
        for (std::size_t band = 1; band <= 10; ++band)
            row.push_back(NumberToText(classes_[static_cast<std::size_t>(outcome)][band]));
        table_.Row(row);
    }
    double rightZeros = 0, missedOnes = 0, rightOnes = 0, missedZeros = 0;
    std::vector<std::string> row = {"% Correct"};
    for (std::size_t band = 1; band <= 10; ++band) {
        const bool predictsOne = band >= 6;
        const double right = classes_[predictsOne ? 1 : 0][band];
        const double wrong = classes_[predictsOne ? 0 : 1][band];
        (predictsOne ? rightOnes : rightZeros) += right;
        (predictsOne ? missedZeros : missedOnes) += wrong;
        row.push_back(right + wrong > 0 ? Fixed(100 * right / (right + wrong), 1) : std::string("---"));
    }
    table_.Row(row);
    if (frame_.Stopped()) {
        Stop();
        return false;
    }
    KeepTogether(7);
    const auto percent = [](double part, double whole) {
        return whole > 0 ? Fixed(100 * part / whole, 1) : std::string("---");
    };
    const double zeros = rightZeros + missedZeros;
    const double ones = rightOnes + missedOnes;
    const double all = zeros + ones;
    const double chance = 100 * std::max(ones_, valid_ - ones_) / valid_;
    const double overall = all > 0 ? 100 * (rightZeros + rightOnes) / all : 0;
    table_.Line("Percent correct when DV is 0 = " + percent(rightZeros, zeros) +
                " %  (n=" + NumberToText(zeros) + ")");
    table_.Line("Percent correct when DV is 1 = " + percent(rightOnes, ones) +
                " %  (n=" + NumberToText(ones) + ")");
    table_.Line("Percent correct overall = " + percent(rightZeros + rightOnes, all) +
                " %  (n=" + NumberToText(all) + ")");
    table_.Line("Chance based on frequency distribution = " + Fixed(chance, 1) + " %");
    table_.Line("Percent improvement over chance = " + Fixed(overall - chance, 1) + " %");
    return true;
}

// --- Saved probabilities and the model file ---------------------------------------

bool BinaryRegressionRun::SavePass() {
    ProcedureState& s = StateOf(run_);
    const std::string version = ProgramVersionText();
    // Every record gets its line, whatever its weight, so line i is record i.
    CaseSource source = Source();
    source.WeightField.reset();
    CaseReader cases(source);
    if (!frame_.OpenCases(cases)) return false;
    AddFields(cases);
    SafeFileWriter out;
    FileResult result = out.Open(s.SavedVariablesPath + ".dat");
    CaseRow row;
    row.X.assign(k_ + 1, 0);
    while (result && cases.Next()) {
        std::optional<double> p1;
        // A record needs every independent variable (or its mean) and, without
        // mean substitution, its dependent variable.
        if (ReadRow(cases, row, !o_.MeanSubstitution, nullptr)) {
            double eta = 0;
            for (std::size_t i = 0; i <= k_; ++i)
                eta += beta_(static_cast<stats::Index>(i)) * row.X[i];
            p1 = stats::EvaluateBinaryLink(p_.Link, eta).P1;
            lastProbability_ = *p1;
        }
        result = out.Write(SavedProbabilityLine(p1, o_.DecimalPlaces) + "\r\n");
    }
    if (cases.End() == CaseEnd::Stopped) {
        out.Abort();
        Stop();
        return false;
    }
    if (cases.End() == CaseEnd::Failed) {
        out.Abort();
        run_.Errors.Fail(cases.Error());
        return false;
    }
    // The codebook and the data file replace the old ones together.
    if (result)
        result = CommitSavedVariables(
            s, out, SavedProbabilityCodebook(o_.DecimalPlaces, p_.Link == BinaryLink::Probit, version));
    if (!result) {
        table_.Line(Plain("The predicted probabilities could not be saved: " + result.Message));
        return true;
    }
    s.SavedVariablesWritten = -1;
    return true;
}

void BinaryRegressionRun::WriteModelFile() {
    BinaryModel model;
    model.Kind = p_.Link == BinaryLink::Logit ? "Logit" : "Probit";
    model.DecimalPlaces = o_.DecimalPlaces;
    model.Constant = beta_(0);
    for (const Variable& v : vars_)
        model.Labels.push_back(v.Label);
    model.MeanSubstitution = o_.MeanSubstitution;
    for (std::size_t i = 0; i < k_; ++i) {
        model.Means.push_back(firstMeans_[i]);
        model.Coefficients.push_back(beta_(static_cast<stats::Index>(i + 1)));
    }
    model.LastProbability = lastProbability_;
    const std::string path = JoinPath(run_.Settings.ProjectPath, writer_.LoginName() + "-Predict");
    if (FileResult r = ReplaceFile(path, BinaryModelFileText(model)); !r) {
        table_.Line(Plain("The prediction model could not be saved: " + r.Message));
        return;
    }
    StateOf(run_).PredictFileWritten = -1;
}

// --- The procedure ------------------------------------------------------------------

void BinaryRegressionRun::Run() {
    if (!SetUp()) return;
    ProcedureState& s = StateOf(run_);
    std::string alpha;
    if (!ReadVariables(alpha) || vars_.size() < 2) {
        run_.Errors.Fail("Missing independent variable.");
        return;
    }
    k_ = vars_.size() - 1;

    const Variable& dv = vars_[k_];
    const auto dvNumber = static_cast<std::size_t>(std::max(dv.Number, 0));
    const bool known = dv.Number >= 1 && dv.Number < kCodebookTableSize;
    caption_ = known && !run_.Codebook.VarQuestions[dvNumber].empty() ? run_.Codebook.VarQuestions[dvNumber]
               : known && !run_.Codebook.VarNames[dvNumber].empty()   ? run_.Codebook.VarNames[dvNumber]
                                                                      : "V" + IntegerText(dv.Original);
    expandedTitle_ = s.ProcedureTitle;
    ReplaceFirst(expandedTitle_, "(#)", caption_);
    w_.ExpandedTitle = expandedTitle_;
    s.TOCEntry =
        (!expandedTitle_.empty() ? expandedTitle_ : p_.TocPrefix + caption_) + "\t" + Str(w_.PageNumber);

    if (!alpha.empty()) {
        if (!frame_.OpenResults()) return;
        run_.Errors.ErrorMessage =
            "The following variables were alpha: " + alpha + ". All variables must be numeric.";
        table_.Line(Plain(run_.Errors.ErrorMessage));
        frame_.FinishResults();
        return;
    }

    presentSums_.assign(vars_.size(), 0);
    presentWeights_.assign(vars_.size(), 0);
    if ((o_.MeanSubstitution && !FirstPass()) || !SecondPass() ||
        (!o_.MeanSubstitution && !MeansOfPresentValues())) {
        if (frame_.Stopped()) Stop();
        return;
    }
    if (valid_ - static_cast<double>(k_) < 3) {
        FailInResults("Not enough cases. The number of records must be at least 3 greater than the number of "
                      "independent variables.");
        return;
    }
    sd_.assign(k_ + 1, 0);
    std::optional<std::size_t> zeroVariance;
    for (std::size_t i = 0; i <= k_; ++i) {
        const double v =
            comoments_(static_cast<stats::Index>(i), static_cast<stats::Index>(i)) / (valid_ - 1);
        if (v < 9.999999e-21) {
            zeroVariance = i;
        } else {
            sd_[i] = std::sqrt(v);
        }
    }
    if (groupSums0_[0] < 4 || groupSums1_[0] < 4) {
        FailInResults("The standard deviation of the dependent variable is zero.");
        return;
    }

    if (!frame_.OpenResults()) return;
    frame_.WriteHeading(expandedTitle_);
    table_.Text("\r\n");
    PrintDescriptives();
    if (frame_.Stopped()) return Stop();
    if (zeroVariance) {
        FailInResults(*zeroVariance == k_
                          ? "The standard deviation of the dependent variable is zero."
                          : "The standard deviation of independent variable " +
                                IntegerText(static_cast<int64_t>(*zeroVariance + 1)) + " is zero.");
        return;
    }
    if (!ScreenCorrelations()) return;
    if (!Estimate()) return;
    if (!PrintCoefficientTable()) return;
    PrintFitStatistics();
    if (o_.ChangeTable && !PrintChangeTable()) return;
    if (o_.ClassificationTable && !PrintClassificationTable()) return;
    if (o_.SaveProbabilities && !SavePass()) return;
    if (o_.Predict) WriteModelFile();
    frame_.FinishResults();
}

} // namespace

void RunLogisticRegression(RunContext& run) {
    BinaryRegressionRun(run, kLogit).Run();
}

void RunProbitRegression(RunContext& run) {
    BinaryRegressionRun(run, kProbit).Run();
}

void SetBinaryRegressionCaseMemory(std::size_t bytes, std::size_t blockRows) {
    gCaseMemory.store(bytes == 0 ? kDefaultCaseMemory : bytes);
    gBlockRows.store(blockRows == 0 ? FittedSample::kDefaultBlockRows : blockRows);
}
