#include "base/RtfText.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "base/Encoding.h"
#include "base/MessageText.h"
#include "base/NumberText.h"

namespace {

void AppendHexByte(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\'";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

void AppendUnicode(std::string& out, char32_t cp) {
    auto unit = [&](unsigned value) { out += "\\u" + std::to_string(static_cast<int16_t>(value)) + "?"; };
    if (cp > 0xFFFF) {
        cp -= 0x10000;
        unit(0xD800 + static_cast<unsigned>(cp >> 10));
        unit(0xDC00 + static_cast<unsigned>(cp & 0x3FF));
    } else {
        unit(static_cast<unsigned>(cp));
    }
}

std::string Escape(std::string_view cp1252, bool utf8Characters) {
    std::string out;
    out.reserve(cp1252.size() + cp1252.size() / 8);
    for (size_t i = 0; i < cp1252.size(); ++i) {
        const auto byte = static_cast<unsigned char>(cp1252[i]);
        if (utf8Characters && byte >= 0x80) {
            char32_t cp = 0;
            if (const size_t length = Utf8CharacterAt(cp1252, i, cp); length > 1) {
                AppendUnicode(out, cp);
                i += length - 1;
                continue;
            }
        }
        switch (byte) {
        case '\\':
        case '{':
        case '}':
            out += '\\';
            out += static_cast<char>(byte);
            break;
        case '\t':
            out += "\\tab ";
            break;
        case '\r':
            // CR LF is one line break.
            if (i + 1 < cp1252.size() && cp1252[i + 1] == '\n') ++i;
            out += "\\line ";
            break;
        case '\n':
            out += "\\line ";
            break;
        default:
            if (byte < 0x20 || byte >= 0x7F) {
                AppendHexByte(out, byte);
            } else {
                out += static_cast<char>(byte);
            }
        }
    }
    return out;
}

} // namespace

std::string EscapeRtfText(std::string_view cp1252) {
    return Escape(cp1252, false);
}

std::string EscapeRtfMessage(std::string_view text) {
    return Escape(text, true);
}

std::string EmptyRtfDocument(std::string_view fontName, double pointSize) {
    double halfPoints = std::round(pointSize * 2.0);
    if (!(halfPoints >= 1.0)) halfPoints = 24.0; // no size (or NaN): the RTF default of 12 points
    if (halfPoints > 32767.0) halfPoints = 32767.0;
    // A ";" would end the font table entry early.
    std::string name;
    for (char c : fontName)
        if (c != ';') name += c;
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 ";
    out += EscapeRtfText(name);
    out += ";}}\\deftab720\\plain\\f0\\fs";
    out += NumberToText(halfPoints);
    out += " }";
    return out;
}
