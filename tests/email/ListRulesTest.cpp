// The list file's rules: splitting records, the sending and list address
// rules, identifier cleaning, the lists' order and respondent identifiers.
#include <gtest/gtest.h>

#include <set>

#include "email/ListFile.h"

namespace {

struct AddressCase {
    const char* input;
    const char* sendingResult;
    bool sendingSkip;
    const char* listResult; // TAB-delimited list, user order
    bool listSkip;
};

TEST(ListRules, SendingAndListAddressRules) {
    const AddressCase cases[] = {
        {"Ann Lee <ann@example.com>", "ann@example.com", false, "ann@example.com", false},
        {"\"ann@example.com\"", "ann@example.com", false, "ann@example.com", false},
        {"Ann <ann@example.com", "ann@example.com", false, "ann@example.com", false},
        {"ann@example.com?subject=hi", "ann@example.com?subject=hi", false, "ann@example.com", false},
        {"@example.com", "@example.com", false, "@example.com", true},
        {"ann@examplecom", "ann@examplecom", true, "ann@examplecom", true},
        {"ann lee@example.com", "ann lee@example.com", true, "ann lee@example.com", true},
        {"ann@ex;ample.com", "ann@ex;ample.com", true, "ann@ex;ample.com", true},
        {"mailto:ann@example.com", "mailto:ann@example.com", false, "ann@example.com", true},
        {">ann@example.com<", "", true, "ann@example.com", false},
        {"", "", true, "", true},
        {"annexample.com", "annexample.com", true, "annexample.com", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        bool skip = false;
        EXPECT_EQ(PurifyAddressForSending(c.input, skip), c.sendingResult);
        EXPECT_EQ(skip, c.sendingSkip);
        EXPECT_EQ(PurifyLineForList(c.input, '\t', false, skip), c.listResult);
        EXPECT_EQ(skip, c.listSkip);
    }
}

TEST(ListRules, ListRulesKeepFieldsAndTurnToDomainOrder) {
    // Starting from true shows that a good line clears the flag.
    bool skip = true;
    // Only the first field is turned round at its "@". Letter case stays, and so does the leading
    // zero of "012345678", as the ID is handled as text.
    const std::string reversed = PurifyLineForList("Ann.Lee@Example.com\t012345678\tAnn", '\t', true, skip);
    EXPECT_FALSE(skip);
    EXPECT_EQ(reversed, "Example.com@Ann.Lee\t012345678\tAnn");
    EXPECT_EQ(UndoReversal(reversed, '\t'), "Ann.Lee@Example.com\t012345678\tAnn");
    // With a TAB list, a line without TAB is an address alone.
    EXPECT_EQ(PurifyLineForList("bo@x.org, 12", '\t', false, skip), "bo@x.org, 12");
    // The comma and the blank now belong to the address, so the line is flagged, yet its text
    // comes back unchanged.
    EXPECT_TRUE(skip);
    // A list without delimiter: a TAB stays inside the address.
    EXPECT_EQ(PurifyLineForList("bo@x.org\t12", 0, false, skip), "bo@x.org\t12");
    EXPECT_FALSE(skip);
    // No "@": the line becomes the cleaned address alone.
    EXPECT_EQ(PurifyLineForList("  nobody \t5", '\t', true, skip), "nobody");
    // The second field "5" is lost and no reversal takes place, although it was asked for: there
    // is no "@" to turn round.
    EXPECT_TRUE(skip);
}

TEST(ListRules, IdentifierRules) {
    // Both rules replace characters one for one, so the length stays. Sending puts "-" and lists
    // put "_", and sending leaves "&", "=" and "%" alone where the list rule replaces them.
    struct Case {
        const char* id;
        const char* sending;
        const char* list;
    } cases[] = {
        {"12/34 56", "12-34-56", "12_34_56"}, {"A1b2C3", "A1b2C3", "A1b2C3"}, {"", "", ""},
        {"a&b=c%d", "a&b=c%d", "a_b_c_d"},    {"x.y#z?", "x-y-z-", "x_y_z_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        std::string warnings;
        // The 7 is the record number that the warning quotes. The warning string is new for each
        // row, so its whole text can be compared.
        EXPECT_EQ(PurifyIdForSending(c.id, 7, warnings), c.sending);
        if (std::string(c.id) == c.sending)
            EXPECT_EQ(warnings, "");
        else
            EXPECT_EQ(warnings, std::string("Invalid ID # in record 7:  \"") + c.id + "\" was sent as \"" +
                                    c.sending + "\"\r\n");
        EXPECT_EQ(PurifyIdForList(c.id), c.list);
    }
}

TEST(ListRules, SplittingRecords) {
    // Fields count from 1. The closing quote ends the value, so the " x" after it is dropped. The
    // trailing comma makes an empty field 3, and field 4, past the end, still reads as empty.
    auto f = ExtractFromPlainText("\"Lee, Ann\" x,ann@x.org,", ',');
    EXPECT_EQ(f[1], "Lee, Ann");
    EXPECT_EQ(f[2], "ann@x.org");
    EXPECT_EQ(f[3], "");
    EXPECT_EQ(f[4], "");
    // Quotes inside a value do not delimit it: the first becomes an apostrophe and the second
    // stays.
    f = ExtractFromPlainText("a@b.c\tsay \"hi\" there\t3", '\t');
    EXPECT_EQ(f[2], "say 'hi\" there");
    EXPECT_EQ(f[3], "3");
    EXPECT_EQ(ExtractFromPlainText("", '\t')[1], "");
    // The trailing delimiter opens one more field: "a", "b" and an empty one.
    EXPECT_EQ(SplitFields("a,b,", ',').size(), 3u);
    // GetEmail finds field 1 by itself: TAB first, else comma.
    EXPECT_EQ(GetEmail("a,b@x.org\t12"), "a,b@x.org");
    EXPECT_EQ(GetEmail("b@x.org,12"), "b@x.org");
    EXPECT_EQ(GetEmail("b@x.org"), "b@x.org");
}

TEST(ListRules, SortIgnoresLetterCase) {
    // Element 0 is an empty placeholder, so the records start at index 1.
    std::vector<std::string> lines{"", "cat", "Bob", "apple", "BOB", "Apple2"};
    SortLines(lines);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "apple");
    EXPECT_EQ(lines[2], "Apple2");
    // The two spellings are equal when case is ignored, so either order is accepted.
    EXPECT_TRUE((lines[3] == "Bob" && lines[4] == "BOB") || (lines[3] == "BOB" && lines[4] == "Bob"));
    EXPECT_EQ(lines[5], "cat");
    std::vector<std::string> one{"", "z"};
    SortLines(one);
    EXPECT_EQ(one[1], "z");
}

TEST(ListRules, RespondentIdsAreNineDigitsAndNeverRepeat) {
    RespondentIds ids;
    // Take marks an identifier as used, and Next must then never hand it out.
    ids.Take("123456789");
    std::set<std::string> seen;
    // By chance alone, 20000 draws from a billion nine-digit values would give about 0.2 repeats
    // (20000 * 20000 / 2 / 1000000000).
    for (int i = 0; i < 20000; ++i) {
        const std::string id = ids.Next();
        ASSERT_EQ(id.size(), 9u);
        ASSERT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
        ASSERT_NE(id, "123456789");
        ASSERT_TRUE(seen.insert(id).second) << id;
    }
    // Two fresh sources do not give the same sequence (as a seeded generator would).
    RespondentIds a, b;
    std::string sa, sb;
    // Four identifiers make 36 digits, so two independent sources practically cannot agree by
    // chance.
    for (int i = 0; i < 4; ++i) {
        sa += a.Next();
        sb += b.Next();
    }
    EXPECT_NE(sa, sb);
}

TEST(ListRules, NamesAndExtensions) {
    EXPECT_EQ(CompleteListName("invite.lst", "/p/lists"), "/p/lists/invite.lst");
    EXPECT_EQ(CompleteListName("/q/invite.lst", "/p/lists"), "/q/invite.lst");
    EXPECT_EQ(WithListExtension("/p/out", ".lst"), "/p/out.lst");
    // The extension is recognised in any letter case and keeps its spelling. A different extension
    // is not replaced: ".lst" goes after ".txt".
    EXPECT_EQ(WithListExtension("/p/out.LST", ".lst"), "/p/out.LST");
    EXPECT_EQ(WithListExtension("/p/out.txt", ".lst"), "/p/out.txt.lst");
}

} // namespace
