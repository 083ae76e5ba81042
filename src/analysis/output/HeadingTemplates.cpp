/*
 * Cuts RTF heading and footnote templates into reusable blocks, then fills, measures and stores
 * them for each results page. The RTF is split into tokens, and Parse notes for each what it shows
 * and whether a selection may carry it. RtfPlainText and RtfSelection both rest on that parse, so
 * a position found in the shown text is also a place to cut. LoadHeadingTemplates has to run
 * before ReplaceHeadingFields, which leaves the templates unfilled and builds fresh page blocks
 * and heights in the writer's state.
 */
#include "analysis/output/HeadingTemplates.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "analysis/output/ResultsWriter.h"
#include "analysis/output/TextMeasuring.h"
#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/RtfLexer.h"
#include "base/RtfText.h"
#include "base/SafeFile.h"
#include "startup/Settings.h"

namespace {

// ---------------------------------------------------------------------------
// Template RTF as the measuring document sees it: tokens, the text they show,
// and selections of that text as RTF.

enum class TokenKind { Open, Close, Word, Symbol, Hex, Text, Binary, Skipped };

// The offsets begin and end are bytes in the RTF text the token came from, so a token list is of
// use only together with that same text.
struct Token {
    TokenKind kind = TokenKind::Text;
    size_t begin = 0;
    size_t end = 0;
    std::string name; // control word or symbol; a skipped group's destination
    bool hasParam = false;
    int64_t param = 0;

    std::string chars;     // what it shows (at most one character)
    bool dropped = false;  // left out of selections (header tables, page set-up)
    bool state = false;    // formatting that stays in force past a cut
    bool fallback = false; // stands in for the \u before it; goes where that goes
};

// End shares the way out with Text only to complete the switch; Tokenize stops at End and never
// passes it here.
TokenKind KindOf(RtfTokenKind kind) {
    switch (kind) {
    case RtfTokenKind::GroupOpen:
        return TokenKind::Open;
    case RtfTokenKind::GroupClose:
        return TokenKind::Close;
    case RtfTokenKind::ControlWord:
        return TokenKind::Word;
    case RtfTokenKind::ControlSymbol:
        return TokenKind::Symbol;
    case RtfTokenKind::HexChar:
        return TokenKind::Hex;
    case RtfTokenKind::Binary:
        return TokenKind::Binary;
    case RtfTokenKind::SkippedGroup:
        return TokenKind::Skipped;
    case RtfTokenKind::Text:
    case RtfTokenKind::End:
        break;
    }
    return TokenKind::Text;
}

// Malformed input is read as far as it goes: a template is shown as well as
// it can be rather than refused.
std::vector<Token> Tokenize(std::string_view rtf) {
    std::vector<Token> tokens;
    RtfLexer lexer(rtf);
    for (RtfToken r = lexer.Next(); r.kind != RtfTokenKind::End; r = lexer.Next()) {
        Token t;
        t.kind = KindOf(r.kind);
        t.begin = r.begin;
        t.end = r.end;
        t.name = std::string(r.name);
        t.hasParam = r.hasParam;
        t.param = r.param;
        t.fallback = r.fallback;
        tokens.push_back(std::move(t));
    }
    return tokens;
}

// The blank-separated words of a list, to look names up in (every control
// word of a heading is looked up, for each page).
class WordSet {
public:
    // The set holds views into the list and copies nothing, so the list must outlive it; the lists
    // used here are constants. Several blanks in a row add no empty word, and a last word without
    // a blank after it ends at the list's end.
    explicit WordSet(std::string_view list) {
        size_t pos = 0;
        while (pos < list.size()) {
            const size_t end = std::min(list.find(' ', pos), list.size());
            if (end > pos) words_.insert(list.substr(pos, end - pos));
            pos = end + 1;
        }
    }
    bool Contains(std::string_view name) const { return words_.count(name) != 0; }

private:
    std::unordered_set<std::string_view> words_;
};

// Destinations that describe the whole document; a selection never carries them.
constexpr std::string_view kDocumentTables =
    " fonttbl colortbl stylesheet info listtable listoverridetable filetbl revtbl rsidtbl xmlnstbl "
    "generator themedata colorschememapping datastore latentstyles pgdsctbl header headerl headerr "
    "headerf footer footerl footerr footerf defchp defpap mmathPr pnseclvl ";

// Document and section codes (page size, margins, section breaks...): the
// document the selection goes into has its own.
constexpr std::string_view kDocumentCodes =
    " rtf ansi mac pc pca ansicpg deff adeff deflang deflangfe adeflang deftab paperw paperh margl "
    "margr margt margb gutter landscape facingp margmirror viewkind viewscale viewzk formshade "
    "sectd sectunlocked titlepg headery footery cols colsx linemod linex endnhere aenddoc "
    "aendnotes enddoc endnotes widowctrl htmautsp fet stshfdbch stshfloch stshfhich stshfbi psz ";

// Destinations read for what they describe (fonts, colours, pictures, field
// instructions, bookmarks) show nothing; those no reader uses the lexer has
// passed over already.
bool IsHiddenDestination(std::string_view name) {
    return RtfDestinationOf(name) == RtfDestination::Data;
}
bool IsDocumentTable(std::string_view name) {
    static const WordSet tables(kDocumentTables);
    return tables.Contains(name);
}

// Most codes are looked up whole, but some families are known by their start or end: "sbknone" by
// "sbk", "marglsxn" by "sxn". The length test keeps a bare "sxn" from counting as a member of its
// family.
bool IsDocumentCode(std::string_view name) {
    static const WordSet codes(kDocumentCodes);
    if (codes.Contains(name)) return true;
    for (std::string_view prefix : {"ftn", "aftn", "pgn", "sbk"})
        if (name.substr(0, prefix.size()) == prefix) return true;
    return name.size() > 3 && name.substr(name.size() - 3) == "sxn";
}

// What a content code shows; nothing for codes that show nothing.
std::optional<std::string> ContentOf(std::string_view word) {
    struct Entry {
        std::string_view word;
        std::string_view text;
    };
    // Each text is exactly one byte, in Windows-1252. RtfSelection counts tokens while its callers
    // count bytes of the plain text, so a longer entry would shift each cut behind it.
    static constexpr std::array<Entry, 19> kContent = {{{"par", "\n"},
                                                        {"line", "\n"},
                                                        {"page", "\n"},
                                                        {"sect", "\n"},
                                                        {"row", "\n"},
                                                        {"nestrow", "\n"},
                                                        {"tab", "\t"},
                                                        {"cell", "\t"},
                                                        {"nestcell", "\t"},
                                                        {"emdash", "\x97"},
                                                        {"endash", "\x96"},
                                                        {"bullet", "\x95"},
                                                        {"lquote", "\x91"},
                                                        {"rquote", "\x92"},
                                                        {"ldblquote", "\x93"},
                                                        {"rdblquote", "\x94"},
                                                        {"emspace", " "},
                                                        {"enspace", " "},
                                                        {"qmspace", " "}}};
    for (const auto& e : kContent)
        if (e.word == word) return std::string(e.text);
    return std::nullopt;
}

std::string CodePointToCp1252(int64_t codePoint) {
    if (codePoint < 0) codePoint += 65536;
    if (codePoint <= 0 || codePoint > 0x10FFFF) return "?";
    const auto cp = static_cast<uint32_t>(codePoint);
    std::string utf8;
    AppendUtf8(utf8, cp);
    std::string out = Utf8ToCp1252(utf8, '?');
    return out.empty() ? std::string("?") : out.substr(0, 1);
}

struct ParsedRtf {
    std::vector<Token> tokens;
    std::string fontTable; // the document's own, for a selection
    std::string colorTable;
    // Empty when the document sets none at its own level; RtfSelection then writes 720.
    std::optional<int64_t> defaultTab;
};

// Hidden and dropped are separate: a hidden group shows no characters, a dropped one is also left
// out of selections. A picture in the body is hidden but not dropped, so it travels with the text
// around it.
struct Group {
    size_t openIndex = 0;
    bool hidden = false;
    bool dropped = false;
    bool awaitingName = true; // its first code may name a destination
    bool starred = false;
    // Set only once the group turns out to be a hidden destination; for ordinary groups it stays
    // empty.
    std::string name;
};

// One pass with a stack of open groups. A stack size of 1 is the document's own group and 2 a
// group directly inside it, which is where header tables stand. The body counts as started at the
// first shown character or at \pard; before that, hidden groups are taken for header and dropped.
ParsedRtf Parse(std::string_view rtf) {
    ParsedRtf parsed;
    parsed.tokens = Tokenize(rtf);
    auto& tokens = parsed.tokens;
    std::vector<Group> stack;
    bool bodyStarted = false;
    bool documentClosed = false; // what follows the document's last "}" is not read

    // Works backwards: a group's "{" and a "\*" after it are handled before the name that decides
    // about them is read.
    auto markDropped = [&](size_t from, size_t to) {
        for (size_t j = from; j <= to; ++j)
            tokens[j].dropped = true;
    };

    for (size_t i = 0; i < tokens.size(); ++i) {
        Token& t = tokens[i];
        if (documentClosed) {
            t.dropped = true;
            continue;
        }
        if (t.kind == TokenKind::Open) {
            Group g;
            g.openIndex = i;
            // A nested group takes over both flags, so nothing inside a font table or a picture
            // can show text or slip into a selection.
            if (!stack.empty()) {
                g.hidden = stack.back().hidden;
                g.dropped = stack.back().dropped;
            }
            // The document's outer brace is dropped because RtfSelection writes its own; the
            // matching "}" is treated the same way below.
            t.dropped = g.dropped || stack.empty();
            stack.push_back(g);
            continue;
        }
        if (t.kind == TokenKind::Close) {
            if (stack.empty()) {
                t.dropped = true;
                continue;
            }
            const Group& g = stack.back();
            t.dropped = g.dropped || stack.size() == 1;
            // Copies the whole table, braces included, because the font and colour numbers in a
            // selection point into it. Only a table directly inside the document counts, and the
            // first of each kind wins.
            if (stack.size() == 2 && (g.name == "fonttbl" || g.name == "colortbl")) {
                std::string& table = g.name == "fonttbl" ? parsed.fontTable : parsed.colorTable;
                if (table.empty())
                    table =
                        std::string(rtf.substr(tokens[g.openIndex].begin, t.end - tokens[g.openIndex].begin));
            }
            stack.pop_back();
            documentClosed = stack.empty();
            continue;
        }
        if (stack.empty()) {
            t.dropped = true; // outside the document
            continue;
        }
        Group& g = stack.back();
        if (t.kind == TokenKind::Skipped) {
            // A destination the lexer passed over shows nothing; the
            // document's own tables, and what stands before the body, stay
            // out of selections.
            t.dropped = g.dropped || IsDocumentTable(t.name) || (stack.size() == 1 && !bodyStarted);
            continue;
        }
        if (g.awaitingName) {
            // The star hides the group at once, before its name is known, and the group goes on
            // waiting for that name.
            if (t.kind == TokenKind::Symbol && t.name == "*") {
                g.starred = true;
                g.hidden = true;
                t.dropped = g.dropped;
                continue;
            }
            // Only the first code of a group, apart from "\*", can name a destination. In
            // "{\b\pict" the group has already become ordinary text when \pict arrives.
            g.awaitingName = false;
            if (t.kind == TokenKind::Word && (g.starred || IsHiddenDestination(t.name))) {
                g.name = t.name;
                g.hidden = true;
                // Tables and set-up before the body belong to the header.
                if (IsDocumentTable(t.name) || (stack.size() == 2 && !bodyStarted)) {
                    g.dropped = true;
                    markDropped(g.openIndex, i);
                }
                t.dropped = g.dropped;
                continue;
            }
            // A starred group whose next token is no control word stays nameless; before the body
            // it is dropped like a named one.
            if (g.starred && stack.size() == 2 && !bodyStarted) {
                g.dropped = true;
                markDropped(g.openIndex, i);
            }
        }
        if (g.hidden) {
            t.dropped = g.dropped;
            continue;
        }
        if (t.fallback) continue;
        switch (t.kind) {
        case TokenKind::Text:
            // Takes a single byte, so the character count holds only as long as a text token is
            // one byte long.
            t.chars = std::string(1, rtf[t.begin]);
            bodyStarted = true;
            break;
        case TokenKind::Hex:
            t.chars = std::string(1, static_cast<char>(t.param));
            bodyStarted = true;
            break;
        case TokenKind::Symbol:
            // Escaped signs count as the one character they show. A backslash before a line break
            // is a paragraph end in RTF, hence the line feed.
            if (t.name == "\\" || t.name == "{" || t.name == "}") {
                t.chars = t.name;
            } else if (t.name == "~") {
                t.chars = "\xA0";
            } else if (t.name == "_") {
                t.chars = "-";
            } else if (t.name == "\n" || t.name == "\r") {
                t.chars = "\n";
            }
            if (!t.chars.empty()) bodyStarted = true;
            break;
        case TokenKind::Word:
            if (t.name == "u" && t.hasParam) {
                t.chars = CodePointToCp1252(t.param);
                bodyStarted = true;
            } else if (t.name == "uc" && t.hasParam) {
                t.state = true;
            } else if (auto content = ContentOf(t.name)) {
                t.chars = *content;
                bodyStarted = true;
            } else if (t.name == "deftab" && stack.size() == 1) {
                // Kept aside because RtfSelection writes the tab width itself, at the spot where
                // StripRTFHeader later cuts. A \deftab in a nested group is not stored, and the
                // next branch drops it as a document code.
                parsed.defaultTab = t.param;
                t.dropped = true;
            } else if (IsDocumentCode(t.name)) {
                t.dropped = true;
            } else if (t.name != "field" && t.name != "fldrslt" && t.name != "bin") {
                // Any other word counts as formatting and is repeated when a cut falls behind it.
                // The words excepted above build structure, so they are kept in place but not
                // repeated.
                t.state = true;
                if (t.name == "pard") bodyStarted = true;
            }
            break;
        case TokenKind::Open:
        case TokenKind::Close:
        case TokenKind::Binary:
        case TokenKind::Skipped:
            break;
        }
    }
    return parsed;
}

// Control words are rebuilt with one blank behind them, so that following text cannot run into the
// name: \b before "old" gives "\b old" and not "\bold". Other tokens are copied as they stand.
std::string TokenText(std::string_view rtf, const Token& t) {
    if (t.kind != TokenKind::Word) return std::string(rtf.substr(t.begin, t.end - t.begin));
    std::string text = "\\" + t.name;
    if (t.hasParam) text += NumberToText(static_cast<double>(t.param));
    return text + " ";
}

// The tokens from..to (exclusive) as RTF, preceded by the formatting in force
// at `from` and with every group it opens closed again.
std::string Fragment(std::string_view rtf, const std::vector<Token>& tokens, size_t from, size_t to) {
    // One list of formatting codes for each group open at the cut. A group that closes before it
    // takes its codes along: in "{\b {\i x}y z}", a cut behind y repeats \b but not \i.
    std::vector<std::vector<size_t>> levels;
    for (size_t i = 0; i < from; ++i) {
        const Token& t = tokens[i];
        if (t.kind == TokenKind::Open) {
            levels.emplace_back();
        } else if (t.kind == TokenKind::Close) {
            if (!levels.empty()) levels.pop_back();
        } else if (t.state && !levels.empty()) {
            levels.back().push_back(i);
        }
    }
    std::string out;
    std::vector<bool> open; // per level: its "{" was written
    for (size_t d = 0; d < levels.size(); ++d) {
        // Level 0 is the document's own group. Its formatting is repeated, but its brace comes
        // from RtfSelection.
        if (d > 0) out += '{';
        for (size_t i : levels[d])
            out += TokenText(rtf, tokens[i]);
        open.push_back(d > 0);
    }
    for (size_t i = from; i < to; ++i) {
        const Token& t = tokens[i];
        if (t.kind == TokenKind::Open) {
            // A brace that is not written is still recorded, so that its "}" is left out as well
            // and the output stays balanced.
            const bool written = !open.empty() && !t.dropped;
            if (written) out += '{';
            open.push_back(written);
        } else if (t.kind == TokenKind::Close) {
            // With no open level this "}" has no partner in the output and would close the
            // surrounding document early.
            if (open.empty()) continue;
            if (open.back()) out += '}';
            open.pop_back();
        } else if (!open.empty() && !t.dropped) {
            out += TokenText(rtf, t);
        }
    }
    for (bool written : open)
        if (written) out += '}';
    return out;
}

// ---------------------------------------------------------------------------

size_t FindNoCase(std::string_view text, std::string_view field) {
    // Only the text is put in capitals, so the field must be given in capitals already. The
    // position is then used on the original text, which requires UpperCase to keep every byte in
    // its place.
    return UpperCase(text).find(field);
}

// The template with `field` (found without regard to case) replaced by the
// escaped text; a template without the field is used as it is.
std::string FillField(const std::string& templ, std::string_view field, std::string_view text) {
    // Only the first occurrence is filled. The search runs over the RTF source, so the field must
    // stand there in one piece, without formatting codes between its letters.
    const size_t pos = FindNoCase(templ, field);
    if (pos == std::string::npos) return templ;
    return templ.substr(0, pos) + EscapeRtfText(text) + templ.substr(pos + field.size());
}

bool HasFolder(std::string_view name) {
    return name.find_first_of("\\/") != std::string_view::npos;
}

// Reads the template a setting names, completing a bare name with the
// program folder.
bool ReadTemplate(std::string& setting, std::string& rtf) {
    // A bare name is completed in the caller's setting itself, so the full path remains there
    // after the call. The resolved path is used for reading only. An empty name, a folder and an
    // unreadable file all give false.
    if (setting.empty()) return false;
    if (!HasFolder(setting)) setting = JoinPath(ProgramFolder(), setting);
    const std::string path = ResolvePath(setting, ProgramFolder());
    if (IsDirectory(path)) return false;
    return ReadWholeFile(path, rtf);
}

// Always returns false, so that a loader can report the problem and leave in one statement.
bool TemplateMissing(std::string_view which) {
    const std::string message = std::string(which) + " file not found.";
    ShowMessage(message, "Error", kStyleError);
    Errors().ErrorFlag = -1;
    Errors().ErrorMessage = message;
    return false;
}

// The tables stand before \deftab in a selection and are cut off with the header. Font and colour
// numbers in the block therefore refer to the tables of the document it is put into.
std::string StrippedSelection(std::string_view rtf, size_t start, size_t length) {
    std::string text = RtfSelection(rtf, start, length);
    StripRTFHeader(text);
    return text;
}

} // namespace

// Every shown character is one byte, so the length of this text is the highest position
// RtfSelection can cut at.
std::string RtfPlainText(std::string_view rtf) {
    const ParsedRtf parsed = Parse(rtf);
    std::string text;
    for (const Token& t : parsed.tokens)
        text += t.chars;
    return text;
}

std::string RtfSelection(std::string_view rtf, size_t start, size_t length) {
    const ParsedRtf parsed = Parse(rtf);
    const auto& tokens = parsed.tokens;
    // Entry k is the index of the token that shows character k, which turns character positions
    // into token positions.
    std::vector<size_t> charToken;
    for (size_t i = 0; i < tokens.size(); ++i)
        if (!tokens[i].chars.empty()) charToken.push_back(i);
    const size_t total = charToken.size();
    start = std::min(start, total);
    // Compares with what is left instead of adding first, because start + length could wrap round.
    // With 10 characters and start 4, any length above 6 ends at 10.
    const size_t end = length > total - start ? total : start + length;
    // A cut lies right after the last character before it, so the codes in
    // front of a character travel with it.
    auto after = [&](size_t charIndex) {
        size_t i = charToken[charIndex] + 1;
        while (i < tokens.size() && tokens[i].fallback)
            ++i;
        return i;
    };
    // A start of 0 takes in the codes before the first character, and an end at the last character
    // takes in all codes behind it, so adjoining selections lose nothing at the outer edges.
    const size_t from = start == 0 ? 0 : after(start - 1);
    const size_t to = end == total ? tokens.size() : (end == 0 ? 0 : after(end - 1));

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0";
    // Both tables must come before \deftab, since StripRTFHeader throws away what stands in front
    // of it.
    out += parsed.fontTable;
    out += parsed.colorTable;
    // 720 twips, half an inch, is RTF's own default for the tab width.
    out += "\\deftab" + NumberToText(static_cast<double>(parsed.defaultTab.value_or(720))) + " ";
    out += Fragment(rtf, tokens, from, std::max(from, to));
    out += "}";
    return out;
}

void StripRTFHeader(std::string& text) {
    const size_t pos = text.find("\\deftab");
    if (pos == std::string::npos) return;
    // The count leaves out the last byte, so the document's closing "}" must be the very end of
    // the text. "{\rtf1\deftab720 Hi}" has 20 bytes with \deftab at 6; the 13 bytes from there are
    // kept, giving "{\deftab720 Hi}".
    text = "{" + text.substr(pos, text.size() - 1 - pos) + "}";
}

// The heading is stored before the footnote file is read, so a missing footnote file returns false
// with the heading and title templates already replaced.
bool ResultsWriter::LoadHeadingTemplates(SettingsValues& settings) {
    InitResultsWriter();
    auto& w = state_;
    auto& s = settings;

    std::string rtf;
    if (!ReadTemplate(s.HeadingFileName, rtf)) return TemplateMissing("Heading");
    const std::string shown = UpperCase(RtfPlainText(rtf));
    // A position in the shown text and not in the RTF, as RtfSelection expects. If the file shows
    // "(HEADING)", a line end, "(TITLE)" and a line end, title is 10 of 18 characters: the heading
    // takes the first 10, the title the last 8.
    const size_t title = shown.find("(TITLE)");
    if (title == std::string::npos) {
        // No title part: the whole file is the heading.
        w.HeadingTemplateRTF = StrippedSelection(rtf, 0, shown.size());
        w.TitleTemplateRTF.clear();
    } else {
        w.TitleTemplateRTF = StrippedSelection(rtf, title, shown.size() - title);
        w.HeadingTemplateRTF = StrippedSelection(rtf, 0, title);
    }

    if (!ReadTemplate(s.FootnoteFileName, rtf)) return TemplateMissing("Footnote");
    w.FootnoteTemplateRTF = StrippedSelection(rtf, 0, RtfPlainText(rtf).size());
    return true;
}

// A block's height: its text up to the last paragraph end, in the results
// font across the paper.
int32_t ResultsWriter::MeasureBlock(const std::string& block) const {
    const auto& s = settings_;
    // The preamble is a document without its closing brace, so the block is set inside it and the
    // brace added here.
    const std::string document = state_.RTFPreamble + block + "}";
    // The key joins font, size, paper width and measurer with the full document text, so a changed
    // setting never finds an old height. A page number is part of that text, so pages whose
    // numbers differ have entries of their own.
    std::string key = MeasuringKey();
    key += '\0';
    key += document;
    if (auto found = blockHeights_.find(key); found != blockHeights_.end()) return found->second;
    std::string text = RtfPlainText(document);
    const size_t last = text.rfind('\n');
    // What follows the last line end is not measured: "A", "B" and an unfinished rest count as two
    // lines. A text without a line end is measured whole.
    if (last != std::string::npos) text.resize(last);
    const int32_t height = MeasureText(text, s.ResultsFontSize, s.PaperWidth);
    blockHeights_.emplace(std::move(key), height);
    return height;
}

// The page number must already be that of the new page, since it is written into both blocks here.
// NewResultsPage therefore advances it first.
void ResultsWriter::ReplaceHeadingFields(std::string_view title) {
    InitResultsWriter();
    auto& w = state_;
    const auto& s = settings_;
    const PageTexts& procedure = w.Texts;

    w.PageHeadingRTF = FillField(w.HeadingTemplateRTF, "(HEADING)", procedure.HeadingText);
    // The procedure's own title only decides whether there is a title line; the words shown are
    // those passed in.
    if (!procedure.ProcedureTitle.empty())
        w.PageHeadingRTF += FillField(w.TitleTemplateRTF, "(TITLE)", title);
    // Has to come before measuring, because the page field changes length or disappears.
    InsertPageBookmark(w.PageHeadingRTF);
    w.HeadingHeight = MeasureBlock(w.PageHeadingRTF) + s.SpacerHeight;
    // The position already lies below the heading although the caller has yet to print it. A
    // height of 600, a spacer of 100 and a top margin of 1440 give 2140.
    w.PagePosition = w.HeadingHeight + s.TopMargin;

    const bool numbered = s.PageNumbering != 0;
    // A footnote block is also needed without footnote text when the template carries a page
    // number; the empty text then just removes "(FOOTNOTE)".
    if (!procedure.FootnoteText.empty() ||
        (numbered && w.FootnoteTemplateRTF.find("##") != std::string::npos)) {
        w.FootnoteRTF = FillField(w.FootnoteTemplateRTF, "(FOOTNOTE)", procedure.FootnoteText);
        InsertPageBookmark(w.FootnoteRTF);
        w.FootnoteHeight = MeasureBlock(w.FootnoteRTF) + s.SpacerHeight;
    } else {
        // Zero is the sign for no footnote. The old FootnoteRTF stays in the state, but the page
        // methods do not print it.
        w.FootnoteHeight = 0;
    }
}

// On page 3, "(Page ##)" becomes "Page ", an empty bookmark named p3 and "3", without the
// parentheses. With page numbering off the whole field goes, parentheses included. Only the first
// "##" is handled, and without a parenthesis on either side the text is left alone.
void ResultsWriter::InsertPageBookmark(std::string& text) const {
    const size_t marks = text.find("##");
    // A mark at position 0 has no room for "(" before it, and marks - 1 below would wrap round.
    if (marks == std::string::npos || marks == 0) return;
    const size_t open = text.rfind('(', marks - 1);
    if (open == std::string::npos) return;
    const size_t close = text.find(')', marks + 2);
    if (close == std::string::npos) return;
    std::string field;
    if (settings_.PageNumbering != 0) {
        const std::string page = NumberToText(state_.PageNumber);
        field = text.substr(open + 1, marks - open - 1) + "{\\*\\bkmkstart p" + page + "}{\\*\\bkmkend p" +
                page + "}" + page + text.substr(marks + 2, close - marks - 2);
    }
    text = text.substr(0, open) + field + text.substr(close + 1);
}
