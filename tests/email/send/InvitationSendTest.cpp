// Invitation runs against a real SMTP server on loopback: every message is
// read back by an independent MIME reader and checked (headers, the
// personalised link, fields, body), with and without STARTTLS and AUTH, and a
// run cut by the server or stopped by the user goes on without sending any
// message twice or leaving one out.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "base/SafeFile.h"
#include "email/InvitationRun.h"
#include "email/ListFile.h"
#include "support/TempDir.h"
#include "support/smtp/SmtpPeer.h"

namespace {

// Sends invitations through InvitationRun to a test SMTP server and compares what arrived with
// what the run says of itself. SetupFor gives the common settings, and a test changes those it is
// about. Begin checks the settings and starts the send log; Send then works through the list and
// returns Finished or Paused. To resume, a test sets startingRecord to NextRecord() and calls Send
// again on the same run, whose counts carry on. Checks draw on the counters, the warnings, the log
// and failed-lines files beside the list, and the received messages. One certificate serves the
// whole suite, while each test has its own folder.
std::string ReadText(const std::string& path) {
    std::string s;
    ReadWholeFile(path, s);
    return s;
}

// Whether the server and openssl can be used is found out once, before the first test, and kept in
// static members. SetUp reads them and skips each test with the same reason.
class InvitationSend : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        available_ = SmtpPeer::Available(why);
        reason_ = why;
        certs_ = new TempDir();
        const std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + certs_->File("key.pem") + " -out " +
            certs_->File("cert.pem") +
            " -days 2 -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
        // The command is not run at all if the server cannot be used. A result other than 0 also
        // covers a machine on which openssl is not installed.
        if (available_ && std::system(command.c_str()) != 0) {
            available_ = false;
            reason_ = "openssl could not make a test certificate";
        }
    }
    static void TearDownTestSuite() {
        delete certs_;
        // Cleared along with the folder, so that no pointer to a deleted object remains. If the
        // tests are repeated in one process, SetUpTestSuite makes a new folder.
        certs_ = nullptr;
    }
    void SetUp() override {
        if (!available_) GTEST_SKIP() << reason_;
    }
    std::vector<std::string> TlsOptions() const {
        // With --starttls the server begins in clear and offers to switch to TLS. The test for
        // implicit TLS uses the same certificate with another option.
        return {"--cert", certs_->File("cert.pem"), "--key", certs_->File("key.pem"), "--starttls"};
    }
    // The sender's name and the subject are given as Windows-1252 bytes on purpose, so that the
    // tests see them converted for the mail headers. Lists without a line of column names must set
    // headerRow to false, or their first address would be taken for names.
    InvitationSetup SetupFor(int port, const std::string& list, const std::string& body) const {
        InvitationSetup s;
        s.bodyPath = body;
        s.listPath = list;
        s.fromAddress = "survey@lab.example";
        s.fromName = "Caf\xE9 Research"; // Windows-1252 e acute
        s.replyTo = "answers@lab.example";
        s.subject = "Invitation \x96 short survey"; // en dash
        // The address already has a query, so the ID has to be joined with "&" and not with "?".
        s.url = "https://survey.example/s?wave=2";
        s.includeId = true;
        s.priority = 1;
        s.headerRow = true;
        s.smtp.host = "127.0.0.1";
        s.smtp.port = port;
        // The certificate is signed by itself, so it also serves as the authority it is checked
        // against. Without this the client would have no reason to accept it.
        s.smtp.caFile = certs_->File("cert.pem");
        s.smtp.timeoutSeconds = 10;
        // A fixed date makes the first line of the log predictable, so the test can compare it
        // whole.
        s.sessionDate = "12/15/2026";
        return s;
    }

    TempDir dir_;
    static inline bool available_ = false;
    static inline std::string reason_;
    static inline TempDir* certs_ = nullptr;
};

// Four records take four paths: a plain address, an invalid one, an empty line, and an address
// with a name around it. The empty one counts neither as sent nor as failed, which gives 2 and 1.
TEST_F(InvitationSend, PlainRunPersonalisesEveryMessage) {
    SmtpPeer peer(dir_.File("box"), {});
    ASSERT_TRUE(peer.Started());
    const std::string list = dir_.Write("invite.lst", "Email\tID\tFirstName\r\n"
                                                      "ann@x.example\t012345678\tAnn\r\n"
                                                      "not-an-address\t111111111\tNo\r\n"
                                                      "\t\t\r\n"
                                                      "Bo Lee <bo@y.example>\t12 34&5\tBo\r\n");
    // Fields are found by column name whatever its case, or by column number, and blanks inside
    // the marks are ignored: (* 3 *) is FirstName here. A name that no column has gives empty
    // text, hence "[]".
    const std::string body = dir_.Write("invite.txt", "Dear (*firstname*),\r\nplease answer: (*URL*)\r\n"
                                                      "Field 3: (* 3 *). Unknown: [(*nothing*)]\r\n");
    // The file left by an earlier run has to survive: the new failed line goes below the old one,
    // and the column names are not written a second time.
    dir_.Write("invite-FAILED.lst", "Email\tID\tFirstName\r\nold@x.example\t1\tOld\r\n");
    InvitationRun run;
    std::string error;
    ASSERT_TRUE(run.Begin(SetupFor(peer.Port(), list, body), error)) << error;
    TaskControl control;
    EXPECT_EQ(run.Send(control, SetupFor(peer.Port(), list, body)), RunState::Finished) << run.StopMessage();
    EXPECT_EQ(run.SentCount(), 2);
    EXPECT_EQ(run.FailedCount(), 1);
    EXPECT_EQ(run.Status(), "Finished:       Successful E-Mails = 2      Failed E-Mails = 1");

    const auto messages = peer.Messages();
    ASSERT_EQ(messages.size(), 2u);
    // The ID 012345678 keeps its leading zero. In "12 34&5" the blank becomes a hyphen and "&" is
    // written as %26, since it would otherwise begin a new parameter; the result is 12-34%265.
    struct Expect {
        const char* to;
        const char* name;
        const char* link;
    } expected[] = {{"ann@x.example", "Ann", "https://survey.example/s?wave=2&id=012345678"},
                    {"bo@y.example", "Bo", "https://survey.example/s?wave=2&id=12-34%265"}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].to);
        const auto& m = messages[i];
        EXPECT_EQ(m.headers.at("MAIL FROM"), "survey@lab.example");
        EXPECT_EQ(m.headers.at("RCPT TO"), expected[i].to);
        EXPECT_EQ(m.headers.at("TLS"), "no");
        // The bytes \xE9 and, in the subject, \x96 were Windows-1252. The reader gives the decoded
        // headers in UTF-8, so the text expected here is written in that.
        EXPECT_EQ(m.headers.at("From"), "Café Research <survey@lab.example>");
        EXPECT_EQ(m.headers.at("Reply-To"), "answers@lab.example");
        EXPECT_EQ(m.headers.at("Subject"), "Invitation – short survey");
        EXPECT_EQ(m.headers.at("X-Priority"), "1");
        EXPECT_EQ(m.headers.at("Content-Type"), "text/plain");
        // The body file already ends in a line break and one more is added in sending, which is
        // why two are expected at the end.
        EXPECT_EQ(m.plain, std::string("Dear ") + expected[i].name +
                               ",\r\nplease answer: " + expected[i].link +
                               "\r\nField 3: " + expected[i].name + ". Unknown: []\r\n\r\n");
    }
    // The log, the failed lines (the earlier run's kept, this run's added) and the warnings.
    const std::string log = ReadText(dir_.File("invite.log"));
    // The log and the failed-lines file take their names from the list: invite.lst gives
    // invite.log and invite-FAILED.lst. The log keeps the Windows-1252 bytes as they were, unlike
    // the mail headers.
    EXPECT_TRUE(log.starts_with("<=== SESSION START ===>  12/15/2026\r\nSENDING TO: " + list +
                                "\r\nEMAIL BODY: " + body +
                                "\r\nAPPARENT SENDER: \"Caf\xE9 Research\" <survey@lab.example>\r\nSUBJECT: "
                                "Invitation \x96 short survey\r\nURL TO SURVEY: "
                                "https://survey.example/s?wave=2?id=xxxxxxxxx\r\n 1 \t"))
        << log;
    EXPECT_NE(log.find(" 1 \t"), std::string::npos);
    EXPECT_NE(log.find("\tOK\tann@x.example\r\n"), std::string::npos);
    EXPECT_NE(log.find(" 2 \t"), std::string::npos);
    EXPECT_NE(log.find("\tFAILED\tnot-an-address\r\n"), std::string::npos);
    EXPECT_EQ(log.find(" 3 \t"), std::string::npos); // the empty record is passed over silently
    EXPECT_NE(log.find("\tOK\tbo@y.example\r\n"), std::string::npos);
    EXPECT_TRUE(log.ends_with("<=== SESSION END ===>  Sent: 2   Failed: 1\r\n\r\n"));
    EXPECT_EQ(ReadText(dir_.File("invite-FAILED.lst")),
              "Email\tID\tFirstName\r\nold@x.example\t1\tOld\r\nnot-an-address\t111111111\tNo\r\n");
    // The warnings number the records as they stand in the list. The empty record 3 is silent but
    // still counted, so the last address is record 4.
    EXPECT_EQ(run.Warnings(), "Skipped e-mail address in record 2 - E-mail: not-an-address\r\n"
                              "Invalid ID # in record 4:  \"12 34&5\" was sent as \"12-34&5\"\r\n");
}

TEST_F(InvitationSend, StarttlsAuthHtmlAndImages) {
    auto options = TlsOptions();
    options.insert(options.end(), {"--auth", "mailer:s3cret"});
    SmtpPeer peer(dir_.File("box"), options);
    ASSERT_TRUE(peer.Started());
    // Eight leading bytes and 100 of filler make 108 bytes, the size expected for the attachment
    // further down.
    dir_.Write("logo.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'x'));
    // This file lies one folder above the body file. The body asks for it as an image, and the run
    // must refuse it.
    dir_.Write("secret.txt", "not for mailing");
    // The three images are three cases: one beside the body file is attached, one reached through
    // ".." is refused with a warning, and one on the web is not attached. The ending .HTM in
    // capitals still counts as HTML.
    const std::string body = dir_.Write(
        "site/Invite.HTM", "<html><body><p>Hello (*2*) &amp; <b>(*3*)</b></p><img src=\"logo.png\">"
                           "<img src='../secret.txt'><img src=\"https://cdn.example/x.png\">"
                           "<form action=\"https://survey.example/go\"><a href=\"(*url*)\">Start</a></form>"
                           "</body></html>");
    dir_.Write("site/logo.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'y'));
    // This list is separated by commas and has no column names, so the body can name its fields
    // only by number. The third field holds "<", "&" and ">" to see that a value is put in as text
    // and not as markup.
    const std::string list = dir_.Write("l.lst", "ann@x.example,A1,<Ann & co>\r\n");
    InvitationSetup s = SetupFor(peer.Port(), list, body);
    s.headerRow = false;
    // The name and password are the pair given to the server with --auth. They are sent only
    // because STARTTLS is there to cover them.
    s.smtp.authenticate = true;
    s.smtp.username = "mailer";
    s.smtp.password = "s3cret";
    InvitationRun run;
    std::string error;
    ASSERT_TRUE(run.Begin(s, error)) << error;
    TaskControl control;
    ASSERT_EQ(run.Send(control, s), RunState::Finished) << run.StopMessage();
    const auto messages = peer.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const auto& m = messages[0];
    EXPECT_EQ(m.headers.at("TLS"), "yes");
    EXPECT_EQ(m.headers.at("AUTH"), "mailer");
    EXPECT_EQ(m.headers.at("Content-Type"), "multipart/mixed");
    EXPECT_EQ(m.headers.at("Attachments"), "logo.png=108");
    // The value is escaped: "<Ann & co>" becomes "&lt;Ann &amp; co&gt;". The "&amp;" that the body
    // had of its own is left as it was, not escaped twice.
    EXPECT_NE(m.html.find("Hello A1 &amp; <b>&lt;Ann &amp; co&gt;</b>"), std::string::npos) << m.html;
    // A form's address gets the ID too, though the body has no mark there. It had no query, so the
    // ID follows a "?".
    EXPECT_NE(m.html.find("<form action=\"https://survey.example/go?id=A1\">"), std::string::npos) << m.html;
    // Inside an attribute the "&" of the link is written as "&amp;"; a mail program turns it back
    // before it opens the address.
    EXPECT_NE(m.html.find("<a href=\"https://survey.example/s?wave=2&amp;id=A1\">"), std::string::npos)
        << m.html;
    // The message also carries a plain text made from the HTML: the tags are gone and the entities
    // are characters again.
    EXPECT_NE(m.plain.find("Hello A1 & <Ann & co>"), std::string::npos) << m.plain;
    EXPECT_NE(run.Warnings().find("The image ../secret.txt was not attached"), std::string::npos);
}

TEST_F(InvitationSend, PasswordIsNeverSentWithoutTls) {
    // The server asks for a login but is given no certificate, so there is no TLS it could offer.
    SmtpPeer peer(dir_.File("box"), {"--auth", "mailer:s3cret"});
    ASSERT_TRUE(peer.Started());
    const std::string list = dir_.Write("l.lst", "ann@x.example\t1\r\n");
    const std::string body = dir_.Write("b.txt", "(*URL*)");
    InvitationSetup s = SetupFor(peer.Port(), list, body);
    s.headerRow = false;
    s.smtp.authenticate = true;
    s.smtp.username = "mailer";
    s.smtp.password = "s3cret";
    InvitationRun run;
    std::string error;
    ASSERT_TRUE(run.Begin(s, error)) << error;
    TaskControl control;
    // A trouble with the connection as a whole pauses the run and does not fail the record.
    // Nothing is counted, and the run can be taken up again from record 1.
    EXPECT_EQ(run.Send(control, s), RunState::Paused);
    EXPECT_NE(run.StopMessage().find("STARTTLS"), std::string::npos) << run.StopMessage();
    EXPECT_EQ(run.SentCount(), 0);
    EXPECT_EQ(run.NextRecord(), 1);
    EXPECT_TRUE(peer.Messages().empty());
}

// SMTPS: TLS from the first byte, as on port 465 (here on a free port).
TEST_F(InvitationSend, ImplicitTlsFromTheFirstByte) {
    SmtpPeer peer(dir_.File("box"),
                  {"--cert", certs_->File("cert.pem"), "--key", certs_->File("key.pem"), "--implicit-tls"});
    ASSERT_TRUE(peer.Started());
    const std::string list = dir_.Write("l.lst", "ann@x.example\t1\r\nbob@x.example\t2\r\n");
    const std::string body = dir_.Write("b.txt", "Hello (*URL*)");
    InvitationSetup s = SetupFor(peer.Port(), list, body);
    s.headerRow = false;
    // Plain SMTP to a TLS port gets no answer it understands: nothing is sent.
    {
        // A server that expects TLS waits for the client to speak first, while a plain SMTP client
        // waits for the server's greeting. Neither would begin, so it is the timeout that ends
        // this attempt, and it is kept short.
        s.smtp.timeoutSeconds = 3;
        InvitationRun plain;
        std::string error;
        ASSERT_TRUE(plain.Begin(s, error)) << error;
        TaskControl control;
        EXPECT_NE(plain.Send(control, s), RunState::Finished);
        EXPECT_EQ(plain.SentCount(), 0);
    }
    s.smtp.timeoutSeconds = 10;
    // The timeout goes back to its usual value and TLS is switched on from the start. The list,
    // the body and the server stay the same, so only these settings explain the different outcome.
    s.smtp.implicitTls = true;
    InvitationRun run;
    std::string error;
    ASSERT_TRUE(run.Begin(s, error)) << error;
    TaskControl control;
    ASSERT_EQ(run.Send(control, s), RunState::Finished) << run.StopMessage();
    const auto messages = peer.Messages();
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages)
        EXPECT_EQ(m.headers.at("TLS"), "yes");
    EXPECT_EQ(messages[1].headers.at("RCPT TO"), "bob@x.example");
    EXPECT_NE(messages[1].plain.find("https://survey.example/s?wave=2&id=2"), std::string::npos)
        << messages[1].plain;
}

// A server that relays only for a user who has just logged in by POP: the
// login (over STLS, never in clear) comes before the connection, and the
// SMTP side then sends no password of its own.
TEST_F(InvitationSend, PopBeforeSmtp) {
    // Both servers are given this path, the POP side as --grant and the SMTP side as --pop-grant.
    // It is how a login at the one becomes known to the other.
    const std::string grant = dir_.File("granted");
    const std::vector<std::string> tls = {"--cert", certs_->File("cert.pem"), "--key",
                                          certs_->File("key.pem")};
    SmtpPeer smtp(dir_.File("box"), {"--pop-grant", grant});
    ASSERT_TRUE(smtp.Started());
    const std::string list =
        dir_.Write("l.lst", "ann@x.example\t1\r\nbob@x.example\t2\r\ncy@x.example\t3\r\n");
    const std::string body = dir_.Write("b.txt", "Hello (*URL*)");
    // The POP port is a parameter because each case starts a POP server of its own, while the SMTP
    // server is shared by all of them.
    auto setup = [&](int popPort, const std::string& password) {
        InvitationSetup s = SetupFor(smtp.Port(), list, body);
        s.headerRow = false;
        s.smtp.authenticate = true;
        s.smtp.username = "mailer";
        s.smtp.password = password;
        s.smtp.popBeforeSmtp = true;
        s.smtp.popServer = "127.0.0.1:" + std::to_string(popPort);
        return s;
    };
    auto popLog = [&](const std::string& folder) { return ReadText(folder + "/pop.log"); };

    // The order matters. The good case has to come last: it leaves a grant and three messages
    // behind, while the failing cases check that the shared SMTP server has received nothing.
    const struct {
        const char* name;
        bool offersTls;
        const char* password;
        const char* stopMessage; // empty: the run finishes
    } cases[] = {
        {"no-stls", false, "s3cret", "STLS"},
        {"wrong-password", true, "guess", "refused"},
        {"good", true, "s3cret", ""},
    };
    for (const auto& c : cases) {
        const std::string folder = dir_.File(std::string("pop-") + c.name);
        std::vector<std::string> options = {"--login", "mailer:s3cret", "--grant", grant};
        // Only a server with a certificate can offer STLS, so leaving the options out makes the
        // case in which the password must be held back.
        if (c.offersTls) options.insert(options.end(), tls.begin(), tls.end());
        SmtpPeer pop = SmtpPeer::Pop3(folder, options);
        ASSERT_TRUE(pop.Started()) << c.name;
        InvitationSetup s = setup(pop.Port(), c.password);
        InvitationRun run;
        std::string error;
        ASSERT_TRUE(run.Begin(s, error)) << error;
        TaskControl control;
        const RunState state = run.Send(control, s);
        const std::string log = popLog(folder);
        if (*c.stopMessage) {
            EXPECT_EQ(state, RunState::Paused) << c.name;
            EXPECT_NE(run.StopMessage().find(c.stopMessage), std::string::npos) << run.StopMessage();
            EXPECT_EQ(run.SentCount(), 0) << c.name;
            EXPECT_EQ(run.NextRecord(), 1) << c.name;
            EXPECT_TRUE(smtp.Messages().empty()) << c.name;
            // The server's log hides the password but notes whether TLS was on when it came. With
            // the wrong password a PASS line may appear, but only with tls=yes.
            EXPECT_EQ(log.find("PASS *** tls=no"), std::string::npos) << "a password in clear: " << log;
            continue;
        }
        ASSERT_EQ(state, RunState::Finished) << run.StopMessage();
        // The request to switch to TLS is itself sent in clear, hence tls=no here. The password
        // must come after the switch, hence tls=yes in the next check.
        EXPECT_NE(log.find("STLS tls=no"), std::string::npos) << log;
        EXPECT_NE(log.find("PASS *** tls=yes"), std::string::npos) << log;
        EXPECT_NE(log.find("LOGIN mailer"), std::string::npos) << log;
        const auto messages = smtp.Messages();
        ASSERT_EQ(messages.size(), 3u);
        // `authenticate` is on and a name is set, yet the SMTP side saw no login: with POP before
        // SMTP those details are for the POP server.
        for (const auto& m : messages)
            EXPECT_EQ(m.headers.at("AUTH"), "") << "no SMTP login with POP before SMTP";
        EXPECT_EQ(messages[2].headers.at("RCPT TO"), "cy@x.example");
    }
    // The settings check names a missing POP server.
    SmtpSettings missing;
    missing.host = "127.0.0.1";
    missing.popBeforeSmtp = true;
    EXPECT_EQ(SmtpSettingsProblem(missing), "POP server must be specified.");
    missing.popServer = "pop.example:99999";
    EXPECT_EQ(SmtpSettingsProblem(missing), "The POP server name is not valid.");
    missing.popServer = "pop.example:995";
    EXPECT_EQ(SmtpSettingsProblem(missing), "");
}

// The list for the reliability runs: ten records, each address once.
std::string TenRecords() {
    std::string text;
    // The last digit is i % 10, so record 10 gets 100000000 and its ID has nine digits like the
    // others. There is no line of column names, so the tests that use this list set headerRow to
    // false.
    for (int i = 1; i <= 10; ++i)
        text += "r" + std::to_string(i) + "@x.example\t10000000" + std::to_string(i % 10) + "\r\n";
    return text;
}

// A multiset keeps repeats, so an address that was sent to twice shows as a count of 2. The total
// together with a count of 1 for each expected address also rules out any other recipient.
void ExpectEachOnce(const std::vector<ReceivedMessage>& messages, int count) {
    std::multiset<std::string> to;
    for (const auto& m : messages)
        to.insert(m.headers.at("RCPT TO"));
    ASSERT_EQ(static_cast<int>(to.size()), count);
    for (int i = 1; i <= count; ++i)
        EXPECT_EQ(to.count("r" + std::to_string(i) + "@x.example"), 1u) << i;
}

TEST_F(InvitationSend, ServerCutsTheConnectionAndTheRunGoesOn) {
    // The server cuts the connection at the fourth message. Three have gone out by then, and
    // record 4 is neither sent nor failed, so it is the one to go on from.
    SmtpPeer peer(dir_.File("box"), {"--drop-at", "4"});
    ASSERT_TRUE(peer.Started());
    const std::string list = dir_.Write("l.lst", TenRecords());
    const std::string body = dir_.Write("b.txt", "(*URL*)");
    InvitationSetup s = SetupFor(peer.Port(), list, body);
    s.headerRow = false;
    InvitationRun run;
    std::string error;
    ASSERT_TRUE(run.Begin(s, error)) << error;
    TaskControl control;
    ASSERT_EQ(run.Send(control, s), RunState::Paused);
    EXPECT_EQ(run.SentCount(), 3);
    EXPECT_EQ(run.NextRecord(), 4);
    EXPECT_EQ(run.Status(), "Paused:       Next Record To Send = 4");
    // Where to go on is up to the caller: the setup must be moved to the next record before Send
    // is called again. The same run object is kept, so SentCount() rises from 3 to 10 and does not
    // start again.
    s.startingRecord = run.NextRecord();
    ASSERT_EQ(run.Send(control, s), RunState::Finished) << run.StopMessage();
    EXPECT_EQ(run.SentCount(), 10);
    EXPECT_EQ(run.FailedCount(), 0);
    ExpectEachOnce(peer.Messages(), 10);
    const std::string log = ReadText(dir_.File("l.log"));
    size_t ok = 0;
    // Each search starts one character after the last hit, so the loop ends when no entry is left.
    // Ten entries show that both parts of the run are in one log and that the cut message was not
    // logged as sent.
    for (size_t at = 0; (at = log.find("\tOK\t", at)) != std::string::npos; ++at)
        ++ok;
    EXPECT_EQ(ok, 10u);
}

TEST_F(InvitationSend, StopPausesAfterTheMessageInHandAndResumes) {
    SmtpPeer peer(dir_.File("box"), {});
    ASSERT_TRUE(peer.Started());
    const std::string list = dir_.Write("l.lst", TenRecords());
    const std::string body = dir_.Write("b.txt", "(*URL*)");
    InvitationSetup s = SetupFor(peer.Port(), list, body);
    s.headerRow = false;
    // With three messages to a connection, the stop after the seventh falls within the third
    // connection, and the run has already had to reconnect twice.
    s.limitPerConnection = 3;
    InvitationRun run;
    std::string error;
    ASSERT_TRUE(run.Begin(s, error)) << error;
    TaskControl control;
    // The stop is asked for from inside the run, when seven records are done. This makes the
    // stopping point exact, which a stop after some time could not do.
    control.SetProgressCallback([&](const TaskProgress& p) {
        if (p.Done == 7) control.RequestStop();
    });
    ASSERT_EQ(run.Send(control, s), RunState::Paused);
    EXPECT_EQ(run.SentCount(), 7);
    EXPECT_EQ(run.NextRecord(), 8);
    // The request to stop stays set until it is cleared, and would otherwise meet the next Send as
    // well. The callback goes too, so that it cannot ask again.
    control.ClearStop();
    control.SetProgressCallback(nullptr);
    s.startingRecord = run.NextRecord();
    ASSERT_EQ(run.Send(control, s), RunState::Finished);
    ExpectEachOnce(peer.Messages(), 10);
    // A run that went from record 1 to the end without failures clears old failed lines.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("l-FAILED.lst")));
}

// Three runs share one server, so its messages add up: one from the test mode, two from the normal
// run and none from the list without IDs make the 3 checked at the end.
TEST_F(InvitationSend, TestAddressRejectedRecipientAndNoIds) {
    SmtpPeer peer(dir_.File("box"), {});
    ASSERT_TRUE(peer.Started());
    // The test server refuses the address that begins with "reject", although it is well formed.
    // So the failure comes from the server's answer and not from the check of the address.
    const std::string list =
        dir_.Write("l.lst", "Email\tID\r\none@x.example\t7\r\nreject@x.example\t8\r\nthree@x.example\t9\r\n");
    const std::string body = dir_.Write("b.txt", "(*URL*) (*ID*)");
    const std::string failed = dir_.Write("l-FAILED.lst", "Email\tID\r\nkeep@x.example\t1\r\n");

    // Test mode: one message to the test address with the starting record's ID.
    InvitationSetup s = SetupFor(peer.Port(), list, body);
    s.startingRecord = 2;
    s.testAddress = "me@lab.example";
    InvitationRun test;
    std::string error;
    ASSERT_TRUE(test.Begin(s, error)) << error;
    TaskControl control;
    ASSERT_EQ(test.Send(control, s), RunState::Finished);
    auto messages = peer.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].headers.at("RCPT TO"), "me@lab.example");
    // Record 2 has the ID 8, which appears twice: first in the link and then, after the blank, for
    // (*ID*). The address of that record is not used.
    EXPECT_EQ(messages[0].plain, "https://survey.example/s?wave=2&id=8 8\r\n");
    EXPECT_TRUE(std::filesystem::exists(failed)); // a test run keeps the failed lines

    // A recipient the server refuses is logged FAILED and its line kept.
    s.testAddress.clear();
    s.startingRecord = 1;
    InvitationRun run;
    ASSERT_TRUE(run.Begin(s, error)) << error;
    // A refused recipient concerns one record only, so the run goes on to its end. This differs
    // from a lost connection, which pauses it.
    ASSERT_EQ(run.Send(control, s), RunState::Finished) << run.StopMessage();
    EXPECT_EQ(run.SentCount(), 2);
    EXPECT_EQ(run.FailedCount(), 1);
    EXPECT_EQ(ReadText(failed), "Email\tID\r\nkeep@x.example\t1\r\nreject@x.example\t8\r\n");
    EXPECT_NE(run.Warnings().find("Skipped email record 2 - E-mail: reject@x.example - Error: "),
              std::string::npos)
        << run.Warnings();
    EXPECT_NE(
        run.ReportText().find("Record number of first e-mail = 1\r\nRecord number of last e-mail = 3\r\n"
                              "E-mails sent = 2\r\nE-mails skipped = 1\r\n"),
        std::string::npos);

    // A list without IDs while the link is to carry one: nothing is sent.
    const std::string bare = dir_.Write("bare.lst", "Email\r\nx@x.example\r\n");
    InvitationRun none;
    // Begin accepts this list; it is Send that finds the IDs missing. It still returns Finished,
    // so a caller has to look at StopMessage() to learn that nothing went out.
    ASSERT_TRUE(none.Begin(SetupFor(peer.Port(), bare, body), error));
    EXPECT_EQ(none.Send(control, SetupFor(peer.Port(), bare, body)), RunState::Finished);
    EXPECT_EQ(none.StopMessage(),
              "The e-mail address file that you are sending to does not contain ID numbers.");
    EXPECT_EQ(peer.Messages().size(), 3u);
}

// A send log or failed-lines file that cannot be written is told in the
// warnings, once each, with the file and the reason; the messages still go
// and the files the links lead to stay as they were.
TEST_F(InvitationSend, LogsThatCannotBeWrittenAreWarnedOf) {
    SmtpPeer peer(dir_.File("box"), {});
    ASSERT_TRUE(peer.Started());
    // A second folder is needed so that the links lead out of the one that holds the list.
    TempDir elsewhere;
    // Two bad addresses mean two failed lines to write. The second one shows that the warning
    // about the file is not given again.
    const std::string list = dir_.Write("l.lst", "Email\tID\r\none@x.example\t7\r\nbad-address\t8\r\n"
                                                 "bad-too\t9\r\nfour@x.example\t10\r\n");
    const std::string body = dir_.Write("b.txt", "(*URL*)");
    const std::string outsideLog = elsewhere.Write("private.log", "private\r\n");
    const std::string outsideFailed = elsewhere.Write("private.lst", "private\r\n");
    ASSERT_EQ(symlink(outsideLog.c_str(), dir_.File("l.log").c_str()), 0);
    ASSERT_EQ(symlink(outsideFailed.c_str(), dir_.File("l-FAILED.lst").c_str()), 0);
    InvitationSetup s = SetupFor(peer.Port(), list, body);
    InvitationRun run;
    std::string error;
    ASSERT_TRUE(run.Begin(s, error)) << error;
    TaskControl control;
    ASSERT_EQ(run.Send(control, s), RunState::Finished) << run.StopMessage();
    EXPECT_EQ(run.SentCount(), 2);
    EXPECT_EQ(run.FailedCount(), 2);
    EXPECT_EQ(peer.Messages().size(), 2u);
    // Builds the expected warning from the paths, which differ from run to run because the folders
    // are temporary.
    const auto refused = [](const std::string& link, const std::string& target) {
        return "Cannot write \"" + link + "\": it is a link to \"" + target +
               "\", outside its folder. Nothing was changed.\r\n";
    };
    // The warnings stand in the order of events: the log when the session starts, then record 2,
    // then the failed-lines file that its line should have gone to, then record 3 with no second
    // word about the file.
    EXPECT_EQ(run.Warnings(), "The send log was not written. " + refused(dir_.File("l.log"), outsideLog) +
                                  "Skipped e-mail address in record 2 - E-mail: bad-address\r\n"
                                  "The failed lines were not written. " +
                                  refused(dir_.File("l-FAILED.lst"), outsideFailed) +
                                  "Skipped e-mail address in record 3 - E-mail: bad-too\r\n");
    EXPECT_NE(run.ReportText().find("The send log was not written. "), std::string::npos);
    EXPECT_EQ(ReadText(outsideLog), "private\r\n");
    EXPECT_EQ(ReadText(outsideFailed), "private\r\n");
}

// A send log that is another study's file under a second name: a hard link
// to a data file beside it (as an archive unpacked into the folder restores
// one), or a link to the file of that name in a folder below that holds a
// study of that name. Nothing is appended to it: the warnings say why, and
// the other study's file stays byte for byte.
TEST_F(InvitationSend, ASendLogThatIsAnotherStudysFileIsNotWritten) {
    // The text for the second case names the resolved path of the file, which is not known until
    // the folder exists. So it is null here and put together in the loop.
    const struct {
        const char* what;
        const char* victim;
        bool hardLink;
        const char* why;
    } cases[] = {
        {"a hard link", "Other.dat", true,
         " in place: it is a hard link, a file that has another name too, which would change with it. "
         "Nothing was changed."},
        {"a link into a study below", "2023/Satisfaction.dat", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own folder, because both use the same log name and one would find the
        // link made by the other.
        TempDir folder;
        SmtpPeer peer(folder.File("box"), {});
        ASSERT_TRUE(peer.Started());
        const std::string list = folder.Write("Satisfaction.lst", "Email\tID\r\none@x.example\t7\r\n");
        const std::string body = folder.Write("b.txt", "(*URL*)");
        const std::string victim = folder.Write(c.victim, "0001 5 3\r\n0002 4 4\r\n");
        // A codebook of the same name beside the data file is what makes 2023/Satisfaction.dat
        // part of another study.
        folder.Write("2023/Satisfaction.cod", "that study's codebook\r\n");
        const std::string log = folder.File("Satisfaction.log");
        if (c.hardLink) {
            ASSERT_EQ(link(victim.c_str(), log.c_str()), 0);
        } else {
            // The target is given as a relative path, which the system resolves from the folder
            // that holds the link, here the list's folder.
            ASSERT_EQ(symlink(c.victim, log.c_str()), 0);
        }
        InvitationSetup s = SetupFor(peer.Port(), list, body);
        InvitationRun run;
        std::string error;
        ASSERT_TRUE(run.Begin(s, error)) << error;
        TaskControl control;
        ASSERT_EQ(run.Send(control, s), RunState::Finished) << run.StopMessage();
        EXPECT_EQ(run.SentCount(), 1);
        // The warning gives the path with its links resolved. The temporary folder may itself be
        // reached through a link, so the expected text is resolved in the same way.
        const std::string why = c.why != nullptr
                                    ? std::string(c.why)
                                    : ": it is a link to \"" + std::filesystem::canonical(victim).string() +
                                          "\", a file of another study. Nothing was changed.";
        EXPECT_EQ(run.Warnings(),
                  "The send log was not written. Cannot write \"" + log + "\"" + why + "\r\n");
        EXPECT_EQ(ReadText(victim), "0001 5 3\r\n0002 4 4\r\n");
    }
}

// A full disk (here a file size limit, which fails a write the same way) is
// told with the system's reason.
TEST_F(InvitationSend, AFullDiskIsWarnedOf) {
    SmtpPeer peer(dir_.File("box"), {});
    ASSERT_TRUE(peer.Started());
    const std::string list = dir_.Write("l.lst", "Email\tID\r\none@x.example\t7\r\n");
    const std::string body = dir_.Write("b.txt", "(*URL*)");
    InvitationSetup s = SetupFor(peer.Port(), list, body);
    InvitationRun run;
    std::string error;
    ASSERT_TRUE(run.Begin(s, error)) << error;
    // Begin has already written the head of the session, so the log is not empty. Its length
    // becomes the limit, and the next line added to it is the first that cannot be written.
    const std::string logged = ReadText(dir_.File("l.log"));
    ASSERT_FALSE(logged.empty());
    // The log may not grow past what Begin wrote; SIGXFSZ is ignored so that
    // the write fails with EFBIG instead of ending the process.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. A process may raise that again up to its hard limit, which
    // is what makes the later reset possible.
    small.rlim_cur = logged.size();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    TaskControl control;
    // The result is stored and checked later. An ASSERT around this call could leave the test
    // while the limit and the ignored signal still hold for the whole process.
    const RunState state = run.Send(control, s);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    ASSERT_EQ(state, RunState::Finished) << run.StopMessage();
    EXPECT_EQ(run.SentCount(), 1);
    EXPECT_EQ(run.Warnings(), "The send log was not written. Cannot write \"" + dir_.File("l.log") +
                                  "\": File too large\r\n");
    // The failed write left no part of a line behind: the log is exactly what Begin wrote.
    EXPECT_EQ(ReadText(dir_.File("l.log")), logged);
}

// A strict server refuses a line of over 998 characters: a 2,000-character
// subject goes folded before its blanks, one without a blank as encoded
// words, each line of the message within 78 characters, and both read back
// whole. An address with letters outside ASCII before the @ is not sent (the
// server would need the SMTPUTF8 extension) and the run goes on.
TEST_F(InvitationSend, LongSubjectsAreFoldedAndEightBitAddressesRefused) {
    SmtpPeer peer(dir_.File("box"), {});
    ASSERT_TRUE(peer.Started());
    // The address that is refused stands in the middle, so that the third message shows the run
    // going on after it.
    const std::string list = dir_.Write(
        "l.lst", "Email\tID\r\none@x.example\t1\r\njos\xE9@x.example\t2\r\nthree@x.example\t3\r\n");
    const std::string body = dir_.Write("b.txt", "(*URL*)");
    std::string words;
    // The number in each word is the length of the text so far: word0, word6, word12. All words
    // differ, so a piece lost or moved in folding would show. The blank left at the end is then
    // taken off.
    while (words.size() < 2000)
        words += "word" + std::to_string(words.size()) + " ";
    words.pop_back();
    const std::string oneWord(2000, 'x');
    // Both subjects go to the same server, whose messages pile up. This is where the current run's
    // messages begin: 0 at first, then 2.
    size_t received = 0;
    for (const std::string& subject : {words, oneWord}) {
        SCOPED_TRACE(subject.substr(0, 12));
        InvitationSetup s = SetupFor(peer.Port(), list, body);
        s.subject = subject;
        InvitationRun run;
        std::string error;
        ASSERT_TRUE(run.Begin(s, error)) << error;
        TaskControl control;
        ASSERT_EQ(run.Send(control, s), RunState::Finished) << run.StopMessage();
        EXPECT_EQ(run.SentCount(), 2) << run.Warnings();
        EXPECT_EQ(run.FailedCount(), 1);
        EXPECT_NE(run.Warnings().find("has characters other than ASCII before the @"), std::string::npos)
            << run.Warnings();
        const auto messages = peer.Messages();
        ASSERT_EQ(messages.size(), received + 2);
        for (size_t i = received; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].headers.at("Subject"), subject);
            EXPECT_EQ(messages[i].headers.at("RCPT TO").find("jos"), std::string::npos);
            // The headers above are already put together again, so line lengths can be seen only
            // in the raw message. The server's files are numbered from 1, hence i + 1.
            std::istringstream raw(ReadText(dir_.File("box/" + std::to_string(i + 1) + ".eml")));
            for (std::string line; std::getline(raw, line);)
                EXPECT_LE(line.size(), 79u) << line.substr(0, 40); // 78 and the CR
        }
        received = messages.size();
    }
}

TEST_F(InvitationSend, HeaderFieldsWithLineBreaksAreRefused) {
    const std::string list = dir_.Write("l.lst", "a@x.example\t1\r\n");
    const std::string body = dir_.Write("b.txt", "x");
    // No server is started. Begin refuses the setup before any connection is made, so the port is
    // just a number to fill the place.
    InvitationSetup s = SetupFor(25, list, body);
    // A line break inside a subject would end that header and turn the rest into a header of its
    // own, here one more recipient. The whole run is refused and the subject is not altered.
    s.subject = "Hi\r\nBcc: everyone@x.example";
    InvitationRun run;
    std::string error;
    EXPECT_FALSE(run.Begin(s, error));
    EXPECT_EQ(error, "The subject may not hold a line break.");
}

} // namespace

namespace {

// A list of 5,000 addresses in one run: every message arrives once with its
// own link. The rate and the memory high-water mark are printed for the
// record (they depend on the machine; nothing is asserted about them).
TEST_F(InvitationSend, FiveThousandAddressesInOneRun) {
    SmtpPeer peer(dir_.File("box"), {});
    ASSERT_TRUE(peer.Started());
    constexpr int kCount = 5000;
    std::string text = "Email\tID\tName\r\n";
    // Address, name and ID all come from the same number: p17 is Person 17 with the ID 100000017.
    // So the right text of any message can be worked out from its recipient alone.
    for (int i = 1; i <= kCount; ++i)
        text += "p" + std::to_string(i) + "@bulk.example\t" + std::to_string(100000000 + i) + "\tPerson " +
                std::to_string(i) + "\r\n";
    const std::string list = dir_.Write("bulk.lst", text);
    const std::string body = dir_.Write("bulk.txt", "Dear (*Name*),\r\nplease answer: (*URL*)\r\n");
    InvitationSetup s = SetupFor(peer.Port(), list, body);
    // With 500 messages to a connection, 5,000 take ten connections, so the run also has to
    // reconnect on its way.
    s.limitPerConnection = 500;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    // The time covers Begin and Send together. A steady clock is used because it does not jump
    // when the system time is set.
    const auto start = std::chrono::steady_clock::now();
    InvitationRun run;
    std::string error;
    ASSERT_TRUE(run.Begin(s, error)) << error;
    TaskControl control;
    ASSERT_EQ(run.Send(control, s), RunState::Finished) << run.StopMessage();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(run.SentCount(), kCount);
    EXPECT_EQ(run.FailedCount(), 0);
    const auto messages = peer.Messages();
    ASSERT_EQ(static_cast<int>(messages.size()), kCount);
    std::set<std::string> seen;
    for (const auto& m : messages) {
        const std::string& to = m.headers.at("RCPT TO");
        // The insertion fails if the address was seen before. With the total already checked, this
        // shows that no message came twice.
        ASSERT_TRUE(seen.insert(to).second) << to;
        const int i = std::stoi(to.substr(1, to.find('@') - 1));
        ASSERT_EQ(m.plain, "Dear Person " + std::to_string(i) +
                               ",\r\nplease answer: https://survey.example/s?wave=2&id=" +
                               std::to_string(100000000 + i) + "\r\n\r\n");
    }
    // The peak is that of the whole process since it started, earlier tests included, and it never
    // falls. The figure from before the run is printed beside it to show how much this run added.
    std::printf(
        "[ figures ] %d messages in %.2f s: %.0f messages per second; peak memory %ld kB (%ld kB before)\n",
        kCount, seconds, kCount / seconds, after.ru_maxrss, before.ru_maxrss);
    // Also puts the figures into the test report that the framework writes, as whole numbers.
    RecordProperty("MessagesPerSecond", static_cast<int>(kCount / seconds));
    RecordProperty("PeakMemoryKB", static_cast<int>(after.ru_maxrss));
}

} // namespace
