// orvalis-run's command line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvalis-run/CommandLine.h"

namespace {

TEST(CommandLine, OptionsAndTheirValues) {
    // An option's value may be the next argument, as with "-o", or follow an equals sign, as in
    // "--page=5". The range "2-" is kept as text, its open end not resolved here.
    ParsedCommandLine p =
        ParseCommandLine({"-o", "out.rtf", "--procedures", "2-", "--page=5", "--yes", "a.pro"});
    EXPECT_EQ(p.Error, "");
    EXPECT_EQ(p.Options.ProcedureFile, "a.pro");
    EXPECT_EQ(p.Options.OutputFile, "out.rtf");
    EXPECT_EQ(p.Options.Procedures, "2-");
    // An absent page would give -1 and fail the comparison, where reading an empty optional
    // directly would be undefined.
    EXPECT_EQ(p.Options.Page.value_or(-1), 5);
    EXPECT_TRUE(p.Options.MergeAnswer);
    EXPECT_FALSE(p.Options.Check);

    // After "--" a leading dash no longer marks an option, so "-odd.pro" is taken as the procedure
    // file.
    p = ParseCommandLine({"--check", "--output=x", "--procedures=3", "--no", "--", "-odd.pro"});
    EXPECT_EQ(p.Error, "");
    EXPECT_TRUE(p.Options.Check);
    EXPECT_EQ(p.Options.OutputFile, "x");
    EXPECT_EQ(p.Options.Procedures, "3");
    EXPECT_FALSE(p.Options.MergeAnswer);
    EXPECT_EQ(p.Options.ProcedureFile, "-odd.pro");

    EXPECT_TRUE(ParseCommandLine({"--help"}).Options.Help);
    EXPECT_TRUE(ParseCommandLine({"--version"}).Options.Version);
    // Asking for help lifts the need for a procedure file; an empty command line is refused.
    EXPECT_EQ(ParseCommandLine({"--help"}).Error, "");

    // A survey instead of procedures: no procedure file needed.
    p = ParseCommandLine({"--survey", "Study.cod", "--server-profile=a.org|ftp.a.org"});
    EXPECT_EQ(p.Error, "");
    EXPECT_EQ(p.Options.SurveyCodebook, "Study.cod");
    EXPECT_EQ(p.Options.ServerProfile, "a.org|ftp.a.org");
}

TEST(CommandLine, Refusals) {
    const std::vector<std::vector<std::string>> bad = {
        {},                       // no procedure file
        {"a.pro", "b.pro"},       // two
        {"--bogus", "a.pro"},     // unknown option
        {"a.pro", "-o"},          // a value missing
        {"--page", "x", "a.pro"}, // not a page number
        {"--page", "99999", "a.pro"},
        {"--survey"},                // no codebook
        {"--server-profile", "a|b"}, // a profile alone
    };
    // Only the presence of an error is checked, not its wording. The empty list has no args[0] to
    // print, hence "(none)".
    for (const auto& args : bad)
        EXPECT_NE(ParseCommandLine(args).Error, "") << (args.empty() ? "(none)" : args[0]);
}

} // namespace
