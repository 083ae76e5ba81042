/*
 * Holds the settings dialog's working copy of the page look and renders two HTML previews.
 * LoadPageStyle copies the survey settings into a PageStyle, MakeSample draws a page from that
 * copy, and StorePageStyle writes it back, so a preview never touches the settings. The markup is
 * put together as plain strings by small helpers that share the ObjectAttributes of one object.
 * MakeLoginSample works apart from PageStyle: it fills the markers of a template from its own
 * input.
 */
#include "websurvey/script/SamplePages.h"

#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "websurvey/script/ScriptWriter.h"
#include "websurvey/script/SurveySettings.h"

// "90%" gives "90" and "90" stays as it is. Only one sign is taken off, so "90%%" gives "90%".
std::string WidthWithoutPercent(std::string_view width) {
    if (width.empty()) return "100";
    std::string w(width);
    if (w.back() == '%') w.pop_back();
    return w;
}

// Fields that an object has no setting for keep their defaults, such as Bgcolor of the heading or
// FontFace of the global page. They are therefore equal in any two loaded styles and do not
// disturb a comparison.
PageStyle LoadPageStyle(const SurveySettings& s) {
    PageStyle style;
    ObjectAttributes& g = style.objects[kGlobalPage];
    g.Justification = s.HTML_G_Justification;
    g.Color = s.HTML_G_Color;
    g.Bgcolor = s.HTML_G_Bgcolor;
    g.Border = s.HTML_G_Border;
    g.Cellpadding = s.HTML_G_Cellpadding;
    g.Cellspacing = s.HTML_G_Cellspacing;
    g.Width = WidthWithoutPercent(s.HTML_G_Width);
    g.BorderColor = s.HTML_G_BorderColor;
    g.Wallpaper = s.HTML_Wallpaper;
// N is the index into the objects and F the middle part of the setting's name, pasted in by the
// preprocessor: kQuestionsObject with Q reads HTML_Q_FontFace into objects[6].FontFace. A wrong
// name therefore fails to compile.
#define ORVALIS_LOAD_FONT(N, F)                                                                              \
    style.objects[N].FontFace = s.HTML_##F##_FontFace;                                                       \
    style.objects[N].FontSize = s.HTML_##F##_FontSize;                                                       \
    style.objects[N].Bold = s.HTML_##F##_Bold;                                                               \
    style.objects[N].Underline = s.HTML_##F##_Underline;                                                     \
    style.objects[N].Italics = s.HTML_##F##_Italics;                                                         \
    style.objects[N].Justification = s.HTML_##F##_Justification;                                             \
    style.objects[N].Color = s.HTML_##F##_Color;
// Objects drawn as a table have all the font settings and the table's own besides. Their Width is
// copied as stored; only the global page's loses its percent sign on loading.
#define ORVALIS_LOAD_TABLE(N, F)                                                                             \
    ORVALIS_LOAD_FONT(N, F)                                                                                  \
    style.objects[N].Bgcolor = s.HTML_##F##_Bgcolor;                                                         \
    style.objects[N].Border = s.HTML_##F##_Border;                                                           \
    style.objects[N].Cellpadding = s.HTML_##F##_Cellpadding;                                                 \
    style.objects[N].Cellspacing = s.HTML_##F##_Cellspacing;                                                 \
    style.objects[N].Width = s.HTML_##F##_Width;                                                             \
    style.objects[N].BorderColor = s.HTML_##F##_BorderColor;
    ORVALIS_LOAD_FONT(kHeadingObject, Heading)
    ORVALIS_LOAD_FONT(kTitleObject, Title)
    ORVALIS_LOAD_FONT(kTextObject, Text)
    ORVALIS_LOAD_FONT(kFootnoteObject, Footnote)
    ORVALIS_LOAD_TABLE(kInstructionsObject, I)
    ORVALIS_LOAD_TABLE(kQuestionsObject, Q)
    ORVALIS_LOAD_TABLE(kResponsesObject, R)
#undef ORVALIS_LOAD_FONT
#undef ORVALIS_LOAD_TABLE
    style.BarColor = s.HTML_Bar_Color;
    return style;
}

// The mirror of LoadPageStyle: a setting added to one must be added to the other, or a change in
// the dialog is lost on storing. The trip is not exact for the global width, as an empty one is
// loaded as "100" and stored as "100%".
void StorePageStyle(const PageStyle& style, SurveySettings& s) {
    const ObjectAttributes& g = style.objects[kGlobalPage];
    s.HTML_G_Justification = g.Justification;
    s.HTML_G_Color = g.Color;
    s.HTML_G_Bgcolor = g.Bgcolor;
    s.HTML_G_Border = g.Border;
    s.HTML_G_Cellpadding = g.Cellpadding;
    s.HTML_G_Cellspacing = g.Cellspacing;
    // Adds the sign only when none is there, so a width typed as "90%" is not stored as "90%%".
    s.HTML_G_Width = g.Width.find('%') == std::string::npos ? g.Width + "%" : g.Width;
    s.HTML_G_BorderColor = g.BorderColor;
    s.HTML_Wallpaper = g.Wallpaper;
#define ORVALIS_STORE_FONT(N, F)                                                                             \
    s.HTML_##F##_FontFace = style.objects[N].FontFace;                                                       \
    s.HTML_##F##_FontSize = style.objects[N].FontSize;                                                       \
    s.HTML_##F##_Bold = style.objects[N].Bold;                                                               \
    s.HTML_##F##_Underline = style.objects[N].Underline;                                                     \
    s.HTML_##F##_Italics = style.objects[N].Italics;                                                         \
    s.HTML_##F##_Justification = style.objects[N].Justification;                                             \
    s.HTML_##F##_Color = style.objects[N].Color;
#define ORVALIS_STORE_TABLE(N, F)                                                                            \
    ORVALIS_STORE_FONT(N, F)                                                                                 \
    s.HTML_##F##_Bgcolor = style.objects[N].Bgcolor;                                                         \
    s.HTML_##F##_Border = style.objects[N].Border;                                                           \
    s.HTML_##F##_Cellpadding = style.objects[N].Cellpadding;                                                 \
    s.HTML_##F##_Cellspacing = style.objects[N].Cellspacing;                                                 \
    s.HTML_##F##_Width = style.objects[N].Width;                                                             \
    s.HTML_##F##_BorderColor = style.objects[N].BorderColor;
    ORVALIS_STORE_FONT(kHeadingObject, Heading)
    ORVALIS_STORE_FONT(kTitleObject, Title)
    ORVALIS_STORE_FONT(kTextObject, Text)
    ORVALIS_STORE_FONT(kFootnoteObject, Footnote)
    ORVALIS_STORE_TABLE(kInstructionsObject, I)
    ORVALIS_STORE_TABLE(kQuestionsObject, Q)
    ORVALIS_STORE_TABLE(kResponsesObject, R)
#undef ORVALIS_STORE_FONT
#undef ORVALIS_STORE_TABLE
    s.HTML_Bar_Color = style.BarColor;
}

// These names must agree with the anchors MakeSample writes. It calls this function for the
// heading, title, text and footnote, but spells out the I, Q and R anchors itself, so a renamed
// one has to be changed in both places.
std::string SampleBookmark(int object) {
    switch (object) {
    case kHeadingObject:
        return "Heading_Bookmark";
    case kTitleObject:
        return "Title_Bookmark";
    case kTextObject:
        return "Text_Bookmark";
    case kFootnoteObject:
        return "Footnote_Bookmark";
    case kInstructionsObject:
        return "I_Bookmark";
    case kQuestionsObject:
        return "Q_Bookmark";
    case kResponsesObject:
        return "R_Bookmark";
    default:
        return {};
    }
}

namespace {

// Puts double quotes around an attribute value, which spares the builders below a row of escaped
// quotes.
std::string Q(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// BuildStyleTags supplies the tags for bold, underline and italics that go around the word. With
// closeFont the font tag is closed before the paragraph ends; MakeSample's own paragraphs ask for
// that, the table cells of TableRow do not.
std::string StyledParagraph(const ObjectAttributes& a, std::string_view word, bool closeFont) {
    std::string open, close;
    BuildStyleTags(a.Bold, a.Underline, a.Italics, open, close);
    return "<p align=" + Q(a.Justification) + ">" + "<font style=" +
           Q("font-family: " + a.FontFace + "; font-size: " + a.FontSize + "pt; color: " + a.Color + ";") +
           ">" + open + std::string(word) + close + (closeFont ? "</font></p>" : "</p>");
}

// The background is passed apart from the attributes because the matrix bar row has the look of
// the responses but the colour of the bar.
std::string TableRow(const ObjectAttributes& a, std::string_view background, std::string_view word) {
    return "<tr><td width=" + Q("100%") + " bgcolor=" + Q(background) + ">\r\n" +
           StyledParagraph(a, word, false) + "\r\n</td>\r\n</tr>\r\n";
}

// Without a banner a line break stands in its place. Otherwise each name in the list becomes one
// image, in the order typed.
std::string BannerParagraph(std::string_view box) {
    if (box.empty()) return "<br />";
    std::string list(box);
    // With a semicolon at the end the loop needs no special case for the last name: "a.gif; b.gif"
    // becomes "a.gif; b.gif;" and gives two images, the blank before the second trimmed off.
    if (list.back() != ';') list += ';';
    std::string out = "<p align=" + Q("center") + ">";
    size_t start = 0, semicolon;
    while ((semicolon = list.find(';', start)) != std::string::npos) {
        out += "<img src=" + Q("file://" + Trim(list.substr(start, semicolon - start))) + " />&nbsp;&nbsp;";
        start = semicolon + 1;
    }
    return out + "</p>";
}

} // namespace

// The percent sign is added here, so the width must come without one: "90" gives width="90%". The
// tag is left open for the caller to fill and close.
std::string MakeTableStart(std::string_view border, std::string_view borderColor, std::string_view padding,
                           std::string_view spacing, std::string_view width) {
    return "<table style=" + Q("border-color: " + std::string(borderColor) + ";") + " border=" + Q(border) +
           " cellpadding=" + Q(padding) + " cellspacing=" + Q(spacing) +
           " width=" + Q(std::string(width) + "%") + ">";
}

// Builds the page from top to bottom in one string. The tables are nested and their closing tags
// are written far from the opening ones, so a change to one end needs the matching change at the
// other.
std::string MakeSample(const PageStyle& style, std::string_view bannerBox) {
    const ObjectAttributes& g = style.objects[kGlobalPage];
    std::string t = "<!DOCTYPE HTML PUBLIC " + Q("-//W3C//DTD HTML 4.01 Transitional//EN") + " " +
                    Q("http://www.w3.org/TR/html4/loose.dtd") + ">\r\n<html>\r\n<head>\r\n";
    t += "<meta http-equiv=" + Q("Content-Type") + " content=" + Q("text/html; charset=windows-1252") +
         ">\r\n";
    t += "<title>Sample</title>\r\n</head>\r\n\r\n";
    t += "<body ";
    // Either the wallpaper or the colour is written, never both; a wallpaper wins.
    if (!g.Wallpaper.empty()) {
        t += "background = " + Q("file:///" + g.Wallpaper);
    } else {
        // The colour may be stored with "#", with "&H" or bare. The prefix is removed and "#" put
        // in front, so "&HFFFFFF" and "#FFFFFF" both give "#FFFFFF".
        std::string colour = g.Bgcolor;
        if (colour.rfind('#', 0) == 0) colour.erase(0, 1);
        if (colour.rfind("&H", 0) == 0) colour.erase(0, 2);
        t += "bgcolor=" + Q("#" + colour);
    }
    t += ">\r\n";
    // This outer table carries the global page's border, spacing and width, and holds everything
    // up to the last lines of the sample.
    t += "<div align=" + Q("center") + ">\r\n" +
         MakeTableStart(g.Border, g.BorderColor, g.Cellpadding, g.Cellspacing, g.Width) + "<tr><td>\r\n";
    t += BannerParagraph(bannerBox) + "\r\n";
    // These four have font settings only and need no table. Each anchor comes just before its
    // example, and the object's number also picks the word shown, so kPageObjectNames must keep
    // the order of PageObject.
    for (int object : {kHeadingObject, kTitleObject, kTextObject, kFootnoteObject}) {
        t += "<p><a name=" + Q(SampleBookmark(object)) + "></a></p>\r\n";
        t += StyledParagraph(style.objects[static_cast<size_t>(object)],
                             kPageObjectNames[static_cast<size_t>(object)], true) +
             "\r\n\r\n";
    }
    const ObjectAttributes& i = style.objects[kInstructionsObject];
    t += "<a name=" + Q("I_Bookmark") + "></a>\r\n<div align=" + Q("center") + ">\r\n";
    t += MakeTableStart(i.Border, i.BorderColor, i.Cellpadding, i.Cellspacing, i.Width) + "\r\n";
    t += TableRow(i, i.Bgcolor, "Instructions") + "</table>\r\n</div>\r\n\r\n";
    // Both anchors stand before the question table, because the responses are drawn inside it and
    // the two are seen together.
    t += "<a name=" + Q("Q_Bookmark") + "></a>\r\n<a name=" + Q("R_Bookmark") + "></a>\r\n";
    t += "<div align=" + Q("center") + ">\r\n<center>\r\n";
    const ObjectAttributes& q = style.objects[kQuestionsObject];
    t += MakeTableStart(q.Border, q.BorderColor, q.Cellpadding, q.Cellspacing, q.Width) + "\r\n";
    // The second row is left open here to take in the response table.
    t += TableRow(q, q.Bgcolor, "Question") + "<tr><td>\r\n";
    const ObjectAttributes& r = style.objects[kResponsesObject];
    t += MakeTableStart(r.Border, r.BorderColor, r.Cellpadding, r.Cellspacing, r.Width) + "\r\n";
    // The bar row sits between two ordinary response rows, so that its colour can be judged
    // against theirs.
    t += TableRow(r, r.Bgcolor, "Response") + TableRow(r, style.BarColor, "Matrix Bar Color") +
         TableRow(r, r.Bgcolor, "Response");
    // Closes the response table, the cell and row around it, and then the question table.
    t += "</td></tr>\r\n</table>\r\n</td></tr>\r\n</table>\r\n</center>\r\n</div>\r\n<p>&nbsp;</p>\r\n";
    // Closes the cell, row, table and centred block of the global page.
    t += "</td></tr>\r\n</table>\r\n</div>\r\n</html>\r\n";
    return t;
}

// The template is taken by value and serves as the working copy, so the caller's text stays
// unchanged. A marker that appears twice in the template is filled only the first time.
std::string MakeLoginSample(std::string l, const LoginSampleInput& in) {
    // Unlike the page sample, the colour is written even when there is a wallpaper, and the
    // wallpaper is added behind it.
    std::string body = "bgcolor=" + Q(in.BackgroundColor);
    if (!in.Wallpaper.empty()) body += " background=" + Q("file:///" + in.Wallpaper);
    ReplaceFirst(l, "HTML_LoginBody", body);
    ReplaceFirst(l, "HTML_LoginWindowColor", in.WindowColor);
    ReplaceFirst(l, "HTML_LoginBannerImage", BannerParagraph(in.BannerBox));
    ReplaceFirst(l, "HTML_Action", "");
    // EscapeHTML changes its argument in place and the input is const, hence the copy. Of the
    // texts put in, only this one is escaped here.
    std::string loginText = in.LoginText;
    EscapeHTML(loginText);
    ReplaceFirst(l, "HTML_LoginText", loginText);
    ReplaceFirst(l, "HTML_Heading_FontFace", in.HeadingFace);
    ReplaceFirst(l, "HTML_Q_FontFace", in.QuestionFace);
    ReplaceFirst(l, "HTML_PasswordText", in.PasswordText);
    ReplaceFirst(l, "HTML_LoginButtonText", in.LoginButtonText);
    // Stays empty when the link is not to be shown; the marker is still replaced below, so its
    // name does not appear on the page.
    std::string link;
    if (in.ShowLink) {
        link = "<p align='center'>";
        // The opening and closing anchor tags hang on the same condition and must stay paired.
        // Without a finish address the finish text is shown in bold as plain text.
        if (!in.FinishURL.empty()) link += "<a href='" + in.FinishURL + "'>";
        link += "<font face='" + in.TextFace + "' size='2'><b>" + in.FinishText + "</b></font>";
        if (!in.FinishURL.empty()) link += "</a>";
        link += "</p>";
    }
    ReplaceFirst(l, "HTML_ShowLink", link);
    return l;
}
