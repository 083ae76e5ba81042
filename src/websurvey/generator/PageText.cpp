/*
 * Turns headings, instructions, questions, banners, help windows and links into markup, styled
 * from the survey settings. Instruction and question blocks are not printed at once but held in
 * PendingHTML, so that later calls can still add to them. Heading_Title_Text and Instructions
 * flush the held block before they start their own output, which keeps the page in script order.
 * Help and link flags on the state are consumed by the next block, and HelpWindow also stages a
 * separate page when the script gave text but no file name.
 */
#include "websurvey/generator/PageText.h"

#include <algorithm>
#include <cctype>

#include "base/AsciiCase.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "websurvey/generator/GenerationState.h"
#include "websurvey/script/ScriptWriter.h"

namespace {

// An attribute value: settings and names are the owner's, but a quote in one
// must not end the attribute.
std::string Quoted(std::string_view text) {
    // Ampersands pass through unchanged, so a character reference already in the value is not
    // encoded a second time.
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') {
            quoted += "&quot;";
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// Where help pages go and how they are named: beside the survey pages, named
// after them, which is where the preview and the upload look for them.
std::string HelpPagePath(const GenerationState& state, const std::string& fileName) {
    // A name with a colon or a slash of either kind already says where it belongs and is used as
    // it stands; a bare name goes into the output folder.
    if (fileName.find(':') != std::string::npos || fileName.find('\\') != std::string::npos ||
        fileName.find('/') != std::string::npos) {
        return fileName;
    }
    return state.OutputFolder + fileName;
}

} // namespace

std::string AttributeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        switch (const char c = text[i]) {
        case '&':
            // An ampersand that begins a character reference is kept, while a plain one is
            // encoded, so "A & B" becomes "A &amp; B".
            out += CharacterReferenceLength(text, i) > 0 ? "&" : "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void GetFont(const GenerationState& state, int whichFont, FontSettings& font) {
    const SurveySettings& s = state.Settings;
#define ORVALIS_FONT_OF(F)                                                                                   \
    font.FontFace = s.HTML_##F##_FontFace;                                                                   \
    font.FontSize = s.HTML_##F##_FontSize;                                                                   \
    font.Bold = s.HTML_##F##_Bold;                                                                           \
    font.Underline = s.HTML_##F##_Underline;                                                                 \
    font.Italics = s.HTML_##F##_Italics;                                                                     \
    font.Justification = s.HTML_##F##_Justification;                                                         \
    font.Color = s.HTML_##F##_Color;
    switch (whichFont) {
    case kHeadingObject:
        ORVALIS_FONT_OF(Heading) break;
    case kTitleObject:
        ORVALIS_FONT_OF(Title) break;
    case kTextObject:
        ORVALIS_FONT_OF(Text) break;
    case kFootnoteObject:
        ORVALIS_FONT_OF(Footnote) break;
    case kInstructionsObject:
        ORVALIS_FONT_OF(I) break;
    case kQuestionsObject:
        ORVALIS_FONT_OF(Q) break;
    case kResponsesObject:
        ORVALIS_FONT_OF(R) break;
    // An unknown object number leaves the caller's font as it was.
    default:
        break;
    }
#undef ORVALIS_FONT_OF
}

// The font tag is left open, so the caller must add the closing tag after its text.
std::string FontSpan(const FontSettings& font) {
    return "<font style=" +
           Quoted("font-family: " + font.FontFace + "; font-size: " + font.FontSize +
                  "pt; color: " + font.Color + ";") +
           ">";
}

// Leaves the color out, so the text takes the color of the link around it. As with FontSpan, the
// caller closes the tag.
std::string ShortFontSpan(const FontSettings& font) {
    return "<font style=" +
           Quoted("font-family: " + font.FontFace + "; font-size: " + font.FontSize + "pt;") + ">";
}

void FlushPendingHTML(GenerationState& state) {
    if (!state.PendingHTML.empty()) {
        state.Print(state.PendingHTML);
        state.PendingHTML.clear();
    }
}

std::string PageOfPagesNote(const GenerationState& state) {
    // No note appears in a popup, with page numbers off, in a survey of a single page, or on a
    // page past the counted ones. The third page of five gives "Page 3 of 5".
    if (state.CurrentPopup != 0 || state.Settings.HTML_PageNumbers == 0 || state.PageCount <= 1 ||
        state.CurrentPage > state.PageCount) {
        return {};
    }
    return "<font face=" + Quoted(state.Settings.HTML_Text_FontFace) + " size=" + Quoted("1") +
           " color=" + Quoted("#000000") + ">Page " + std::to_string(state.CurrentPage) + " of " +
           std::to_string(state.PageCount) + "</font>";
}

void Heading_Title_Text(GenerationState& state, int whichFont, std::string_view text) {
    FlushPendingHTML(state);
    FontSettings font;
    GetFont(state, whichFont, font);
    std::string open;
    std::string close;
    BuildStyleTags(font.Bold, font.Underline, font.Italics, open, close);
    state.Print("<p align=" + Quoted(font.Justification) + ">" + FontSpan(font) + open + std::string(text) +
                close + "</font></p>");
    // A banner that already carried the note has set PageNumberShown, and the heading then leaves
    // it out.
    if (whichFont == kHeadingObject && state.PageNumberShown == 0) {
        state.PrintPart(PageOfPagesNote(state));
    }
}

void Instructions(GenerationState& state, std::string text, int kind) {
    // There is room for one held block, so the earlier one must be printed before this one takes
    // its place at the end.
    FlushPendingHTML(state);
    const SurveySettings& s = state.Settings;
    // Kind 1 picks the instruction settings; any other value picks the question settings.
    const bool isInstructions = kind == 1;
    const std::string& border = isInstructions ? s.HTML_I_Border : s.HTML_Q_Border;
    const std::string& padding = isInstructions ? s.HTML_I_Cellpadding : s.HTML_Q_Cellpadding;
    const std::string& spacing = isInstructions ? s.HTML_I_Cellspacing : s.HTML_Q_Cellspacing;
    const std::string& borderColor = isInstructions ? s.HTML_I_BorderColor : s.HTML_Q_BorderColor;
    const std::string& width = isInstructions ? s.HTML_I_Width : s.HTML_Q_Width;
    const std::string& background = isInstructions ? s.HTML_I_Bgcolor : s.HTML_Q_Bgcolor;
    FontSettings font;
    GetFont(state, isInstructions ? kInstructionsObject : kQuestionsObject, font);
    std::string pending =
        "<div align=" + Quoted(s.HTML_G_Justification) + ">\r\n<center>\r\n<table border=" + Quoted(border) +
        " cellpadding=" + Quoted(padding) + " cellspacing=" + Quoted(spacing) + " width=" + Quoted("100%") +
        " bordercolor=" + Quoted(borderColor) + ">\r\n<tr>\r\n<td width=" + Quoted(width) +
        " bgcolor=" + Quoted(background) + " align=" + Quoted(font.Justification) + ">";
    // Escaping comes before the style tags and links are added, or their own markup would show up
    // as text.
    EscapeHTML(text);
    std::string open;
    std::string close;
    BuildStyleTags(font.Bold, font.Underline, font.Italics, open, close);
    pending += FontSpan(font) + open + text + close;
    if (state.ObjectHasHelpWindow != 0) {
        std::string href;
        HelpWindow(state, href);
        pending += std::string(IndentSpaces) + href;
        // Clearing the flag keeps the next block from getting a help link it did not ask for; the
        // link flag below works the same way.
        state.ObjectHasHelpWindow = 0;
    }
    if (state.ObjectIsLink) {
        std::string href;
        MakeLink(state, kInstructionsObject, href);
        pending += std::string(IndentSpaces) + href;
        state.ObjectIsLink = false;
    }
    // The font tag closes here, after the links, so they sit inside the block's font.
    pending += "</font><br />\r\n</td></tr></table></center></div>\r\n";
    state.PendingHTML = std::move(pending);
}

void InsertBannerImage(GenerationState& state, std::string_view text, int allowPageNumber) {
    state.Print("<p align=" + Quoted("center") + ">");
    std::string names(text);
    // A closing semicolon lets the loop treat the last name like the others: "a.gif; b.gif" ends
    // its names at positions 5 and 12 and yields two images.
    if (names.empty() || names.back() != ';') {
        names += ';';
    }
    names += ' ';
    size_t start = 0;
    for (size_t semicolon = names.find(';'); semicolon != std::string::npos;
         semicolon = names.find(';', start)) {
        std::string name = std::string(TrimBlanks(std::string_view(names).substr(start, semicolon - start)));
        start = semicolon + 1;
        CopyToProjectFolder(name, state.ProjectPath);
        std::string folder;
        std::string fileName;
        SplitPathWithExtension(name, folder, fileName);
        // The page refers to the image by file name alone, without its source folder: logo.gif
        // with the default prefix becomes "./././logo.gif".
        state.PrintPart("&nbsp;<img src=" + Quoted(state.RelativePrefix + fileName) + " />&nbsp;");
    }
    if (allowPageNumber != 0) {
        const std::string note = PageOfPagesNote(state);
        if (!note.empty()) {
            state.PrintPart("<br />" + note);
            // This is set only when a note was really printed, so a heading can still show the
            // number if the banner did not.
            state.PageNumberShown = -1;
        }
    }
    state.Print("</p>");
    state.Print("");
}

void BlankLine(GenerationState& state) {
    // Browsers collapse a paragraph that holds just a blank, while a non-breaking space gives it
    // the height of a line.
    const std::string paragraph =
        std::string("<p>") + (state.Settings.HTML_ExtraTallBlankline != 0 ? "&nbsp;" : " ") + "</p>\r\n";
    if (!state.PendingHTML.empty()) {
        // The blank line joins the held block, because printing it now would put it above the
        // block it should follow.
        state.PendingHTML += paragraph;
    } else {
        state.Print(paragraph);
    }
}

void HelpWindow(GenerationState& state, std::string& href) {
    SurveySettings& s = state.Settings;
    // Records that this page has a help link, whether or not a help page is written below.
    state.PageUsesHelpWindow = -1;
    bool writePage = false;
    // Without a file name the help text becomes a page of its own, numbered across the run: the
    // first one for base name "study" is "study_help1", later "study_help1.htm". With a name
    // given, the link just points there and no page is written.
    if (s.HelpFileName.empty()) {
        ++state.HelpPageCount;
        s.HelpFileName = state.PageBaseName + "_help" + std::to_string(state.HelpPageCount);
        writePage = true;
    }
    // The test on lower-case text finds "HTTP" too and leaves web addresses untouched; other names
    // get the .htm extension.
    if (AsciiLowerCase(s.HelpFileName).rfind("http", 0) != 0) {
        const int dot = FindLastDot(s.HelpFileName);
        if (dot > 0) {
            s.HelpFileName.resize(static_cast<size_t>(dot - 1));
        }
        s.HelpFileName += ".htm";
    }
    FontSettings font;
    GetFont(state, kInstructionsObject, font);
    std::string open;
    std::string close;
    BuildStyleTags(font.Bold, font.Underline, font.Italics, open, close);
    // The link is built after the extension is settled, so it names the same file that is staged
    // below.
    href = "<a href=" + Quoted("javascript: OpenWindow('" + s.HelpFileName + "')") + ">" +
           ShortFontSpan(font) + open + s.HTML_HelpLinkText + close + "</font></a>";
    if (writePage) {
        std::string helpText = s.HelpText;
        // The help text is escaped on its own, before it is joined to the page's markup.
        EscapeHTML(helpText);
        std::string page;
        for (const std::string& line :
             {std::string("<html><head>"), std::string("<title>Information</title>"), std::string("</head>"),
              std::string("<body>"), "<p align=" + Quoted("center") + ">",
              "<a href=" + Quoted("javascript: window.print();") + ">Print</a>&nbsp; &nbsp; &nbsp; &nbsp;",
              "<a href=" + Quoted("javascript: self.close();") + ">Close</a>", std::string("</p>"),
              "<p align=" + Quoted("left") + ">", helpText + "</p>", std::string("<p>&nbsp;</p>"),
              std::string("</body></html>")}) {
            page += line;
            page += "\r\n";
        }
        state.StageFile(HelpPagePath(state, s.HelpFileName), std::move(page));
    }
    // Both settings serve one help window. A name left behind would make the next call skip
    // writing its page.
    s.HelpFileName.clear();
    s.HelpText.clear();
}

// The address and text stay in the settings after use, unlike the help settings; Instructions
// clears just the flag that asked for the link.
void MakeLink(GenerationState& state, int whichFont, std::string& href) {
    FontSettings font;
    GetFont(state, whichFont, font);
    std::string open;
    std::string close;
    BuildStyleTags(font.Bold, font.Underline, font.Italics, open, close);
    href = "<a href=" + Quoted(state.Settings.LinkURL) + ">" + ShortFontSpan(font) + open +
           state.Settings.LinkText + close + "</font></a>";
}
