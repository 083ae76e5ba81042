/*
 * Converts a form between its FormFileContents and the bytes of its file. Both writers build the
 * whole file in memory through FormFileBytesWithHeader before ReplaceFile is called, so a header
 * or count that is refused leaves the disk alone. ReadFormFile takes the same layout apart,
 * checking the length ahead of each group of reads because the Get helpers check nothing. Both
 * directions use the table inside the contents; the program-wide table from FormFields() is
 * neither filled nor read by them.
 */
#include "study/FormFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"

namespace {

// Low byte first on every machine. The unsigned copy keeps the shift free of sign bits: -2 is
// 0xFFFE and goes out as FE, FF.
void PutInt16(std::string& out, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
}

void PutInt32(std::string& out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((u >> shift) & 0xFF);
}

// The caller must have made sure that at + 1 lies inside the text. Without the uint8_t casts a
// byte of 128 or more could turn negative and its sign bits would spoil the other half.
int16_t GetInt16(std::string_view in, size_t at) {
    const auto lo = static_cast<uint8_t>(in[at]);
    const auto hi = static_cast<uint8_t>(in[at + 1]);
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

int32_t GetInt32(std::string_view in, size_t at) {
    uint32_t u = 0;
    for (int k = 3; k >= 0; --k)
        u = (u << 8) | static_cast<uint8_t>(in[at + static_cast<size_t>(k)]);
    return static_cast<int32_t>(u);
}

// 100 becomes " 100," and -5 becomes "-5,"; ParseWhole trims the blank off again.
std::string NumberField(int32_t v) {
    return (v >= 0 ? " " : "") + std::to_string(v) + ",";
}

// Takes an optional minus and digits only, so "+5", "1.5" and a lone "-" are refused. On failure
// value keeps what it held.
bool ParseWhole(std::string_view text, int32_t& value) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    size_t k = t[0] == '-' ? 1 : 0;
    if (k == t.size()) return false;
    for (size_t i = k; i < t.size(); ++i)
        if (!IsDigit(t[i])) return false;
    const long long v = std::atoll(t.c_str());
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

} // namespace

FormFieldTable& FormFields() {
    static FormFieldTable table;
    return table;
}

void ResetFormFields() {
    FormFields() = FormFieldTable{};
}

void ClearOffsets() {
    FormFields().FormFieldViewOffsets.fill(0);
}

std::string FormHeaderText(const FormPage& page) {
    std::string header = page.StudyName + ",";
    for (int32_t v : {page.ViewMode, page.Zoom, page.PageWidth, page.PageHeight, page.LeftMargin,
                      page.TopMargin, page.RightMargin, page.BottomMargin})
        header += NumberField(v);
    header += kFormPayloadMarker;
    // With the default page the numbers take 46 characters and the marker 4, which leaves 49 for
    // the name beside its comma. An empty result can't be mistaken for a header, as a good one has
    // exactly 100 characters.
    if (header.size() > static_cast<size_t>(kFormHeaderSize)) return "";
    header.resize(kFormHeaderSize, ' ');
    return header;
}

namespace {

bool FormFileBytesWithHeader(const std::string& header, const FormFileContents& contents, std::string& bytes,
                             std::string& error) {
    if (header.size() > static_cast<size_t>(kFormHeaderSize)) {
        error = "The form file's header is longer than 100 characters.";
        return false;
    }
    // Checked before the loop, which would otherwise index past the 2001 entries of each array.
    // Entry 0 is not written; variables count from 1.
    if (contents.Count < 0 || contents.Count > kMaxFormVariables) {
        error = "A form holds at most 2000 variables.";
        return false;
    }
    bytes = header;
    bytes.resize(kFormHeaderSize, ' ');
    PutInt16(bytes, contents.Count);
    const FormFieldTable& t = contents.Table;
    // Order and sizes must match the offsets in ReadFormFile: 2 + 2 + 4 + 4 + 2 + 2 + 2 + 4 = 22
    // bytes, kFormRecordSize.
    for (int i = 1; i <= contents.Count; ++i) {
        PutInt16(bytes, t.FormFieldIds[i]);
        PutInt16(bytes, t.FormFieldLines[i]);
        PutInt32(bytes, t.FormFieldLefts[i]);
        PutInt32(bytes, t.FormFieldTops[i]);
        PutInt16(bytes, t.FormFieldWidths[i]);
        PutInt16(bytes, t.FormFieldHeights[i]);
        PutInt16(bytes, t.FormFieldFontSizes[i]);
        PutInt32(bytes, t.FormFieldViewOffsets[i]);
    }
    // No length is stored for the page: it runs to the end of the file, so nothing may follow it.
    bytes += contents.PageRtf;
    return true;
}

} // namespace

bool FormFileBytes(const FormFileContents& contents, std::string& bytes, std::string& error) {
    const std::string header = FormHeaderText(contents.Page);
    if (header.empty()) {
        error = "The study name \"" + contents.Page.StudyName + "\" is too long for the form file.";
        return false;
    }
    return FormFileBytesWithHeader(header, contents, bytes, error);
}

bool WriteFormFile(const std::string& path, const FormFileContents& contents, std::string& error) {
    std::string bytes;
    if (!FormFileBytes(contents, bytes, error)) return false;
    const FileResult written = ReplaceFile(path, bytes);
    if (!written) {
        error = written.Message;
        return false;
    }
    return true;
}

// The header goes out as given and contents.Page is ignored, so changed margins or zoom there do
// not reach the file.
bool WriteFormFileWithHeader(const std::string& path, const std::string& header,
                             const FormFileContents& contents, std::string& error) {
    std::string bytes;
    if (!FormFileBytesWithHeader(header, contents, bytes, error)) return false;
    const FileResult written = ReplaceFile(path, bytes);
    if (!written) {
        error = written.Message;
        return false;
    }
    return true;
}

std::string PlainStudyName(std::string_view name) {
    std::string text = Trim(name);
    if (const size_t cut = text.find_last_of("/\\:"); cut != std::string::npos) text = text.substr(cut + 1);
    text = Trim(text);
    // The length test keeps a name that is just ".cod" from becoming empty.
    if (text.size() > 4 && LowerCase(std::string_view(text).substr(text.size() - 4)) == ".cod")
        text = Trim(std::string_view(text).substr(0, text.size() - 4));
    // Tested after the ending is gone, since "...cod" only now shows itself as "..".
    if (text == "." || text == "..") return {};
    // Unsigned, so that accented letters above 127 don't count as negative and get refused.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 32) return {};
    return text;
}

std::string OlderFormText(const std::string& path) {
    return "The form file " + path +
           " was made by an earlier version of the program: its page cannot be read here.";
}

std::string OlderFormMessage(const std::string& path) {
    return OlderFormText(path) + "\r\n\r\nDo you want to build a new form from the codebook?";
}

FormReadResult ReadFormFile(const std::string& path) {
    FormReadResult result;
    std::string bytes, error;
    if (!PathExists(path)) {
        result.Status = FormReadStatus::Missing;
        result.Message = "Form file not found:\r\n\r\n" + path;
        return result;
    }
    // Contents may be partly filled when this returns, so callers must look at Status first.
    auto damaged = [&](const std::string& why) {
        result.Status = FormReadStatus::Damaged;
        result.Message = "The form file " + path + " cannot be read: " + why;
        return result;
    };
    if (!ReadWholeFile(path, bytes, &error)) return damaged(error);
    if (bytes.size() < static_cast<size_t>(kFormHeaderSize + 2)) return damaged("it is too short.");
    const std::string_view header(bytes.data(), kFormHeaderSize);
    std::vector<std::string_view> parts;
    size_t at = 0;
    // Only pieces closed by a comma become parts; at is left just behind the last comma, where the
    // marker is looked for further down.
    for (;;) {
        const size_t comma = header.find(',', at);
        if (comma == std::string_view::npos) break;
        parts.push_back(header.substr(at, comma - at));
        at = comma + 1;
    }
    if (parts.size() < 9) return damaged("its header is not complete.");
    result.Header = std::string(header);
    FormFileContents& c = result.Contents;
    c.Page.StudyName = PlainStudyName(parts[0]);
    // Same order as in FormHeaderText; the numbers start at parts[1], behind the name.
    int32_t* numbers[] = {&c.Page.ViewMode,   &c.Page.Zoom,      &c.Page.PageWidth,   &c.Page.PageHeight,
                          &c.Page.LeftMargin, &c.Page.TopMargin, &c.Page.RightMargin, &c.Page.BottomMargin};
    for (int k = 0; k < 8; ++k)
        if (!ParseWhole(parts[static_cast<size_t>(k) + 1], *numbers[k]))
            return damaged("its header is not complete.");
    c.Count = GetInt16(bytes, kFormHeaderSize);
    if (c.Count < 0 || c.Count > kMaxFormVariables) return damaged("it names more than 2000 variables.");
    // Three variables give 100 + 2 + 3 x 22 = 168 bytes before the page. The check below must pass
    // before any record is read.
    const size_t tableEnd = kFormHeaderSize + 2 + static_cast<size_t>(c.Count) * kFormRecordSize;
    if (bytes.size() < tableEnd) return damaged("it is shorter than its field table.");
    for (int i = 1; i <= c.Count; ++i) {
        const size_t r = kFormHeaderSize + 2 + static_cast<size_t>(i - 1) * kFormRecordSize;
        c.Table.FormFieldIds[i] = GetInt16(bytes, r);
        c.Table.FormFieldLines[i] = GetInt16(bytes, r + 2);
        c.Table.FormFieldLefts[i] = GetInt32(bytes, r + 4);
        c.Table.FormFieldTops[i] = GetInt32(bytes, r + 8);
        c.Table.FormFieldWidths[i] = GetInt16(bytes, r + 12);
        c.Table.FormFieldHeights[i] = GetInt16(bytes, r + 14);
        c.Table.FormFieldFontSizes[i] = GetInt16(bytes, r + 16);
        c.Table.FormFieldViewOffsets[i] = GetInt32(bytes, r + 18);
    }
    c.PageRtf = bytes.substr(tableEnd);
    const std::string_view afterNumbers = header.substr(at);
    // Both signs are needed, the marker right behind the last comma and a page that starts as RTF.
    // Otherwise only Status and Message change: the header numbers and field table stay filled in.
    if (afterNumbers.substr(0, kFormPayloadMarker.size()) != kFormPayloadMarker ||
        c.PageRtf.rfind("{\\rtf", 0) != 0) {
        result.Status = FormReadStatus::OlderFormat;
        result.Message = OlderFormMessage(path);
    }
    return result;
}

std::string MakeFieldBlank(std::string_view format) {
    if (format.empty()) return std::string(3, ' ');
    const double width = std::trunc(Val(format.substr(1)));
    // Only a capital N counts as numeric. "N5" gives 5 x 2.1 = 10.5, cut to 10, plus 1 = 11
    // blanks; "A10" gives 25 + 1 = 26.
    const double factor = format[0] == 'N' ? 2.1 : 2.5;
    const int count = 1 + static_cast<int>(std::trunc(width * factor));
    // A width of 2000 in a format other than N would come to 5001 blanks and is held to 4000.
    return std::string(static_cast<size_t>(std::clamp(count, 1, 4000)), ' ');
}
