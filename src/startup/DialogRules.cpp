/*
 * Turns what the shared dialogs take in and store into program values and back. Colours travel as
 * one packed number between HTML text, the 64-byte table and the "index,value" file: the table is
 * read first, then unpacked to a list, and the list is what gets written. The open dialog's kind
 * number picks both its filter and its fallback folder. Both length conversions read the one unit
 * held by DialogUnits(), so it has to be set before they are called.
 */
#include "startup/DialogRules.h"

#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/StringFunctions.h"

namespace {

// The value of the leading hexadecimal digits of a piece of at most two characters.
int HexPiece(std::string_view text, size_t start) {
    int value = 0;
    for (size_t i = start; i < start + 2 && i < text.size(); ++i) {
        const int digit = HexDigitValue(text[i]);
        // Stops at the first other character and keeps what it has: "G1" gives 0, and "5G" gives
        // 5, not 80.
        if (digit < 0) break;
        value = value * 16 + digit;
    }
    return value;
}

std::string TwoHexDigits(int value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Only the low eight bits count, so 256 becomes "00" and -1 becomes "FF"; this also keeps both
    // indexes inside kDigits.
    value &= 255;
    if (value >= 16) text += kDigits[value / 16];
    text += kDigits[value % 16];
    if (text.size() < 2) text.insert(0, "0");
    return text;
}

constexpr std::array<OpenDialogKind, 5> kOpenDialogKinds = {{
    {"Select Text File", "Text Files (*.txt;*.text)", "*.txt;*.text", false},
    {"Select HTML File", "HTML Files (*.htm;*.html)", "*.htm;*.html", false},
    {"Select Graphic", "Graphics Files (*.jpg;*.gif;*.bmp;*.png)", "*.jpg;*.gif;*.bmp;*.png", true},
    {"Open Wallpaper", "Wallpaper Files (*.jpg;*.gif;*.bmp;*.png)", "*.jpg;*.gif;*.bmp;*.png", true},
    {"Select Sound File", "Sound Files (*.mid;*.wav;*.mp3;*.wma)", "*.mid;*.wav;*.mp3;*.wma", false},
}};

std::string FolderPart(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string_view::npos) return {};
    // A slash in first place is kept, so "/a" gives "/" rather than an empty text, which callers
    // read as "no folder".
    return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

} // namespace

void SplitRGB(int32_t colour, int& red, int& green, int& blue) {
    // For 33023 this gives 255, then 33023 / 256 = 128, then 0.
    red = colour & 255;
    green = (colour / 256) & 255;
    blue = (colour / 65536) & 255;
}

int32_t ParseHTMLColor(std::string_view text) {
    size_t start = 0;
    if (!text.empty() && text[0] == '#')
        start = 1;
    else if (text.size() >= 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h'))
        start = 2;
    // Pieces past the end of a short text read nothing and give 0, so "#FF" is pure red, 255.
    const int red = HexPiece(text, start);
    const int green = HexPiece(text, start + 2);
    const int blue = HexPiece(text, start + 4);
    return red + 256 * green + 65536 * blue;
}

std::string MakeHTMLColor(int red, int green, int blue) {
    return "#" + TwoHexDigits(red) + TwoHexDigits(green) + TwoHexDigits(blue);
}

CustomColorTable BuiltInCustomColors() {
    static constexpr uint8_t kFirst[8][3] = {{139, 155, 184}, {188, 213, 254}, {115, 172, 183},
                                             {200, 249, 198}, {189, 194, 253}, {200, 249, 255},
                                             {108, 213, 210}, {236, 164, 236}};
    CustomColorTable table{};
    for (size_t k = 0; k < 16; ++k) {
        // The fourth byte of each colour keeps the 0 from the initialisation; colours 8 to 15 are
        // the grey 160, 160, 160.
        for (size_t part = 0; part < 3; ++part)
            table[4 * k + part] = k < 8 ? kFirst[k][part] : 160;
    }
    return table;
}

std::string CustomColorsPath() {
    return JoinPath(ConfigFolder(), "CustomColors.ini");
}

CustomColorTable ReadCustomColors(const std::string& path) {
    CustomColorTable table = BuiltInCustomColors();
    std::string text;
    if (!ReadWholeFile(path, text)) return table;
    size_t start = 0;
    // Bytes 0..62 only: the last byte is always 0.
    for (size_t k = 0; k < 63 && start < text.size(); ++k) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(start, end - start);
        // After a last line without a line feed this lies past the end of the text, which ends the
        // loop.
        start = end + 1;
        const size_t comma = line.find(',');
        // The line's position picks the byte; the index before the comma is not read. A skipped
        // line still uses up its k, so later lines keep their places.
        if (comma == std::string_view::npos) continue;
        const double value = Val(line.substr(comma + 1));
        // Fractions are refused as well: 12.5 leaves the built-in byte.
        if (value >= 0 && value <= 255 && value == Int(value)) table[k] = static_cast<uint8_t>(value);
    }
    return table;
}

CustomColorList CustomColorsFromTable(const CustomColorTable& table) {
    CustomColorList colours{};
    for (size_t k = 0; k < 16; ++k)
        colours[k] = table[4 * k] + 256 * table[4 * k + 1] + 65536 * table[4 * k + 2];
    return colours;
}

FileResult WriteCustomColors(const std::string& path, const CustomColorList& colours) {
    std::string text;
    for (size_t k = 0; k < 16; ++k) {
        int rgb[3];
        SplitRGB(colours[k], rgb[0], rgb[1], rgb[2]);
        for (int part = 0; part < 4; ++part) {
            // Colour 2, part 1 is written as index 9, the same numbering as the table; part 3 is
            // the filler 0.
            text +=
                IntegerText(static_cast<int64_t>(4 * k) + part) + "," + IntegerText(part < 3 ? rgb[part] : 0);
            text += "\r\n";
        }
    }
    const std::string folder = FolderPart(path);
    if (!folder.empty() && !IsDirectory(folder)) MakeDirectories(folder);
    // A file of the user's settings folder: written through a link wherever it leads.
    return ReplaceFile(path, text, Durability::Synced, Links::Followed);
}

std::optional<OpenDialogKind> OpenDialogKindOf(int kind) {
    // Kinds count from 1, so kind 1 is entry 0 of the array.
    if (kind < 1 || kind > static_cast<int>(kOpenDialogKinds.size())) return std::nullopt;
    return kOpenDialogKinds[static_cast<size_t>(kind - 1)];
}

std::string OpenDialogStartFolder(int kind, std::string_view file, std::string_view projectPath,
                                  std::string_view wallpaperPath) {
    std::string start(kind == 4 ? wallpaperPath : projectPath);
    if (file.empty()) return start;
    // Without a ";" find gives npos, and substr then takes the whole text.
    const std::string_view first = file.substr(0, file.find(';'));
    const std::string folder = FolderPart(first);
    if (folder.empty()) return start;
    // A relative folder is resolved against the project folder for kind 4 too; the wallpaper
    // folder serves only as the fallback.
    const std::string found = ResolvePath(folder, projectPath);
    return IsDirectory(found) ? found : start;
}

DialogUnitState& DialogUnits() {
    static DialogUnitState state;
    return state;
}

double DlgStringToValue(std::string& text) {
    const size_t comma = text.find(',');
    // Only the first comma changes: "1,5" becomes "1.5", but "1,234,5" becomes "1.234,5".
    if (comma != std::string::npos) text[comma] = '.';
    return Val(text);
}

int32_t DlgString2Twips(std::string_view text) {
    // DlgStringToValue writes into its argument, so it gets a copy. With inches, "1,5" gives 1.5 *
    // 1440 = 2160.
    std::string copy(text);
    double perUnit = 0;
    switch (DialogUnits().MeasurementUnit) {
    case kUnitInches:
        perUnit = 1440;
        break;
    case kUnitCentimetres:
        perUnit = 567;
        break;
    default:
        // The program used to end here; a wrong unit is reported and gives 0.
        ShowMessage("Internal Error in DlgString2Twips()", "", kStylePlain);
        return 0;
    }
    return CLngClamped(DlgStringToValue(copy) * perUnit);
}

std::string Twips2DlgString(float twips) {
    double perUnit = 0;
    switch (DialogUnits().MeasurementUnit) {
    case kUnitInches:
        perUnit = 1440;
        break;
    case kUnitCentimetres:
        perUnit = 567;
        break;
    default:
        ShowMessage("Internal Error in Twips2DlgString()", "", kStylePlain);
        return {};
    }
    // The small addition, made in twips, lifts exact halves: 180 twips are 0.125 inch and become
    // about 0.12500035, which rounds to 0.13. It also moves negative lengths upwards, so -180
    // gives -0.12.
    return Format((static_cast<double>(twips) + 0.0005) / perUnit, "###0.00");
}
