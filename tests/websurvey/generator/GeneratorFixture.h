#pragma once
// A small study for the page generator's tests: five variables, a server
// profile for surveys.example.org, and the template files the run reads.

#include <filesystem>
#include <string>
#include <string_view>

#include "startup/ServerProfiles.h"
#include "support/TempDir.h"
#include "websurvey/generator/GenerationState.h"
#include "websurvey/script/SurveyScript.h"

inline constexpr std::string_view kTestProfile = "surveys.example.org|ftp.example.org|user|secret|-|-|0|/var/"
                                                 "www|/var/www/cgi-bin|/var/data|/usr/bin/perl|0|"
                                                 "/usr/sbin/sendmail|25";

struct GeneratorFixture {
    TempDir project;
    TempDir program;
    GenerationState state;

    GeneratorFixture() {
        ResetServerProfiles();
        state.ProjectPath = project.Path();
        state.ProgramFolder = program.Path();
        state.StudyName = "Study";
        state.RandomSeed = 7;
        state.ServerProfilesList = {"other.example.com|ftp.other|u|p|-|-|0|/|/cgi/|/d|/usr/bin/perl|0|x|25",
                                    std::string(kTestProfile)};
        AddVariable(1, "AGE", "How old are you?", "1=Under 30^^2=30 and over;V4^^");
        AddVariable(2, "PAGE", "Which page?", "");
        AddVariable(3, "R2", "Rating", "1=Low^^2=High^^");
        AddVariable(4, "Q4", "Comments", "");
        AddVariable(5, "", "Unnamed", "1=Yes^^2=No^^");
        // A program folder of its own, so that a test can take a template away.
        std::filesystem::copy(ORVALIS_SHARE_DIR, program.Path(), std::filesystem::copy_options::recursive);
    }

    void AddVariable(int v, std::string name, std::string question, std::string responses) {
        auto i = static_cast<size_t>(v);
        state.Codebook.VarNames[i] = std::move(name);
        state.Codebook.VarQuestions[i] = std::move(question);
        state.Codebook.VarResponses[i] = std::move(responses);
        state.Codebook.VarFormats[i] = "N2";
        state.Codebook.VarStartColumns[i] = v * 2 - 1;
        if (v > state.Codebook.VarCount) state.Codebook.VarCount = static_cast<int16_t>(v);
    }

    // A whole script: the primary settings, `advanced` lines and the survey
    // creation lines (each line given with its CR LF).
    static ScriptSections
    Script(std::string_view creation, std::string_view advanced = "",
           std::string_view primary = "HTMLName=Study\r\nHeading=Our <b>Survey</b>\r\n"
                                      "WebFolderURL=https://surveys.example.org/study/\r\n") {
        ScriptSections sections;
        sections.Primary = SectionTitleLine(kPrimarySectionTitle) + "\r\n" + std::string(primary);
        sections.Advanced = SectionTitleLine(kAdvancedSectionTitle) + "\r\n" + std::string(advanced);
        sections.Creation = SectionTitleLine(kCreationSectionTitle) + "\r\n" + std::string(creation);
        return sections;
    }
};

// Occurrences of `needle` in `text`.
inline int CountOf(std::string_view text, std::string_view needle) {
    int count = 0;
    for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}
