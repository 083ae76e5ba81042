#pragma once
// The data-entry form files: the form (".frm") and the compiled form (".frc")
// that the data manager reads.
//
// Layout (little-endian): a 100-byte header, a 16-bit count N, N records of
// 22 bytes (field id, lines: 16 bit; left, top: 32 bit; width, height, font
// size: 16 bit; view offset: 32 bit), then the page. The header is the study
// name, a comma, eight numbers each written with a leading blank (or minus)
// and followed by a comma (view mode, zoom, page width, page height, left,
// top, right and bottom margins), then " RTF" and blanks up to 100 bytes.
// The page is an RTF document with its fields, as the document layer writes
// it; " RTF" in the header says so. Files without it hold a page in an older
// format that cannot be read here.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kFormHeaderSize = 100;
inline constexpr int kFormRecordSize = 22;
inline constexpr int kMaxFormVariables = 2000;
inline constexpr std::string_view kFormPayloadMarker = " RTF";

struct FormFieldTable {
    std::array<int16_t, 2001> FormFieldIds{};
    std::array<int16_t, 2001> FormFieldLines{};
    std::array<int32_t, 2001> FormFieldLefts{};
    std::array<int32_t, 2001> FormFieldTops{};
    std::array<int16_t, 2001> FormFieldWidths{};
    std::array<int16_t, 2001> FormFieldHeights{};
    std::array<int16_t, 2001> FormFieldFontSizes{};
    std::array<int32_t, 2001> FormFieldViewOffsets{};
    bool operator==(const FormFieldTable&) const = default;
};

// The program-wide table.
FormFieldTable& FormFields();
void ResetFormFields();
// View offsets of every variable back to 0.
void ClearOffsets();

struct FormPage {
    std::string StudyName;
    int32_t ViewMode = 0;
    int32_t Zoom = 100;
    int32_t PageWidth = 12240;
    int32_t PageHeight = 15840;
    int32_t LeftMargin = 1440;
    int32_t TopMargin = 1440;
    int32_t RightMargin = 1440;
    int32_t BottomMargin = 1440;
};

// The 100-byte header; empty when the study name leaves no room for it.
std::string FormHeaderText(const FormPage& page);

struct FormFileContents {
    FormPage Page;
    int16_t Count = 0;
    FormFieldTable Table;
    std::string PageRtf;
};

// Writes the whole file in one step (the old file stays when it fails).
// Fails when the header does not fit or the count is outside 0..2000.
bool WriteFormFile(const std::string& path, const FormFileContents& contents, std::string& error);
// The whole file as WriteFormFile writes it, for a change that writes it
// together with other files.
bool FormFileBytes(const FormFileContents& contents, std::string& bytes, std::string& error);
// The same with a header given as it was read from another form file (blank
// padded to 100 bytes); the compiled form keeps its form's header this way.
bool WriteFormFileWithHeader(const std::string& path, const std::string& header,
                             const FormFileContents& contents, std::string& error);

enum class FormReadStatus { Ok, Missing, Damaged, OlderFormat };
struct FormReadResult {
    FormReadStatus Status = FormReadStatus::Ok;
    std::string Message; // for the user
    FormFileContents Contents;
    std::string Header; // the 100 header bytes as read
};
// Reads a form file. The study name of the header comes back as a plain file
// name (folders and ending taken off), since callers look for it beside the form.
FormReadResult ReadFormFile(const std::string& path);

// A study name read from a file reduced to a plain base name, so that the
// codebook is only ever looked for in the form's own folder: the last part
// after any "/", "\\" or ":", blanks trimmed, a ".cod" ending taken off (other
// dots belong to the name). Empty for ".", ".." or a name holding control
// characters.
std::string PlainStudyName(std::string_view name);

// The message for a form file of the older format, without the question.
std::string OlderFormText(const std::string& path);

// The blank run that stands for a variable's input area on the compiled page:
// 1 + Fix(width x 2.1) blanks for a numeric format, 1 + Fix(width x 2.5)
// otherwise.
std::string MakeFieldBlank(std::string_view format);

// The message for a form file of the older format, with its question.
std::string OlderFormMessage(const std::string& path);
