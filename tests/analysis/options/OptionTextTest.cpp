// Reading option text: items the way the Options dialog cuts them, and keys
// the way the procedures find them.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/options/OptionText.h"

TEST(OptionText, ExtractOptionEndsEachKindOfValue) {
    struct Case {
        const char* text;
        const char* code;
        const char* value;
    };
    const Case cases[] = {
        {"PF=N CC=D", "PF", "N"},
        {"PF=N CC=D", "CC", "D"},
        {"PF=NR", "PF", "NR"},
        {"PF=", "PF", ""},
        {"PF= R", "PF", ""},
        // Groups written together are one value.
        {"MR=(V1-V5)(V8-V9) PF=N", "MR", "(V1-V5)(V8-V9)"},
        {"MR=(V1-V5)(V8-V9)", "MR", "(V1-V5)(V8-V9)"},
        // So are groups with blanks between them, the form the hints show.
        {"MR=(V1-V5) (V8-V9) PF=N", "MR", "(V1-V5) (V8-V9)"},
        {"MR=(V1-V5)  (V8-V9)", "MR", "(V1-V5)  (V8-V9)"},
        {"MR=(V1-V5) PF=N (V8-V9)", "MR", "(V1-V5)"},
        {"MR=(V1-V5) ", "MR", "(V1-V5)"},
        // A group that is never closed is not part of the value.
        {"MR=(V1-V5) (V8", "MR", "(V1-V5)"},
        {"ST=(MI MA SD) ES=Y", "ST", "(MI MA SD)"},
        // No closing character: the value ends at the next blank.
        {"MR=(V1-V5 PF=N", "MR", "(V1-V5"},
        {"SH=\"Number of cases = #\" PT=Y", "SH", "\"Number of cases = #\""},
        {"SH=\"open PT=Y", "SH", "\"open"},
        {"SH=\"\"", "SH", "\"\""},
        {"WT=(V5) (V6)", "WT", "(V5) (V6)"},
        // The mark of a value to keep follows the closing character.
        {"WT=(V5)! PF=N", "WT", "(V5)!"},
        {"TL=\"A b\"! PF=N", "TL", "\"A b\"!"},
        // The first occurrence counts, and case is exact.
        {"PF=R PF=N", "PF", "R"},
        {"pf=r PF=N", "PF", "N"},
        // Only where an item begins: not inside a longer code or a value.
        {"XPT=Y PT=N", "PT", "N"},
        {"TL=\"Sales PT=Y\" PT=N", "PT", "N"},
        {"MR=(V1 PT=Y) PT=N", "PT", "N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.code);
        bool found = false;
        EXPECT_EQ(OptionValue(c.text, c.code, &found), c.value);
        EXPECT_TRUE(found);
    }
    for (const char* text : {"PF=N", "XCC=Y", "TL=\"CC=Y\"", "ST=(MI CC=Y)", "cc=Y", "CCC=Y"}) {
        bool found = true;
        EXPECT_EQ(OptionValue(text, "CC", &found), "") << text;
        EXPECT_FALSE(found) << text;
        EXPECT_EQ(FindOptionValue(text, "CC"), std::nullopt) << text;
    }
}

TEST(OptionText, ExtractOptionGivesTheEndOfTheValue) {
    std::string text = "AA=1 MR=(V1)(V2) BB=2";
    EXPECT_EQ(ExtractOption(text, 0), 4u);
    EXPECT_EQ(ExtractOption(text, 5), 16u);
    EXPECT_EQ(ExtractOption(text, 17), text.size());
    EXPECT_EQ(ExtractOption("AB=", 0), 3u);
    EXPECT_EQ(ExtractOption("AB", 0), 2u);
}

TEST(OptionText, SplitOptionItemsFindsEveryItemAsWritten) {
    std::string text = "  PF=N MR=(V1-V3) (V5,V7) junk SH=\"a b\"MX=1 mx=y S1=2 =x";
    std::vector<std::string> items;
    for (const OptionItem& item : SplitOptionItems(text)) {
        items.push_back(text.substr(item.Start, item.End - item.Start));
    }
    EXPECT_EQ(items,
              (std::vector<std::string>{"PF=N", "MR=(V1-V3) (V5,V7)", "SH=\"a b\"", "MX=1", "mx=y", "S1=2"}));
    EXPECT_EQ(SplitOptionItems(text)[4].Code, "mx");
    EXPECT_TRUE(SplitOptionItems("").empty());
    EXPECT_TRUE(SplitOptionItems("   ").empty());
}

TEST(OptionText, FindOptionCodeGivesWhereTheFirstItemOfTheCodeBegins) {
    struct Case {
        const char* text;
        const char* code;
        std::size_t at;
    };
    constexpr std::size_t none = std::string_view::npos;
    const Case cases[] = {
        {"PF=N CC=D", "CC", 5},
        {"  PF=N", "PF", 2},
        {"PF=R PF=N", "PF", 0},
        {"XPT=Y PT=N", "PT", 6},
        {"TL=\"Sales PT=Y\" PT=N", "PT", 16},
        {"MR=(V1 PT=Y) (V2) PT=N", "PT", 18},
        {"SH=\"a b\"PT=1", "PT", 8},
        {"junk PT=1", "PT", 5},
        {"pt=1", "PT", none},
        {"PT", "PT", none},
        {"PT=1", "P", none},
        {"PT=1", "PT=", none},
        {"", "PT", none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindOptionCode(c.text, c.code), c.at) << c.text << " / " << c.code;
        // The same item the list of items names first.
        std::size_t listed = none;
        for (const OptionItem& item : SplitOptionItems(c.text)) {
            if (item.Code == c.code) {
                listed = item.Start;
                break;
            }
        }
        EXPECT_EQ(listed, c.at) << c.text << " / " << c.code;
    }
}

TEST(OptionText, GetListValueReadsOneFieldOfAList) {
    struct Case {
        const char* list;
        int position;
        double value;
    };
    // A position past the end gives the last field.
    const Case cases[] = {
        {"12,7,30", 0, 12},  {"12,7,30", 1, 7}, {"12,7,30", 2, 30}, {"12,7,30", 5, 30},
        {"12,7,30", -1, 12}, {"12,,30", 1, 0},  {" 4, 5", 1, 5},    {"", 0, 0},
        {"12", 3, 12},       {"1.5,x", 0, 1.5}, {"1.5,x", 1, 0},    {"7,30,", 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetListValue(c.position, c.list), c.value) << c.list << " field " << c.position;
}

TEST(OptionText, FindKeyValueTakesTheFirstPlaceWithAnEqualsSignAndTheRestOfTheText) {
    struct Case {
        const char* text;
        const char* key;
        std::optional<std::string_view> value;
    };
    const Case cases[] = {
        {"PF=N CC=D", "CC", "D"},
        {"PF=N CC=D", "PF", "N CC=D"},
        {"XPT=Y PT=N", "PT", "Y PT=N"},
        {"SH=\"Sales PT=Y\" PT=N", "PT", "Y\" PT=N"},
        {"DS=YIT=1", "IT", "1"},
        {"SPX SP=Y", "SP", "Y"},
        {"IT= 50", "IT", " 50"},
        {"PB=YES ES=Y", "ES", "Y"},
        // Nothing after "=": no later place can have more.
        {"DS=Y IT=", "IT", std::nullopt},
        {"IT=", "IT", std::nullopt},
        {"IT", "IT", std::nullopt},
        {"it=5", "IT", std::nullopt},
        {"MS Y", "MS", std::nullopt},
        {"", "PT", std::nullopt},
        {"PT=1", "P", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindKeyValue(c.text, c.key), c.value) << c.text << " / " << c.key;
    }
}

TEST(OptionText, TheDialogFindsACodeAnywhereAndEndsItsValueInsideAHeading) {
    struct Case {
        const char* text;
        const char* code;
        std::size_t at;    // FindDialogCode
        const char* value; // from at + 3 to DialogValueEnd
    };
    constexpr std::size_t none = std::string_view::npos;
    const Case cases[] = {
        {"PF=N CC=D", "CC", 5, "D"},
        {"XPT=Y PT=N", "PT", 1, "Y"},
        {"DS=YIT=1", "IT", 4, "1"},
        {"DS=YIT=1", "DS", 0, "YIT=1"},
        {"IT= 1", "IT", 0, ""},
        // Inside a quoted heading or a group: no further than its closing character.
        {"SH=\"Heading CB=Y\"", "CB", 12, "Y"},
        {"SH=\"Heading CB=Y\"! PT=N", "CB", 12, "Y"},
        {"SH=\"Base PP=Y note\" PT=N", "PP", 9, "Y"},
        {"MR=(V1 PT=Y) PT=N", "PT", 7, "Y"},
        {"SH=\"open CB=Y", "CB", 9, "Y"},
        {"PT", "PT", none, ""},
        {"pt=1", "PT", none, ""},
        {"PT=1", "P", none, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.code);
        const std::size_t at = FindDialogCode(c.text, c.code);
        EXPECT_EQ(at, c.at);
        if (at == none) continue;
        const std::string_view text = c.text;
        EXPECT_EQ(text.substr(at + 3, DialogValueEnd(text, at) - (at + 3)), c.value);
    }
}
