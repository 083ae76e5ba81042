// The plain-text e-mail survey made from a codebook.
#include <gtest/gtest.h>

#include "email/EmailSurvey.h"
#include "study/CodebookFile.h"
#include "support/state/ProgramState.h"

namespace {

const std::string kHeader =
    std::string(59, '-') +
    "\r\nPlease click the REPLY BUTTON of your email program to\r\nparticipate in this survey.\r\n" +
    std::string(59, '-') +
    "\r\n\r\nInstructions:\r\n\r\nPlace an X between the brackets to indicate your response.\r\n\r\n";

struct Var {
    const char* name;
    const char* format;
    const char* question;
    const char* responses;
};

std::string Survey(std::initializer_list<Var> vars, bool numbers) {
    ResetProgramState();
    NewCodeBook();
    CodebookTables& cb = Codebook();
    int i = 0;
    for (const Var& v : vars) {
        ++i;
        cb.VarNames[i] = v.name;
        cb.VarFormats[i] = v.format;
        cb.VarQuestions[i] = v.question;
        cb.VarResponses[i] = v.responses;
    }
    cb.VarCount = static_cast<int16_t>(i);
    ResponseLineOptions options; // codes and labels kept
    options.VTFSkipCodes = 0;
    return BuildEmailSurvey(cb, numbers, options, FontSpec{});
}

TEST(EmailSurvey, BlocksAsTheRespondentSeesThem) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    } cases[] = {
        {"labels and a numeric box, numbered",
         Survey({{"Sex", "N1", "Your sex?", "1=Male^^2=Female"}, {"Age", "N3", "Your age?", ""}}, true),
         "1. Your sex?\r\n\r\n   [ ] Male\r\n   [ ] Female\r\n\r\n2. Your age?\r\n\r\n   [   ]\r\n\r\n"},
        {"a wide box takes two lines", Survey({{"Note", "A80", "Notes", ""}}, false),
         "Notes\r\n\r\n[\r\n" + std::string(58, ' ') + "]\r\n\r\n"},
        {"list variables use up a number; the name stands in for an empty question",
         Survey({{"IPAddress", "A15", "IP", ""}, {"Q2", "N1", "", ""}}, true), "2. Q2\r\n\r\n   [ ]\r\n\r\n"},
        {"a shared question is written once",
         Survey({{"A", "N1", "Same?", "1=Yes"},
                 {"B", "N1", "Same?", "1=No"},
                 {"C", "N1", "Same?", ""},
                 {"D", "N2", "Other", ""}},
                true),
         "1. Same?\r\n\r\n   [ ] Yes\r\n\r\n2. Other\r\n\r\n   [  ]\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.text.starts_with(kHeader));
        EXPECT_EQ(c.text.substr(kHeader.size()), c.expected);
    }
}

TEST(EmailSurvey, WrapsAtABlankAndBoxWidthLimit) {
    // 61 characters with the last blank at position 50: the first 49, then the rest indented.
    const std::string q61 = std::string(49, 'a') + " " + std::string(11, 'b');
    std::string text = Survey({{"Q", "N1", q61.c_str(), ""}}, false).substr(kHeader.size());
    EXPECT_TRUE(text.starts_with(std::string(49, 'a') + "\r\n" + std::string(11, 'b') + "\r\n\r\n")) << text;
    const std::string q60 = std::string(30, 'a') + " " + std::string(29, 'b');
    text = Survey({{"Q", "N1", q60.c_str(), ""}}, false).substr(kHeader.size());
    EXPECT_TRUE(text.starts_with(q60 + "\r\n\r\n"));
    const std::string long70(70, 'x');
    text = Survey({{"Q", "N1", long70.c_str(), ""}}, false).substr(kHeader.size());
    EXPECT_TRUE(text.starts_with(long70 + "\r\n\r\n"));
    // Item 9 has a 3-character prefix: A54 still fits on one line, A55 does not.
    std::initializer_list<Var> eight = {{"1", "N1", "q", ""},  {"2", "N1", "q2", ""}, {"3", "N1", "q3", ""},
                                        {"4", "N1", "q4", ""}, {"5", "N1", "q5", ""}, {"6", "N1", "q6", ""},
                                        {"7", "N1", "q7", ""}, {"8", "N1", "q8", ""}};
    std::vector<Var> withA54(eight), withA55(eight);
    withA54.push_back({"9", "A54", "q9", ""});
    withA55.push_back({"9", "A55", "q9", ""});
    auto build = [](const std::vector<Var>& v) {
        ResetProgramState();
        NewCodeBook();
        CodebookTables& cb = Codebook();
        for (size_t i = 0; i < v.size(); ++i) {
            cb.VarNames[i + 1] = v[i].name;
            cb.VarFormats[i + 1] = v[i].format;
            cb.VarQuestions[i + 1] = v[i].question;
        }
        cb.VarCount = static_cast<int16_t>(v.size());
        return BuildEmailSurvey(cb, true, ResponseLineOptions{}, FontSpec{});
    };
    EXPECT_TRUE(build(withA54).ends_with("9. q9\r\n\r\n   [" + std::string(54, ' ') + "]\r\n\r\n"));
    EXPECT_TRUE(build(withA55).ends_with("9. q9\r\n\r\n   [\r\n" + std::string(58, ' ') + "]\r\n\r\n"));
}

} // namespace
