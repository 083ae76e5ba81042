// Every help topic a window opens has its page in the help folder that ships
// with the program, and the contents page leads to it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "base/HelpTopics.h"
#include "calculator/CalculatorDialogs.h"

namespace {

const std::filesystem::path kHelpFolder = std::filesystem::path(ORVALIS_SHARE_DIR) / "help";

std::string ReadPage(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The numbers the windows hand to the help: the table, and the calculator's
// dialogs, which carry theirs in the calculator's own table.
std::set<int> TopicNumbers() {
    std::set<int> numbers;
    for (const WindowHelpTopic& topic : kHelpTopics)
        numbers.insert(topic.number);
    for (const BoxDialogDefinition& dialog : BoxDialogs())
        numbers.insert(dialog.helpContext);
    return numbers;
}

} // namespace

TEST(HelpPages, EveryTopicAWindowOpensHasATitledPageReachableFromTheContents) {
    const std::string contents = ReadPage(kHelpFolder / "contents.html");
    ASSERT_FALSE(contents.empty()) << "no contents page in " << kHelpFolder;
    for (int number : TopicNumbers()) {
        const std::string name = std::to_string(number) + ".html";
        const std::string page = ReadPage(kHelpFolder / name);
        if (page.empty()) {
            ADD_FAILURE() << "help topic " << number << " has no page " << name;
            continue;
        }
        const size_t title = page.find("<title>");
        EXPECT_TRUE(title != std::string::npos && page.find("</title>") > title + 7)
            << name << " has no title";
        // Old pages said that the windows were not built yet.
        EXPECT_EQ(page.find("not part of"), std::string::npos) << name;
        EXPECT_NE(contents.find("href=\"" + name + "\""), std::string::npos)
            << "the contents page does not link " << name;
    }
}

TEST(HelpPages, EveryNumberIsListedOnceAndTheCalculatorsStayInItsRange) {
    std::set<int> seen;
    for (const WindowHelpTopic& topic : kHelpTopics) {
        EXPECT_TRUE(seen.insert(topic.number).second) << "help topic " << topic.number << " listed twice";
        EXPECT_GT(topic.number, 0);
    }
    ASSERT_FALSE(BoxDialogs().empty());
    for (const BoxDialogDefinition& dialog : BoxDialogs()) {
        EXPECT_GE(dialog.helpContext, 274) << dialog.name;
        EXPECT_LE(dialog.helpContext, 308) << dialog.name;
        EXPECT_EQ(seen.count(dialog.helpContext), 0u)
            << dialog.name << " shares its help topic with a window";
    }
}
