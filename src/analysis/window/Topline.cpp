/*
 * Writes the text of a topline procedure file from the program-wide codebook tables and an
 * optional survey script. ReadToplineScript comes first and supplies the script's lines and
 * heading; ToplineProcedureText then walks the variables from 1 upwards, gathers like neighbours
 * into runs and asks FindQuestionInScript for the titles of some of them. The codebook tables must
 * already hold the study, since they are read and never loaded here. The procedure text and the
 * backup path are only returned; nothing is written to disk.
 */
#include "analysis/window/Topline.h"
#include "base/TrimText.h"

#include "base/Encoding.h"
#include "base/Paths.h"
#include "base/RegularFileStream.h"
#include "base/SafeFile.h"
#include "design/codebook/CodebookText.h"
#include "study/CodebookTables.h"

namespace {

// An "=" anywhere in the response list counts as labels, as in "1=Yes^^2=No^^". A variable without
// one is reported by its format instead, as text or as a number.
bool HasLabels(int n) {
    return Codebook().VarResponses[n].find('=') != std::string::npos;
}

std::string Name(int n) {
    return GetVariableName(static_cast<int16_t>(n));
}

std::string Label(int n) {
    return GetVariableLabel(static_cast<int16_t>(n));
}

} // namespace

// The last four characters of the path are cut without looking at them, so the caller must pass a
// path with a three-letter extension: "/p/a.cod" leads to "/p/a.script".
ToplineScript ReadToplineScript(const std::string& codebookPath) {
    ToplineScript script;
    if (codebookPath.size() < 4) return script;
    // A script that is no regular file (a named pipe) is read as none.
    RegularFileStream in(codebookPath.substr(0, codebookPath.size() - 4) + ".script");
    std::string line;
    while (in && static_cast<int>(script.lines.size()) < kToplineScriptLimit && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        script.lines.push_back(line);
        // The size is taken after the line was added, so it is the line's number counted from 1. A
        // later match overwrites it, which makes the last such line count.
        if (line.find("SURVEY CREATION") != std::string::npos)
            script.surveyCreationLine = static_cast<int>(script.lines.size());
        if (LowerCase(line).rfind("heading=", 0) != 0) continue;
        std::string heading = std::string(TrimAny(line.substr(8), " \t", " \t\r"));
        if (heading.find("Type Page Heading Here") == std::string::npos) {
            // Each "<br>", in any case, becomes " - " before StripHtmlTags sees the heading:
            // "Staff <BR> Wave 2" gives "Staff - Wave 2". The position is looked up again on every
            // pass because the heading has changed; each pass removes one "<br>", so the loop
            // ends.
            for (size_t br = LowerCase(heading).find("<br>"); br != std::string::npos;
                 br = LowerCase(heading).find("<br>"))
                heading = std::string(TrimAny(heading.substr(0, br), " \t", " \t\r")) + " - " +
                          std::string(TrimAny(heading.substr(br + 4), " \t", " \t\r"));
            StripHtmlTags(heading);
        }
        script.heading = heading;
    }
    return script;
}

std::string FindQuestionInScript(const ToplineScript& script, std::string_view first, std::string_view last) {
    const int count = static_cast<int>(script.lines.size());
    for (int i = std::max(script.surveyCreationLine, 1); i <= count; ++i) {
        const std::string& line = script.lines[static_cast<size_t>(i - 1)];
        if (line.find(first) == std::string::npos || line.find(last) == std::string::npos) continue;
        for (int j = i - 1; j >= 1; --j) {
            const std::string& above = script.lines[static_cast<size_t>(j - 1)];
            if (TrimAny(above, " \t", " \t\r").empty()) continue;
            if (LowerCase(above).find("question=") != std::string::npos) {
                // Nine characters is the length of "question=", so "Question=How old?" gives "How
                // old?".
                std::string question = above.size() > 9 ? above.substr(9) : std::string();
                StripHtmlTags(question);
                return question;
            }
            break;
        }
    }
    return {};
}

std::string AnsweredStudyName(std::string_view studyName) {
    return std::string(studyName) + "_Answered";
}

std::string ToplineProcedureText(const ToplineScript& script, std::string_view studyName,
                                 std::string_view otherText) {
    const CodebookTables& cb = Codebook();
    std::string out;
    auto line = [&out](const std::string& text) { out += text + "\n"; };
    auto end = [&line] {
        line("..");
        line("");
    };

    int last = cb.VarCount;
    // Takes up to three of these names off the end of the table, in any order. With 12 variables
    // of which 10 to 12 are RespondentID, IPAddress and Today, last becomes 9. One of these names
    // further forward is kept, as only the current last name is tested.
    for (int i = 0; i < 3; ++i) {
        if (last < 1) break;
        const std::string& name = cb.VarNames[last];
        if (name == "Today" || name == "RespondentID" || name == "IPAddress") --last;
    }

    const bool heading = !script.heading.empty();
    line("Study " + std::string(studyName));
    line("");
    // Counting needs at least one variable, since the Count line names the first and the last. The
    // closing procedures further down test the same condition because they use the Counter made
    // here.
    if (heading && last >= 1) {
        line("Heading " + script.heading);
        line("");
        line("'-- Eliminate records that have not answered at least 1 item");
        line("'-- (they are kept in the study; the later procedures read the records that answered)");
        line("New (N4) \"Counter\" Number of items answered");
        line("Count Counter = " + Name(1) + " - " + Name(last));
        line("If Counter > 0 Then Select");
        line("Save " + AnsweredStudyName(studyName));
        end();
        line("Study " + AnsweredStudyName(studyName));
    } else {
        line("Heading Topline Analysis of " + std::string(studyName));
        line("");
    }

    int n = 1;
    // Each pass handles the run n..m. Every branch leaves m at the run's last variable, never
    // below n, so n = m + 1 moves on without skipping or repeating a variable.
    while (n <= last) {
        const std::string a = Name(n);
        int m = n;
        if (HasLabels(n)) {
            // A run of one question with one list of labels: multiple response.
            if (!cb.VarQuestions[n].empty()) {
                while (m + 1 <= last && cb.VarQuestions[m + 1] == cb.VarQuestions[n] &&
                       cb.VarResponses[m + 1] == cb.VarResponses[n])
                    ++m;
            }
            if (m > n) {
                const std::string b = Name(m);
                line("Title (#)");
                line("'Uncomment next line to select only those who had at least one answer");
                line("'If " + a + " - " + b + " <> \"\" Then Select");
                line("Frequencies " + a + " - " + b);
                line("Options MR=(" + a + " - " + b + ") PB=N ST=F SO=D");
            } else {
                // Reached only when the next variable does not share both the question and the
                // labels. The question no longer matters here: four variables with different
                // questions but the same list "1=Yes^^2=No^^" become one summary table.
                while (m + 1 <= last && cb.VarResponses[m + 1] == cb.VarResponses[n])
                    ++m;
                if (m > n) {
                    const std::string b = Name(m);
                    const std::string question = FindQuestionInScript(script, a, b);
                    line(question.empty() ? "Title Summary Table of Counts & Percents (" + a + " - " + b + ")"
                                          : "Title " + question);
                    line("Frequencies " + a + " - " + b);
                    line("Options OA=Y SV=D PC=Y ME=S");
                } else {
                    line("Title (#)");
                    line("Frequencies " + a);
                }
            }
        } else if (!cb.VarFormats[n].empty() && cb.VarFormats[n][0] == 'A') {
            std::string label = Label(n);
            // A label that is only the "other" text says little alone, so the label before it is
            // put in front: "Favourite brand" followed by "Other" gives "Favourite brand - Other".
            // This is left out when the label before already contains the text, and for variable
            // 1, which has none before it.
            if (!otherText.empty() && label == otherText && n > 1 &&
                Label(n - 1).find(otherText) == std::string::npos)
                label = Label(n - 1) + " - " + label;
            line("Title " + label);
            line("If " + a + " = \"\" Then Reject");
            line("List " + a);
            line(std::string("Options LB=0 ") + (FieldWidth(cb.VarFormats[n]) > 99 ? "BL=Y" : "BL=N"));
        } else {
            // Tells whether variable k may extend the run. The order of the tests matters: k is
            // checked against last before the tables are read, and k + 1 is looked up only when k
            // is not the last. For numeric Q1, Q2, Q3, Q3_2 the run from Q1 stops at Q2, because
            // Q3 is followed by a "_2" name; the next run is Q3 - Q3_2.
            auto joins = [&](int k) {
                return k <= last && !cb.VarFormats[k].empty() && cb.VarFormats[k][0] == 'N' &&
                       !HasLabels(k) && (k == last || !Name(k + 1).ends_with("_2"));
            };
            // A variable followed by one whose name ends in "_2" starts a
            // group of its own and closes the run before it.
            while (joins(m + 1))
                ++m;
            if (m > n) {
                const std::string b = Name(m);
                const std::string question = FindQuestionInScript(script, a, b);
                line(question.empty()
                         ? "Title Summary Table of Descriptive Statistics (" + a + " - " + b + ")"
                         : "Title " + question);
                line("Descriptives " + a + " - " + b);
                line("Options OA=Y SV=D");
            } else {
                line("Title (#)");
                line("Descriptives " + a);
            }
        }
        end();
        n = m + 1;
    }

    if (heading && last >= 1) {
        line("Title (#)");
        line("Descriptives Counter");
        line("Options MA=Y ME=Y MD=Y MI=Y QT=Y RA=Y SD=Y KS=N KU=N MO=N OA=N SK=N SE=N SU=N US=N UV=N VA=N");
        end();
        // Today was taken off the end above, so it is looked for among the variables after last,
        // of which there are at most three.
        for (int k = last + 1; k <= std::min(last + 3, static_cast<int>(cb.VarCount)); ++k) {
            if (cb.VarNames[k] != "Today") continue;
            line("Title (#)");
            line("Sort (A) Today");
            line("Frequencies Today");
            line("Options CP=Y");
            end();
            break;
        }
    }
    return out;
}

// For "/p/a.pro" the result is "/p/a-Topline-Backup.pro". An empty result also means that the path
// is too short or that there is no procedure file to keep, not only that a backup exists.
std::string ToplineBackupPathFor(const std::string& procedureFilePath) {
    if (procedureFilePath.size() < 4 || !PathExists(procedureFilePath)) return {};
    const std::string backup =
        procedureFilePath.substr(0, procedureFilePath.size() - 4) + "-Topline-Backup.pro";
    return PathExists(backup) ? std::string() : backup;
}
