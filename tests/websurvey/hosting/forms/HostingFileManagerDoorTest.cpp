// Server > FTP > the hosting server: the user's folder is asked of the
// service's stand-in, the shared folder is refused, a failed request says so,
// and only then does the file manager open on the folder.
#include <QApplication>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "WindowTest.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "forms/TaskRunner.h"
#include "forms/WindowDoors.h"
#include "startup/ServerProfiles.h"
#include "startup/Settings.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/hosting/HostingPeer.h"
#include "websurvey/hosting/HostingRequests.h"
#include "websurvey/hosting/forms/ZovezuvTransfer.h"

namespace {

// ScramblePassword changes its argument in place, so the text is taken by value and the changed
// copy returned. The test stores the host, user and password in the settings in this form.
std::string Scrambled(std::string text) {
    ScramblePassword(text);
    return text;
}

// Runs four server replies through one door: a usable folder, the shared folder, a reply the
// client can't use and a folder name it rejects. Only the first may open the file manager.
TEST(HostingFileManagerDoor, AsksForTheFolderAndRefusesTheSharedOne) {
    std::string why;
    if (!HostingPeer::Available(why)) GTEST_SKIP() << why;
    // Declared before the environment change and the peer, which are therefore undone first, while
    // their folders still exist.
    TempDir home, peerDir;
    ScopedEnv homeEnv{std::optional<std::string>(home.Path())};
    HostingPeer peer(peerDir.Path(), "alice", "s3cret");
    if (!peer.Started()) GTEST_SKIP() << "the hosting stand-in did not start";
    ResetSettings();
    ResetHostingFolder();
    Settings().OrvalisServer = Scrambled(peer.Host());
    Settings().OrvalisUser = Scrambled("alice");
    Settings().OrvalisPass = Scrambled("s3cret");
    ASSERT_TRUE(MakeDirectories(ConfigFolder()));
    auto conf = [&](const std::string& script) {
        ASSERT_TRUE(
            ReplaceFile(JoinPath(ConfigFolder(), "hosting.conf"),
                        "FolderNameScript=" + script + "\nCaFile=" + peer.CaFile() + "\nTimeoutSeconds=5\n"));
    };
    // The door table is shared by the whole program. The replacement below refers to local
    // variables here, so the saved table is put back at the end.
    const WindowDoorTable saved = Doors();
    int opened = 0;
    std::string openedFolder;
    Doors().FtpFileManager = [&](QWidget*, bool hosting, const std::string& folder) {
        EXPECT_TRUE(hosting);
        ++opened;
        openedFolder = folder;
    };
    // The handler fills the caller's strings later, when the box shows, so they must live until
    // the wait is over.
    auto boxSeen = [](QString& title, QString& text) {
        WhenModalShows([&title, &text](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
    };

    // "Guest" has a capital letter on purpose: the shared folder is refused whatever its case.
    struct Case {
        std::string script, folder;
        int opens;
        QString title, textPart;
    } cases[] = {
        {"/cgi-bin/folder.php", "survey7", 1, "", ""},
        {"/cgi-bin/folder.php", "Guest", 0, "Not Authorized",
         "Sorry. FTP access to the guest folder is not allowed."},
        {"/cgi-bin/notitle.php", "survey7", 0, "Communication Error",
         "was not able to communicate with the server"},
        {"/cgi-bin/evil.php", "survey7", 0, "Communication Error", "cannot be used"},
    };
    for (const Case& c : cases) {
        conf(c.script);
        peer.SetFolder(c.folder);
        opened = 0;
        QString title, text;
        // Set up before the door is opened, and just for cases that expect a box, so that no
        // handler is left over for the next round.
        if (!c.title.isEmpty()) boxSeen(title, text);
        OpenHostingFileManager(nullptr);
        auto* runner = qApp->findChild<TaskRunner*>();
        ASSERT_NE(runner, nullptr);
        EXPECT_TRUE(runner->Running()) << "the request runs on a worker";
        // The runner disappears when the request is finished and its result handled, so the count
        // is read after that.
        ASSERT_TRUE(WaitFor([] { return qApp->findChild<TaskRunner*>() == nullptr; }));
        EXPECT_EQ(opened, c.opens) << c.script << " " << c.folder;
        // openedFolder is not cleared between rounds; after a refusal it still holds the folder of
        // the first case.
        if (c.opens) {
            EXPECT_EQ(openedFolder, c.folder);
        }
        if (!c.title.isEmpty()) {
            EXPECT_EQ(title, c.title) << c.script;
            EXPECT_TRUE(text.contains(c.textPart)) << text.toStdString();
        }
    }
    Doors() = saved;
    ResetSettings();
}

} // namespace
