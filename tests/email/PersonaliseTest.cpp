// Personalising an invitation and building its MIME text.
#include <gtest/gtest.h>

#include "email/MimeMessage.h"
#include "email/Personalise.h"
#include "support/TempDir.h"

namespace {

TEST(Personalise, LinkTokens) {
    // The identifier is added with "?", or with "&" where the link already has a query, and an
    // empty one adds nothing. Its special characters are encoded: "a b&c" becomes "a%20b%26c",
    // since a bare "&" would end the value. An HTML body needs that joining "&" written as
    // "&amp;".
    struct Case {
        const char* url;
        const char* id;
        bool include;
        const char* address;
        bool html;
        const char* body;
        const char* expected;
    } cases[] = {
        {"http://s.example/q", "012345678", true, "a@x.org", false, "Go (*URL*) now",
         "Go http://s.example/q?id=012345678 now"},
        {"http://s.example/q", "012345678", false, "a@x.org", false, "(*url*)", "http://s.example/q"},
        {"http://s.example/q", "", true, "a@x.org", false, "(*Url*)", "http://s.example/q"},
        {"http://s.example/q?w=2", "7", true, "a@x.org", false, "(*URL*)", "http://s.example/q?w=2&id=7"},
        {"http://s.example/q", "a b&c", true, "a@x.org", false, "(*URL*)", "http://s.example/q?id=a%20b%26c"},
        {"http://s.example/q?w=2", "7", true, "a@x.org", true, "<a href=\"(*URL*)\">",
         "<a href=\"http://s.example/q?w=2&amp;id=7\">"},
        {"http://s.example/q", "7", true, "Bo@Aol.com", false, "(*URL*)",
         "<a href=\"http://s.example/q?id=7\">http://s.example/q</a>"},
        {"http://s.example/q", "7", true, "Bo@Aol.com", true, "(*URL*)", "http://s.example/q?id=7"},
        // The link holding the token text is not replaced again.
        {"http://s.example/(*URL*)", "", false, "a@x.org", false, "(*URL*)", "http://s.example/(*URL*)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        PersonaliseInput in;
        in.url = c.url;
        in.id = c.id;
        in.includeId = c.include;
        in.address = c.address;
        in.html = c.html;
        std::string body = c.body;
        // The address matters too: for one mail domain, matched here in mixed case, a plain-text
        // body gets a whole anchor with the identifier in its href but not in the visible text.
        ReplaceLinkTokens(body, in);
        EXPECT_EQ(body, c.expected);
    }
}

TEST(Personalise, FieldTokens) {
    // Index 0 is unused, so that (*1*) is the first field. Field 4 holds the text of a token, to
    // show that inserted text is not expanded again.
    const std::vector<std::string> fields{"", "ann@x.org", "12 34", "Ann", "(*3*)", "<b>"};
    // Names and fields match by index: (*firstname*) finds name 3 and so gives field 3.
    const std::vector<std::string> header{"", "Email", "ID", "FirstName", "Loop", ""};
    // Numbers out of range and unknown names give empty text. A "(*" that never closes loses just
    // those two characters. (* URL *) is left for the link step.
    struct Case {
        const char* body;
        bool html;
        const char* expected;
    } cases[] = {
        {"Hi (*3*) / (* 3 *) / (*firstname*) / (* FIRSTNAME *)", false, "Hi Ann / Ann / Ann / Ann"},
        {"[(*0*)][(*101*)][(*Missing*)][(*2*)]", false, "[][][][12 34]"},
        {"( *URL*) stays: (* URL *)", false, "( *URL*) stays: (* URL *)"},
        {"(*1*) then (* open", false, "ann@x.org then  open"},
        {"(*4*) (*Loop*)", false, "(*3*) (*3*)"},
        {"(*5*)", true, "&lt;b&gt;"},
        {"(*5*)", false, "<b>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        PersonaliseInput in;
        // The input holds pointers to both vectors, so they must outlive it.
        in.fields = &fields;
        in.headerNames = &header;
        in.html = c.html;
        std::string body = c.body;
        ReplaceFieldTokens(body, in);
        EXPECT_EQ(body, c.expected);
    }
}

TEST(Personalise, FormAction) {
    // Only the first form is changed, and only where action=" is in small letters and its quote
    // closes. An empty identifier or a body that is not from an HTML file leaves the text as it
    // was.
    struct Case {
        const char* body;
        const char* id;
        bool fromHtml;
        const char* expected;
    } cases[] = {
        {"<form action=\"go.pl\"><form action=\"b\">", "12", true,
         "<form action=\"go.pl?id=12\"><form action=\"b\">"},
        {"<form action=\"go.pl?x=1\">", "12", true, "<form action=\"go.pl?x=1&amp;id=12\">"},
        {"<form ACTION=\"go.pl\">", "12", true, "<form ACTION=\"go.pl\">"},
        {"<form action=\"go.pl\">", "", true, "<form action=\"go.pl\">"},
        {"<form action=\"go.pl\">", "12", false, "<form action=\"go.pl\">"},
        {"<form action=\"never closed", "12", true, "<form action=\"never closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        PersonaliseInput in;
        in.id = c.id;
        in.html = true;
        in.bodyFromHtmlFile = c.fromHtml;
        std::string body = c.body;
        AddIdToFormAction(body, in);
        EXPECT_EQ(body, c.expected);
    }
}

TEST(Personalise, ImagesBesideTheBodyOnly) {
    TempDir dir;
    dir.Write("site/a.png", "A");
    dir.Write("site/img/b.gif", "B");
    dir.Write("other.png", "C");
    const std::string bodyPath = dir.File("site/body.htm");
    // Single quotes and a capital SRC are accepted. x.png does not exist, and ../other.png does
    // but lies outside the body's folder. "./././a.png" is a.png again, and the web link is no
    // local file, so neither adds an attachment.
    std::string body = "<img SRC=\"a.png\"><img src='img/b.gif'><img src=x.png><img src=\"../other.png\">"
                       "<img src=\"http://w.example/c.png\"><img src=\"./././a.png\">";
    std::vector<std::string> files;
    std::string warnings;
    CollectImageAttachments(body, bodyPath, files, warnings);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].ends_with("/site/a.png"));
    EXPECT_TRUE(files[1].ends_with("/site/img/b.gif"));
    // The tag is rewritten with the full path, so that it names the same file as the attachment
    // list.
    EXPECT_NE(body.find("<img src=\"" + dir.File("site/") + "a.png\">"), std::string::npos) << body;
    EXPECT_NE(warnings.find("The image x.png was not attached"), std::string::npos);
    EXPECT_NE(warnings.find("The image ../other.png was not attached"), std::string::npos);
}

TEST(Mime, HeadersAreEncodedAndLineBreaksRefused) {
    EXPECT_EQ(EncodeHeaderText("Plain text"), "Plain text");
    // The accented letter takes two bytes, so the whole text is sent as Base64 of its UTF-8 bytes,
    // while plain ASCII above stays readable.
    EXPECT_EQ(EncodeHeaderText("Caf\xC3\xA9"), "=?UTF-8?B?Q2Fmw6k=?=");
    EXPECT_EQ(Base64("Man", false), "TWFu");
    EXPECT_EQ(Base64("Ma", false), "TWE=");
    // 57 bytes give 57 / 3 * 4 = 76 characters, one full line, and the CRLF makes 78.
    EXPECT_EQ(Base64(std::string(57, 'x'), true).size(), 78u);

    MailMessage m;
    m.fromAddress = "a@x.org";
    // Quotes inside the name have to come out with a backslash, or they would end the quoted name
    // early.
    m.fromName = "Lab \"A\"";
    m.toAddress = "b@y.org";
    m.subject = "Hi";
    m.body = "Body";
    // A fixed date lets the start of the message be compared word for word.
    m.date = "Tue, 15 Dec 2026 07:00:00 +0000";
    std::string error;
    const std::string text = BuildMimeMessage(m, error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(text.starts_with(
        "Date: Tue, 15 Dec 2026 07:00:00 +0000\r\nFrom: \"Lab \\\"A\\\"\" <a@x.org>\r\n"
        "To: <b@y.org>\r\nSubject: Hi\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "Qm9keQ==\r\n"))
        << text;
    // A line break in one of these would begin a header line of its own, here "Bcc:". Each field
    // is put back afterwards, so the next round fails for its own field alone.
    for (std::string* field : {&m.fromName, &m.toAddress, &m.replyTo}) {
        const std::string kept = *field;
        *field = "x\nBcc: z@z.org";
        // On refusal the text is empty and the reason is in error, so callers have to check for
        // the empty result.
        EXPECT_EQ(BuildMimeMessage(m, error), "");
        EXPECT_NE(error.find("may not hold a line break"), std::string::npos);
        *field = kept;
    }
    // Tags are dropped, entities become characters, and the closing paragraph and the break
    // together leave two line ends.
    EXPECT_EQ(HtmlToPlainText("<p>A &amp; B</p><br>C&lt;"), "A & B\r\n\r\nC<");
}

// Every address of a message is one plain address: anything that would make
// a header name a second recipient, or a broken one, is refused before
// anything is sent.
TEST(MimeMessageTest, AddressesMustBeOneWellFormedAddress) {
    // A domain needs no dot, and letters beyond ASCII are accepted. The last literal is split
    // because the "c" after \xbc would otherwise be read as another hex digit.
    for (const char* good : {"b@y.org", "first.last+tag@mail.example.co.uk", "o'neil@x.org", "a@localhost",
                             "j\xc3\xb6rg@b\xc3\xbc"
                             "cher.example"})
        EXPECT_TRUE(IsOneMailAddress(good)) << good;
    // The rule is stricter than the mail standard: a quoted name, a comment and a bracketed IP
    // address are refused too.
    for (const char* bad :
         {"victim@example.org>, <extra@evil.example", "a@x.org, b@y.org", "a@x.org b@y.org", "Name <a@x.org>",
          "<a@x.org>", "a@x.org;b@y.org", "\"a b\"@x.org", "a@b@x.org", "@x.org", "a@", "ax.org", "",
          "a..b@x.org", ".a@x.org", "a@x..org", "a@-x_y.org", "a@x.org.", "a(comment)@x.org", "a@[1.2.3.4]"})
        EXPECT_FALSE(IsOneMailAddress(bad)) << bad;

    MailMessage m;
    m.fromAddress = "a@x.org";
    m.toAddress = "b@y.org";
    m.subject = "Hi";
    m.body = "Body";
    std::string error;
    // The reply-to address is empty at the start and is checked only once it is filled in.
    for (std::string* field : {&m.fromAddress, &m.toAddress, &m.replyTo}) {
        const std::string kept = *field;
        *field = "victim@example.org>, <extra@evil.example";
        EXPECT_EQ(BuildMimeMessage(m, error), "");
        EXPECT_NE(error.find("\"victim@example.org>, <extra@evil.example\" is not one e-mail address."),
                  std::string::npos)
            << error;
        *field = kept;
    }
    // No reply-to address is no fault.
    EXPECT_NE(BuildMimeMessage(m, error).find("To: <b@y.org>\r\n"), std::string::npos) << error;
}

} // namespace
