/*
 * Turns a finished coding session into a coded study and prepares the set-up a coding run starts
 * from. MaxMentions and CodeWidth fix the layout, and the data text and the codebook columns rely
 * on the same two numbers, so both must be taken from one unchanged session. FinalCoding builds
 * the texts, commits the files as one group and only then repoints the procedure state.
 * CodingSetupOf works at the other end, reading the procedure state and the codebook to find where
 * the answers stand.
 */
#include "coding/CodedOutput.h"

#include <algorithm>

#include "base/Encoding.h"
#include "base/FileCommit.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "study/CodebookFile.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string Digits(int n) {
    return std::to_string(n);
}

} // namespace

// Counts the non-zero bytes among a record's first kMarkSlots marks, so gaps between codes do not
// matter. The result is 0 when nothing is coded, which FinalCoding takes as nothing to write.
int MaxMentions(const CodingSession& session) {
    int most = 0;
    for (int r = 1; r <= session.RecordCount(); ++r) {
        const std::string_view marks = session.Marks(r);
        const int mentions = static_cast<int>(
            std::count_if(marks.begin(), marks.begin() + kMarkSlots, [](char c) { return c != '\0'; }));
        most = std::max(most, mentions);
    }
    return most;
}

// Starting from the category count and then scanning the records covers a code that has no
// category row. With 9 categories and a record coded 10 the width is 2; a session without
// categories or codes still gives 1.
int CodeWidth(const CodingSession& session) {
    int widest = session.CategoryCount();
    for (int r = 1; r <= session.RecordCount(); ++r)
        for (int code : session.CodesOf(r))
            widest = std::max(widest, code);
    return static_cast<int>(Digits(std::max(widest, 1)).size());
}

std::string CodedListingText(const CodingSession& session, std::string_view studyBaseName,
                             std::string_view procedureVarList, int studyVarCount, int maxMentions) {
    std::string list = "V";
    for (char c : procedureVarList)
        list += c == ',' ? std::string(" V") : std::string(1, c);
    const bool several = procedureVarList.find(',') != std::string_view::npos;
    // The coded variables are numbered on from the study's own: with 20 study variables and 3
    // mentions the range is V21-V23, with 1 mention just V21.
    std::string range = "V" + Digits(studyVarCount + 1);
    if (maxMentions > 1) range += "-V" + Digits(studyVarCount + maxMentions);

    std::string text = "Study " + std::string(studyBaseName) + std::string(kCrLf);
    text += "Heading Listing of Comments for Each Response Category";
    text += kCrLf;
    for (int k = 1; k <= session.CategoryCount(); ++k) {
        text += "Title Response Category" + Str(k) + ": " +
                session.Categories()[static_cast<size_t>(k - 1)].Label;
        text += kCrLf;
        text += "If " + range + " =" + Str(k) + " Then Select";
        text += kCrLf;
        text += "List " + list;
        text += kCrLf;
        if (several) {
            text += "Options MR=Y";
            text += kCrLf;
        }
        text += "..";
        text += kCrLf;
    }
    return text;
}

std::string CodedDataText(const CodingSession& session, int maxMentions, int width) {
    const size_t lineLength = static_cast<size_t>(maxMentions) * static_cast<size_t>(width);
    std::string text;
    text.reserve(static_cast<size_t>(session.RecordCount()) * (lineLength + 2));
    std::string line;
    for (int r = 1; r <= session.RecordCount(); ++r) {
        // The line starts out blank for each record, so an uncoded one still yields a line and the
        // coded data stay in step with the session's records.
        line.assign(lineLength, ' ');
        size_t field = 0;
        for (int code : session.CodesOf(r)) {
            if (field >= static_cast<size_t>(maxMentions)) break;
            const std::string digits = Digits(code);
            // Right-aligns the code in its field: width 3, field 1 and code 12 give offset 1*3+3-2
            // = 4. The width must hold the digits of the longest code, or the offset would fall
            // before the field.
            line.replace(field * static_cast<size_t>(width) + static_cast<size_t>(width) - digits.size(),
                         digits.size(), digits);
            ++field;
        }
        text += line;
        text += kCrLf;
    }
    return text;
}

// An entry is split by an equals sign and closed by two carets. SetLabel replaces both characters
// by blanks, since one inside a label would break the entry.
std::string CodedValueLabels(const CodingSession& session) {
    std::string labels;
    for (int k = 1; k <= session.CategoryCount(); ++k)
        labels += Digits(k) + "=" + Trim(session.Categories()[static_cast<size_t>(k - 1)].Label) + "^^";
    return labels;
}

// Overwrites the first OE= item and its one value character with as many blanks, then replaces the
// first MR= item or appends one. With 3 mentions "OE=Y MR=N" ends as five blanks, "MR=Y" and a
// blank.
std::string SecondPassOptions(std::string options, int maxMentions) {
    if (const size_t oe = options.find("OE="); oe != std::string::npos)
        options.replace(oe, std::min<size_t>(4, options.size() - oe),
                        std::min<size_t>(4, options.size() - oe), ' ');
    options += " ";
    const std::string mr = maxMentions > 1 ? "MR=Y" : "MR=N";
    if (const size_t at = options.find("MR="); at != std::string::npos) {
        size_t end = options.find(' ', at);
        if (end == std::string::npos) end = options.size();
        options.replace(at, end - at, mr);
    } else {
        options += mr;
    }
    return options;
}

std::string RemoveFirstMultipleResponseItem(std::string options) {
    if (const size_t at = options.find("MR="); at != std::string::npos) {
        size_t end = options.find(' ', at);
        if (end == std::string::npos) end = options.size();
        options.erase(at, end - at);
    }
    return options;
}

bool AsksToContinueCoding(std::string_view options) {
    const size_t at = options.find("OE=");
    return at != std::string_view::npos && at + 3 < options.size() && options[at + 3] == 'C';
}

std::string VerbatimFileBaseOf(const std::string& studyCodebook, const std::string& projectPath,
                               int variable) {
    std::string folder;
    std::string name;
    SplitPath(studyCodebook, folder, name);
    if (folder.empty()) folder = projectPath;
    return JoinPath(folder, name + "-Verbatim-" + Digits(variable));
}

bool CodingFilesExist(const std::string& fileBase) {
    return PathExists(fileBase + ".Vb1") && PathExists(fileBase + ".Vb2");
}

namespace {

// Empty text gives no items, while an empty place between commas or after the last one gives an
// empty item: "1,2," splits into three.
std::vector<std::string> Items(std::string_view list) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= list.size() && !list.empty()) {
        size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        items.emplace_back(list.substr(start, comma - start));
        start = comma + 1;
        if (comma == list.size()) break;
    }
    return items;
}

std::string JoinItems(const std::vector<std::string>& items, size_t from) {
    std::string text;
    for (size_t i = from; i < items.size(); ++i) {
        if (i > from) text += ",";
        text += items[i];
    }
    return text;
}

} // namespace

// Changes s when the options hold "MR=": a list of "5,6,7" leaves 5 as the current variable and
// "6,7" as the list. A second call on the same state would therefore begin at 6.
CodingSetup CodingSetupOf(ProcedureState& s, const CodebookTables& codebook, const SettingsValues& settings,
                          bool continueCoding) {
    CodingSetup setup;
    setup.DataPath = ResolvePath(s.DataPath, settings.ProjectPath);
    setup.ProjectPath = settings.ProjectPath;
    setup.StudyPath = ResolvePath(!s.CodebookPaths[1].empty() ? s.CodebookPaths[1] : s.CodebookPaths[0],
                                  settings.ProjectPath);
    setup.DefaultExcludePath = JoinPath(ProgramFolder(), "Exclude.txt");
    setup.VerbatimFileBase = s.VerbatimFileBase;
    setup.Continue = continueCoding;
    setup.DefaultOptions = settings.DefaultOptions[2];
    setup.ProcedureOptions = s.ProcedureOptions;
    setup.OEArrow = settings.OEArrow;

    if (s.ProcedureOptions.find("MR=") != std::string::npos) {
        const std::vector<std::string> items = Items(s.VariableList2);
        if (!items.empty()) {
            s.CurrentVariable2 = items.front();
            s.VariableList2 = JoinItems(items, 1);
        }
    }
    const int first = static_cast<int>(CLngClamped(Val(s.CurrentVariable2)));
    std::vector<int> numbers{first};
    for (const std::string& item : Items(s.VariableList2)) {
        const int n = static_cast<int>(CLngClamped(Val(item)));
        if (n == 0) break;
        numbers.push_back(n);
    }
    for (int n : numbers) {
        // The first number outside the table ends the fields, and later numbers are not looked at.
        // If the current variable itself is out of range, the set-up gets neither fields nor a
        // coded name.
        if (n < 1 || n >= kCodebookTableSize) break;
        const size_t i = static_cast<size_t>(n);
        if (n == first) {
            setup.CodedVariableName = !codebook.VarNames[i].empty()
                                          ? codebook.VarNames[i]
                                          : "Coded_V" + Digits(s.VarOriginalNumbers[i]);
            setup.CodedVariableQuestion = codebook.VarQuestions[i];
        }
        setup.Fields.push_back(
            VerbatimField{codebook.VarStartColumns[i], FieldWidth(codebook.VarFormats[i])});
    }
    return setup;
}

// The order of steps matters: the listing uses the old codebook name and variable list of s, so it
// is built before s is repointed, and s changes only after the commit has succeeded. Zero mentions
// return success with written false, so callers must look at written too.
FileResult FinalCoding(const CodingSession& session, const std::string& fileBase, ProcedureState& s,
                       int studyVarCount, bool& written) {
    written = false;
    const int mentions = MaxMentions(session);
    if (mentions == 0) return FileResult{};
    const int width = CodeWidth(session);

    std::string folder;
    std::string studyName;
    SplitPath(s.CodebookPaths[0], folder, studyName);
    const std::string listing =
        CodedListingText(session, studyName, s.ProcedureVarList, studyVarCount, mentions);
    // The listing, the coded data and their codebook replace an earlier coded
    // study of this name together.
    FileCommit commit(fileBase + ".cod");
    if (FileResult r = commit.Add(fileBase + ".Pro", listing); !r) return r;
    if (FileResult r = commit.Add(fileBase + ".dat", CodedDataText(session, mentions, width)); !r) return r;

    CodebookTables& cb = Codebook();
    const std::string labels = CodedValueLabels(session);
    for (int i = 1; i <= mentions; ++i) {
        const auto n = static_cast<size_t>(i);
        // "_" joins the mention number: a "-" is no character of a variable
        // name (it would read as a range), and the lists would show another name.
        cb.VarNames[n] = session.Setup().CodedVariableName + "_" + Digits(i);
        cb.VarFormats[n] = "N" + Digits(width);
        // The columns follow CodedDataText's fields: with width 2, mention 3 starts at column 5,
        // and after 3 mentions the next free column is 7.
        cb.VarStartColumns[n] = 1 + (i - 1) * width;
        cb.VarQuestions[n] = session.Setup().CodedVariableQuestion;
        cb.VarResponses[n] = labels;
        cb.VarMissingAllowedFlags[n] = -1;
        cb.VarCapsLockFlags[n] = 0;
        cb.VarAutoAdvanceFlags[n] = 0;
    }
    cb.VarCount = static_cast<int16_t>(mentions);
    cb.NextFreeColumn = 1 + mentions * width;
    if (FileResult r =
            commit.Add(ResolvePath(fileBase + ".cod", CodebookIo().ProjectPath), CodebookFileText(cb));
        !r)
        return r;
    if (FileResult r = commit.Commit(); !r) return r;
    cb.CodebookSaved = -1;
    cb.CodebookChanged = 0;

    written = true;
    s.CodebookPaths[0] = fileBase + ".cod";
    s.DataPath = fileBase + ".dat";
    s.VerbatimFileBase = fileBase;
    s.ProcedureOptions = SecondPassOptions(s.ProcedureOptions, mentions);
    // Three mentions give the list "1,2,3"; further down the current variable takes "1" and
    // VariableList2 keeps "2,3", while ProcedureVarList holds all three. With one mention there is
    // no comma and VariableList2 stays "1".
    std::string list;
    for (int i = 1; i <= mentions; ++i)
        list += (i > 1 ? "," : "") + Digits(i);
    s.VariableList2 = list;
    s.ProcedureVarList = list;
    s.VariableList1.clear();
    s.List2Count = mentions;
    if (mentions == 1) s.CurrentVariable2 = "1";
    if (const size_t comma = s.VariableList2.find(','); comma != std::string::npos) {
        s.CurrentVariable2 = s.VariableList2.substr(0, comma);
        s.VariableList2.erase(0, comma + 1);
    }
    return FileResult{};
}

// Names are compared without regard to case but folders exactly, and if either path lacks a folder
// the names alone decide. base is filled in even when the choice is refused.
bool ChosenCodedFileBase(const std::string& chosen, const std::string& studyCodebook, std::string& base,
                         std::string& message) {
    std::string folder;
    std::string name;
    SplitPath(chosen, folder, name);
    base = folder.empty() ? name : JoinPath(folder, name);
    std::string studyFolder;
    std::string studyName;
    SplitPath(studyCodebook, studyFolder, studyName);
    if (EqualsNoCase(name, studyName) && (folder.empty() || studyFolder.empty() || folder == studyFolder)) {
        message = "The coded file cannot replace the study being coded. Choose another name.";
        return false;
    }
    return true;
}
