#pragma once
// The stub and banner lists of a banner table in their normalised form:
// comma-terminated items, each a variable number, a minus sign and a number
// (a further member of the multiple-response group started before it), "0"
// (a Total item) or "M" (a Mean item).

#include <string>
#include <string_view>
#include <vector>

// A list as written ("V1-V3, MEAN, V7") in its normalised form ("1,2,3,M,7,").
std::string ExpandVariableList(std::string_view written);

// Marks the groups of an MR option text ("(V2-V4)(V7 V8)") in `list` (a
// comma-separated list with or without its closing comma): every member of
// a group after its first gets a minus sign, where the group's numbers
// stand in the list as one unbroken run in that order.
void MarkMultipleResponse(std::string_view mrText, std::string& list);

// Adds the automatic Total items (AT, before each stub variable with TP=F,
// after it with TP=L) and Mean items (AM, after each stub variable) to a
// comma-terminated list; the items of that kind the user wrote are dropped.
std::string AddAutomaticItems(bool totals, bool means, bool totalFirst, std::string_view list);

// Gives the items of `list` (with Mean items) the minus marks of the
// corresponding items of `marked` (numbers only).
void CopyMemberMarks(std::string& list, std::string_view marked);

// The positions of the "M" items of a comma-terminated list, counted over
// the items that are not members ("4," for "1,2,3,M,0,"), and their count.
std::string FindMeanPositions(std::string_view list, int& count);

struct BannerListTexts {
    std::string StubList;
    std::string BannerList;
};

// Both lists from the command text ("BANNERS V1, V2 BY V5"): the stub
// before the first "BY" with its marks and automatic items, the banner after
// it with the marks of `bannerNumbers` (the compiler's banner list marked by
// the MR text); each ends with the closing Total item. False when the text
// has no "BY".
bool BuildBannerLists(std::string_view command, std::string_view bannerNumbers, std::string_view mrText,
                      bool autoTotals, bool autoMeans, bool totalFirst, BannerListTexts& lists);

// The stub list of a table of means from the command text: every variable
// an entry of its own (a criterion is averaged alone, so MR groups mark
// nothing here) and, with AT, one Total entry, first with TP=F and last
// otherwise, in place of any the user wrote; then the closing Total item.
std::string MeansStubList(std::string_view command, bool autoTotal, bool totalFirst);

// The comma-terminated items of a list.
std::vector<std::string> ListItems(std::string_view list);
