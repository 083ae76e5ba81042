#pragma once
// The JavaScript that checks the answers of a range of variables together
// when a page is sent (inside the page's Validate()): a constant sum, a
// ranking, and how many check boxes are ticked. Pure text builders.
//
// Every check that fails alerts the respondent, moves the page to the
// range's first question and returns false.

#include <string>

struct GenerationState;

// The sum check into `check`, and the running-total function into
// `runningTotal` when the SUM line asked for a total (ShowSumTotal), else "".
void ConstantSum(const GenerationState& state, int loVar, int hiVar, double target, double diff,
                 std::string& check, std::string& runningTotal);
void Ranks(const GenerationState& state, int loVar, int hiVar, double numberRanks, std::string& check);
void AtLeast(const GenerationState& state, int loVar, int hiVar, double min, std::string& check);
void UpTo(const GenerationState& state, int loVar, int hiVar, double max, std::string& check);
void Exactly(const GenerationState& state, int loVar, int hiVar, double req, std::string& check);
