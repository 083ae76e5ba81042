// orvalis-run's measurer: widths and line heights kept per font and text
// must be the very numbers the fonts give, whichever font asked first.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/QtTextMeasurer.h"
#include "orvalis-run/BatchPlatform.h"

namespace {

FontSpec Font(std::string_view name, double size, bool bold = false, bool italic = false,
              bool underline = false) {
    FontSpec f;
    f.name = name;
    f.pointSize = size;
    f.bold = bold;
    f.italic = italic;
    f.underline = underline;
    return f;
}

TEST(LazyQtMeasurer, KeptWidthsAreTheFontsOwnForEveryFontAndText) {
    // Fonts that differ in one thing each, so a key that left one out would
    // hand back another font's width.
    const std::vector<FontSpec> fonts = {
        Font("Arial", 10),
        Font("Arial", 10, true),
        Font("Arial", 10, false, true),
        Font("Arial", 10, false, false, true),
        Font("Arial", 10.5),
        Font("Arial", 9.999999),
        Font("Times New Roman", 10),
        Font("Courier New", 8, true, true),
    };
    const std::vector<std::string> texts = {
        "W",
        "WWWW",
        "Total",
        "Total ",
        " Total",
        "Mean 12.34",
        "\xDC"
        "ber",
        "a\tb",
        "",
        "A longer label that a table would wrap over several lines",
    };

    LazyQtMeasurer lazy;
    // Twice round: the first measures, the second is answered from memory.
    std::vector<double> first;
    for (int round = 0; round < 2; ++round) {
        size_t n = 0;
        for (const FontSpec& font : fonts) {
            for (const std::string& text : texts) {
                const double width = lazy.TextWidth(text, font);
                if (round == 0) {
                    first.push_back(width);
                } else {
                    EXPECT_EQ(width, first[n]) << text << " in " << font.name << " " << font.pointSize;
                }
                ++n;
            }
        }
    }

    // The same numbers straight from the fonts (the application is up now).
    QtTextMeasurer direct;
    size_t n = 0;
    for (const FontSpec& font : fonts) {
        for (const std::string& text : texts) {
            EXPECT_EQ(first[n], direct.TextWidth(text, font))
                << text << " in " << font.name << " " << font.pointSize << (font.bold ? " bold" : "")
                << (font.italic ? " italic" : "") << (font.underline ? " underlined" : "");
            ++n;
        }
        EXPECT_EQ(lazy.LineHeight(font), direct.LineHeight(font)) << font.name << " " << font.pointSize;
        EXPECT_EQ(lazy.LineHeight(font), direct.LineHeight(font)) << font.name << " " << font.pointSize;
    }
    // The fonts really differ where the table says they do.
    EXPECT_NE(lazy.TextWidth("Total", fonts[0]), lazy.TextWidth("Total", fonts[1]));
    EXPECT_NE(lazy.TextWidth("WWWW", fonts[0]), lazy.TextWidth("WWWW", fonts[4]));
    EXPECT_NE(lazy.LineHeight(fonts[0]), lazy.LineHeight(fonts[6]));
}

} // namespace
