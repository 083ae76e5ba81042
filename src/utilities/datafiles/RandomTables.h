#pragma once
// Tables of random numbers and of random telephone numbers, each written as
// a new study of one variable.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/TaskControl.h"
#include "study/CodebookTables.h"
#include "utilities/datafiles/RandomSelection.h"

struct RandomTableOutcome {
    bool Ok = false;
    std::string Message;
    size_t Caret = 0; // telephone lists: where the refused entry starts
    int64_t Written = 0;
    std::string Listing; // "Compressed listing of the data written to " ...
    std::unique_ptr<CodebookTables> Codebook;
};

struct RandomNumberRequest {
    std::string CountText;
    std::string SmallestText;
    std::string LargestText;
    bool WithoutReplacement = false;
    std::string CodebookPath;
    std::string DataPath;
};

// Values are drawn uniformly from [smallest, largest] and written with as
// many digits as the largest was typed with, zeros in front. Without
// replacement the values are distinct and ascending (selection sampling).
RandomTableOutcome WriteRandomNumbers(const RandomNumberRequest& request, SampleGenerator& generator,
                                      TaskControl& control);

// One pair of a dial list: how many numbers and the prefix they start with.
struct DialPair {
    double Quantity = 0;
    std::string Prefix;
};

// Reads a dial list ("(50) 929, (35) 987" or "929 (50)"). False with the
// message and the refused entry's position when it cannot be used.
bool ParseDialList(std::string_view text, std::vector<DialPair>& pairs, std::string& message, size_t& caret);

// Writes the telephone numbers of `dialList`: per pair, distinct line numbers
// 0000-9999 in ascending order after the prefix and "-".
RandomTableOutcome WriteTelephoneNumbers(std::string_view dialList, const std::string& codebookPath,
                                         const std::string& dataPath, SampleGenerator& generator,
                                         TaskControl& control);
