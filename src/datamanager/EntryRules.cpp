/*
 * Turns the codebook's response labels into compact lists of valid codes, judges keyed answers
 * against them, and lays answers out in fixed-column records and back. MakeValid builds one list
 * per variable; JudgeInput walks that list and passes the skip part of the matching entry to
 * GetSkipTarget, which may look at other answers. In a list, "/" ends an entry and the first ";"
 * in an entry starts its skip, so the builder and the judge must agree on these marks. Nothing is
 * kept between calls: the results depend on the codebook, lists and fields passed in.
 */
#include "datamanager/EntryRules.h"

#include <algorithm>

#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

constexpr std::string_view kMarker = "^^";

// Leaves a skip that can be read as a number: ";(V12)" becomes ";12". The semicolon is kept
// because it separates the code from the skip.
std::string RemoveSkipDecoration(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '(' || c == ')' || c == 'V' || c == 'v') continue;
        out += c;
    }
    return out;
}

// One value-label line turned into a list entry (empty: no entry).
std::string EntryOfLine(std::string line) {
    // "1=Yes" becomes "1", and "1=Yes;(V12)" becomes "1;12": the label goes, the code and the skip
    // stay.
    const size_t e = line.find('=');
    const size_t s = line.find(';');
    if (e != std::string::npos && e + 1 == line.size()) {
        line = line.substr(0, e);
    } else if (e == std::string::npos && s == std::string::npos) {
        // A text without "=" or ";" is a code as it stands.
    } else if (s == std::string::npos) {
        line = line.substr(0, e);
    } else {
        // Only an "=" before the first ";" starts a label. In "2;#3=1;9" it belongs to the skip's
        // condition and must stay.
        if (e != std::string::npos && e < s) line = line.substr(0, e) + line.substr(s);
        if (line.find("(*") != std::string::npos && line.find("*)") != std::string::npos) return {};
        const size_t semi = line.find(';');
        line = line.substr(0, semi) + RemoveSkipDecoration(std::string_view(line).substr(semi));
        // A semicolon with no skip after it is dropped: "3=No;" ends as "3".
        if (!line.empty() && line.find(';') == line.size() - 1) line.pop_back();
    }
    // A skip without a code applies to an empty answer. ";V12" becomes " ;12", and JudgeInput
    // finds that entry by its " ;".
    if (!line.empty() && line[0] == ';') line = " " + line;
    return line;
}

bool SameValue(const CodebookTables& codebook, int variable, std::string_view current,
               std::string_view value) {
    // Two blanks match for either kind of variable. Otherwise numeric answers compare by value, so
    // "01" matches "1", and text must be equal once trimmed, case included.
    if (Trim(value).empty() && Trim(current).empty()) return true;
    if (IsNumericVariable(codebook, variable)) return Val(current) == Val(value);
    return Trim(current) == Trim(value);
}

} // namespace

std::string MakeValidCodes(std::string_view responses) {
    std::string list;
    // The added marker closes the last line too, so "1=Yes^^2=No" gives "1/2/".
    std::string rest = std::string(responses) + std::string(kMarker);
    size_t from = 0;
    while (from < rest.size()) {
        size_t at = rest.find(kMarker, from);
        if (at == std::string::npos) at = rest.size();
        const std::string line = Trim(std::string_view(rest).substr(from, at - from));
        from = at + kMarker.size();
        if (line.empty()) continue;
        const std::string entry = EntryOfLine(line);
        if (!entry.empty()) list += entry + "/";
    }
    // Without a single entry the list is "#/", which JudgeInput takes as accepting whatever is
    // keyed.
    return list.empty() ? std::string("#/") : list;
}

bool MakeValid(const CodebookTables& codebook, std::array<std::string, kCodebookTableSize>& validCodes) {
    for (int n = 1; n <= codebook.VarCount; ++n) {
        // Stops at the first variable without a start column; the lists of the variables before it
        // have already been replaced.
        if (codebook.VarStartColumns[n] == 0) return false;
        validCodes[n] = MakeValidCodes(codebook.VarResponses[n]);
    }
    return true;
}

int32_t EntryRecordLength(const CodebookTables& codebook) {
    int32_t last = 0;
    for (int n = 1; n <= codebook.VarCount; ++n) {
        // The largest end column counts, so variables need not be in column order. A last field at
        // column 10 with width 3 ends at 12, and CR LF makes the length 14.
        last = std::max(last, codebook.VarStartColumns[n] + FieldWidth(codebook.VarFormats[n]) - 1);
    }
    return last + 2;
}

bool IsNumericVariable(const CodebookTables& codebook, int variable) {
    if (variable < 0 || variable >= kCodebookTableSize) return false;
    const std::string& format = codebook.VarFormats[variable];
    return !format.empty() && (format[0] == 'N' || format[0] == 'n');
}

int GetSkipTarget(std::string_view skipText, const CodebookTables& codebook, const FieldTexts& fields) {
    // Without "#" the text is a plain target number. With it, clauses are tried in turn: for
    // "#3=1;9#4=2;15" the result is 9 if variable 3 holds 1, else 15 if variable 4 holds 2, else 0
    // for no skip.
    if (skipText.find('#') == std::string_view::npos) return static_cast<int>(Fix(Val(skipText)));
    std::string_view rest = skipText.substr(1);
    for (;;) {
        const size_t next = rest.find('#');
        const std::string_view segment = rest.substr(0, next);
        const double number = Fix(Val(segment));
        // The range is tested before the conversion to int and before the number indexes fields. A
        // malformed clause ends the search with 0, even if a later clause would hold.
        if (number < 1 || number >= kCodebookTableSize) return 0;
        const int variable = static_cast<int>(number);
        const size_t equals = segment.find('=');
        const size_t semi = segment.find(';');
        if (equals == std::string_view::npos || semi == std::string_view::npos || semi < equals) return 0;
        const std::string_view value = segment.substr(equals + 1, semi - equals - 1);
        const int target = static_cast<int>(Fix(Val(segment.substr(semi + 1))));
        if (target == 0) return 0;
        if (SameValue(codebook, variable, fields[variable], value)) return target;
        if (next == std::string_view::npos) return 0;
        rest = rest.substr(next + 1);
    }
}

InputJudgement JudgeInput(std::string_view keyed, int variable, const CodebookTables& codebook,
                          std::string_view validCodes, bool skipsInForce, const FieldTexts& fields) {
    InputJudgement judgement;
    const bool numeric = IsNumericVariable(codebook, variable);
    const std::string text = Trim(keyed);
    if (text.empty()) {
        if (codebook.VarMissingAllowedFlags[variable] == 0) {
            judgement.valid = false;
            judgement.reason = "Missing data is not allowed.";
            return judgement;
        }
        if (!skipsInForce) return judgement;
        // For the list " ;12/1/2/" the text between " ;" and the next "/" is "12", so an empty
        // answer skips to 12.
        const size_t q = validCodes.find(" ;");
        if (q == std::string_view::npos || q + 2 >= validCodes.size()) return judgement;
        const size_t slash = validCodes.find('/', q + 2);
        const int target = GetSkipTarget(validCodes.substr(q + 2, slash - (q + 2)), codebook, fields);
        judgement.skipTarget = std::max(target, 0);
        return judgement;
    }
    const double value = numeric ? Val(text) : 0.0;
    size_t p = 0;
    // Entries are tried in list order and the first match decides, so where ranges overlap the
    // earlier entry's skip applies.
    while (p < validCodes.size()) {
        size_t slash = validCodes.find('/', p);
        if (slash == std::string_view::npos) slash = validCodes.size();
        size_t semi = validCodes.find(';', p);
        // A semicolon beyond the slash belongs to a later entry. In "1/2;9/" the first entry
        // therefore has no skip, and semi equal to slash marks that.
        if (semi == std::string_view::npos || semi > slash) semi = slash;
        const std::string_view code = validCodes.substr(p, semi - p);
        bool match = false;
        if (!code.empty() && code[0] == '#') {
            match = true;
        } else if (Trim(code).empty()) {
            match = false; // the blank-answer entry: only an empty answer
        } else {
            // The search starts at the second character so that a leading minus stays a sign:
            // "-5-10" is the range from -5 to 10. Text ranges compare character by character.
            const size_t dash = code.size() >= 2 ? code.find('-', 1) : std::string_view::npos;
            if (dash != std::string_view::npos) {
                const std::string_view low = code.substr(0, dash);
                const std::string_view high = code.substr(dash + 1);
                match = numeric ? (Val(low) <= value && value <= Val(high)) : (low <= text && text <= high);
            } else {
                match = numeric ? Val(code) == value : code == text;
            }
        }
        if (match) {
            if (semi == slash || !skipsInForce) return judgement;
            const int target = GetSkipTarget(validCodes.substr(semi + 1, slash - semi - 1), codebook, fields);
            // A negative target is turned into 0, the same as no skip.
            judgement.skipTarget = std::max(target, 0);
            return judgement;
        }
        p = slash + 1;
    }
    judgement.valid = false;
    judgement.reason = std::string(keyed) + " is not valid.";
    return judgement;
}

std::string AssembleRec(const CodebookTables& codebook, const FieldTexts& fields, int32_t recordLength) {
    if (recordLength < 2) return "\r\n";
    // Starting from spaces leaves gaps between fields and unused positions blank.
    std::string record(static_cast<size_t>(recordLength), ' ');
    record[recordLength - 2] = '\r';
    record[recordLength - 1] = '\n';
    for (int i = 1; i <= codebook.VarCount; ++i) {
        const int width = FieldWidth(codebook.VarFormats[i]);
        std::string text = fields[i].substr(0, static_cast<size_t>(std::max(width, 0)));
        int64_t column = codebook.VarStartColumns[i];
        // Numbers are right-aligned: "7" in a field of width 3 starting at column 5 lands in
        // column 7. Text starts at the field's first column.
        if (IsNumericVariable(codebook, i)) column += width - static_cast<int64_t>(text.size());
        for (size_t k = 0; k < text.size(); ++k) {
            const int64_t at = column - 1 + static_cast<int64_t>(k);
            // Characters outside the data columns are dropped, which keeps the CR LF at the end
            // intact.
            if (at >= 0 && at < recordLength - 2) record[static_cast<size_t>(at)] = text[k];
        }
    }
    return record;
}

void SplitRecord(const CodebookTables& codebook, std::string_view record, FieldTexts& fields) {
    for (int i = 1; i <= codebook.VarCount; ++i) {
        const int width = FieldWidth(codebook.VarFormats[i]);
        const int64_t start = static_cast<int64_t>(codebook.VarStartColumns[i]) - 1;
        // A field that starts beyond a short record is emptied, so no value from an earlier record
        // stays in it.
        if (start < 0 || start >= static_cast<int64_t>(record.size()) || width <= 0) {
            fields[i].clear();
            continue;
        }
        fields[i] = Trim(record.substr(static_cast<size_t>(start), static_cast<size_t>(width)));
    }
}

bool IsBlankRecord(std::string_view text, int32_t recordLength) {
    // The text comes without its CR LF. One of another length is not blank, even if it is all
    // spaces, so compaction keeps it.
    if (static_cast<int64_t>(text.size()) != static_cast<int64_t>(recordLength) - 2) return false;
    // All spaces or all NULs count as blank, a mixture does not. With a record length of 2 the
    // empty text is blank.
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; }) ||
           std::all_of(text.begin(), text.end(), [](char c) { return c == '\0'; });
}

std::string MakeFieldValueText(const CodebookTables& codebook, int variable, std::string_view caption,
                               TextMeasurer& measurer, const FontSpec& font) {
    const int width = FieldWidth(codebook.VarFormats[variable]);
    const bool numeric = IsNumericVariable(codebook, variable);
    const std::string full =
        "[" + std::string(static_cast<size_t>(std::max(width, 0)), numeric ? '8' : 'O') + "]";
    const std::string value = "[" + std::string(caption) + "]";
    // A caption at least as wide on screen as the filled field needs no padding.
    if (measurer.TextWidth(value, font) >= measurer.TextWidth(full, font)) return value;
    // Each missing character is made up by 2.5 spaces. A caption of 1 character in a width of 4
    // misses 3: a number gets 3 spaces on each side, a text 7 after it. A caption with more
    // characters than the width gives a negative figure, which the maximum with 0 turns into no
    // padding.
    const double missing = width - static_cast<double>(caption.size());
    if (numeric) {
        const std::string blanks(static_cast<size_t>(std::max(0.0, Int(missing / 2 * 2.5))), ' ');
        return "[" + blanks + std::string(caption) + blanks + "]";
    }
    return "[" + std::string(caption) +
           std::string(static_cast<size_t>(std::max(0.0, Int(missing * 2.5))), ' ') + "]";
}
