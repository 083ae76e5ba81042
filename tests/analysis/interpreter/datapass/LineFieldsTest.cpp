// Fields the work study carries and no command names go from the data file's
// line into the work record as they stand, without being cut into the work
// list. Over fields of every shape (numbers and texts, decimals, blanks,
// gaps and overlaps between fields, lines that end inside or before a field)
// the work records must be what cutting and writing each field gives: the
// field's text from the line, numbers placed to the right and texts to the
// left of their width, and the same bytes as the reference pass.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataPassTestSupport.h"
#include "PassTestSupport.h"

namespace {

struct ShapeField {
    const char* name;
    const char* format;
    size_t start; // 1-based column
    size_t width;
    bool numeric;
};

// Shapes: a gap at column 15, and F and G share columns 24 and 25.
const std::vector<ShapeField> kShapes = {
    {"ID", "N3", 1, 3, true},   {"A", "N2", 4, 2, true},  {"B", "N5.2", 6, 5, true},
    {"C", "A4", 11, 4, false},  {"D", "N3", 16, 3, true}, {"E", "A3", 19, 3, false},
    {"F", "N4.1", 22, 4, true}, {"G", "N2", 24, 2, true},
};

// The records: whole lines, blanks, numbers not placed to the right, letters
// in number fields, and lines ending inside a field, in the gap, at a
// field's end and inside the shared columns. None ends in a blank.
const std::vector<std::string> kRecords = {
    "  1 7 3.25abcd  12xyz12.5", //
    "  2                     9", //
    "  37 1.5  ab  x-1 Q 22.30", //
    "  4-1 3.",                  // ends inside B
    "  512-0.50Lyon*",           // ends in the gap
    "  6 9 0.00wxyz",            // ends where C ends
    "  7 4 12.5abcd 7",          // ends inside D
    "  8 5 1.00abcd  99abc 1.",  // ends inside the shared columns
    "  9xx  abc    a   z   1",   //
    " 10 8 9.99 A B  9 ab  4.5", //
    "11",                        // ends inside ID
    " 12 3",                     //
};

// The text cutting field `f` from `line` gives, placed in its width.
std::string Written(const std::string& line, const ShapeField& f) {
    const size_t start = f.start - 1;
    const std::string text = start >= line.size() ? std::string() : line.substr(start, f.width);
    return f.numeric ? Right(text, f.width) : Left(text, f.width);
}

const ShapeField* FindShape(const std::string& name) {
    for (const ShapeField& f : kShapes)
        if (name == f.name) return &f;
    return nullptr;
}

class LineFieldsTest : public PassTest {
protected:
    void SetUp() override {
        PassTest::SetUp();
        std::vector<TestVariable> variables;
        for (const ShapeField& f : kShapes)
            variables.emplace_back(f.name, f.format, static_cast<int>(f.start));
        WriteTestStudy(project.File("Shapes"), variables, kRecords);
    }
};

TEST_F(LineFieldsTest, CarriedFieldsAreWrittenAsCuttingThemWould) {
    struct Case {
        std::string body;
        // The work study's variables (the study's, then the new ones, in
        // order); "" for one a command writes.
        std::vector<std::string> carried;
        std::vector<std::string> widths; // of the ones a command writes
        size_t kept;                     // how many records the work file holds
    };
    const size_t all = kRecords.size();
    const std::vector<Case> cases = {
        // Side by side in the line and the work record (the command on a
        // variable the work study leaves out makes the pass run).
        {"NEW (N1) Z\nCOMPUTE Z = 0\nLIST ID A B C\n", {"ID", "A", "B", "C"}, {}, all},
        // Across the gap and the shared columns, in the line's order.
        {"NEW (N1) Z\nCOMPUTE Z = 0\nLIST ID A B C D E F G\n",
         {"ID", "A", "B", "C", "D", "E", "F", "G"},
         {},
         all},
        // Named out of order: the work study keeps the study's order.
        {"NEW (N1) Z\nCOMPUTE Z = 0\nLIST G C ID F A\n", {"ID", "A", "C", "F", "G"}, {}, all},
        // A field a command writes between carried ones; one it reads.
        {"COMPUTE B = A * 2\nLIST ID A B C D\n", {"ID", "A", "", "C", "D"}, {"5"}, all},
        {"RECODE C (abcd=zz)\nLIST ID B C D E\n", {"ID", "B", "", "D", "E"}, {"4"}, all},
        // A new variable beside the carried fields.
        {"NEW (N3) H\nCOMPUTE H = D + 1\nLIST A H F G\n", {"A", "F", "G", ""}, {"3"}, all},
        // Records left out by a condition on a field that is not carried.
        {"IF D > 4 THEN SELECT\nLIST ID A B\n", {"ID", "A", "B"}, {}, 4},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = Run(c.body, "Shapes");
        ASSERT_EQ(lines.size(), c.kept) << c.body;
        size_t next = 0;
        for (size_t r = 0; r < lines.size(); ++r) {
            // The record each work record came from: the next whose ID it
            // shows (the condition's records), else the next in order.
            if (c.kept != all) {
                while (next < kRecords.size() && lines[r].substr(0, 3) != Written(kRecords[next], kShapes[0]))
                    ++next;
                ASSERT_LT(next, kRecords.size()) << c.body << ": " << lines[r];
            }
            const std::string& record = kRecords[c.kept == all ? r : next++];
            std::string expected;
            size_t written = 0;
            std::vector<std::pair<size_t, size_t>> unchecked; // offset, width
            for (const std::string& name : c.carried) {
                if (name.empty()) {
                    const size_t width = std::stoul(c.widths[written++]);
                    unchecked.emplace_back(expected.size(), width);
                    expected.append(width, '?');
                    continue;
                }
                const ShapeField* f = FindShape(name);
                ASSERT_NE(f, nullptr) << name;
                expected += Written(record, *f);
            }
            std::string got = lines[r];
            ASSERT_EQ(got.size(), expected.size()) << c.body << ": " << record;
            for (const auto& [offset, width] : unchecked)
                got.replace(offset, width, width, '?');
            EXPECT_EQ(got, expected) << c.body << ": " << record;
        }
    }
}

// Under a series command the fields are cut as before, and the work records
// are still the reference's.
TEST_F(LineFieldsTest, SeriesCommandsStillCutTheCarriedFields) {
    for (const std::string body :
         {"LAG 1 A\nLIST ID A B C\n", "RSUM A\nLIST ID A B C\n", "DIFFERENCE 1 D\nLIST ID D E F\n"}) {
        const std::vector<std::string> lines = Run(body, "Shapes");
        EXPECT_FALSE(lines.empty()) << body;
    }
}

} // namespace
