#pragma once
// Small stateless operations on texts and file paths used all over the
// program. Texts are Windows-1252 bytes; positions count from 1, 0 meaning
// "not found". Operations said to change a text change the caller's string.
//
// Paths here are the stored forms of the Windows program ("C:\Data\x.cod",
// with "\" and ":"); "/" is accepted as a separator as well so that Linux
// paths split the same way. In a path that starts with "/" there is no drive,
// and a ":" is an ordinary character.

#include <cstdint>
#include <string>
#include <string_view>

// Stands for a line break inside one-line stores (question texts, value
// labels, settings).
inline constexpr std::string_view LineBreakMarker = "^^";
inline constexpr std::string_view CRLF = "\r\n";

// Folder and base name (extension dropped) of a path: the folder ends before
// the last "\" or "/" (a ":" stays with it); the name is cut at its last ".".
void SplitPath(std::string_view path, std::string& folder, std::string& name);
// The same, with the extension kept on the file name.
void SplitPathWithExtension(std::string_view path, std::string& folder, std::string& fileName);
// The display form of a study's path, without extension: the bare name in the
// project folder, else the last two folder levels behind "..." (same drive)
// or the drive and "\...".
void ShortenPath(std::string& path, std::string_view ProjectPath);

int FindLastDot(std::string_view text);
// Last position of `search` in `text`. With caseFlag 0 both are first changed
// to capitals in the caller's variables. With fromEnd the position is counted
// from the end (length - position + 1). An empty search text is not found.
int FindLast(std::string& text, std::string& search, int caseFlag, bool fromEnd);

// Replaces the first occurrence of `search` (same case); nothing when absent.
void ReplaceFirst(std::string& text, std::string_view search, std::string_view replacement);
// Finds `marker` (given in small letters) without regard to case and replaces
// what follows it up to the next CR LF (or the end) by `value`.
void ReplaceLineValue(std::string& text, std::string_view marker, std::string_view value);
// Every byte `fromCode` becomes `toCode` (codes 0..255; others change nothing).
void ReplaceCharCode(std::string& text, int fromCode, int toCode);

// "^^" -> CR LF.
void MarkersToLineBreaks(std::string& text);
// CR LF -> "^^"; a text that is not empty then ends with "^^".
void LineBreaksToMarkers(std::string& text);
// A text made fit for a one-line store of a key file: every CR LF, lone CR
// or lone LF becomes "^^" (nothing is appended), so the text cannot split
// its line and turn its tail into lines of their own.
std::string OneLineText(std::string_view text);
// Removes "|"; one that is not last becomes a blank unless a blank already
// stands before or after it.
void BarsToSpaces(std::string& text);
// Capitals everywhere except between double quotes.
void UpperCaseOutsideQuotes(std::string& text);

// The length of the character reference (&name; &#n; &#xh;) that begins at
// `pos` of `text`, 0 when none does.
size_t CharacterReferenceLength(std::string_view text, size_t pos);

// Makes text safe inside an HTML page, attribute values included: & < > " '
// are escaped, except the kept formatting tags (<br> written as "<br />",
// <b> </b> <u> </u> <i> </i> <em> </em>, in any capitals, written in small
// letters) and well-formed character references (&name; &#n; &#xh;).
void EscapeHTML(std::string& text);
// Hides the kept tags: each becomes byte 0, its inner text in small letters
// ("br /" for <br>) and byte 1.
void ProtectHTMLTags(std::string& text);
// Byte 0 -> "<", byte 1 -> ">".
void RestoreHTMLTags(std::string& text);

int CountCommas(std::string_view text);

void SwapDoubles(double& a, double& b);
void SwapSingles(float& a, float& b);
void SwapLongs(int32_t& a, int32_t& b);
void SwapIntegers(int16_t& a, int16_t& b);
void SwapStrings(std::string& a, std::string& b);

// Replaces the text by its five-character sound code (first letter and up to
// four digits, "0"-padded). The text is upper-cased first.
void Soundex(std::string& text);

// Spreadsheet column name: 1 -> "A", 27 -> "AA", 702 -> "ZZ"; empty outside 1..702.
std::string ColumnLetters(int column);

// Days from date1 to date2 ("mm-dd-yyyy"); -1 when either is not a date.
int64_t DaysBetween(std::string_view date1, std::string_view date2);

// "Text files" and ".txt .csv" -> "Text files (*.txt;*.csv)|*.txt;*.csv".
std::string MakeDialogFilter(std::string_view description, std::string_view extensions);
