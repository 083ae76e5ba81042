// Stub and banner lists: ranges, MEAN, automatic Total and Mean items,
// multiple-response marks and the Mean positions.

#include <gtest/gtest.h>

#include <string>

#include "analysis/procedures/banners/BannerLists.h"

TEST(BannerListsTest, StubListsAsWritten) {
    struct Case {
        const char* stub;
        const char* mr;
        bool at, am, first;
        const char* list;
    } cases[] = {
        {"V1-V3, MEAN", "", false, false, false, "1,2,3,M,0,"},
        {"V1, V2, V3", "", true, true, false, "1,0,M,2,0,M,3,0,M,0,"},
        {"V1, V2, V3", "", true, true, true, "0,1,M,0,2,M,0,3,M,0,"},
        {"V1, V2, V3", "", false, true, false, "1,M,2,M,3,M,0,"},
        {"V1-V5, V7", "(V2-V4)", false, false, false, "1,2,-3,-4,5,7,0,"},
        {"V1-V5, V7", "(V2-V4)", true, false, false, "1,0,2,-3,-4,0,5,0,7,0,0,"},
        {"V1 - V3", "", false, false, false, "1,2,3,0,"},
        {"V1- V3", "", false, false, false, "1,2,3,0,"},
        // MEAN breaks the run of a group on the stub.
        {"V2, MEAN, V3, V4", "(V2-V4)", false, false, false, "2,M,3,4,0,"},
        {"V3-V1", "", false, false, false, "0,"},
        {"V1, TOTAL", "", false, false, false, "1,0,0,"},
    };
    for (const Case& c : cases) {
        BannerListTexts lists;
        ASSERT_TRUE(BuildBannerLists(std::string("BANNERS ") + c.stub + " BY V9", "9", c.mr, c.at, c.am,
                                     c.first, lists));
        EXPECT_EQ(lists.StubList, c.list) << c.stub << " MR=" << c.mr;
        EXPECT_EQ(lists.BannerList, "9,0,");
    }
    BannerListTexts none;
    EXPECT_FALSE(BuildBannerLists("BANNERS V1 V2", "", "", false, false, false, none));
}

TEST(BannerListsTest, BannerGroupsComeFromTheCompiledNumbers) {
    BannerListTexts lists;
    // MEAN does not stand among the compiled banner numbers, so the group forms.
    ASSERT_TRUE(BuildBannerLists("BANNERS V1 BY V2, MEAN, V3, V4", "2,3,4", "(V2 V3 V4)", false, false, false,
                                 lists));
    EXPECT_EQ(lists.BannerList, "2,M,-3,-4,0,");
    int count = 0;
    EXPECT_EQ(FindMeanPositions(lists.BannerList, count), "2,");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(FindMeanPositions("1,2,3,M,0,", count), "4,");
    EXPECT_EQ(FindMeanPositions("1,0,0,", count), "");
    EXPECT_EQ(count, 0);
    // Marking twice changes nothing.
    std::string list = "5,6,7,8";
    MarkMultipleResponse("(V5-V7)", list);
    MarkMultipleResponse("(V5-V7)", list);
    EXPECT_EQ(list, "5,-6,-7,8");
}
