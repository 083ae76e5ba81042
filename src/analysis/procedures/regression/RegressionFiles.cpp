/*
 * Stores regression cases outside the model and turns a finished fit into text: number patterns, a
 * codebook with fixed-width data lines, and a model file that can be read back to predict new
 * values. Cases go in through Add and come out of ForEach in the same order, from memory or from a
 * work file followed by a tail in memory. The saved variables read the fitted cases twice, first
 * for the column widths and then for the lines. The model file is purely positional, so its writer
 * and reader must keep the same line order.
 */
#include "analysis/procedures/regression/RegressionFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sstream>

#include "analysis/stats/LeastSquares.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/ScratchFile.h"

namespace {

std::string Repeat(char c, int count) {
    // A negative count is taken as 0, since cast to size_t it would ask for a huge string;
    // DigitPattern(0, 2) arrives here with -1.
    return std::string(static_cast<std::size_t>(std::max(count, 0)), c);
}

// The decimals of a pattern: its characters after the ".".
int PatternDecimals(const std::string& pattern) {
    const auto point = pattern.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(pattern.size() - point - 1);
}

std::string OneLine(std::string text) {
    // Each CR and each LF becomes a blank of its own, so the length stays the same and a CR LF
    // pair leaves two blanks.
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

// The inverse of TransformPowerCode, by search: ".5" gives 6. An unknown or empty code gives 7,
// which leaves values untransformed.
int TransformOfPowerCode(const std::string& code) {
    for (int i = 1; i <= 7; ++i)
        if (TransformPowerCode(i) == code) return i;
    return 7;
}

// 4 bytes of line number and two doubles of 8, packed without padding.
constexpr std::size_t kCaseBytes = 20;
// 655360 bytes, a whole number of cases, so a full read never splits one.
constexpr std::size_t kCaseReadBytes = kCaseBytes << 15;

} // namespace

// The budget is raised to at least one case, so a case always fits once the held ones are written
// out.
RegressionCaseFile::RegressionCaseFile(std::string folder, std::size_t memoryBytes)
    : folder_(std::move(folder)), memoryBytes_(std::max(memoryBytes, kCaseBytes)) {}

RegressionCaseFile::~RegressionCaseFile() {
    if (fd_ >= 0) ::close(fd_);
}

int64_t RegressionCaseFile::InMemory() const {
    // Once a work file exists the answer is 0, even while held_ still has a tail of cases waiting
    // to be written.
    return fd_ >= 0 ? 0 : static_cast<int64_t>(held_.size() / kCaseBytes);
}

// Appends everything in held_ to the work file, which is created on the first call. held_ is
// emptied only after its last byte is written.
bool RegressionCaseFile::Spill() {
    if (fd_ < 0) {
        fd_ = OpenUnnamedScratchFile(folder_, ".regress");
        if (fd_ < 0) {
            error_ = "Cannot create a work file in " + folder_ + ": " + std::strerror(errno);
            return false;
        }
    }
    const char* data = held_.data();
    std::size_t size = held_.size();
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        // A signal came before anything was written: the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = std::string("Cannot write a work file: ") + std::strerror(errno);
            return false;
        }
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
        // fileBytes_ grows with it and tells ForEach how far to read.
        data += n;
        size -= static_cast<std::size_t>(n);
        fileBytes_ += static_cast<uint64_t>(n);
    }
    held_.clear();
    return true;
}

bool RegressionCaseFile::Add(int32_t line, double iv, double dv) {
    // Past the budget the cases go to the work file a read's worth at a time.
    const std::size_t room = fd_ >= 0 ? std::min(memoryBytes_, kCaseReadBytes) : memoryBytes_;
    // The held cases are written before the new one is stored. With a budget of 50 bytes two cases
    // fit (40 bytes); the third would make 60, so the two go out and the third is held alone. When
    // writing fails the new case is neither stored nor counted.
    if (held_.size() + kCaseBytes > room && !Spill()) return false;
    // The offsets 0, 4 and 12 must match those ForEach copies from.
    char bytes[kCaseBytes];
    std::memcpy(bytes, &line, 4);
    std::memcpy(bytes + 4, &iv, 8);
    std::memcpy(bytes + 12, &dv, 8);
    held_.insert(held_.end(), bytes, bytes + kCaseBytes);
    ++count_;
    return true;
}

// Goes through the work file first and held_ after it, which is the order of the Add calls. One
// RegressionCase is reused and all its fields set anew for each case, so what a visitor changes in
// it does not reach the stored bytes or the next case.
bool RegressionCaseFile::ForEach(const std::function<void(RegressionCase&)>& each) const {
    int32_t number = 0;
    RegressionCase c;
    const auto visit = [&](const char* bytes, std::size_t size) {
        for (std::size_t at = 0; at + kCaseBytes <= size; at += kCaseBytes) {
            std::memcpy(&c.Line, bytes + at, 4);
            std::memcpy(&c.IV, bytes + at + 4, 8);
            std::memcpy(&c.DV, bytes + at + 12, 8);
            c.Number = ++number;
            c.Work = c.DV;
            each(c);
        }
    };
    if (fd_ >= 0) {
        std::vector<char> buffer(std::min<uint64_t>(kCaseReadBytes, fileBytes_));
        for (uint64_t offset = 0; offset < fileBytes_;) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), fileBytes_ - offset));
            // pread leaves the descriptor's own position alone, so a later Spill still appends at
            // the end of the file.
            const ssize_t n = ::pread(fd_, buffer.data(), want, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            // A count that is no multiple of 20 would split a case between two reads; it is
            // refused like a file that ends too soon.
            if (n <= 0 || static_cast<std::size_t>(n) % kCaseBytes != 0) {
                error_ = std::string("Cannot read a work file: ") +
                         (n < 0 ? std::strerror(errno) : "it ended early");
                return false;
            }
            visit(buffer.data(), static_cast<std::size_t>(n));
            offset += static_cast<uint64_t>(n);
        }
    }
    // The cases not yet written, or all of them when there is no work file.
    visit(held_.data(), held_.size());
    return true;
}

std::string DigitPattern(int integer, int decimals) {
    std::string out = Repeat('#', integer - 1) + "0";
    if (decimals > 0) out += "." + Repeat('#', decimals - 1) + "0";
    return out;
}

int WrittenLength(double value) {
    return static_cast<int>(Str(value).size());
}

std::string FormatWithPattern(double value, const std::string& pattern) {
    return pattern.empty() ? NumberToText(value) : Format(value, pattern);
}

RegressionFormats MakeRegressionFormats(const RegressionModel& model, const FieldWidths& widths,
                                        int decimalPlaces) {
    RegressionFormats f;
    const double n = model.CaseCount();
    // The "0" and the leading blank account for the 2: for 250 cases the written length is 4,
    // which gives "##0".
    f.Record = Repeat('#', WrittenLength(n) - 2) + "0";
    f.IVValue = DigitPattern(widths.IVInteger == 0 ? 1 : widths.IVInteger, widths.IVDecimal);
    f.DVValue = DigitPattern(widths.DVInteger == 0 ? 1 : widths.DVInteger, widths.DVDecimal);
    const int d = std::max(widths.IVDecimal, widths.DVDecimal);
    // Both ends are measured because a minus sign can make the smaller number the longer one: 9
    // takes 2 places and -100 takes 4.
    const auto widest = [](double a, double b) {
        return std::max(WrittenLength(Fix(a)), WrittenLength(Fix(b)));
    };
    // The model's DV range also covers the predicted values and its residual range is set with
    // them, so ComputeGoodnessOfFit must have run before the formats are made.
    f.Predicted = DigitPattern(widest(model.DVMaximum, model.DVMinimum), d);
    f.Residual = DigitPattern(widest(model.ResidualMaximum, model.ResidualMinimum), d);
    // With 0 decimal places the pattern stays empty and FormatWithPattern writes general form; 2
    // places give "#0.#0".
    if (decimalPlaces > 0) f.Standardized = "#0." + Repeat('#', decimalPlaces - 1) + "0";
    return f;
}

std::string LevelText(float level) {
    if (level == 0) return "";
    return Format(level, level == std::floor(level) ? "##" : "##.#");
}

std::pair<double, double> IntervalLimits(const RegressionModel& model, double transformedIV,
                                         double halfWidth) {
    // The half width belongs to the scale of the transformed DV, so it is added before going back;
    // the limits may then lie unevenly around the prediction.
    const double centre = model.Slope * transformedIV + model.Intercept;
    const double a = model.DVTransform.Back(centre - halfWidth);
    const double b = model.DVTransform.Back(centre + halfWidth);
    return {std::min(a, b), std::max(a, b)};
}

// Widths must be known before the codebook can give starting columns, hence two passes over the
// cases. Both passes must yield the same values, because the padding of the second is the width
// from the first minus the text's size, an unsigned difference.
SavedVariablesText MakeSavedVariables(const SavedVariablesInput& in, const DataLineSink& dataLine) {
    const RegressionModel& model = *in.Model;
    const RegressionFormats& formats = *in.Formats;
    const bool intervals = in.IntervalKind != 0;
    const std::string kind = in.IntervalKind == 2 ? "% PI" : "% CI";
    struct Variable {
        std::string Label;
        std::string Pattern;
        std::size_t Width = 0;
    };
    std::vector<Variable> variables = {{"Predicted", formats.Predicted},
                                       {"Residual", formats.Residual},
                                       {"Standardized Residual", formats.Standardized}};
    if (intervals) {
        variables.push_back({"Lower " + in.LevelText + kind, formats.Predicted});
        variables.push_back({"Upper " + in.LevelText + kind, formats.Predicted});
    }
    const double sd = model.ResidualStandardDeviation;
    const double n = model.CaseCount();
    // The texts of one case's fields.
    std::vector<std::string> fields(variables.size());
    const auto formatCase = [&](const RegressionCase& c) {
        // Work holds the predicted DV here, as ForEachFittedCase provides it.
        const double e = c.DV - c.Work;
        fields[0] = FormatWithPattern(c.Work, variables[0].Pattern);
        fields[1] = FormatWithPattern(e, variables[1].Pattern);
        // Without spread of the residuals there is nothing to divide by, and the field stays
        // blank. A residual of 3 with a deviation of 2 gives 1.5.
        fields[2] = sd > 0 ? FormatWithPattern(e / sd, variables[2].Pattern) : std::string();
        if (intervals) {
            // The interval is formed at the transformed IV, the scale of the mean and variance
            // passed with it.
            const double x = model.TransformedIV(c);
            const double h = stats::LineIntervalHalfWidth(
                x, model.TransformedIVMean, model.TransformedIVVariance, n, in.CriticalT,
                model.EstimateStandardError, static_cast<stats::IntervalKind>(in.IntervalKind));
            const auto [lower, upper] = IntervalLimits(model, x, h);
            fields[3] = FormatWithPattern(lower, variables[3].Pattern);
            fields[4] = FormatWithPattern(upper, variables[4].Pattern);
        }
    };
    // The cases are in line order and a record's copies follow each other;
    // the first copy speaks for its line (the copies have the same values).
    const auto eachLineCase = [&](const auto& use) {
        // Starts again at 0 for each pass, so both passes pick the same cases.
        int64_t last = 0;
        return model.ForEachFittedCase([&](const RegressionCase& c) {
            // A case beyond DataLines is dropped, so the data file cannot get more lines than the
            // file read.
            if (c.Line <= last || c.Line > in.DataLines) return;
            last = c.Line;
            use(c);
        });
    };
    // First pass: each field as wide as its pattern or its widest value.
    for (Variable& v : variables)
        v.Width = std::max<std::size_t>(v.Pattern.size(), 1);
    SavedVariablesText out;
    out.Complete = eachLineCase([&](const RegressionCase& c) {
        formatCase(c);
        for (std::size_t k = 0; k < variables.size(); ++k)
            variables[k].Width = std::max(variables[k].Width, fields[k].size());
    });
    // Without all cases the widths could be too small, so neither codebook nor lines are made.
    if (!out.Complete) return out;

    out.Codebook = "VersionNumber = " + in.ProgramVersion + "\r\n";
    // Columns count from 1. Widths of 6, 5 and 5 start at 1, 7 and 12, and column ends at 17, so a
    // blank line has 16 blanks.
    int64_t column = 1;
    for (const Variable& v : variables) {
        out.Codebook += "\r\n";
        out.Codebook += "Name = " + OneLine(in.DVName) + ": " + v.Label + "\r\n";
        // The width counts the point and the decimals too: a field 8 wide with pattern "####0.#0"
        // is written as N8.2.
        out.Codebook +=
            "Format = N" + IntegerText(static_cast<int64_t>(v.Width)) +
            (v.Pattern.find('.') != std::string::npos ? "." + IntegerText(PatternDecimals(v.Pattern)) : "") +
            "\r\n";
        out.Codebook += "StartingColumn =" + PrintNumber(static_cast<double>(column)) + "\r\n";
        out.Codebook += "Question = " + v.Label + " - " + OneLine(in.DVQuestion) + "\r\n";
        out.Codebook += "Response = \r\nMissingAllowed = 1\r\nCapsLock = 0\r\nAutoAdvance = 1\r\n";
        column += static_cast<int64_t>(v.Width);
    }

    // Second pass: one line per data line, blanks for a line without a case.
    const std::string blank = std::string(static_cast<std::size_t>(column - 1), ' ') + "\r\n";
    std::string line;
    int64_t next = 1;
    out.Complete = eachLineCase([&](const RegressionCase& c) {
        for (; next < c.Line; ++next)
            dataLine(blank);
        formatCase(c);
        line.clear();
        // Blanks go in front, so the values stand at the right edge of their fields.
        for (std::size_t k = 0; k < variables.size(); ++k)
            line.append(variables[k].Width - fields[k].size(), ' ').append(fields[k]);
        line += "\r\n";
        // The sink gets a view of a string that is reused for the next case; it must copy what it
        // wants to keep.
        dataLine(line);
        ++next;
    });
    if (!out.Complete) return out;
    for (; next <= in.DataLines; ++next)
        dataLine(blank);
    return out;
}

std::string WriteRegressionModelText(const RegressionPredictionModel& m) {
    const auto line = [](const std::string& text) { return text + "\r\n"; };
    std::string out;
    out += line("Regress");
    out += line(m.DVPowerCode);
    out += line(PrintNumber(m.IVTransform));
    out += line(PrintNumber(m.IVMinimum));
    out += line(PrintNumber(m.DVShift));
    out += line(PrintNumber(m.CriticalT));
    out += line(PrintNumber(m.EstimateSE));
    out += line(PrintNumber(m.CaseCount));
    out += line(PrintNumber(m.IVMean));
    out += line(PrintNumber(m.IVVariance));
    // A line break inside a label would move every later item down a line, and the reader finds
    // items by line number.
    out += line(OneLine(m.IVLabel));
    out += line(OneLine(m.DVLabel));
    out += line(PrintNumber(m.TransformFlag));
    out += line(PrintNumber(m.Slope));
    out += line(PrintNumber(m.Intercept));
    out += line(PrintNumber(m.DVDecimals));
    out += line(PrintNumber(m.IntervalKind));
    out += line(PrintNumberSingle(m.ConfidenceLevel));
    // The 19th line is empty; the reader needs only the 18 before it.
    out += line("");
    return out;
}

std::optional<RegressionPredictionModel> ReadRegressionModelText(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        auto end = text.find('\n', from);
        // A last line without a line end still counts, and a CR is dropped only when present, so
        // text with bare LF reads the same.
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(from, end - from);
        if (!item.empty() && item.back() == '\r') item.pop_back();
        lines.push_back(item);
        from = end + 1;
    }
    if (lines.size() < 18 || lines[0] != "Regress") return std::nullopt;
    RegressionPredictionModel m;
    // Takes line numbers counted from 1, while the direct uses of lines count from 0: number(3)
    // and lines[2] are the same line.
    const auto number = [&lines](std::size_t lineNumber) { return Val(lines[lineNumber - 1]); };
    m.DVPowerCode = lines[1];
    m.IVTransform = CIntClamped(number(3));
    m.IVMinimum = number(4);
    m.DVShift = number(5);
    m.CriticalT = number(6);
    m.EstimateSE = number(7);
    m.CaseCount = number(8);
    m.IVMean = number(9);
    m.IVVariance = number(10);
    m.IVLabel = lines[10];
    m.DVLabel = lines[11];
    m.TransformFlag = CIntClamped(number(13));
    m.Slope = number(14);
    m.Intercept = number(15);
    m.DVDecimals = CIntClamped(number(16));
    m.IntervalKind = CIntClamped(number(17));
    m.ConfidenceLevel = ToSingle(number(18));
    return m;
}

// Repeats the fit's steps from stored figures: transform the IV, apply the line, transform back.
// With power code ".5", DV shift 0, slope 2, intercept 1 and an untransformed IV of 3, the centre
// is 7 and the prediction 49.
ModelPrediction PredictFromModel(const RegressionPredictionModel& m, double x) {
    double transformed = x;
    // The IV's shift is worked out again from the stored minimum, whereas the DV's shift is stored
    // itself.
    if (m.TransformFlag != 0)
        transformed = Transformation{m.IVTransform, TransformShift(m.IVMinimum)}.Apply(x);
    // With the flag at 0, index 7 makes Back return its argument unchanged.
    const Transformation dv{m.TransformFlag != 0 ? TransformOfPowerCode(m.DVPowerCode) : 7, m.DVShift};
    const double centre = m.Slope * transformed + m.Intercept;
    ModelPrediction out;
    out.Predicted = dv.Back(centre);
    // The kind comes from a file, so any number other than 1 or 2 leaves Limits empty and never
    // reaches the cast.
    if (m.IntervalKind == 1 || m.IntervalKind == 2) {
        const double h =
            stats::LineIntervalHalfWidth(transformed, m.IVMean, m.IVVariance, m.CaseCount, m.CriticalT,
                                         m.EstimateSE, static_cast<stats::IntervalKind>(m.IntervalKind));
        const double a = dv.Back(centre - h);
        const double b = dv.Back(centre + h);
        out.Limits = std::make_pair(std::min(a, b), std::max(a, b));
    }
    return out;
}
