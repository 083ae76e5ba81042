/*
 * Finds the texts that stand for a variable. NamesOf lets each text fall back on another and ends
 * with the number from VariableNumberText, which starts with "V" and so is never empty.
 */
#include "analysis/procedures/frequencies/FrequencyNames.h"

#include "analysis/procedure/RunContext.h"
#include "base/NumberText.h"
#include "study/CodebookTables.h"

std::string VariableNumberText(const RunContext& run, int variable) {
    const auto& numbers = run.Procedure.VarOriginalNumbers;
    int number = variable;
    // The sign is tested before the cast, since a negative number would turn into a huge index.
    if (variable >= 0 && static_cast<std::size_t>(variable) < numbers.size() &&
        numbers[static_cast<std::size_t>(variable)] != 0)
        number = numbers[static_cast<std::size_t>(variable)];
    return "V" + IntegerText(number);
}

VariableNames NamesOf(const RunContext& run, int variable, int labeling) {
    const CodebookTables& cb = run.Codebook;
    // Outside the codebook both texts stay empty, and the number serves for all three results.
    const bool known = variable >= 0 && variable < kCodebookTableSize;
    const std::string name = known ? cb.VarNames[static_cast<std::size_t>(variable)] : std::string();
    const std::string question = known ? cb.VarQuestions[static_cast<std::size_t>(variable)] : std::string();
    const std::string number = VariableNumberText(run, variable);
    VariableNames n;
    n.TitleText = !question.empty() ? question : !name.empty() ? name : number;
    n.ShortName = !name.empty() ? name : number;
    switch (labeling) {
    case 1:
        n.Label = question;
        break;
    case 2:
        n.Label = name;
        break;
    case 3:
        n.Label = number;
        break;
    default:
        break;
    }
    // Variable 5 with the question "Age?" but no name, labelled by name, gets the label "Age?" and
    // the short name "V5".
    if (n.Label.empty()) n.Label = n.TitleText;
    return n;
}
