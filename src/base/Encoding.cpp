/*
 * Converts text between Windows-1252, UTF-8 and UTF-16, and maps the case of Windows-1252 bytes.
 * CodePointOf and ByteOf translate single characters in the two directions through one table.
 * LeadOf and FittingBytes hold the UTF-8 rules for Utf8CharacterAt, on which DecodeOne and the
 * converters from UTF-8 rest. KeptReferenceAt alone decides what counts as a kept reference, so
 * that decoding, counting, cutting and fitting agree. Only Utf16ToUtf8 carries state between
 * calls: Feed may be called repeatedly, and Finish must follow the last piece.
 */
#include "base/Encoding.h"

#include <array>
#include <cstdint>
#include <string>

#include "base/MessageText.h"

namespace {

// Code points of the bytes 0x80..0x9F. The five bytes Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 controls of the
// same value, so that every byte survives a round trip through UTF-8.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Outside 0x80..0x9F a Windows-1252 byte equals its code point, so only that block needs the
// table: 0x80 gives U+20AC.
char32_t CodePointOf(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
    return byte;
}

// The byte for a code point, or -1 when Windows-1252 has none.
int ByteOf(char32_t cp) {
    // U+0080..U+009F must go through the table: U+0081 is found there and gives 0x81, but U+0085
    // is not and gives -1, since byte 0x85 means U+2026.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == cp) return static_cast<int>(0x80 + i);
    }
    return -1;
}

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// What the first byte of a UTF-8 character of two to four bytes says of it:
// its length (0: the byte begins none), the bits of the code point it holds
// and the range the next byte must lie in (no overlong form, no surrogate,
// nothing above U+10FFFF).
struct Utf8Lead {
    // The default range for the next byte is that of any continuation byte; LeadOf narrows it for
    // four leads.
    size_t length = 0;
    char32_t bits = 0;
    unsigned char low = 0x80, high = 0xBF;
};

// 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upwards would pass U+10FFFF, so they
// keep length 0. ASCII bytes get 0 as well, so callers must deal with them first.
Utf8Lead LeadOf(unsigned char lead) {
    Utf8Lead l;
    if (lead >= 0xC2 && lead <= 0xDF) {
        l.length = 2;
        l.bits = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        l.length = 3;
        l.bits = lead & 0x0F;
        // After 0xE0 a byte below 0xA0 would give a code point under U+0800, an overlong form;
        // after 0xED one above 0x9F would give a surrogate.
        if (lead == 0xE0) l.low = 0xA0;
        if (lead == 0xED) l.high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        l.length = 4;
        l.bits = lead & 0x07;
        // After 0xF0 the next byte must be 0x90 or more to reach U+10000; after 0xF4 it may be at
        // most 0x8F to stay within U+10FFFF.
        if (lead == 0xF0) l.low = 0x90;
        if (lead == 0xF4) l.high = 0x8F;
    }
    return l;
}

// How many bytes from `pos` (the lead byte) fit the character `lead`
// begins, at most its length; the code point they give goes to `cp`.
size_t FittingBytes(std::string_view s, size_t pos, const Utf8Lead& lead, char32_t& cp) {
    // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and then 0x20AC.
    // When fewer bytes fit than the length, `cp` holds only a partial value.
    cp = lead.bits;
    size_t k = 1;
    for (; k < lead.length && pos + k < s.size(); ++k) {
        const auto b = static_cast<unsigned char>(s[pos + k]);
        // Only the second byte has the lead's special range; the later ones may be any
        // continuation byte.
        if (k == 1 ? (b < lead.low || b > lead.high) : !IsContinuation(b)) break;
        cp = (cp << 6) | (b & 0x3F);
    }
    return k;
}

// Decodes one UTF-8 sequence at `pos`. A malformed sequence consumes its
// longest valid-looking prefix (at least one byte) and yields no code point,
// so that a truncated character becomes one replacement, not several.
bool DecodeOne(std::string_view s, size_t& pos, char32_t& cp) {
    // `pos` must lie inside `s`: a length of 0 is taken below as a malformed sequence, and its
    // first byte is read again.
    const size_t length = Utf8CharacterAt(s, pos, cp);
    if (length > 0) {
        pos += length;
        return true;
    }
    const Utf8Lead lead = LeadOf(static_cast<unsigned char>(s[pos]));
    // For E2 82 41 this skips two bytes, so the 'A' is decoded next. At least one byte is consumed
    // each time, which keeps the callers' loops moving.
    pos += lead.length == 0 ? 1 : FittingBytes(s, pos, lead, cp);
    return false;
}

// 0xFF needs its own case: subtracting 32 would turn ÿ into 0xDF, which is ß.
unsigned char Upper(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    switch (c) {
    case 0x9A:
        return 0x8A; // š
    case 0x9C:
        return 0x8C; // œ
    case 0x9E:
        return 0x8E; // ž
    case 0xFF:
        return 0x9F; // ÿ
    default:
        break;
    }
    // à..þ less ÷ (0xF7); ß (0xDF) and µ (0xB5) have no capital here.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    return c;
}

unsigned char Lower(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A:
        return 0x9A;
    case 0x8C:
        return 0x9C;
    case 0x8E:
        return 0x9E;
    case 0x9F:
        return 0xFF;
    default:
        break;
    }
    // Leaves out × (0xD7), which is no letter, and ß (0xDF), which is small already.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    return c;
}

} // namespace

// The caller must pass a valid code point, as surrogates and values above U+10FFFF are not checked
// here. U+0141 takes the two-byte form, C5 81.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void Utf16ToUtf8::Feed(std::string_view bytes, std::string& out) {
    for (const char c : bytes) {
        const int b = static_cast<unsigned char>(c);
        // The first byte of each unit waits in oddByte_, across calls if need be; -1 means none
        // waits, since 0 is a valid byte.
        if (oddByte_ < 0) {
            oddByte_ = b;
            continue;
        }
        const auto unit = static_cast<char16_t>(bigEndian_ ? (oddByte_ << 8) | b : (b << 8) | oddByte_);
        oddByte_ = -1;
        if (high_ != 0) {
            const char16_t high = high_;
            high_ = 0;
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // Each surrogate brings ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                // U+1F600.
                AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (unit - 0xDC00));
                continue;
            }
            // The waiting high surrogate had no partner. The present unit is not used up by that:
            // it is judged on its own below and may itself be a high surrogate.
            out += noCharacter_;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF)
            high_ = unit;
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
            out += noCharacter_;
        else
            AppendUtf8(out, unit);
    }
}

// A waiting surrogate and an odd byte can both be left, giving two replacements. The reset lets
// the object take another text.
void Utf16ToUtf8::Finish(std::string& out) {
    if (high_ != 0) out += noCharacter_;
    if (oddByte_ >= 0) out += noCharacter_;
    high_ = 0;
    oddByte_ = -1;
}

size_t Utf8CharacterAt(std::string_view bytes, size_t pos, char32_t& cp) {
    if (pos >= bytes.size()) return 0;
    const auto first = static_cast<unsigned char>(bytes[pos]);
    if (first < 0x80) {
        cp = first;
        return 1;
    }
    const Utf8Lead lead = LeadOf(first);
    if (lead.length == 0) return 0;
    // `cp` may have been overwritten even when the result is 0, so callers must look at the length
    // first.
    return FittingBytes(bytes, pos, lead, cp) == lead.length ? lead.length : 0;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes)
        AppendUtf8(out, CodePointOf(static_cast<unsigned char>(c)));
    return out;
}

std::string MessageTextToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t length = Utf8CharacterAt(text, i, cp);
        // Text may mix both encodings. A well-formed multi-byte character is copied as it is;
        // ASCII and bytes that form no UTF-8 are read as Windows-1252, so C3 A9 stays é and a lone
        // E9 becomes é.
        if (length > 1) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            AppendUtf8(out, CodePointOf(static_cast<unsigned char>(text[i])));
            ++i;
        }
    }
    return out;
}

size_t KeptReferenceAt(std::string_view text, size_t pos, char32_t& cp) {
    // The shortest possible form, "&#1;", has four bytes; this check also keeps the read of the
    // first digit inside the text.
    if (pos + 4 > text.size() || text[pos] != '&' || text[pos + 1] != '#') return 0;
    size_t i = pos + 2;
    if (text[i] < '1' || text[i] > '9') return 0;
    char32_t value = 0;
    // U+10FFFF has seven digits.
    for (; i < text.size() && i < pos + 9 && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<char32_t>(text[i] - '0');
    // An eighth digit would stand where the ';' must be, so it fails here. "&#233;" is refused
    // because Windows-1252 has é; "&#321;" passes with length 6.
    if (i >= text.size() || text[i] != ';' || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) ||
        ByteOf(value) >= 0)
        return 0;
    cp = value;
    return i + 1 - pos;
}

std::string Cp1252KeptToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        if (bytes[i] == '&') {
            if (const size_t length = KeptReferenceAt(bytes, i, cp); length > 0) {
                AppendUtf8(out, cp);
                i += length;
                continue;
            }
        }
        // A '&' that begins no kept reference is an ordinary byte, so "&amp;" and "&#233;" stay as
        // written.
        AppendUtf8(out, CodePointOf(static_cast<unsigned char>(bytes[i])));
        ++i;
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8, char replacement) {
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        if (!DecodeOne(utf8, pos, cp)) {
            out += replacement;
            continue;
        }
        const int byte = ByteOf(cp);
        out += byte < 0 ? replacement : static_cast<char>(byte);
    }
    return out;
}

std::string Utf8ToCp1252Kept(std::string_view utf8, Cp1252Changes* changes) {
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[pos]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++pos;
            continue;
        }
        char32_t cp = 0;
        if (!DecodeOne(utf8, pos, cp)) {
            out += '?';
            if (changes) ++changes->malformed;
            continue;
        }
        const int byte = ByteOf(cp);
        if (byte >= 0) {
            out += static_cast<char>(byte);
            continue;
        }
        // The result can outgrow the input: Ł has two bytes in UTF-8 and six as "&#321;".
        out += "&#" + std::to_string(static_cast<uint32_t>(cp)) + ";";
        if (changes) ++changes->referenced;
    }
    return out;
}

size_t CountKeptReferences(std::string_view value) {
    size_t n = 0;
    for (size_t i = value.find('&'); i != std::string_view::npos; i = value.find('&', i + 1)) {
        char32_t cp = 0;
        if (const size_t length = KeptReferenceAt(value, i, cp); length > 0) {
            ++n;
            // Leaves `i` on the reference's ';', so the next search starts right behind it.
            i += length - 1;
        }
    }
    return n;
}

size_t CharacterCount(std::string_view value) {
    size_t n = value.size();
    for (size_t i = value.find('&'); i != std::string_view::npos; i = value.find('&', i + 1)) {
        char32_t cp = 0;
        if (const size_t length = KeptReferenceAt(value, i, cp); length > 0) {
            // Takes off all but one of the reference's bytes: "a&#321;b" has 8 bytes and counts 8
            // - 5 = 3.
            n -= length - 1;
            i += length - 1;
        }
    }
    return n;
}

bool CutToCharacters(std::string& value, size_t limit) {
    // Characters never outnumber bytes, so a value this short needs no walk.
    if (value.size() <= limit) return false;
    size_t characters = 0, i = 0;
    while (i < value.size() && characters < limit) {
        char32_t cp = 0;
        const size_t length = value[i] == '&' ? KeptReferenceAt(value, i, cp) : 0;
        i += length > 0 ? length : 1;
        ++characters;
    }
    // Longer than `limit` in bytes only, because of its references: nothing is cut. With limit 2,
    // "&#321;bc" stops at byte 7 and becomes "&#321;b".
    if (i >= value.size()) return false;
    value.resize(i);
    return true;
}

namespace {

// The longest start of `value` of at most `limit` bytes that breaks no
// reference.
size_t ReferenceSafeEnd(std::string_view value, size_t limit) {
    if (value.size() <= limit) return value.size();
    // A reference is at most 10 bytes ("&#1114111;"): one that a cut would
    // break begins within the last 9 bytes before it.
    const size_t from = limit > 9 ? limit - 9 : 0;
    for (size_t i = value.find('&', from); i != std::string_view::npos && i < limit;
         i = value.find('&', i + 1)) {
        char32_t cp = 0;
        const size_t length = KeptReferenceAt(value, i, cp);
        // For "ab&#321;" and limit 5 the reference covers bytes 2 to 7, so the cut moves back to
        // 2.
        if (length > 0 && i + length > limit) return i;
    }
    return limit;
}

} // namespace

ReferenceFit FitReferencedText(std::string& value, size_t limit, bool mayCut) {
    ReferenceFit fit;
    if (value.size() <= limit) {
        fit.kept = CountKeptReferences(value);
        return fit;
    }
    const size_t references = CountKeptReferences(value);
    // CharacterCount is exactly the length the value has with each reference as one '?'. With
    // limit 3, "&#321;bc" becomes "?bc". All references are replaced, even if fewer would be
    // enough.
    if (references > 0 && CharacterCount(value) <= limit) {
        std::string questioned;
        questioned.reserve(limit);
        for (size_t i = 0; i < value.size();) {
            char32_t cp = 0;
            const size_t length = value[i] == '&' ? KeptReferenceAt(value, i, cp) : 0;
            questioned += length > 0 ? '?' : value[i];
            i += length > 0 ? length : 1;
        }
        value = std::move(questioned);
        fit.questioned = references;
        return fit;
    }
    if (!mayCut) {
        fit.fits = false;
        fit.kept = references;
        return fit;
    }
    value.resize(ReferenceSafeEnd(value, limit));
    fit.cut = true;
    // Counted again, since the cut may have dropped references; those still present are whole.
    fit.kept = CountKeptReferences(value);
    return fit;
}

char UpperCaseChar(char c) {
    // The cast to unsigned char matters where char is signed: letters above 127 would otherwise be
    // negative and miss the ranges in Upper.
    return static_cast<char>(Upper(static_cast<unsigned char>(c)));
}

char LowerCaseChar(char c) {
    return static_cast<char>(Lower(static_cast<unsigned char>(c)));
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = UpperCaseChar(c);
    return out;
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = LowerCaseChar(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The mapping turns one byte into one byte, so texts of different length cannot be equal; ß
    // does not match "SS".
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (UpperCaseChar(a[i]) != UpperCaseChar(b[i])) return false;
    }
    return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view ending) {
    // The length test comes first because the subtraction would wrap for a text shorter than the
    // ending. An empty ending matches any text.
    return text.size() >= ending.size() && EqualsNoCase(text.substr(text.size() - ending.size()), ending);
}
