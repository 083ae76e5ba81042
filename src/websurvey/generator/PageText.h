#pragma once
// The page text elements: headings, titles, texts, instruction and question
// blocks, banners and images, blank lines, help-window links and links. Each
// prints to the open page of the state (GenerationState::Print).
//
// Instruction and question blocks wait in PendingHTML until the next element
// is written, so that a blank line or a link can be glued to them; every
// writer of a new element first prints what is pending (FlushPendingHTML).

#include <string>
#include <string_view>

#include "websurvey/script/PageObjects.h"

struct GenerationState;

struct FontSettings {
    std::string FontFace;
    std::string FontSize;
    int Bold = 0;
    int Underline = 0;
    int Italics = 0;
    std::string Justification;
    std::string Color;
};

// The seven font settings of page object `whichFont` (1..7); other numbers
// leave `font` as it was.
void GetFont(const GenerationState& state, int whichFont, FontSettings& font);

// "<font style="font-family: F; font-size: Spt; color: C;">".
std::string FontSpan(const FontSettings& font);
// The same without the colour (links).
std::string ShortFontSpan(const FontSettings& font);

// A text made safe inside a double- or single-quoted attribute value: '"',
// "'", "<", ">" and a bare "&" become references; a character reference
// already there ("&amp;", "&#233;", as the value-label lists hold) is kept,
// so that the browser gives back the text meant when the form is sent.
std::string AttributeText(std::string_view text);

// Prints PendingHTML as a line when it is not empty, and empties it.
void FlushPendingHTML(GenerationState& state);

// A paragraph in the font of object 1 (heading), 2 (title) or 3 (text).
void Heading_Title_Text(GenerationState& state, int whichFont, std::string_view text);
// An instruction block (kind 1) or question block (any other kind) into PendingHTML.
void Instructions(GenerationState& state, std::string text, int kind);
// A centred paragraph of the images named in `text` (separated by ";"); with
// allowPageNumber the page-of-pages note may follow.
void InsertBannerImage(GenerationState& state, std::string_view text, int allowPageNumber);
// An empty paragraph (glued to the pending block when there is one).
void BlankLine(GenerationState& state);
// The markup of a help-window link into `href`; stages the help page when the
// script named no help file.
void HelpWindow(GenerationState& state, std::string& href);
// The markup of a link to the LinkURL setting with the LinkText setting, in
// the font of object `whichFont`.
void MakeLink(GenerationState& state, int whichFont, std::string& href);
// The "Page n of m" note, or "" when the page does not show one.
std::string PageOfPagesNote(const GenerationState& state);
