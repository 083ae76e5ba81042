/*
 * Rewrites chosen fields of a fixed-column data file, from currency text to numbers or the other
 * way, and writes the changed data with a matching codebook. ConvertCurrency drives the run: it
 * turns variable numbers into column positions, passes the fields of each record to
 * CurrencyToNumber or NumberToCurrency, and puts the returned text back in the same columns. Both
 * converters first strip the decoration with PurifyCurrency. A field that fails does not end the
 * run; it stays as read and gets a line in the report. The two new files are committed in one call
 * at the end.
 */
#include "utilities/datafiles/CurrencyConversion.h"
#include "base/AsciiCase.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/NumberText.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "study/CodebookFile.h"
#include "study/DataFileReader.h"
#include "utilities/datafiles/UtilityFiles.h"

namespace {

constexpr char kEuro = '\x80'; // the euro sign in Windows-1252

void RemoveAll(std::string& text, std::string_view what) {
    // An empty string is found at every position and erasing it removes nothing, so without this
    // return the loop would never end. An empty currency symbol takes this path.
    if (what.empty()) return;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

// An optional sign, digits and at most one decimal point, with a digit somewhere.
bool IsPlainNumber(std::string_view text) {
    size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    bool digit = false, point = false;
    for (; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])))
            digit = true;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

// A multiplier word ending the text after a number: the text becomes the
// product ("5K" is 5000; "50%" is 50). False when no word applies.
bool ApplyMultiplier(std::string& text) {
    // Ranges ("5K-6K") and fractions are no amounts.
    if (text.find_first_of("/*") != std::string::npos) return false;
    // The search starts at the second character so that a leading sign is allowed: "-5K" goes on,
    // "5K-6K" does not.
    if (text.size() > 1 && text.find_first_of("+-", 1) != std::string::npos) return false;
    // The order of the words does not decide the result, because what stands before the word must
    // be a plain number: "5MM" also ends in "M", but "5M" is then no number. The multiplier 0 is a
    // marker that keeps the number as it is and drops only the sign "%".
    static const std::array<std::pair<std::string_view, double>, 12> words = {{
        {"THOUSAND", 1e3},
        {"BILLION", 1e9},
        {"MILLION", 1e6},
        {"BIL", 1e9},
        {"MIL", 1e6},
        {"MLN", 1e6},
        {"MM", 1e6},
        {"M", 1e6},
        {"K", 1e3},
        {"B", 1e9},
        {"T", 1e12},
        {"%", 0},
    }};
    for (const auto& [word, multiplier] : words) {
        if (text.size() <= word.size() || text.compare(text.size() - word.size(), word.size(), word) != 0)
            continue;
        const std::string rest = text.substr(0, text.size() - word.size());
        if (!IsPlainNumber(rest)) continue;
        text = multiplier == 0 ? rest : NumberToText(Val(rest) * multiplier);
        return true;
    }
    return false;
}

// With `right` the blanks go in front, so the text ends up at the right edge. Text longer than
// `width` is returned uncut, so the converters check the length first.
std::string FieldWidthPadded(std::string_view text, size_t width, bool right) {
    std::string out(text);
    if (out.size() < width) out.insert(right ? 0 : out.size(), width - out.size(), ' ');
    return out;
}

// The field's width from its format: the whole number after the first
// character ("N10.2" is 10, "A8" is 8).
size_t WidthOfFormat(const std::string& format) {
    // A format of a single letter has no width. The 0 returned here makes ConvertCurrency leave
    // the field out.
    if (format.size() < 2) return 0;
    const double width = Int(Val(std::string_view(format).substr(1)));
    return width > 0 ? static_cast<size_t>(width) : 0;
}

std::string ReportNumber(int64_t n) {
    return " " + IntegerText(n);
}

} // namespace

std::string PurifyCurrency(std::string_view field, std::string_view currencySymbol) {
    std::string text = Trim(field);
    // The euro view is given its length of 1 because kEuro is a single char with no terminating
    // zero.
    for (std::string_view mark :
         {std::string_view("$"), std::string_view(&kEuro, 1), std::string_view(","), currencySymbol}) {
        RemoveAll(text, mark);
        text = Trim(text);
    }
    // The parentheses are blanked before Val reads the amount, and the minus sign takes the place
    // of the opening one: "(300)" becomes " 300 ", then "-300". An amount that already has a minus
    // sign is not above 0, so "(-300)" gives "-300" and not a second sign.
    const size_t open = text.find('('), close = text.find(')');
    if (open != std::string::npos && close != std::string::npos) {
        text[open] = ' ';
        text[close] = ' ';
        if (Val(text) > 0) text[open] = '-';
        text = Trim(text);
    }
    // Inner blanks go as well, so "1 250" becomes "1250" and "NOT APPLICABLE" becomes the
    // "NOTAPPLICABLE" that CurrencyToNumber looks for.
    RemoveAll(text, " ");
    return text;
}

CurrencyField CurrencyToNumber(std::string_view field, size_t width, bool cents, std::string_view symbol) {
    CurrencyField out;
    std::string text = PurifyCurrency(AsciiUpperCase(field), AsciiUpperCase(symbol));
    if (text.empty()) {
        out.Text.assign(width, ' ');
        return out;
    }
    // WordChanged is reset because ApplyMultiplier may already have set it, and a field kept as
    // read must not count as changed.
    auto fail = [&] {
        out.Failed = true;
        out.WordChanged = false;
        out.Text = std::string(field);
        return out;
    };
    static const std::array<std::string_view, 6> blanks = {"NA",         "N/A",    "N.A", "NOTAPPLICABLE",
                                                           "SEECOMMENT", "UNKNOWN"};
    // These words become a blank field, not 0. Result stays empty, so the change list shows
    // nothing after "converted to".
    if (std::find(blanks.begin(), blanks.end(), text) != blanks.end()) {
        out.WordChanged = true;
        out.Text.assign(width, ' ');
        return out;
    }
    if (text == "ZERO" || text == "NONE") {
        out.WordChanged = true;
        text = "0";
    } else {
        out.WordChanged = ApplyMultiplier(text);
    }
    text = Trim(text);
    if (text.empty() || text.find_first_not_of("+-1234567890.") != std::string::npos) return fail();
    if (cents && width < 3) return fail(); // no room for the decimals
    // Whole amounts, or two decimals with no digit before the point below 1 (".50").
    std::string picture(width > 0 ? width - 1 : 0, '#');
    // The picture is as wide as the field. For width 6 it is "#####0"; with cents the character at
    // index 3 becomes the point, giving "###.#0". Below width 3 that index would wrap around,
    // hence the check above.
    picture += '0';
    if (cents) picture[width - 3] = '.';
    out.Result = Format(Val(text), picture);
    // The sign needs room too: -1250 with cents is "-1250.00", 8 characters, and fails in a field
    // of 7.
    if (out.Result.size() > width) return fail();
    out.Text = FieldWidthPadded(out.Result, width, true);
    return out;
}

CurrencyField NumberToCurrency(std::string_view field, size_t width, bool cents, std::string_view symbol) {
    CurrencyField out;
    const std::string text = PurifyCurrency(field, symbol);
    if (text.empty()) {
        out.Text.assign(width, ' ');
        return out;
    }
    const double number = Val(text);
    // The amount is formatted without its sign, because the minus sign belongs in front of the
    // currency symbol.
    const std::string amount = Format(std::abs(number), cents ? "#,###.#0" : "#,###");
    const std::string prefix = (number < 0 ? "-" : "") + std::string(symbol);
    // Signed arithmetic lets a lack of room show as a negative number. For 1234.5 with "$" and
    // cents, the prefix and "1,234.50" take 9 characters: width 10 leaves room 1 and gives "$
    // 1,234.50", width 9 drops the blank, and width 8 fails.
    const int64_t room = static_cast<int64_t>(width) - static_cast<int64_t>(prefix.size() + amount.size());
    if (room < 0) {
        // Too wide for its field: kept, and reported rather than lost silently.
        out.Failed = true;
        out.Text = std::string(field);
        return out;
    }
    out.Result = room == 0 ? prefix + amount : prefix + " " + amount;
    out.Text = FieldWidthPadded(out.Result, width, false);
    return out;
}

CurrencyOutcome ConvertCurrency(const CodebookTables& cb, const CurrencyRequest& request,
                                TaskControl& control) {
    CurrencyOutcome out;
    std::vector<int> variables;
    for (int v : request.Variables)
        if (v >= 1 && v <= cb.VarCount) variables.push_back(v);
    // A variable chosen twice would otherwise have its field converted twice in each record, and a
    // failure reported twice.
    std::sort(variables.begin(), variables.end());
    variables.erase(std::unique(variables.begin(), variables.end()), variables.end());
    // Without a variable nothing would change but the study would be rewritten.
    if (variables.empty()) {
        out.Message = "Select a variable.";
        return out;
    }
    struct Field {
        int Variable;
        size_t Start, Width;
    };
    std::vector<Field> fields;
    for (int v : variables) {
        const size_t width = WidthOfFormat(cb.VarFormats[static_cast<size_t>(v)]);
        const int32_t start = cb.VarStartColumns[static_cast<size_t>(v)];
        // Start columns count from 1 and string offsets from 0. A variable skipped here keeps both
        // its data and its codebook format.
        if (width == 0 || start < 1) continue;
        fields.push_back({v, static_cast<size_t>(start - 1), width});
    }

    DataFileReader reader;
    if (!reader.Open(request.SourceData)) {
        out.Message = FileProblemMessage("Cannot read", request.SourceData, reader.ErrorMessage());
        return out;
    }
    reader.SetStopHook([&control] { return control.StopRequested(); });
    SafeFileWriter data;
    if (FileResult opened = data.Open(request.NewDataPath); !opened) {
        out.Message = FileProblemMessage("Cannot write", request.NewDataPath, opened.Message);
        return out;
    }
    std::string errors, changes, line;
    FileResult state;
    int64_t record = 0;
    while (reader.Next()) {
        ++record;
        line.assign(reader.Record());
        for (const Field& f : fields) {
            // A record that ends early is taken as blank where it stops.
            if (line.size() < f.Start + f.Width) line.resize(f.Start + f.Width, ' ');
            const std::string asRead = line.substr(f.Start, f.Width);
            const CurrencyField c =
                request.ToNumbers ? CurrencyToNumber(asRead, f.Width, request.Cents, request.CurrencySymbol)
                                  : NumberToCurrency(asRead, f.Width, request.Cents, request.CurrencySymbol);
            if (c.Failed) {
                errors += "Error: Record" + ReportNumber(record) + " Variable" + ReportNumber(f.Variable) +
                          " - Unable to convert: " + asRead + "\r\n";
                continue;
            }
            if (c.WordChanged)
                changes += "Record" + ReportNumber(record) + " Variable" + ReportNumber(f.Variable) + " - " +
                           asRead + " converted to " + c.Result + "\r\n";
            // The new text is exactly as wide as the old, so the fields after it keep their
            // columns.
            line.replace(f.Start, f.Width, c.Text);
        }
        line += "\r\n";
        // A failed write leaves the loop with the error in `state`, which is tested below along
        // with the reader's own failure.
        if (!(state = data.Write(line))) break;
        ++out.Records;
    }
    if (reader.Stopped()) {
        out.Message = "Stopped.";
        return out;
    }
    if (reader.Failed() || !state) {
        out.Message = reader.Failed()
                          ? FileProblemMessage("Cannot read", request.SourceData, reader.ErrorMessage())
                          : FileProblemMessage("Cannot write", request.NewDataPath, state.Message);
        return out;
    }

    // The changes go into a copy, so the caller's codebook stays as it was whether or not the run
    // succeeds.
    auto newCb = std::make_unique<CodebookTables>(cb);
    // The width is kept and only the type changes: a field of width 10 becomes "N10.2" with cents,
    // "N10" without, or "A10" for currency text.
    for (const Field& f : fields)
        newCb->VarFormats[static_cast<size_t>(f.Variable)] = (request.ToNumbers ? "N" : "A") +
                                                             IntegerText(static_cast<int64_t>(f.Width)) +
                                                             (request.ToNumbers && request.Cents ? ".2" : "");
    // The codebook is written in full before either file is committed, so a failure here leaves
    // the data file uncommitted too.
    SafeFileWriter codebook;
    state = codebook.Open(request.NewCodebookPath);
    if (state) state = codebook.Write(CodebookFileText(*newCb));
    if (!state) {
        out.Message = FileProblemMessage("Cannot write", request.NewCodebookPath, state.Message);
        return out;
    }
    std::vector<std::string> kept;
    if (!CommitStudyFiles(request.NewCodebookPath, {&data, &codebook}, request.Today, kept, out.Message))
        return out;
    if (!errors.empty() || !changes.empty()) {
        out.Report = errors + "\r\n";
        if (!changes.empty())
            out.Report += "\r\nListing of Changes\r\n------------------\r\n" + changes + "\r\n";
    }
    out.NewCodebook = std::move(newCb);
    // Ok means that the files were written, not that every field was converted; fields that failed
    // are named in Report.
    out.Ok = true;
    return out;
}
