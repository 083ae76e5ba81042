/*
 * Turns a discriminant run into two kinds of text and reads one of them back. For the saved
 * variables, a layout is worked out first, and the codebook and the data lines are then both built
 * from that one layout, so the columns the codebook declares are the columns the lines fill. For
 * the prediction model, writer and reader share a fixed order of one item a line. A model read
 * back gives the group probabilities and the answer text made from them.
 */
#include "analysis/procedures/discriminant/DiscriminantFiles.h"

#include <algorithm>
#include <cmath>

#include "analysis/procedures/TableFormats.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

constexpr const char* kLineEnd = "\r\n";
// Larger than any group or variable count a run can make, far below what a
// damaged count would ask the reader to allocate.
constexpr int kMaxModelGroups = 1000;
constexpr int kMaxModelVariables = 100000;

// Lines of a text, CR LF or LF ended.
std::vector<std::string_view> LinesOf(std::string_view text) {
    // The views point into the text passed in, which must outlive them. A line end at the very end
    // adds no empty line: "a", CR LF, "b", CR LF gives two lines.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Fails on a blank line and on a value that is not finite, so callers can compare and convert
// counts without meeting a NaN.
bool ReadNumber(std::string_view line, double& value) {
    const std::string text = Trim(line);
    if (text.empty()) return false;
    value = Val(text);
    return std::isfinite(value);
}

} // namespace

SavedDiscriminantLayout SavedLayoutOf(std::string_view format, std::size_t longestCode, int decimalPlaces,
                                      double largestMagnitude) {
    // For format "N1" and a longest code of 2 characters the field becomes 2 wide and the format
    // "N2"; "N3.1" with a code of 5 becomes "N5.1".
    SavedDiscriminantLayout layout;
    layout.DecimalPlaces = std::clamp(decimalPlaces, 1, 6);
    layout.GroupAlpha = !format.empty() && format[0] == 'A';
    const int width = format.size() > 1 ? static_cast<int>(Val(format.substr(1))) : 0;
    layout.GroupWidth = std::max({width, static_cast<int>(longestCode), 1});
    layout.GroupFormat = std::string(format);
    if (layout.GroupWidth != width || format.empty()) {
        // The width digits replaced, any decimals kept.
        std::size_t end = 1;
        // Starts after the letter and stops at the first character that is no digit, which leaves
        // end at the decimals to be copied.
        while (end < format.size() && format[end] >= '0' && format[end] <= '9')
            ++end;
        const std::string letter = format.empty() ? std::string("N") : std::string(format.substr(0, 1));
        layout.GroupFormat = letter + IntegerText(layout.GroupWidth) +
                             std::string(format.size() > end ? format.substr(end) : std::string_view());
    }
    layout.CanonicalWidth = layout.DecimalPlaces + 4;
    // A blank before the widest value keeps the fields apart.
    const int needed =
        static_cast<int>(FixedDecimals(-std::abs(largestMagnitude), layout.DecimalPlaces).size()) + 1;
    // The size is taken from the negative of the magnitude, so a minus sign has room too. With 2
    // decimals the field starts at 6; a largest magnitude of 123.45 needs "-123.45", 7 characters
    // and the blank, so it grows to 8.
    layout.CanonicalWidth = std::max(layout.CanonicalWidth, needed);
    return layout;
}

std::string SavedDiscriminantCodebook(const SavedDiscriminantLayout& layout, std::string_view programVersion,
                                      std::string_view dependentName, std::string_view dependentQuestion,
                                      std::string_view dependentLabels) {
    std::string text = "VersionNumber = " + std::string(programVersion) + kLineEnd;
    text += kLineEnd;
    text += "Name = Predicted" + std::string(kLineEnd);
    text += "Format = " + layout.GroupFormat + kLineEnd;
    text += "StartingColumn = 1" + std::string(kLineEnd);
    text += "Question = Predicted: " +
            std::string(dependentQuestion.empty() ? dependentName : dependentQuestion) + kLineEnd;
    text += "Response = " + std::string(dependentLabels) + kLineEnd;
    text += "MissingAllowed = 1\r\nCapsLock = 0\r\nAutoAdvance = 1\r\n";
    for (int k = 1; k <= 2; ++k) {
        text += kLineEnd;
        text += "Name = Canon" + IntegerText(k) + kLineEnd;
        text += "Format = N" + IntegerText(layout.CanonicalWidth) + "." + IntegerText(layout.DecimalPlaces) +
                kLineEnd;
        // Columns count from 1. A group field of 2 and canonical fields of 8 put Canon1 at column
        // 3 and Canon2 at column 11, as SavedDiscriminantLine fills them.
        text += "StartingColumn =" + PrintNumber(layout.GroupWidth + 1 + (k - 1) * layout.CanonicalWidth) +
                kLineEnd;
        text += "Question = Canonical Variable " + IntegerText(k) + kLineEnd;
        text += "Response = " + std::string(kLineEnd);
        text += "MissingAllowed = 1\r\nCapsLock = 0\r\nAutoAdvance = 1\r\n";
    }
    return text;
}

std::string SavedDiscriminantLine(const SavedDiscriminantLayout& layout, const std::string* code,
                                  double first, double second) {
    const auto width = static_cast<std::size_t>(layout.GroupWidth);
    const auto canonical = static_cast<std::size_t>(layout.CanonicalWidth);
    // The blank line has the full width, so an unclassified record still holds its place among the
    // lines.
    if (code == nullptr) return std::string(width + 2 * canonical, ' ');
    std::string line;
    const std::string group = code->substr(0, width);
    // Alpha codes go to the left of the field and numeric codes to the right. The code was cut to
    // the width above, so the padding cannot go below zero.
    if (layout.GroupAlpha)
        line = group + std::string(width - group.size(), ' ');
    else
        line = std::string(width - group.size(), ' ') + group;
    for (const double v : {first, second}) {
        const std::string text = FixedDecimals(v, layout.DecimalPlaces);
        // The sizes are unsigned, so min stops the subtraction from wrapping round when a number
        // is wider than its field.
        line += std::string(canonical - std::min(canonical, text.size()), ' ') + text;
    }
    return line;
}

// The order written here is the file format: ReadDiscriminantModelText finds each item by its
// place alone, so a change here needs the same change there. The three tables must hold a row for
// each label and a column for each constant.
std::string DiscriminantModelText(const DiscriminantModel& m) {
    const auto groups = m.Constants.size();
    const auto k = m.Labels.size();
    std::string text = "Discrim\r\n";
    text += PrintNumber(m.DecimalPlaces) + kLineEnd;
    text += PrintNumber(static_cast<double>(groups)) + kLineEnd;
    text += PrintNumber(static_cast<double>(k)) + kLineEnd;
    for (const double c : m.Constants)
        text += PrintNumber(c) + kLineEnd;
    for (const double d : m.SweepDiagonal)
        text += PrintNumber(d) + kLineEnd;
    for (const std::string& label : m.Labels)
        text += label + kLineEnd;
    for (std::size_t v = 0; v < k; ++v)
        for (std::size_t g = 0; g < groups; ++g) {
            text += PrintNumber(m.Scores[v][g]) + kLineEnd;
            text += PrintNumber(m.Coefficients[v][g]) + kLineEnd;
            text += PrintNumber(m.Centroids[v][g]) + kLineEnd;
        }
    for (const std::string& line : m.GroupLines)
        text += line + kLineEnd;
    return text;
}

bool IsDiscriminantModelText(std::string_view text) {
    // Sixteen characters are enough for "Discrim" and its line end, so a large file is not split
    // into lines just to learn its kind. A longer first line is cut but still differs.
    const std::vector<std::string_view> lines = LinesOf(text.substr(0, 16));
    return !lines.empty() && lines[0] == "Discrim";
}

std::optional<DiscriminantModel> ReadDiscriminantModelText(std::string_view text) {
    const std::vector<std::string_view> lines = LinesOf(text);
    std::size_t at = 0;
    // Moves on by one line even when the number is refused; the callers give up at the first
    // failure.
    const auto next = [&](double& value) { return at < lines.size() && ReadNumber(lines[at++], value); };
    if (lines.empty() || lines[at++] != "Discrim") return std::nullopt;
    double dp = 0, groups = 0, k = 0;
    if (!next(dp) || !next(groups) || !next(k)) return std::nullopt;
    // The counts are checked before they are converted and used as sizes, so a damaged file cannot
    // ask for a huge or negative allocation.
    if (groups < 1 || groups > kMaxModelGroups || k < 0 || k > kMaxModelVariables ||
        groups != std::floor(groups) || k != std::floor(k))
        return std::nullopt;
    DiscriminantModel m;
    m.DecimalPlaces = static_cast<int>(dp);
    const auto g = static_cast<std::size_t>(groups);
    const auto n = static_cast<std::size_t>(k);
    // Four heading lines, g constants, n diagonals and n labels, three numbers for each variable
    // and group, then g group lines: 2 groups and 3 variables need 4 + 2 + 6 + 18 + 2 = 32. Labels
    // and group lines are later taken without a bounds check and rely on this one. Further lines
    // are ignored.
    if (lines.size() < 4 + g + 2 * n + 3 * n * g + g) return std::nullopt;
    m.Constants.resize(g);
    for (double& c : m.Constants)
        if (!next(c)) return std::nullopt;
    m.SweepDiagonal.resize(n);
    for (double& d : m.SweepDiagonal)
        if (!next(d)) return std::nullopt;
    for (std::size_t v = 0; v < n; ++v)
        m.Labels.emplace_back(lines[at++]);
    m.Scores.assign(n, std::vector<double>(g));
    m.Coefficients.assign(n, std::vector<double>(g));
    m.Centroids.assign(n, std::vector<double>(g));
    for (std::size_t v = 0; v < n; ++v)
        for (std::size_t j = 0; j < g; ++j)
            if (!next(m.Scores[v][j]) || !next(m.Coefficients[v][j]) || !next(m.Centroids[v][j]))
                return std::nullopt;
    for (std::size_t j = 0; j < g; ++j)
        m.GroupLines.emplace_back(lines[at++]);
    return m;
}

std::vector<double> DiscriminantProbabilities(const DiscriminantModel& m,
                                              const std::vector<std::optional<double>>& typed) {
    const std::size_t groups = m.Constants.size();
    std::vector<double> scores(groups);
    for (std::size_t g = 0; g < groups; ++g) {
        double s = m.Constants[g];
        for (std::size_t v = 0; v < m.Labels.size(); ++v) {
            const double x = v < typed.size() && typed[v] ? *typed[v] : m.Centroids[v][g];
            s += m.Coefficients[v][g] * x;
        }
        scores[g] = s;
    }
    const double top = groups > 0 ? *std::max_element(scores.begin(), scores.end()) : 0;
    double sum = 0;
    for (double& s : scores) {
        // Dividing by the sum cancels the lowering by top. Scores of 1000 and 998 become 1 and
        // 0.135, hence 0.881 and 0.119, where exp(1000) would overflow. The largest score
        // contributes 1, so the sum is not zero.
        s = std::exp(s - top);
        sum += s;
    }
    for (double& s : scores)
        s /= sum;
    return scores;
}

std::string DiscriminantAnswerText(const DiscriminantModel& m,
                                   const std::vector<std::optional<double>>& typed) {
    const std::vector<double> p = DiscriminantProbabilities(m, typed);
    // Shows at least three decimals, even for a model saved with fewer.
    const int decimals = std::max(m.DecimalPlaces, 3);
    std::string text = "Probability of the observation coming from each group.\n";
    for (std::size_t g = 0; g < p.size(); ++g)
        text += "\n" + Format(p[g], "0." + std::string(static_cast<std::size_t>(decimals), '0')) + "   " +
                m.GroupLines[g];
    return text;
}
