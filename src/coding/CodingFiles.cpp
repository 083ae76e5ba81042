// The coding files of an unfinished coding: <base>.Vb1 holds the other
// category's code and one line per category (label, Chr(255), definition);
// <base>.Vb2 the 256-byte mark string of every record. Both are replaced
// whole on each write, and a damaged or foreign pair is refused on reading
// rather than trusted to index the categories.

#include <algorithm>

#include "base/NumberText.h"
#include "coding/CodingSession.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";

FileResult Damaged(const std::string& base, const std::string& why) {
    return FileFailure("The coding files " + base + ".Vb1 and .Vb2 cannot be used: " + why);
}

} // namespace

// On reading, the label ends at the first 0xFF of its line, so a label must not hold that byte or
// a line break; SetLabel blanks both. With other code 13 the first line is " 13 ".
FileResult CodingSession::WriteInfo() const {
    std::string vb1 = " " + std::to_string(otherCode_) + " ";
    vb1 += kCrLf;
    for (const CodingCategory& c : categories_) {
        vb1 += c.Label;
        vb1 += '\xFF';
        vb1 += c.Definition;
        vb1 += kCrLf;
    }
    if (FileResult r = ReplaceFile(setup_.VerbatimFileBase + ".Vb1", vb1); !r) return r;
    const std::string_view vb2(reinterpret_cast<const char*>(marks_.data()),
                               static_cast<size_t>(recordCount_) * kMarkLength);
    return ReplaceFile(setup_.VerbatimFileBase + ".Vb2", vb2);
}

// Everything is checked in locals first and the members are assigned only when the tests have
// passed, so a refused pair does not half-fill the session. dataRecordCount_ must already be
// known, so Load has to read the data file before calling this.
FileResult CodingSession::ReadInfo() {
    const std::string& base = setup_.VerbatimFileBase;
    std::string vb1;
    std::string vb2;
    if (!ReadWholeFile(base + ".Vb1", vb1) || !ReadWholeFile(base + ".Vb2", vb2))
        return FileFailure("The coding files " + base + ".Vb1 and .Vb2 could not be read.");

    std::vector<std::string> lines;
    for (size_t start = 0; start < vb1.size();) {
        size_t end = vb1.find('\n', start);
        if (end == std::string::npos) end = vb1.size();
        std::string line = vb1.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    if (lines.empty()) return Damaged(base, "the categories are missing.");
    const double other = Val(lines.front());
    std::vector<CodingCategory> categories;
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t separator = lines[i].find('\xFF');
        if (separator == std::string::npos) return Damaged(base, "a category line has no separator.");
        categories.push_back(CodingCategory{lines[i].substr(0, separator), lines[i].substr(separator + 1)});
    }
    const int count = static_cast<int>(categories.size());
    if (count > kCategoryCapacity) return Damaged(base, "they hold more than 250 categories.");
    // The other code may stand one past the last category, hence the upper bound of capacity plus
    // one. The range is tested first, so the cast that rejects a value like 3.5 stays within int.
    if (other < 1 || other > kCategoryCapacity + 1 || other != static_cast<int>(other))
        return Damaged(base, "the other category's code is out of range.");
    if (vb2.size() % kMarkLength != 0) return Damaged(base, "the record codes are cut short.");
    const size_t records = vb2.size() / kMarkLength;
    if (records > static_cast<size_t>(dataRecordCount_))
        return Damaged(base, "they hold more records than the data file.");
    const int otherCode = static_cast<int>(other);
    for (size_t r = 0; r < records; ++r) {
        for (int p = 0; p < kMarkSlots; ++p) {
            const auto code = static_cast<unsigned char>(vb2[r * kMarkLength + static_cast<size_t>(p)]);
            // With 12 categories and other code 13, the values 0 to 13 pass and 14 is refused. The
            // other code is accepted even without a category row.
            if (code != 0 && code > count && code != otherCode)
                return Damaged(base, "a record holds a code without a category.");
        }
    }

    otherCode_ = otherCode;
    categories_ = std::move(categories);
    // From here the session covers the records found in .Vb2, which may be fewer than the data
    // file has.
    recordCount_ = static_cast<int>(records);
    // Only the code slots are copied; the remaining bytes of a mark string stay zero.
    marks_.assign(records * kMarkLength, 0);
    for (size_t r = 0; r < records; ++r)
        std::copy_n(vb2.data() + r * kMarkLength, kMarkSlots,
                    reinterpret_cast<char*>(marks_.data()) + r * kMarkLength);
    Checks.assign(categories_.size(), 0);
    return FileResult{};
}
