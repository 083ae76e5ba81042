/*
 * Checks how DecideHandOver picks where a survey goes: to the hosting service, to one of the
 * user's own servers, or nowhere, with an error message. The tests fill a HandOverRequest, call
 * DecideHandOver and compare the target, the server index or the message. Script supplies the
 * survey script, whose WebFolderURL drives the choice, and kProfiles supplies the servers to match
 * it against. Nothing is transferred; the tests write small script files to a TempDir and no more.
 */
#include "websurvey/handover/SurveyHandOver.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

std::string Script(const std::string& url) {
    return "[PRIMARY SETTINGS]\r\nHTMLName=demo\r\nWebFolderURL=" + url +
           "\r\n[ADVANCED SETTINGS]\r\n[SURVEY CREATION]\r\nHeading=Demo\r\n";
}

// The order counts: ServerIndex is a position in this list starting at 1, so beta.net, the second
// entry, gives 2. The literals of the first entry are joined by the language into one string, so a
// comma between them would make a false extra profile.
const std::vector<std::string> kProfiles = {
    "alpha.org|ftp.alpha.org|ann|x|-|-|0|public_html|public_html/cgi-bin/|./|/usr/bin/perl|0|/usr/sbin/"
    "sendmail|25",
    "beta.net|ftp.beta.net|bob|x|-|-|0|htdocs|htdocs/cgi-bin/|./|/usr/bin/perl|0|/usr/sbin/sendmail|25",
};

} // namespace

// The destination follows the survey's domain: the hosting service (letter
// case ignored on both sides), a profile by its number, or a refusal.
TEST(SurveyHandOver, DestinationFollowsTheDomain) {
    struct Case {
        std::string url;
        std::string hosting;
        HandOverTarget target;
        // Stays 0 for the hosting service as well as for a refusal, so the target has to be
        // checked too.
        int index;
        std::string errorPart;
    } cases[] = {
        {"http://Surveys.Example.COM/mine/", "surveys.example.com", HandOverTarget::HostingService, 0, ""},
        {"https://www.surveys.example.com/mine", "SURVEYS.example.com", HandOverTarget::HostingService, 0,
         ""},
        {"http://beta.net/demo/", "surveys.example.com", HandOverTarget::OwnServer, 2, ""},
        {"http://www.alpha.org/s/", "", HandOverTarget::OwnServer, 1, ""},
        {"http://gamma.com/s/", "surveys.example.com", HandOverTarget::None, 0, "is not one of your server"},
        {"no address", "surveys.example.com", HandOverTarget::None, 0, "error in the WebFolderURL"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        HandOverRequest request;
        request.StudyName = "demo";
        request.ScriptPath = dir.Write("demo.script", Script(c.url));
        request.HostingServer = c.hosting;
        request.Profiles = kProfiles;
        const HandOverDecision d = DecideHandOver(request);
        EXPECT_EQ(d.Target, c.target) << c.url;
        EXPECT_EQ(d.ServerIndex, c.index) << c.url;
        // An empty part is compared for equality, because searching for an empty string succeeds
        // in any message and would hide an unexpected error.
        if (c.errorPart.empty())
            EXPECT_EQ(d.ErrorMessage, "") << c.url;
        else
            EXPECT_NE(d.ErrorMessage.find(c.errorPart), std::string::npos) << c.url << ": " << d.ErrorMessage;
    }
}

// The Server button decides from the panel's unsaved text, Auto Transfer from
// the script file; both need the file to exist.
TEST(SurveyHandOver, ServerButtonReadsThePanelAutoTransferTheFile) {
    TempDir dir;
    HandOverRequest request;
    request.StudyName = "demo";
    request.ScriptPath = dir.Write("demo.script", Script("http://beta.net/demo/"));
    request.PanelScript = Script("http://surveys.example.com/mine/");
    request.HostingServer = "surveys.example.com";
    request.Profiles = kProfiles;

    // ServerButton is still false here, so the file's beta.net address decides although the panel
    // names the hosting service.
    EXPECT_EQ(DecideHandOver(request).Target, HandOverTarget::OwnServer);
    request.ServerButton = true;
    EXPECT_EQ(DecideHandOver(request).Target, HandOverTarget::HostingService);

    // PanelScript still holds a usable address, so the refusal below comes from the missing file
    // alone.
    request.ScriptPath = dir.File("missing.script");
    for (bool button : {true, false}) {
        request.ServerButton = button;
        const HandOverDecision d = DecideHandOver(request);
        EXPECT_EQ(d.Target, HandOverTarget::None);
        EXPECT_EQ(d.ErrorMessage, kNoScriptForTransfer);
    }
}

TEST(SurveyHandOver, AutoTransferWithoutAStudyIsRefused) {
    HandOverRequest request;
    // The default request has neither study nor script path; the missing study is reported first.
    const HandOverDecision d = DecideHandOver(request);
    EXPECT_EQ(d.Target, HandOverTarget::None);
    EXPECT_EQ(d.ErrorMessage, "You must load a codebook to use Auto Transfer.");
    // The Server button has a study by then; its missing script is the message.
    request.ServerButton = true;
    EXPECT_EQ(DecideHandOver(request).ErrorMessage, kNoScriptForTransfer);
}
