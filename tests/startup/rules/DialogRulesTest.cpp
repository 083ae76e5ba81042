/*
 * Checks the rules behind several dialogs without opening one: colour texts, the file of custom
 * colours, the kinds and start folders of the open dialog, and lengths typed in inches or
 * centimetres. Most tests run a table of inputs through one function and then try the opposite
 * direction, so that what is written or shown reads back the same. The colour file goes into a
 * temporary folder. The unit of measurement is shared state that has to be set before each
 * conversion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "base/SafeFile.h"
#include "startup/DialogRules.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

// A colour is stored as red + 256 * green + 65536 * blue, the reverse of the order in the text.
// "#FF8000" gives 255 + 256 * 128 + 0 = 33023.
TEST(DialogRules, HtmlColours) {
    struct Case {
        std::string text;
        int32_t colour;
    };
    for (const Case& c : std::vector<Case>{
             {"#FF8000", 33023},
             {"&HFF8000", 33023},
             {"FF8000", 33023},
             {"#ff8000", 33023},
             {"#000A05", 0 + 256 * 10 + 65536 * 5},
             {"#FF8", 255 + 256 * 8}, // a piece cut short is read as far as it goes
             {"#zz8000", 256 * 128},  // a piece without hex digits is 0
             {"#1G2345", 1 + 65536 * 0x45 + 256 * 0x23},
             {"", 0},
         }) {
        EXPECT_EQ(ParseHTMLColor(c.text), c.colour) << c.text;
    }
    EXPECT_EQ(MakeHTMLColor(255, 128, 0), "#FF8000");
    EXPECT_EQ(MakeHTMLColor(0, 10, 5), "#000A05");
    int r = 0, g = 0, b = 0;
    SplitRGB(33023, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{255, 128, 0}));
    SplitRGB(0x00FFFFFF, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{255, 255, 255}));
}

TEST(DialogRules, CustomColoursFile) {
    TempDir dir;
    const std::string path = dir.File("CustomColors.ini");
    const CustomColorTable builtIn = BuiltInCustomColors();
    // A missing file is not an error: the reader falls back to the built-in table.
    EXPECT_EQ(ReadCustomColors(path), builtIn) << "no file: the built-in colours";
    const CustomColorList colours = CustomColorsFromTable(builtIn);
    // The table holds four bytes for each of the 16 colours, which makes 64. The first three are
    // red, green and blue: bytes 0 to 2 are 139, 155 and 184.
    EXPECT_EQ(colours[0], 139 + 256 * 155 + 65536 * 184);
    EXPECT_EQ(colours[15], 160 + 256 * 160 + 65536 * 160);

    ASSERT_TRUE(WriteCustomColors(path, colours));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(path, text));
    // The file has one "index,value" line per byte, including the fourth byte of a colour. The
    // first four lines take 7 + 7 + 7 + 5 = 26 characters.
    EXPECT_EQ(text.substr(0, 26), "0,139\r\n1,155\r\n2,184\r\n3,0\r\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 64);
    EXPECT_EQ(ReadCustomColors(path), builtIn);

    // Ten lines: bytes 0..9 from the file, the rest built in; a value out of
    // range keeps the built-in byte.
    std::string ten;
    for (int k = 0; k < 10; ++k)
        ten += std::to_string(k) + "," + (k == 4 ? "300" : std::to_string(k + 1)) + "\r\n";
    dir.Write("CustomColors.ini", ten);
    const CustomColorTable read = ReadCustomColors(path);
    for (size_t k = 0; k < 64; ++k) {
        // Byte 3 becomes 4 from the file, byte 4 stays built in because of the 300, and byte 10 is
        // built in because the file has ended.
        const uint8_t expected = k < 10 && k != 4 ? static_cast<uint8_t>(k + 1) : builtIn[k];
        EXPECT_EQ(read[k], expected) << k;
    }
}

TEST(DialogRules, CustomColoursLiveInTheConfigurationFolder) {
    TempDir home;
    ScopedEnv env{std::optional<std::string>(home.Path())};
    EXPECT_EQ(CustomColorsPath(), JoinPath(ConfigFolder(), "CustomColors.ini"));
    EXPECT_TRUE(WriteCustomColors(CustomColorsPath(), CustomColorsFromTable(BuiltInCustomColors())))
        << "the folder is made when needed";
}

TEST(DialogRules, OpenDialogKindsAndStartFolder) {
    const std::optional<OpenDialogKind> text = OpenDialogKindOf(1);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->title, "Select Text File");
    EXPECT_EQ(text->description, "Text Files (*.txt;*.text)");
    EXPECT_FALSE(text->thumbnails);
    EXPECT_EQ(OpenDialogKindOf(3)->title, "Select Graphic");
    EXPECT_TRUE(OpenDialogKindOf(3)->thumbnails);
    EXPECT_EQ(OpenDialogKindOf(4)->title, "Open Wallpaper");
    EXPECT_EQ(OpenDialogKindOf(5)->patterns, "*.mid;*.wav;*.mp3;*.wma");
    // Kinds run from 1 to 5. The numbers just outside give an empty optional, so a caller must
    // test the result before using it.
    EXPECT_FALSE(OpenDialogKindOf(0));
    EXPECT_FALSE(OpenDialogKindOf(6));

    TempDir dir;
    const std::string project = dir.Path() + "/project";
    const std::string wallpaper = dir.Path() + "/walls";
    const std::string pics = dir.Path() + "/pics";
    // Only pics is created. The project and wallpaper folders do not exist, which shows that they
    // are returned as fallback without being looked for.
    ASSERT_TRUE(MakeDirectories(pics));
    struct Case {
        int kind;
        std::string file;
        std::string start;
    };
    // The folder of the current file wins if it exists, also when several names follow, separated
    // by semicolons. Otherwise kind 4 starts in the wallpaper folder and the other kinds tried
    // here in the project folder.
    for (const Case& c : std::vector<Case>{
             {1, "", project},
             {4, "", wallpaper},
             {3, pics + "/a.jpg", pics},
             {3, pics + "/a.jpg;b.jpg", pics},
             {3, dir.Path() + "/gone/a.jpg", project},
             {4, dir.Path() + "/gone/a.jpg", wallpaper},
             {1, "plain.txt", project},
         }) {
        EXPECT_EQ(OpenDialogStartFolder(c.kind, c.file, project, wallpaper), c.start)
            << c.kind << " " << c.file;
    }
}

TEST(DialogRules, MeasurementUnits) {
    ScopedPlatform platform;
    struct Case {
        int16_t unit;
        std::string text;
        int32_t twips;
    };
    // An inch has 1440 twips and a centimetre counts as 567, so 1.5 inches give 2160 and 2 cm give
    // 1134. A comma serves as decimal sign too: "2,54" cm is 1440.18 and becomes 1440. Text
    // without a number gives 0.
    for (const Case& c : std::vector<Case>{
             {kUnitInches, "1.5", 2160},
             {kUnitCentimetres, "2", 1134},
             {kUnitCentimetres, "0.5", 284}, // 283.5 goes to the even neighbour
             {kUnitCentimetres, "1.5", 850}, // 850.5 likewise
             {kUnitCentimetres, "2,54", 1440},
             {kUnitInches, "1,50", 2160},
             {kUnitInches, "abc", 0},
             {kUnitInches, "", 0},
             {kUnitInches, " 2", 2880},
         }) {
        DialogUnits().MeasurementUnit = c.unit;
        EXPECT_EQ(DlgString2Twips(c.text), c.twips) << c.unit << " '" << c.text << "'";
    }

    // The argument is changed in place: only the first comma turns into a point, and reading stops
    // at the second one, which leaves 1.234.
    std::string text = "1,234,5";
    EXPECT_DOUBLE_EQ(DlgStringToValue(text), 1.234);
    EXPECT_EQ(text, "1.234,5");
    std::string empty;
    EXPECT_EQ(DlgStringToValue(empty), 0);

    DialogUnits().MeasurementUnit = kUnitInches;
    EXPECT_EQ(Twips2DlgString(2160), "1.50");
    EXPECT_EQ(Twips2DlgString(0), "0.00");
    EXPECT_EQ(Twips2DlgString(14400), "10.00");
    DialogUnits().MeasurementUnit = kUnitCentimetres;
    EXPECT_EQ(Twips2DlgString(1134), "2.00");
    EXPECT_EQ(Twips2DlgString(283.5f), "0.50");
    // What the dialog shows reads back to the same length.
    for (int twips : {0, 1, 284, 567, 1134, 1440, 9999}) {
        // Two decimals of a centimetre can be off by 0.005, which is 2.8 twips, so a difference of
        // up to 3 is allowed.
        EXPECT_NEAR(DlgString2Twips(Twips2DlgString(static_cast<float>(twips))), twips, 3) << twips;
    }
    // Unreadable input such as "abc" gave 0 without a message. This also makes sure that the two
    // messages counted below come from the invalid unit.
    EXPECT_TRUE(platform.messages.Shown().empty());

    // A unit that is neither is an internal error: reported, and the program goes on.
    DialogUnits().MeasurementUnit = 3;
    EXPECT_EQ(DlgString2Twips("1"), 0);
    EXPECT_EQ(Twips2DlgString(1440), "");
    ASSERT_EQ(platform.messages.Shown().size(), 2u);
    EXPECT_EQ(platform.messages.Shown()[0].text, "Internal Error in DlgString2Twips()");
    EXPECT_EQ(platform.messages.Shown()[1].text, "Internal Error in Twips2DlgString()");
    // Puts a valid unit back, so that code run later in the same process does not find the 3.
    DialogUnits().MeasurementUnit = kUnitInches;
}
