#include "document/ViewOffsets.h"

#include <QTextDocument>
#include <cmath>
#include <gtest/gtest.h>

#include "document/DocumentFields.h"
#include "document/PageLayout.h"
#include "document/RtfReader.h"

namespace {

const PageSetup kLetter{12240, 15840, 1440, 1440, 1440, 1440, false};
constexpr double kView = 7000; // a seventh is 1000

std::string Field(int variable) {
    const std::string n = std::to_string(variable);
    return "{\\field{\\*\\fldinst ORVFIELD " + n + " 0 0 " + n + "}{\\fldrslt ____}}";
}

// Field 1 on the first line; field 2 on the second; field 3 at the end of a
// paragraph long enough to wrap; then a page break and the first two lines
// again with fields 4 and 5.
std::string Form() {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 ";
    rtf += "Number: " + Field(1) + "\\par Name: " + Field(2) + "\\par ";
    for (int k = 0; k < 40; ++k)
        rtf += "words words ";
    rtf += Field(3) + "\\par\\page Number: " + Field(4) + "\\par Name: " + Field(5) + "\\par }";
    return rtf;
}

struct FormDocument {
    QTextDocument document;
    std::vector<int> starts; // field k + 1 starts at starts[k]
    FormDocument() {
        ReadRtf(Form(), document);
        for (const DocumentField& field : DocumentFields(document))
            starts.push_back(field.start);
    }
};

TEST(ViewOffsets, LineStartAndPageStartAsTheFieldLies) {
    FormDocument form;
    ASSERT_EQ(form.starts.size(), 5u);
    const PagedLayout layout(form.document, kLetter);
    ASSERT_EQ(layout.PageAt(form.starts[3]), 2);
    ASSERT_GT(layout.LineAt(form.starts[2]), layout.LineAt(form.starts[1]) + 1); // the paragraph wrapped
    const double top2 = layout.PlaceOf(form.starts[1]).y();
    ASSERT_GT(top2, 100);
    const auto byLine = MeasureViewOffsets(form.document, kLetter, form.starts, ViewOffsetBase::kLine, kView);
    const auto byPage = MeasureViewOffsets(form.document, kLetter, form.starts, ViewOffsetBase::kPage, kView);
    struct Case {
        int field;
        int32_t line;
        int32_t page;
    } cases[] = {
        // First line of the document: by line from the top of the paper, by
        // page from the top of the first page's text.
        {1, 1440 + 1000, 1000},
        // A later line: nothing between the line's start and the field.
        {2, 1000, static_cast<int32_t>(std::lround(top2 + 1000))},
        // On a wrapped line of its paragraph: from that line, not the paragraph.
        {3, 1000, static_cast<int32_t>(std::lround(layout.PlaceOf(form.starts[2]).y() + 1000))},
        // First line of page 2: from the page's first line.
        {4, 1000, 1000},
        // Second line of page 2: as far below its page's first line as field 2 lies below the text's top.
        {5, 1000, static_cast<int32_t>(std::lround(top2 + 1000))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(byLine[static_cast<size_t>(c.field - 1)], c.line) << "field " << c.field;
        EXPECT_NEAR(byPage[static_cast<size_t>(c.field - 1)], c.page, 1) << "field " << c.field;
    }
}

TEST(ViewOffsets, ZeroOnlyForPositionsOutsideTheDocument) {
    FormDocument form;
    // No view height: a field on a later line still gets an offset other than 0.
    const auto offsets =
        MeasureViewOffsets(form.document, kLetter, {form.starts[1], -1, 1000000}, ViewOffsetBase::kLine, 0);
    EXPECT_EQ(offsets, (std::vector<int32_t>{1, 0, 0}));
    EXPECT_TRUE(MeasureViewOffsets(form.document, kLetter, {}, ViewOffsetBase::kPage, kView).empty());
}

} // namespace
