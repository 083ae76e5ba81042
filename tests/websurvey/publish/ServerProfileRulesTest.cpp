// Server profiles: the record a form becomes and back, the defaults, and the
// list operations of Server Setup and the FTP menu.
#include <gtest/gtest.h>

#include "startup/ServerProfiles.h"
#include "startup/Settings.h"
#include "support/state/ProgramState.h"
#include "websurvey/publish/ServerProfileRules.h"

namespace {

// The functions under test read and write program-wide objects, Settings() and ServerProfiles(),
// so the state is reset both before and after a test. Without this, profiles left in the list by
// one test would change the slot numbers and counts seen by the next.
class ServerProfileRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        // Set after the reset, which would otherwise undo it. The list test fills slots 1 to 10
        // and expects no free slot afterwards.
        Settings().HistoryLimit = 10;
    }
    void TearDown() override { ResetProgramState(); }
};

TEST_F(ServerProfileRulesTest, TypedDomainsAreStoredBare) {
    struct Case {
        const char* typed;
        const char* afterTyping;
        const char* stored;
    };
    const Case cases[] = {
        {"  https://www.Example.COM ", "Example.COM", "example.com"},
        {"WWW.Survey.org", "Survey.org", "survey.org"},
        {"ftp.site.net", "ftp.site.net", "ftp.site.net"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DomainAfterTyping(c.typed), c.afterTyping) << c.typed;
        EXPECT_EQ(StoredDomain(c.typed), c.stored) << c.typed;
    }
    // A Perl path is often copied from a script's first line, so "#!" and the blanks around the
    // path are dropped. A path without them passes unchanged.
    EXPECT_EQ(StoredPerlPath("#! /usr/local/bin/perl "), "/usr/local/bin/perl");
    EXPECT_EQ(StoredPerlPath("/usr/bin/perl"), "/usr/bin/perl");
}

TEST_F(ServerProfileRulesTest, RecordHoldsFourteenFieldsAndHowToConnect) {
    ServerProfileForm form;
    // The defaults come first because they overwrite the folder fields. Applied after the
    // assignments below, they would replace the typed Perl path.
    ApplyServerTypeDefaults(form, 0);
    form.DomainName = "https://www.Example.com";
    form.Server = "ftp.example.com";
    form.User = "ann";
    // The password contains "|", the separator of the record. The read-back below proves that it
    // cannot shift the fields behind it.
    form.Password = "pa|ss";
    form.PerlFolder = "#!/usr/bin/perl";
    form.Security = FtpTls::Required;
    form.Passive = false;
    std::string record;
    ASSERT_TRUE(BuildProfileRecord(form, record));
    // ScramblePassword works in place, so the expected text is made from a copy and the test does
    // not depend on how the scrambled form looks.
    std::string scrambled = "pa|ss";
    ScramblePassword(scrambled);
    // Fourteen fields are followed by the connection as a fifteenth. The mail server's port is
    // empty here, which leaves "||" before "tls-required,active"; dropping an empty field would
    // move the connection into the port's place.
    EXPECT_EQ(record,
              "example.com|ftp.example.com|ann|" + scrambled +
                  "|-|-|0|public_html|public_html/cgi-bin|../../surveydata/|/usr/bin/perl|0|/usr/sbin/"
                  "sendmail||tls-required,active");
    // BuildProfileRecord takes the form by reference and writes the cleaned domain back, so the
    // caller's form matches what was stored.
    EXPECT_EQ(form.DomainName, "example.com");

    // Read back, also by the settings' own parser.
    const ServerProfileForm back = FormFromRecord(record);
    EXPECT_EQ(back.DomainName, "example.com");
    EXPECT_EQ(back.Password, "pa|ss");
    // The storage default lies beside public_html, not in it.
    EXPECT_EQ(back.StorageFolder, "../../surveydata/");
    EXPECT_EQ(back.Security, FtpTls::Required);
    EXPECT_FALSE(back.Passive);
    // The parser puts its result in the global ServerProfiles(). It keeps the readable password at
    // index 6, although the record carries it as the fourth field, while 13 and 14 agree with the
    // positions in the record.
    ASSERT_TRUE(ParseServerProfile(record));
    EXPECT_EQ(ServerProfiles().ServerProfile[6], "pa|ss");
    EXPECT_EQ(ServerProfiles().ServerProfile[13], "/usr/sbin/sendmail");
    EXPECT_EQ(ServerProfiles().ServerProfile[14], "");
}

TEST_F(ServerProfileRulesTest, OldRecordsConnectWithTlsWhenOfferedInPassiveMode) {
    // Exactly fourteen fields, with no connection at the end. Such a record must still load, so a
    // missing fifteenth field means TLS when offered and passive mode.
    const std::string legacy =
        "old.org|ftp.old.org|bob|xyz|-|-|1|wwwroot|wwwroot/cgi-bin|c:\\data|perl|2|mail.old.org|25";
    const FtpConnectOptions options = ConnectionOfRecord(legacy);
    EXPECT_EQ(options.Tls, FtpTls::WhenOffered);
    EXPECT_TRUE(options.Passive);
    // Appending "|plain" supplies the fifteenth field, and that alone turns TLS off.
    EXPECT_EQ(ConnectionOfRecord(legacy + "|plain").Tls, FtpTls::Off);
    const ServerProfileForm form = FormFromRecord(legacy);
    EXPECT_EQ(form.ServerType, 1);
    EXPECT_EQ(form.MailMethod, 2);
    EXPECT_EQ(form.SmtpPort, "25");
    // Entries without "|" (an edited settings file) still give a menu caption.
    EXPECT_EQ(ProfileDomainOf("justaname"), "justaname");
    EXPECT_EQ(FormFromRecord("justaname").DomainName, "justaname");
}

TEST_F(ServerProfileRulesTest, EmptyFormsAreNotStoredAndServerOnlyGetsThePlaceholder) {
    ServerProfileForm empty;
    ApplyServerTypeDefaults(empty, 0);
    std::string record;
    // The Unix defaults have already filled the folders, yet the form counts as empty: defaults
    // alone do not make a profile.
    EXPECT_FALSE(BuildProfileRecord(empty, record));
    ServerProfileForm serverOnly = empty;
    serverOnly.Server = "ftp.host.net";
    ASSERT_TRUE(BuildProfileRecord(serverOnly, record));
    EXPECT_EQ(ProfileDomainOf(record), kPlaceholderDomain);
}

TEST_F(ServerProfileRulesTest, WindowsDefaultsReplaceTheFoldersAndPickSmtp) {
    ServerProfileForm form;
    ApplyServerTypeDefaults(form, 0);
    form.DomainName = "www.Shop.com";
    form.RootFolder = "typed";
    ApplyServerTypeDefaults(form, 1);
    EXPECT_EQ(form.RootFolder, "wwwroot");
    EXPECT_EQ(form.ScriptFolder, "wwwroot/cgi-bin");
    EXPECT_EQ(form.StorageFolder, "c:\\inetpub\\wwwroot\\cgi-bin");
    EXPECT_EQ(form.PerlFolder, "c:\\perl\\bin\\perl.exe");
    EXPECT_EQ(form.MailMethod, 2);
    EXPECT_EQ(form.SendmailOrSmtpServer, "mail.shop.com");
    EXPECT_EQ(form.SmtpPort, "25");
    // Without a domain there is nothing to put after "mail.", so the example server is filled in.
    form.DomainName.clear();
    ApplyMailMethodDefaults(form, 3);
    EXPECT_EQ(form.SendmailOrSmtpServer, kExampleMailServer);
}

TEST_F(ServerProfileRulesTest, ListKeepsProfilesTogetherAndRefusesANewOneWhenFull) {
    auto& list = Settings().FTPList;
    list[1] = "a.com|x";
    list[2] = "b.com|x";
    list[3] = "c.com|x";
    EXPECT_EQ(FirstFreeProfileSlot(), 4);
    // Deleting closes the gap: c.com moves from slot 3 to 2 and slot 3 becomes empty, so the used
    // slots stay consecutive from 1.
    DeleteProfileRecord(2);
    EXPECT_EQ(list[1], "a.com|x");
    EXPECT_EQ(list[2], "c.com|x");
    EXPECT_EQ(list[3], "");
    EXPECT_EQ(CountServerProfiles(), 2);
    list[3] = "d.com|x";
    // The others shift down by one and keep their order: a, c, d becomes d, a, c.
    MoveProfileToFront(3);
    EXPECT_EQ(list[1], "d.com|x");
    EXPECT_EQ(list[2], "a.com|x");
    EXPECT_EQ(list[3], "c.com|x");
    MoveProfileToFront(1);
    EXPECT_EQ(list[1], "d.com|x");
    for (int i = 1; i <= 10; ++i)
        list[i] = "p" + std::to_string(i) + ".com|x";
    // Slots are numbered from 1, which leaves 0 free to mean that the list is full.
    EXPECT_EQ(FirstFreeProfileSlot(), 0);
    EXPECT_EQ(CountServerProfiles(), 10) << "all ten are counted, and Next reaches the tenth";
}

} // namespace
