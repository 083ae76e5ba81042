#include "analysis/interpreter/VariableLists.h"

#include "analysis/interpreter/CommandVocabulary.h"
#include "analysis/interpreter/CompilerText.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "study/CodebookTables.h"

using namespace compiler_text;

namespace {
const char* const kCrLf = "\r\n";

void PutWorkItem(ProcedureState& s, int index, std::string value) {
    if (index >= static_cast<int>(s.WorkList.size())) s.WorkList.resize(static_cast<size_t>(index) + 1);
    s.WorkList[static_cast<size_t>(index)] = std::move(value);
}

// Blanks directly before and then directly after every "-" go.
std::string TightenDashes(std::string text) {
    while (text.find(" -") != std::string::npos)
        text = ReplaceAll(text, " -", "-");
    while (text.find("- ") != std::string::npos)
        text = ReplaceAll(text, "- ", "-");
    return text;
}

bool IsAlphaFormat(double number) {
    // Only numbers inside the tables have a format (a huge one must not be converted at all).
    if (!(number >= 0 && number < kCodebookTableSize)) return false;
    const std::string& format = Codebook().VarFormats[static_cast<size_t>(number)];
    return !format.empty() && (format[0] == 'A' || format[0] == 'a');
}
} // namespace

void PopListItem(std::string& list, std::string& item, int& counter) {
    size_t c = list.find(',');
    if (c == std::string::npos) {
        item = list;
        list.clear();
    } else {
        item = list.substr(0, c);
        list = list.substr(c + 1);
    }
    ++counter;
}

void CountListItems(int& count1, int& count2, std::string_view list1, std::string_view list2) {
    if (count1 != 1) count1 = 1 + static_cast<int>(CountChar(list1, ','));
    if (count2 != 1) count2 = 1 + static_cast<int>(CountChar(list2, ','));
}

int FindCommandLine(std::string_view word) {
    const ProcedureState& s = Procedure();
    std::string upperWord = Upper(word);
    for (int i = 1; i <= s.ProcedureLineCount; ++i)
        if (StartsWith(Upper(s.ProcedureLines[i]), upperWord)) return i;
    return 0;
}

void SplitToWorkList(std::string_view text) {
    ProcedureState& s = Procedure();
    s.WorkListCount = 0;
    if (text.empty()) return;
    std::string work = LTrim(std::string(text) + ",");
    for (char& c : work)
        if (c == ' ') c = ',';
    size_t from = 0;
    while (from < work.size()) {
        size_t comma = work.find(',', from);
        if (comma == std::string::npos) comma = work.size();
        if (comma > from) PutWorkItem(s, ++s.WorkListCount, work.substr(from, comma - from));
        from = comma + 1;
    }
}

bool CheckNumericLists(bool checkFirst, bool checkSecond, std::string_view list1, std::string_view list2,
                       int skipValue, int* offending) {
    auto check = [&](std::string_view list) {
        size_t from = 0;
        for (;;) {
            size_t comma = list.find(',', from);
            std::string_view item =
                list.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
            double value = Val(item);
            double number = Fix(value);
            if (value != 0 && value != skipValue && IsAlphaFormat(number)) {
                if (offending) *offending = static_cast<int>(number);
                return true;
            }
            if (comma == std::string_view::npos) return false;
            from = comma + 1;
        }
    };
    if (checkFirst && check(list1)) return true;
    if (checkSecond && check(list2)) return true;
    return false;
}

bool VariableNumbersValid(std::string_view list) {
    const ProcedureState& s = Procedure();
    size_t from = 0;
    for (;;) {
        size_t comma = list.find(',', from);
        std::string item(
            list.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        std::string rest = item;
        if (!rest.empty() && (rest[0] == 'V' || rest[0] == 'v')) rest = rest.substr(1);
        double value = Val(rest);
        bool accepted = false;
        // BANNERS and MAP take 0 (or MEAN) for the total column; the time series
        // take the record's TIME under its own number.
        if ((s.ProcedureType == kProcBanners || s.ProcedureType == kProcMap) && value == 0 &&
            (rest == "0" || rest == "MEAN"))
            accepted = true;
        if (s.TimeSeriesSyntax == -1 && value == s.SpecialVariableNumber) accepted = true;
        if (!accepted) {
            if (value < 0 || value > s.VariableCount) {
                Errors().ErrorMessage = Msg(kMsgInvalidVariable);
                return false;
            }
            if (value == 0 && !StartsWith(rest, "0")) {
                Errors().ErrorMessage = Msg(kMsgInvalidVariable) + kCrLf + item;
                return false;
            }
        }
        if (comma == std::string_view::npos) return true;
        from = comma + 1;
    }
}

void CheckVariableNumbers(std::string_view list) {
    Errors().ErrorFlag = VariableNumbersValid(list) ? 0 : -1;
}

void ExtendVariableNumbers(std::string& text) {
    const ProcedureState& s = Procedure();
    long c1 = static_cast<long>(CountChar(s.VariableList1, ','));
    long c2 = static_cast<long>(CountChar(s.VariableList2, ','));
    if (c1 <= 1 || c2 == 0) return;
    // The last item of a list written with a comma after every item.
    const std::string& list2 = s.VariableList2;
    size_t lastComma = list2.rfind(',');
    size_t secondLast = lastComma == 0 ? std::string::npos : list2.rfind(',', lastComma - 1);
    double last = Val(secondLast == std::string::npos ? std::string_view(list2)
                                                      : std::string_view(list2).substr(secondLast + 1));
    // A last item no variable number can be has no numbers after it.
    if (!(last > -2147483648.0 && last < 2147483647.0)) return;
    long long next = static_cast<long long>(Fix(last));
    for (long i = 0; i < c2 * (c1 - 1); ++i) {
        ++next;
        text += IntegerText(next) + ",";
    }
}

void RemoveMeanWords(std::string& text) {
    text = ReplaceAll(text, "MEAN", "");
}

void SplitFormatDecimals(std::string& format, int& decimals) {
    size_t dot = format.find('.');
    if (dot == std::string::npos) {
        decimals = 255;
        return;
    }
    decimals = static_cast<int>(Fix(Val(format.substr(dot + 1, 1))));
    format = format.substr(0, dot) + ")";
}

namespace {

// Takes the first argument (a quoted text, a parenthesised text or a word)
// off the front of `text`. False when a quote or parenthesis is not closed;
// `done` is set when nothing follows the argument.
bool TakeFirstArgument(std::string& text, std::string& firstArgument, bool& done) {
    done = false;
    size_t close = 0; // 1-based position of the closing character
    if (!text.empty() && text[0] == '"') {
        close = InStr(text, "\"", 2);
        if (close == 0) {
            Errors().ErrorMessage = "Missing closing quotation mark.";
            return false;
        }
    } else if (!text.empty() && text[0] == '(') {
        close = InStr(text, ")");
        if (close == 0) {
            Errors().ErrorMessage = "Missing closing parenthesis.";
            return false;
        }
    } else {
        size_t blank = InStr(text, " ");
        if (blank == 0) {
            firstArgument = text;
            done = true;
            return true;
        }
        firstArgument = Left(text, blank - 1);
        text = Mid(text, blank);
        return true;
    }
    firstArgument = Mid(text, 2, close - 2);
    if (close == text.size()) {
        done = true;
        return true;
    }
    text = Mid(text, close + 1);
    return true;
}

// One item of a list: its number, or the numbers of a range "low-high" joined
// by commas. False (ErrorMessage set) for a range that no variables fill.
bool ExpandListItem(const std::string& item, std::string& expanded) {
    const ProcedureState& s = Procedure();
    std::string rest;
    for (char c : item)
        if (c != 'V' && c != 'v') rest += c;
    size_t dash = rest.find('-');
    if (dash == std::string::npos) {
        expanded = rest;
        return true;
    }
    double low = Val(std::string_view(rest).substr(0, dash));
    double high = Val(std::string_view(rest).substr(dash + 1));
    if (high > s.VariableCount || high <= low || low < 0 || (low == 0 && !StartsWith(rest, "0"))) {
        Errors().ErrorMessage = Msg(kMsgInvalidVariableList) + kCrLf + item;
        return false;
    }
    expanded.clear();
    for (long long n = static_cast<long long>(Fix(low)); n <= static_cast<long long>(Fix(high)); ++n) {
        if (!expanded.empty()) expanded += ",";
        expanded += IntegerText(n);
    }
    return true;
}

} // namespace

bool ExpandArguments(std::string& statement, int mode, std::string& firstArgument) {
    ProcedureState& s = Procedure();
    std::string text = statement;
    if (mode == kArgsDropCommand) {
        size_t blank = text.find(' ');
        if (blank != std::string::npos) text = text.substr(blank + 1);
    }
    if (mode == kArgsDropCommand || mode == kArgsFirstArgument) {
        s.QuoteChar = "\"";
        text = LTrim(TightenDashes(text));
        bool done = false;
        if (!TakeFirstArgument(text, firstArgument, done)) {
            statement = text;
            return false;
        }
        if (done) {
            statement.clear();
            return true;
        }
    }

    text = TightenDashes(Trim(text));
    SplitToWorkList(text);
    std::string result;
    for (int i = 1; i <= s.WorkListCount; ++i) {
        std::string expanded;
        if (!ExpandListItem(s.WorkList[static_cast<size_t>(i)], expanded)) {
            statement = text;
            return false;
        }
        if (i > 1) result += ",";
        result += expanded;
    }
    for (int i = 1; i <= s.WorkListCount; ++i)
        s.WorkList[static_cast<size_t>(i)].clear();
    statement = result;
    return true;
}

void SplitStatementArguments(std::string& statement, int mode, std::string& firstArgument) {
    Errors().ErrorFlag = ExpandArguments(statement, mode, firstArgument) ? 0 : -1;
}
