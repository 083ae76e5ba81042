#pragma once
// QTextDocument -> RTF (Windows-1252 bytes), in the model RtfReader.h
// describes, so that what it writes reads back to the same document.
//
// Layout of the output: "{\rtf1\ansi\ansicpg1252\deff0\uc1", the font table
// (font 0 is the document's default font), the colour table, "\deftab720",
// the page codes (\paperw \paperh \margl \margt \margr \margb, \lndscpsxn for
// a page wider than high; only those the page set-up gives), "\plain\f0\fs<n> ",
// the body, "}" and CR LF. Every paragraph starts with "\pard" and its
// properties and all but the last end with "\par "; a page break is "\page "
// in front of the paragraph or table it starts. A table inside a cell is
// written as a nested table: its paragraphs with \itap<depth>, its cells
// ended by \nestcell, each row by {\*\nesttableprops <row definition>
// \nestrow} and {\nonesttables\par } for readers without nested tables.
// All text goes through EscapeRtfText; characters outside Windows-1252 are
// written as \uN?.

#include <functional>
#include <optional>
#include <string>

#include "document/PageSetup.h"

class QTextDocument;

std::string WriteRtf(const QTextDocument& document, const PageSetup& page);
// The same text, with `progress` told after every paragraph how many of the
// document's characters are written (of all); the writing stops when it
// answers false, and there is no text then. (A caller that lets its events
// through in `progress` must keep the document unchanged meanwhile.)
using RtfWriteProgress = std::function<bool(int done, int total)>;
std::optional<std::string> WriteRtf(const QTextDocument& document, const PageSetup& page,
                                    const RtfWriteProgress& progress);
// The document with the page set-up stored on it (StoredPageSetup).
std::string WriteRtf(const QTextDocument& document);
// The characters from `from` to `to` (a selection) as a complete RTF document.
std::string WriteRtfRange(const QTextDocument& document, int from, int to, const PageSetup& page = {});
