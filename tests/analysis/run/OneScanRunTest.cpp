// One scan per command through the run loop: a CROSSTABS or DESCRIPTIVE
// command of several tables shows, pass by pass, the documents that one
// command per table shows, while the data file is read by the first pass.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunFixture.h"
#include "base/SafeFile.h"

namespace {

class OneScanRunTest : public RunTest {
protected:
    // The results document of every procedure or pass, in the order shown.
    std::vector<std::string> Documents(const std::string& text) {
        std::vector<std::string> documents;
        frontEnd.onShow = [&](const ShownResults& shown) {
            std::string rtf;
            if (!shown.Path.empty()) ReadWholeFile(shown.Path, rtf);
            documents.push_back(rtf);
        };
        const RunReport report = RunAll(text);
        EXPECT_EQ(report.End, RunEnd::Completed) << report.Failure;
        EXPECT_TRUE(report.ProcedureFailures.empty()) << report.ProcedureFailures.front();
        frontEnd.onShow = nullptr;
        return documents;
    }
};

TEST_F(OneScanRunTest, ACommandOfManyTablesPrintsWhatOneCommandPerTablePrints) {
    realRoutines = true;
    struct Case {
        const char* together;
        std::vector<const char*> apart;
    };
    const Case cases[] = {
        {"STUDY Shop\nOPTIONS CC=D ST=Y\nCROSSTABS SEX AGE BY CITY SCORE\n..\n",
         {"SEX BY CITY", "SEX BY SCORE", "AGE BY CITY", "AGE BY SCORE"}},
        {"STUDY Shop\nWEIGHT INCOME\nOPTIONS CC=D\nCROSSTABS SEX BY CITY SCORE BY AGE\n..\n",
         {"SEX BY CITY BY AGE", "SEX BY SCORE BY AGE"}},
        {"STUDY Shop\nDESCRIPTIVE AGE SCORE INCOME\n..\n", {"AGE", "SCORE", "INCOME"}},
        {"STUDY Shop\nWEIGHT SCORE\nDESCRIPTIVE AGE INCOME\n..\n", {"AGE", "INCOME"}},
        // A zoomed table is as large in the second pass as in the first.
        {"STUDY Shop\nOPTIONS ZF=75\nCROSSTABS SEX AGE BY CITY\n..\n", {"SEX BY CITY", "AGE BY CITY"}},
        {"STUDY Shop\nOPTIONS ZF=75\nDESCRIPTIVE AGE SCORE INCOME\n..\n", {"AGE", "SCORE", "INCOME"}},
    };
    for (const Case& c : cases) {
        const std::string together = c.together;
        const std::vector<std::string> shared = Documents(together);
        // The same command with the variables of one table only.
        const std::size_t command =
            together.find(together.find("CROSSTABS") != std::string::npos ? "CROSSTABS " : "DESCRIPTIVE ");
        const std::size_t list = together.find(' ', command) + 1;
        const std::size_t end = together.find('\n', list);
        std::vector<std::string> apart;
        for (const char* variables : c.apart) {
            const std::string one = together.substr(0, list) + variables + together.substr(end);
            const std::vector<std::string> documents = Documents(one);
            ASSERT_EQ(documents.size(), 1u) << one;
            apart.push_back(documents.front());
        }
        ASSERT_EQ(shared.size(), apart.size()) << together;
        for (std::size_t k = 0; k < shared.size(); ++k) {
            EXPECT_FALSE(shared[k].empty());
            EXPECT_EQ(shared[k], apart[k]) << together << "table " << k + 1;
        }
    }
}

} // namespace
