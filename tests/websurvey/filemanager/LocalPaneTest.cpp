/*
 * Checks what the two panes list and what the local commands do to the disk. Local tests work on a
 * temporary folder, or on / for the root case, and compare the returned messages with the entries
 * left behind. An empty result from rename or new folder means it worked, while deletion returns
 * its messages and a count. The server pane is built from a ready-made entry list, so it needs no
 * server.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/TempDir.h"
#include "websurvey/filemanager/FolderPanes.h"

namespace {

std::vector<std::string> Names(const std::vector<PaneItem>& items) {
    std::vector<std::string> names;
    for (const PaneItem& item : items)
        names.push_back(item.Name);
    return names;
}

// The pointer leads into the list passed in, so that list has to stay alive and unchanged while it
// is used; a name not listed gives nullptr.
const PaneItem* Find(const std::vector<PaneItem>& items, const std::string& name) {
    auto it =
        std::find_if(items.begin(), items.end(), [&](const PaneItem& item) { return item.Name == name; });
    return it == items.end() ? nullptr : &*it;
}

TEST(LocalPane, ListsFoldersAndFilesWithSizesAndLeavesHiddenOut) {
    TempDir dir;
    dir.Write("report.htm", std::string(1234, 'x'));
    dir.Write(".hidden", "x");
    std::filesystem::create_directory(dir.File("images"));
    const LocalListing listing = ListLocalFolder(dir.Path());
    ASSERT_TRUE(listing.Ok) << listing.Error;
    std::vector<std::string> names = Names(listing.Items);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "..");
    // The disk gives entries in no fixed order, so only .. is checked by place, before the sort.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"..", "images", "report.htm"}));
    const PaneItem* up = Find(listing.Items, "..");
    EXPECT_TRUE(up->Up && up->Folder);
    EXPECT_EQ(up->SizeText, "<---- Up ---->");
    const PaneItem* file = Find(listing.Items, "report.htm");
    EXPECT_FALSE(file->Folder);
    EXPECT_EQ(file->SizeText, "1,234");
    ASSERT_TRUE(file->Modified.has_value());
    // The file was written a moment ago, so only a plausible year is checked.
    EXPECT_GE(file->Modified->Year, 2020);
    EXPECT_EQ(Find(listing.Items, "images")->SizeText, "< Directory >");
}

TEST(LocalPane, ABigFolderIsListedWhole) {
    TempDir dir;
    for (int i = 0; i < 3500; ++i)
        dir.Write("f" + std::to_string(i) + ".txt", "");
    const LocalListing listing = ListLocalFolder(dir.Path());
    ASSERT_TRUE(listing.Ok);
    EXPECT_EQ(listing.Items.size(), 3501u); // and ".."
}

TEST(LocalPane, AnUnreadableFolderSaysWhy) {
    TempDir dir;
    const LocalListing listing = ListLocalFolder(dir.File("gone"));
    EXPECT_FALSE(listing.Ok);
    // The text carries both the system's reason and the folder's name, so the user can tell which
    // folder failed.
    EXPECT_NE(listing.Error.find("No such file or directory"), std::string::npos) << listing.Error;
    EXPECT_NE(listing.Error.find("gone"), std::string::npos);
}

TEST(LocalPane, RootHasNoUpEntry) {
    const LocalListing listing = ListLocalFolder("/");
    ASSERT_TRUE(listing.Ok);
    EXPECT_EQ(Find(listing.Items, ".."), nullptr);
}

TEST(LocalPane, RenameRefusesDuplicatesAndUnsafeNames) {
    TempDir dir;
    dir.Write("a.txt", "A");
    dir.Write("b.txt", "B");
    std::filesystem::create_directory(dir.File("sub"));

    auto duplicate = RenameLocalItem(dir.Path(), "a.txt", "b.txt");
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(duplicate->Text, "Duplicate file name. A file with that name already exists.");
    // A folder of that name is not replaced either.
    EXPECT_TRUE(RenameLocalItem(dir.Path(), "a.txt", "sub"));
    EXPECT_TRUE(RenameLocalItem(dir.Path(), "a.txt", "../escaped.txt"));
    // The refusal is checked on the disk too: the name would have put the file one level above the
    // folder.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/../escaped.txt"));
    auto missing = RenameLocalItem(dir.Path(), "nothere.txt", "c.txt");
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->Text.find("No such file"), std::string::npos) << missing->Text;

    EXPECT_FALSE(RenameLocalItem(dir.Path(), "a.txt", "c.txt"));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"b.txt", "c.txt", "sub"}));
}

TEST(LocalPane, NewFolderAndItsFailures) {
    TempDir dir;
    EXPECT_FALSE(MakeLocalFolder(dir.Path(), "images"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("images")));
    auto again = MakeLocalFolder(dir.Path(), "images");
    ASSERT_TRUE(again);
    EXPECT_NE(again->Text.find("File exists"), std::string::npos) << again->Text;
    EXPECT_TRUE(MakeLocalFolder(dir.Path(), "../outside"));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"images"}));
}

TEST(LocalPane, DeleteStopsAtAFolderThatIsNotEmpty) {
    TempDir dir;
    dir.Write("a.txt", "");
    std::filesystem::create_directory(dir.File("empty"));
    dir.Write("full/inside.txt", "");
    dir.Write("z.txt", "");
    // Names are taken in order: .. is passed over without a message, a.txt and the empty folder
    // go, which makes Deleted 2, and full stops the run before z.txt is reached.
    const DeleteOutcome outcome =
        DeleteLocalItems(dir.Path(), {"..", "a.txt", "empty", "full", "z.txt"}, FileManagerKind::OwnServer);
    ASSERT_EQ(outcome.Messages.size(), 1u);
    EXPECT_EQ(outcome.Messages[0].Text, "The folder is not empty.");
    EXPECT_EQ(outcome.Messages[0].Title, "Folder Deletion Failed");
    EXPECT_EQ(outcome.Messages[0].Style, 16);
    EXPECT_EQ(outcome.Deleted, 2);
    // The names after the failed folder stay.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"full", "z.txt"}));
}

TEST(LocalPane, DeleteReportsAMissingFileAndGoesOn) {
    TempDir dir;
    dir.Write("b.txt", "");
    std::filesystem::create_directory(dir.File("sub"));
    // A missing file costs one message and the run goes on, so b.txt is still deleted, unlike the
    // stop at a full folder.
    const DeleteOutcome outcome =
        DeleteLocalItems(dir.Path(), {"gone.txt", "sub", "b.txt"}, FileManagerKind::Hosting);
    ASSERT_EQ(outcome.Messages.size(), 1u);
    EXPECT_NE(outcome.Messages[0].Text.find("gone.txt"), std::string::npos);
    // The hosting window passes folders over.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"sub"}));
}

TEST(ServerPane, ListingBecomesItemsWithoutHostileNames) {
    const std::vector<RemoteEntry> entries = {
        {".", true, 0, {}},
        {"..", true, 0, {}},
        {"pages", true, 0, {}},
        {"a.htm", false, 1234, ListedTime{2026, 3, 1, 14, 5, 0}},
        {"../../evil.sh", false, 5, {}},
        {"x\r\nDELE y", false, 5, {}},
        {".htaccess", false, 10, {}},
    };
    // A name holding a slash or a line end is dropped for both windows, since it could lead out of
    // the chosen folder or break an FTP command. The own server's window keeps .. and dot files;
    // the hosting window drops both.
    const auto own = ServerPaneItems(entries, FileManagerKind::OwnServer);
    EXPECT_EQ(Names(own), (std::vector<std::string>{"..", "pages", "a.htm", ".htaccess"}));
    // The server's order is kept, so a.htm, the fourth entry, is at index 2 once the . entry is
    // gone.
    EXPECT_EQ(own[2].SizeText, "1,234  ");
    // The time is shown as the server lists it.
    ASSERT_TRUE(own[2].Modified);
    EXPECT_EQ(own[2].Modified->Hour, 14);
    EXPECT_EQ(own[1].SizeText, "< Directory >");
    const auto hosting = ServerPaneItems(entries, FileManagerKind::Hosting);
    EXPECT_EQ(Names(hosting), (std::vector<std::string>{"pages", "a.htm"}));
}

} // namespace
