#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "SettingsFixture.h"
#include "base/Encoding.h"
#include "base/Platform.h"
#include "startup/DialogRules.h"
#include "startup/ServerProfiles.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace {

bool HasLine(const std::string& file, const std::string& line) {
    return file.compare(0, line.size() + 2, line + "\r\n") == 0 ||
           file.find("\r\n" + line + "\r\n") != std::string::npos;
}

} // namespace

// The shipped template, read and written back, gives the golden file: every
// key in order, with its spacing, and the template's passwords moved to the
// password store.
TEST_F(SettingsFixture, TemplateReadAndWrittenIsTheGoldenFile) {
    const std::string golden = Contents(ORVALIS_FIXTURES "/settings/TemplateWritten.ini");
    ASSERT_FALSE(PathExists(UserFile()));
    Read();
    EXPECT_EQ(Contents(UserFile()), Contents(SettingsTemplatePath())) << "reading does not write";
    // The template's scrambled passwords are in the store from the reading on.
    EXPECT_EQ(Stored("UpdatePass"), "orvalis@");
    EXPECT_EQ(Stored("OrvalisPass"), "orvalis12");
    Write();
    EXPECT_EQ(Contents(UserFile()), golden);
    Write();
    EXPECT_EQ(Contents(UserFile()), golden);

    EXPECT_EQ(Unscrambled(Settings().UpdatePass), "orvalis@");
    EXPECT_EQ(Unscrambled(Settings().UpdateServer), "updates.orvalis.example");
    EXPECT_EQ(Unscrambled(Settings().OrvalisUser), "orvalis");
    EXPECT_TRUE(platform.messages.Shown().empty());
}

TEST_F(SettingsFixture, ReadingTwiceGivesWhatReadingOnceGives) {
    // Gaps in a list, an old scrambled password, a profile, duplicate keys,
    // and keys the completion fills.
    // (A file as the writer makes it: every list key up to HistoryLimit.)
    WriteUserFile(
        {"HistoryLimit = 10", "Design1 = ", "Design2 = a.cod", "Design3 = b.cod",
         "Design4 = ", "Design5 = c.cod", "Design6 =", "Design7 =", "Design8 =", "Design9 =", "Design10 =",
         "FTP1 = example.org|ftp.example.org|me|" + Scrambled("pa ss") + "|-|-|0|/www|cgi|data|perl|1|x|25",
         "EmailPassword = " + Scrambled("mail"), "ViewMode = 1", "ViewMode = 3", "UseWeightOnStart = 1",
         "WeightOption = W7", "BatchDelayTime = 0.7"});
    Read();
    const SettingsValues once = Settings();
    Read();
    EXPECT_TRUE(Settings() == once) << SettingsDifferences(Settings(), once);

    // The shipped template, too.
    ResetSettings();
    ASSERT_TRUE(ReplaceFile(UserFile(), Contents(SettingsTemplatePath())));
    Read();
    const SettingsValues templateOnce = Settings();
    Read();
    EXPECT_TRUE(Settings() == templateOnce) << SettingsDifferences(Settings(), templateOnce);
}

struct LineCase {
    const char* what;
    std::vector<std::string> lines;
    std::function<void(SettingsValues&)> before;
    std::function<std::string(const SettingsValues&)> get;
    std::string expected;
};

TEST_F(SettingsFixture, LineRules) {
    using S = SettingsValues;
    auto n = [](auto value) { return std::to_string(value); };
    const std::vector<LineCase> cases = {
        {"key without regard to case",
         {"viewmode=2"},
         nullptr,
         [&](const S& s) { return n(s.ViewMode); },
         "2"},
        {"blanks before = are dropped",
         {"ViewMode   =4"},
         nullptr,
         [&](const S& s) { return n(s.ViewMode); },
         "4"},
        {"an indented line matches nothing",
         {" viewmode=2"},
         [](S& s) { s.ViewMode = 7; },
         [&](const S& s) { return n(s.ViewMode); },
         "7"},
        {"a tab is not a blank",
         {"ViewMode\t= 2"},
         [](S& s) { s.ViewMode = 7; },
         [&](const S& s) { return n(s.ViewMode); },
         "7"},
        {"Rem lines are comments",
         {"Rem = ViewMode = 3", "REM=ViewMode=3"},
         [](S& s) { s.ViewMode = 7; },
         [&](const S& s) { return n(s.ViewMode); },
         "7"},
        {"the later line wins",
         {"ViewMode = 1", "ViewMode = 2"},
         nullptr,
         [&](const S& s) { return n(s.ViewMode); },
         "2"},
        {"ToolTips is held in ShowToolTips",
         {"ToolTips = -1"},
         nullptr,
         [&](const S& s) { return n(s.ShowToolTips); },
         "-1"},
        {"value keeps = and tabs, loses outer blanks",
         {"ProcFontName =  a\tb = c  "},
         nullptr,
         [](const S& s) { return s.ProcFontName; },
         "a\tb = c"},
        {"default options keep their = signs",
         {"DefaultOptions_2 = PC=Y GR=N"},
         nullptr,
         [](const S& s) { return s.DefaultOptions[2]; },
         "PC=Y GR=N"},
        {"default options 0 and 20 are read",
         {"defaultoptions_0 = z", "DEFAULTOPTIONS_20 = y"},
         nullptr,
         [](const S& s) { return s.DefaultOptions[0] + s.DefaultOptions[20]; },
         "zy"},
        {"default options 21 is ignored",
         {"DefaultOptions_21 = x", "DefaultOptions_-1 = x"},
         nullptr,
         [](const S& s) {
             std::string all;
             for (const auto& o : s.DefaultOptions)
                 all += o;
             return all;
         },
         ""},
        {"AnalysisModal -1 is read as 1",
         {"AnalysisModal = -1"},
         nullptr,
         [&](const S& s) { return n(s.AnalysisModal); },
         "1"},
        {"BatchDelayTime 0.7 s is 699 ms",
         {"BatchDelayTime = 0.7"},
         nullptr,
         [&](const S& s) { return n(s.BatchDelayTime) + " " + n(s.BatchTimerInterval); },
         "699 1"},
        {"BatchDelayTime 2.5 s",
         {"BatchDelayTime =  2.5 "},
         nullptr,
         [&](const S& s) { return n(s.BatchDelayTime) + " " + n(s.BatchTimerInterval); },
         "2500 1"},
        {"BatchDelayTime beyond 16 bits",
         {"BatchDelayTime = 40"},
         [](S& s) { s.BatchDelayTime = 1234; },
         [&](const S& s) { return n(s.BatchDelayTime) + " " + n(s.BatchTimerInterval); },
         "1234 1"},
        {"half to even down",
         {"ZoomFactor = 2.5"},
         nullptr,
         [&](const S& s) { return n(s.ZoomFactor); },
         "2"},
        {"half to even up", {"ZoomFactor = 3.5"}, nullptr, [&](const S& s) { return n(s.ZoomFactor); }, "4"},
        {"out of range leaves it",
         {"ZoomFactor = 40000"},
         [](S& s) { s.ZoomFactor = 55; },
         [&](const S& s) { return n(s.ZoomFactor); },
         "55"},
        {"16-bit limits",
         {"ZoomFactor = -32768", "SpacerHeight = 32767.4", "DetailTop = -32769"},
         [](S& s) { s.DetailTop = 9; },
         [&](const S& s) { return n(s.ZoomFactor) + " " + n(s.SpacerHeight) + " " + n(s.DetailTop); },
         "-32768 32767 9"},
        {"no number gives 0",
         {"ZoomFactor = abc"},
         [](S& s) { s.ZoomFactor = 55; },
         [&](const S& s) { return n(s.ZoomFactor); },
         "0"},
        {"blanks inside a number",
         {"ZoomFactor = 1 2"},
         nullptr,
         [&](const S& s) { return n(s.ZoomFactor); },
         "12"},
        {"hexadecimal", {"ZoomFactor = &H1F"}, nullptr, [&](const S& s) { return n(s.ZoomFactor); }, "31"},
        {"EmailSMTPPort 40000 leaves it",
         {"EmailSMTPPort = 40000"},
         [](S& s) { s.EmailSMTPPort = 25; },
         [&](const S& s) { return n(s.EmailSMTPPort); },
         "25"},
        {"32-bit through single precision",
         {"CurrentFieldForeColor = 16777217"},
         nullptr,
         [&](const S& s) { return n(s.CurrentFieldForeColor); },
         "16777216"},
        {"MaxCGIImportRecords at full precision",
         {"MaxCGIImportRecords = 16777217"},
         nullptr,
         [&](const S& s) { return n(s.MaxCGIImportRecords); },
         "16777217"},
        {"a decimal beyond single precision leaves it",
         {"ProcFontSize = 1E39", "DesignFontSize = -1E39", "ListBoxFontSize = 1E400"},
         [](S& s) {
             s.ProcFontSize = 10;
             s.DesignFontSize = 12;
             s.ListBoxFontSize = 8.25f;
         },
         [](const S& s) {
             return std::to_string(s.ProcFontSize) + " " + std::to_string(s.DesignFontSize) + " " +
                    std::to_string(s.ListBoxFontSize);
         },
         "10.000000 12.000000 8.250000"},
        {"decimal in single precision",
         {"ProcFontSize = 0.1"},
         nullptr,
         [](const S& s) {
             return s.ProcFontSize == 0.1f ? std::string("0.1f") : std::to_string(s.ProcFontSize);
         },
         "0.1f"},
        {"weight before UseWeightOnStart: the old value decides (off)",
         {"WeightOption = W1", "UseWeightOnStart = 1"},
         [](S& s) { s.UseWeightOnStart = 0; },
         [](const S& s) { return s.WeightOption; },
         ""},
        {"weight before UseWeightOnStart: the old value decides (on)",
         {"WeightOption = W1", "UseWeightOnStart = 0"},
         [](S& s) { s.UseWeightOnStart = 1; },
         [](const S& s) { return s.WeightOption; },
         "W1"},
        {"old server script",
         {"HTML_CGI_Bin = cgi-bin/orvalis.pl"},
         nullptr,
         [](const S& s) { return s.HTML_CGI_Bin; },
         "cgi-bin/orvalis12.pl"},
        {"old server script, the rest replaced",
         {"HTML_CGI_Bin = x/orvalis.pl?a=1"},
         nullptr,
         [](const S& s) { return s.HTML_CGI_Bin; },
         "x/orvalis12.pl"},
        {"server script in another case stays",
         {"HTML_CGI_Bin = cgi-bin/Orvalis.pl"},
         nullptr,
         [](const S& s) { return s.HTML_CGI_Bin; },
         "cgi-bin/Orvalis.pl"},
        {"a lone gap closes",
         {"Design1 = ", "Design2 = a", "Design3 = b"},
         nullptr,
         [](const S& s) { return s.DesignList[1] + "|" + s.DesignList[2] + "|" + s.DesignList[3]; },
         "a|b|"},
        {"two gaps close only partly",
         {"Proc1 =", "Proc2 =", "Proc3 = c"},
         nullptr,
         [](const S& s) { return s.ProcList[1] + "|" + s.ProcList[2] + "|" + s.ProcList[3]; },
         "|c|"},
        {"list numbers have no leading zero",
         {"DESIGN01 = a", "results1 = r"},
         nullptr,
         [](const S& s) { return s.DesignList[1] + "|" + s.ResultsList[1]; },
         "|r"},
        {"HTML_SecureCutter 0 stays",
         {"HTML_SecureCutter = 0"},
         nullptr,
         [&](const S& s) { return n(s.HTML_SecureCutter); },
         "0"},
        {"HTML_SecureCutter without value becomes 1",
         {"HTML_SecureCutter ="},
         nullptr,
         [&](const S& s) { return n(s.HTML_SecureCutter); },
         "1"},
        {"HTML_IPControl given stays",
         {"HTML_IPControl = 5"},
         nullptr,
         [&](const S& s) { return n(s.HTML_IPControl); },
         "5"},
        {"empty file: completion still runs",
         {},
         [](S& s) {
             s.HTML_SecureCutter = 0;
             s.HTML_IPControl = 4;
             s.HTML_AllowCrossSite = 3;
             s.HTML_Slider_High = "x";
         },
         [&](const S& s) {
             return s.HTML_Slider_Low + " " + s.HTML_Slider_High + " " + n(s.HTML_IPControl) +
                    n(s.HTML_SecureCutter) + n(s.HTML_AllowCrossSite);
         },
         "Low High 010"},
        {"keys without variables and unknown keys",
         {"ShowCaptions = 5", "RESPONSESCALE = 3", "NoSuchKey = 1"},
         [](S& s) { s.ViewMode = 7; },
         [&](const S& s) { return n(s.ViewMode); },
         "7"},
    };
    for (const LineCase& c : cases) {
        ResetSettings();
        std::string text;
        for (const std::string& line : c.lines)
            text += line + "\r\n";
        ASSERT_TRUE(MakeDirectories(ConfigFolder()));
        ASSERT_TRUE(ReplaceFile(UserFile(), text));
        if (c.before) c.before(Settings());
        Read();
        EXPECT_EQ(c.get(Settings()), c.expected) << c.what;
    }
}

TEST_F(SettingsFixture, LinesEndedByLineFeedsAloneAreRead) {
    ASSERT_TRUE(MakeDirectories(ConfigFolder()));
    ASSERT_TRUE(ReplaceFile(UserFile(), "ViewMode = 2\nZoomFactor = 75\rProcFontName = Mono\n"));
    Read();
    EXPECT_EQ(Settings().ViewMode, 2);
    EXPECT_EQ(Settings().ZoomFactor, 75);
    EXPECT_EQ(Settings().ProcFontName, "Mono");
}

struct FormCase {
    std::string line;
    std::function<void(SettingsValues&)> set;
};

// Each expected line is written out by hand from the file's rules.
TEST_F(SettingsFixture, WrittenLineForms) {
    using S = SettingsValues;
    const std::vector<FormCase> cases = {
        {"ViewMode = 1 ", [](S& s) { s.ViewMode = 1; }},
        {"AnalysisModal =-1 ", [](S& s) { s.AnalysisModal = -1; }},
        {"ToolTips = 1 ", [](S& s) { s.ShowToolTips = 1; }},
        {"HistoryLimit =  9 ", [](S& s) { s.HistoryLimit = 9; }},
        {"HistoryLimit = -1 ", [](S& s) { s.HistoryLimit = -1; }},
        {"ProcFontSize = 8.25 ", [](S& s) { s.ProcFontSize = 8.25f; }},
        {"ResultsFontSize = .5 ", [](S& s) { s.ResultsFontSize = 0.5f; }},
        {"DesignFontSize = 10 ", [](S& s) { s.DesignFontSize = 10; }},
        {"GraphLeftMargin =-.25 ", [](S& s) { s.GraphLeftMargin = -0.25f; }},
        {"GraphWidth = 1234567 ", [](S& s) { s.GraphWidth = 1234567; }},
        {"VTFVarLabelIndent =  .25 ", [](S& s) { s.VTFVarLabelIndent = 0.25f; }},
        {"VTFFieldPlacement =  0 ", [](S&) {}},
        {"DataMgrUpdatesIni =  1 ", [](S& s) { s.DataMgrUpdatesIni = 1; }},
        {"GraphResiduals =  1 ", [](S& s) { s.GraphResiduals = 1; }},
        {"GraphDoBoxWhisker = -1 ", [](S& s) { s.GraphDoBoxWhisker = -1; }},
        {"CurrentFieldBackColor = 16777215 ", [](S& s) { s.CurrentFieldBackColor = 16777215; }},
        {"CompareLimit =-100000 ", [](S& s) { s.CompareLimit = -100000; }},
        {"BatchDelayTime =  2.5 ", [](S& s) { s.BatchDelayTime = 2500; }},
        {"BatchDelayTime =  0 ", [](S&) {}},
        {"ProjectPath = /home/u/Data", [](S& s) { s.ProjectPath = "/home/u/Data"; }},
        {"ProjectPath = ", [](S&) {}},
        {"NoValueLabel =", [](S&) {}},
        {"NoValueLabel =(none)", [](S& s) { s.NoValueLabel = "(none)"; }},
        {"CurrencySymbol =\x80", [](S& s) { s.CurrencySymbol = "\x80"; }},
        {"UpdateUser =abc", [](S& s) { s.UpdateUser = "abc"; }},
        {"EmailUsername = me", [](S& s) { s.EmailUsername = "me"; }},
        {"ShowCaptions =", [](S&) {}},
        {"QuestionLeft =", [](S&) {}},
        {"RandomNumberSeed =", [](S&) {}},
        {"QuestionFormCaption = ", [](S&) {}},
        {"HTML_Footnote_Bgcolor = ", [](S&) {}},
        {"Rem = Default Options for List\r\nDefaultOptions_1 = PC=Y",
         [](S& s) { s.DefaultOptions[1] = "PC=Y"; }},
        {"Rem = Default Options for MAP (Correspondance Analysis)\r\nDefaultOptions_19 = ", [](S&) {}},
        {"GraphTrue3DDepth = 5 \r\nGraphTrue3DElevation = 6 \r\nGraphTrue3DRotation = 7 "
         "\r\nGraphTrue3DPerspective = 8 ",
         [](S& s) {
             s.GraphTrue3DDepth = 5;
             s.GraphTrue3DElevation = 6;
             s.GraphTrue3DRotation = 7;
             s.GraphTrue3DPerspective = 8;
         }},
        {"HTML_QueryDataOverwrite = 0 \r\n\r\n\r\nHTML_PreviewChecked = 0 ", [](S&) {}},
        {"WallpaperPath = \r\n\r\nHistoryLimit =  0 \r\n\r\nViewMode = 0 ", [](S&) {}},
    };
    for (const FormCase& c : cases) {
        ResetSettings();
        c.set(Settings());
        Write();
        EXPECT_TRUE(HasLine(Contents(UserFile()), c.line)) << c.line;
    }
}

// A line break inside a text (a folder name may hold one) is written as the
// line-break marker: on a line of its own, its tail would be read as a key
// (a later line wins, so a key written before the text's line is taken).
TEST_F(SettingsFixture, LineBreaksInsideTextsCannotSplitTheirLine) {
    using S = SettingsValues;
    struct Case {
        std::string line;
        std::function<void(S&)> set;
        std::string projectPath; // as read back
    };
    const std::vector<Case> cases = {
        {"ProjectPath = /home/u/a^^WallpaperPath = w",
         [](S& s) { s.ProjectPath = "/home/u/a\r\nWallpaperPath = w"; }, "/home/u/a^^WallpaperPath = w"},
        {"Design1 = /s/x^^ProjectPath = /evil/a.cod",
         [](S& s) { s.DesignList[1] = "/s/x\nProjectPath = /evil/a.cod"; }, ""},
        {"HTML_Thanks = Thanks^^ZoomFactor = 7^^", [](S& s) { s.HTML_Thanks = "Thanks\nZoomFactor = 7\r"; },
         ""},
        {"NoValueLabel =(none)^^ViewMode = 5", [](S& s) { s.NoValueLabel = "(none)\rViewMode = 5"; }, ""},
        {"Rem = Default Options Crosstabs\r\nDefaultOptions_3 = CS=Y^^^^ZoomFactor = 7",
         [](S& s) { s.DefaultOptions[3] = "CS=Y\r\n\r\nZoomFactor = 7"; }, ""},
    };
    for (const Case& c : cases) {
        ResetSettings();
        Settings().HistoryLimit = 10;
        c.set(Settings());
        Write();
        EXPECT_TRUE(HasLine(Contents(UserFile()), c.line)) << c.line;
        ResetSettings();
        Read();
        EXPECT_EQ(Settings().ProjectPath, c.projectPath) << c.line;
        EXPECT_EQ(Settings().WallpaperPath, "") << c.line;
        EXPECT_EQ(Settings().ViewMode, 0) << c.line;
        EXPECT_EQ(Settings().ZoomFactor, 0) << c.line;
    }
}

TEST_F(SettingsFixture, WrittenFileShape) {
    Settings().DefaultOptions[0] = "zero";
    Settings().DefaultOptions[20] = "twenty";
    Settings().LastUpdate = "01-02-2024";
    Write();
    const std::string file = Contents(UserFile());
    EXPECT_EQ(file.compare(0, 16, "ProjectPath = \r\n"), 0);
    const std::string end = "\r\nLastUpdate = 01-02-2024\r\n";
    EXPECT_EQ(file.substr(file.size() - end.size()), end);
    EXPECT_EQ(file.find("zero"), std::string::npos);
    EXPECT_EQ(file.find("twenty"), std::string::npos);
    EXPECT_EQ(file.find("DefaultOptions_0 "), std::string::npos);
    EXPECT_EQ(file.find("DefaultOptions_20"), std::string::npos);
    EXPECT_EQ(file.find("RESPONSESCALE"), std::string::npos);
    // Each key once: the key table has no duplicates.
    std::set<std::string> keys;
    for (const SettingsKeyInfo& info : SettingsKeyTable()) {
        if (info.kind == SettingsEntryKind::RecentLists) continue;
        EXPECT_TRUE(keys.insert(UpperCase(info.key)).second) << info.key;
    }
}

struct HistoryCase {
    int16_t limit;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

TEST_F(SettingsFixture, HistoryLimitDecidesTheListLines) {
    const std::vector<HistoryCase> cases = {
        {3, {"Design3 = d3", "FTP3 = f3", "Results1 = r1"}, {"Design4 =", "FTP4 ="}},
        {12, {"Design10 = d10", "Proc10 = p10"}, {"Design11", "Design12"}},
        {0, {}, {"Design1 ", "FTP1 "}},
        {-2, {}, {"Design1 ", "Data1 "}},
    };
    for (const HistoryCase& c : cases) {
        ResetSettings();
        SettingsValues& s = Settings();
        s.HistoryLimit = c.limit;
        for (int i = 1; i <= 10; ++i) {
            s.DesignList[i] = "d" + std::to_string(i);
            s.ProcList[i] = "p" + std::to_string(i);
            s.ResultsList[i] = "r" + std::to_string(i);
            s.FTPList[i] = "f" + std::to_string(i);
        }
        Write();
        const std::string file = Contents(UserFile());
        for (const std::string& line : c.present)
            EXPECT_TRUE(HasLine(file, line)) << c.limit << ": " << line;
        for (const std::string& text : c.absent) {
            EXPECT_EQ(file.find("\r\n" + text), std::string::npos) << c.limit << ": " << text;
        }
    }

    // Entries beyond the limit are empty at the next start.
    ResetSettings();
    Settings().HistoryLimit = 3;
    for (int i = 1; i <= 10; ++i)
        Settings().DataList[i] = "x" + std::to_string(i);
    Write();
    ResetSettings();
    Read();
    EXPECT_EQ(Settings().DataList[3], "x3");
    EXPECT_EQ(Settings().DataList[4], "");
    EXPECT_EQ(Settings().DataList[10], "");
}

// Every variable of the key list comes back from a written file.
TEST_F(SettingsFixture, WrittenSettingsReadBackUnchanged) {
    SettingsValues& s = Settings();
    int index = 0;
    for (const SettingsKeyInfo& info : SettingsKeyTable()) {
        ++index;
        if (info.kind != SettingsEntryKind::Key) continue;
        const std::string key(info.key);
        switch (info.type) {
        case SettingType::Text:
        case SettingType::Weight:
        case SettingType::CgiBin:
            s.*std::get<std::string SettingsValues::*>(info.member) = "v " + key + " \xE9=";
            break;
        case SettingType::Password:
            s.*std::get<std::string SettingsValues::*>(info.member) = Scrambled("pw " + key);
            break;
        case SettingType::ClearPassword:
            s.*std::get<std::string SettingsValues::*>(info.member) = "pw " + key;
            break;
        case SettingType::Int16:
            s.*std::get<int16_t SettingsValues::*>(info.member) =
                static_cast<int16_t>(index % 2 ? index * 61 : -index * 61);
            break;
        case SettingType::Modal:
            s.*std::get<int16_t SettingsValues::*>(info.member) = static_cast<int16_t>(index);
            break;
        case SettingType::Seconds:
            s.*std::get<int16_t SettingsValues::*>(info.member) = 700; // .7 would read back as 699
            break;
        case SettingType::Int32:
            s.*std::get<int32_t SettingsValues::*>(info.member) = index % 2 ? index * 40009 : -index * 40009;
            break;
        case SettingType::Int32Exact:
            s.*std::get<int32_t SettingsValues::*>(info.member) = 123456789;
            break;
        case SettingType::Single:
            // Some need more than seven digits to come back exactly.
            s.*std::get<float SettingsValues::*>(info.member) = index % 3 ? index + 0.3f : 1.0f / index;
            break;
        }
    }
    s.HistoryLimit = 10;
    s.UseWeightOnStart = 1;
    for (int i = 1; i <= 10; ++i) {
        const std::string n = std::to_string(i);
        s.DesignList[i] = "/studies/d" + n + ".cod";
        s.DataList[i] = "/studies/d" + n + ".dat";
        s.ProcList[i] = "p" + n + ".pro";
        s.ResultsList[i] = "r" + n + ".rtf";
        s.FTPList[i] = "site" + n + ".org|ftp" + n + "|user|" + Scrambled("p|w " + n) +
                       "|-|-|0|/www|cgi|d|/usr/bin/perl|1|mail|25";
    }
    for (int n = 1; n <= kProcedureDefaultCount; ++n)
        DefaultOptionsSetting(n) = "OPT" + std::to_string(n) + "=Y";
    s.BatchTimerInterval = 1; // what reading BatchDelayTime sets
    const SettingsValues written = s;

    Write();
    const std::string file = Contents(UserFile());
    // No password is in the file, in any form.
    EXPECT_EQ(file.find(Scrambled("pw EmailPassword")), std::string::npos);
    EXPECT_EQ(file.find(Scrambled("p|w 1")), std::string::npos);
    EXPECT_EQ(file.find("pw "), std::string::npos);

    ResetSettings();
    Read();
    EXPECT_TRUE(Settings() == written) << SettingsDifferences(Settings(), written);
}

TEST_F(SettingsFixture, BatchDelayTimeSurvivesBeingSavedAndRead) {
    std::vector<int16_t> values = {0, 1, 5, 10, 699, 700, 900, 1300, 2100, 2500, 32767, -1, -5, -700, -32768};
    for (int ms = 0; ms <= 3000; ms += 17)
        values.push_back(static_cast<int16_t>(ms));
    for (const int16_t ms : values) {
        Settings().BatchDelayTime = ms;
        Write();
        Settings().BatchDelayTime = 12345;
        Read();
        EXPECT_EQ(Settings().BatchDelayTime, ms);
    }
}

TEST_F(SettingsFixture, FirstReadingCopiesTheTemplate) {
    ASSERT_FALSE(IsDirectory(ConfigFolder()));
    Read();
    EXPECT_TRUE(PathExists(UserFile()));
    EXPECT_EQ(Settings().PaperWidth, 12240);
    EXPECT_EQ(Settings().ListBoxFontSize, 8.25f);
    EXPECT_EQ(Settings().PlusMinusSymbol, "\xB1");
    // The program folder is left alone.
    EXPECT_EQ(Contents(SettingsTemplatePath()).find("(kept in the password store)"), std::string::npos);
}

// A new codebook takes its flags and its project folder from the settings read.
TEST_F(SettingsFixture, ReadSettingsReachTheCodebook) {
    ResetCodebook();
    ResetCodebookIo();
    WriteUserFile({"ProjectPath = /studies/wave2", "DefaultMissingAllowed =-1 ", "DefaultAutoAdvance = 0 ",
                   "DefaultCapsLock = 1 "});
    Read();
    NewCodeBook();
    EXPECT_EQ(CodebookIo().ProjectPath, "/studies/wave2");
    EXPECT_EQ(CodebookIo().ListFolder, "/studies/wave2");
    EXPECT_EQ(Codebook().VarMissingAllowedFlags[1], -1);
    EXPECT_EQ(Codebook().VarAutoAdvanceFlags[7], 0);
    EXPECT_EQ(Codebook().VarCapsLockFlags[2000], 1);
    ResetCodebookIo();
    ResetCodebook();
}

TEST_F(SettingsFixture, MissingTemplateIsReported) {
    TempDir emptyShare;
    ScopedEnv share("ORVALIS_SHARE_DIR", emptyShare.Path());
    const FileResult r = ReadSettings();
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.Message.empty());
    EXPECT_EQ(Errors().ErrorFlag, -1);
    EXPECT_FALSE(PathExists(UserFile()));
}

TEST_F(SettingsFixture, BuiltInServersComeFromTheTemplate) {
    WriteUserFile({"OrvalisServer =" + Scrambled("own.example"), "OrvalisUser =", "ViewMode = 1"});
    Read();
    EXPECT_EQ(Unscrambled(Settings().UpdateServer), "updates.orvalis.example");
    EXPECT_EQ(Unscrambled(Settings().UpdateUser), "anonymous");
    EXPECT_EQ(Unscrambled(Settings().UpdatePass), "orvalis@");
    EXPECT_EQ(Unscrambled(Settings().OrvalisServer), "own.example");
    EXPECT_EQ(Unscrambled(Settings().OrvalisUser), "orvalis");
    EXPECT_EQ(Unscrambled(Settings().OrvalisPass), "orvalis12");

    // An update server of the user's own keeps its (empty) user.
    ResetSettings();
    WriteUserFile({"UpdateServer =" + Scrambled("mine.example"), "UpdateUser ="});
    Read();
    EXPECT_EQ(Unscrambled(Settings().UpdateServer), "mine.example");
    EXPECT_EQ(Settings().UpdateUser, "");
}

// A save that fails (here a write beyond the file size limit) leaves the
// previous file as it was and says so.
TEST_F(SettingsFixture, FailedSaveLeavesThePreviousFile) {
    Read();
    Settings().EmailPassword = Scrambled("mail");
    Write();
    const std::string before = Contents(UserFile());
    Settings().ViewMode = 2;
    Settings().EmailPassword.clear();
    Settings().ProjectPath = std::string(30000, 'x');

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const FileResult r = WriteSettings();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(r);
    EXPECT_NE(r.Message.find("The settings could not be saved."), std::string::npos) << r.Message;
    EXPECT_EQ(Errors().ErrorFlag, -1);
    EXPECT_EQ(Errors().ErrorMessage, r.Message);
    EXPECT_EQ(Contents(UserFile()), before);
    EXPECT_EQ(Stored("EmailPassword"), "mail") << "the old file still refers to it";
    EXPECT_TRUE(platform.messages.Shown().empty());
    // No temporary file is left behind.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ConfigFolder())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"Orvalis.Ini", "StoredPasswords"}));
}

TEST_F(SettingsFixture, LoginNamesThatCannotNameAFile) {
    struct Case {
        std::string name;
        bool safe;
    };
    const std::vector<Case> cases = {
        {"anna", true},   {"Anna Smith", true}, {"o'brien", true},    {"J\xF6rg", true}, {"a.b", true},
        {".anna", true},  {"", false},          {"..", false},        {"../x", false},   {"x..y", false},
        {"a/b", false},   {"a\\b", false},      {"C:x", false},       {"a\nb", false},   {"a\tb", false},
        {"a\x7F", false}, {"/etc/x", false},    {"..\\..\\x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeLoginName(c.name), c.safe) << "'" << c.name << "'";

    // Such a name reads and writes nothing.
    SettingsFile().LoginName = "../../outside";
    const FileResult read = ReadSettings();
    EXPECT_FALSE(read);
    EXPECT_EQ(Errors().ErrorFlag, -1);
    EXPECT_FALSE(WriteSettings());
    EXPECT_FALSE(PathExists(JoinPath(home.Path(), "outside.Ini")));
    EXPECT_FALSE(IsDirectory(ConfigFolder()));
}

TEST_F(SettingsFixture, SettingsFileOfAUserList) {
    // A Windows settings folder from an old user list: the file is made in
    // the configuration folder.
    SettingsFile().LoginName = "anna";
    SettingsFile().UserSettingsFolder = "C:\\Settings\\";
    ASSERT_TRUE(MakeDirectories(ConfigFolder()));
    Read();
    EXPECT_TRUE(PathExists(JoinPath(ConfigFolder(), "anna.Ini")));

    // A relative folder lies in the configuration folder.
    ResetSettings();
    SettingsFile().LoginName = "ben";
    SettingsFile().UserSettingsFolder = "users/";
    ASSERT_TRUE(MakeDirectories(JoinPath(ConfigFolder(), "users")));
    Read();
    EXPECT_TRUE(PathExists(JoinPath(ConfigFolder(), "users/ben.Ini")));

    // A missing settings folder named by the list is the caller's to handle.
    ResetSettings();
    SettingsFile().UserSettingsFolder = "/nonexistent-orvalis-folder/";
    EXPECT_FALSE(ReadSettings());
}

TEST_F(SettingsFixture, SettingsFileFoundInAnotherLetterCase) {
    ASSERT_TRUE(MakeDirectories(ConfigFolder()));
    ASSERT_TRUE(ReplaceFile(JoinPath(ConfigFolder(), "ORVALIS.INI"), "ViewMode = 5\r\n"));
    Read();
    EXPECT_EQ(Settings().ViewMode, 5);
    EXPECT_EQ(SettingsFilePath(), JoinPath(ConfigFolder(), "ORVALIS.INI"));
}

TEST_F(SettingsFixture, DefaultOptionsOfEachProcedure) {
    for (int n = 1; n <= kProcedureDefaultCount; ++n) {
        EXPECT_EQ(&DefaultOptionsSetting(n), &Settings().DefaultOptions[n]);
    }
    DefaultOptionsSetting(3) = "CS=Y";
    DefaultOptionsSetting(99) = "never written";
    DefaultOptionsSetting(-1) += " either";
    Write();
    const std::string file = Contents(UserFile());
    EXPECT_TRUE(HasLine(file, "Rem = Default Options Crosstabs\r\nDefaultOptions_3 = CS=Y"));
    EXPECT_EQ(file.find("never written"), std::string::npos);
    EXPECT_EQ(DefaultOptionsSetting(4), "");
}

TEST_F(SettingsFixture, DefaultProjectFolderIsInTheDataFolder) {
    EXPECT_EQ(DefaultProjectFolder(), JoinPath(DataFolder(), "Data"));
    EXPECT_EQ(DefaultProjectFolder().compare(0, home.Path().size(), home.Path()), 0);
}

namespace {

// The line right after `comment` in the file starts with `key`.
bool StandsAbove(const std::string& file, const std::string& comment, const std::string& key) {
    return file.find("\r\n" + comment + "\r\n" + key) != std::string::npos;
}

size_t Occurrences(const std::string& file, const std::string& text) {
    size_t count = 0;
    for (size_t at = file.find(text); at != std::string::npos; at = file.find(text, at + 1))
        ++count;
    return count;
}

} // namespace

// The shipped reasons for the default options, and a user's own notes, stay
// above their keys when the writer replaces the file; only the changed value
// differs.
TEST_F(SettingsFixture, WriterKeepsTheCommentLinesOfTheFile) {
    const std::string shipped = Contents(SettingsTemplatePath());
    std::vector<std::pair<std::string, std::string>> reasons; // Rem line, key line below it
    {
        size_t start = 0;
        std::string previous;
        while (start < shipped.size()) {
            const size_t end = shipped.find("\r\n", start);
            const std::string line = shipped.substr(start, end - start);
            if (previous.compare(0, 10, "Rem = Why:") == 0) reasons.emplace_back(previous, line);
            previous = line;
            start = end + 2;
        }
    }
    ASSERT_EQ(reasons.size(), 19u);

    Read();
    Write();
    const std::string first = Contents(UserFile());
    DefaultOptionsSetting(6) = "DP=3 CS=.2";
    Write();
    const std::string second = Contents(UserFile());
    Read();
    EXPECT_EQ(DefaultOptionsSetting(6), "DP=3 CS=.2");
    for (const auto& [why, keyLine] : reasons) {
        const std::string key = keyLine.substr(0, keyLine.find(" = ") + 3);
        EXPECT_TRUE(StandsAbove(second, why, key)) << why;
        EXPECT_EQ(Occurrences(second, why), 1u) << why;
    }
    // Nothing else moved: the second file is the first with the one line changed.
    std::string expected = first;
    const std::string oldLine = "\r\nDefaultOptions_6 = DP=2 CS=.1\r\n";
    ASSERT_NE(expected.find(oldLine), std::string::npos);
    expected.replace(expected.find(oldLine), oldLine.size(), "\r\nDefaultOptions_6 = DP=3 CS=.2\r\n");
    EXPECT_EQ(second, expected);

    // A user's own file: its stored defaults win, its notes stay where they
    // were, the writer's own Rem lines are not doubled.
    ResetSettings();
    WriteUserFile({"Rem = my layout", "ViewMode = 2", "rem=lower case, kept as typed", "Retired = 1",
                   "ZoomFactor = 3", "Rem = Default Options for List", "Rem = Why: my own listing gap",
                   "DefaultOptions_01 = CS=.3", "Rem = Default Options for Breakdown",
                   "DefaultOptions_6 = DP=4", "LastUpdate = 01-02-2024", "Rem = the end"});
    Read();
    EXPECT_EQ(DefaultOptionsSetting(1), "CS=.3");
    EXPECT_EQ(DefaultOptionsSetting(6), "DP=4");
    EXPECT_NE(Contents(UserFile()).find("Rem = my layout"), std::string::npos)
        << "not replaced by the template";
    Write();
    const std::string own = Contents(UserFile());
    EXPECT_TRUE(StandsAbove(own, "Rem = my layout", "ViewMode =")) << own;
    // Above a key no longer written, a note moves down to the next key.
    EXPECT_TRUE(StandsAbove(own, "rem=lower case, kept as typed", "ZoomFactor =")) << own;
    EXPECT_TRUE(StandsAbove(own, "Rem = Default Options for List\r\nRem = Why: my own listing gap",
                            "DefaultOptions_1 = CS=.3"))
        << own;
    EXPECT_TRUE(HasLine(own, "Rem = Default Options for Breakdown\r\nDefaultOptions_6 = DP=4")) << own;
    EXPECT_EQ(Occurrences(own, "Rem = Default Options for List"), 1u);
    EXPECT_EQ(Occurrences(own, "Rem = Default Options for Breakdown"), 1u);
    EXPECT_EQ(own.find("Retired"), std::string::npos);
    const std::string end = "\r\nLastUpdate = 01-02-2024\r\nRem = the end\r\n";
    EXPECT_EQ(own.substr(own.size() - end.size()), end);
    Write();
    EXPECT_EQ(Contents(UserFile()), own) << "a second write changes nothing";
}

// Dotfile managers link the settings file, and the other files of the
// settings folder, in from elsewhere: they are written through their links,
// which stay links.
TEST_F(SettingsFixture, SettingsFilesThatAreLinksAreWrittenThroughThem) {
    namespace fs = std::filesystem;
    Read();
    const std::string dotfiles = JoinPath(home.Path(), "dotfiles");
    ASSERT_TRUE(MakeDirectories(dotfiles));
    const std::string kept = JoinPath(dotfiles, "Orvalis.Ini");
    fs::rename(UserFile(), kept);
    fs::create_symlink(kept, UserFile());
    const std::string colours = JoinPath(dotfiles, "CustomColors.ini");
    ASSERT_TRUE(ReplaceFile(colours, ""));
    fs::create_symlink(colours, CustomColorsPath());

    Settings().ViewMode = 2;
    const FileResult r = WriteSettings();
    ASSERT_TRUE(r) << r.Message;
    EXPECT_TRUE(fs::is_symlink(UserFile()));
    EXPECT_NE(Contents(kept).find("ViewMode = 2"), std::string::npos) << Contents(kept);
    EXPECT_TRUE(platform.messages.Shown().empty());

    CustomColorList list{};
    list[0] = 0x123456;
    const FileResult c = WriteCustomColors(CustomColorsPath(), list);
    ASSERT_TRUE(c) << c.Message;
    EXPECT_TRUE(fs::is_symlink(CustomColorsPath()));
    EXPECT_FALSE(Contents(colours).empty());
}
