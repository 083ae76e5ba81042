#include "design/codebook/DuplicateVariable.h"

#include <string>
#include <string_view>

#include "design/codebook/CodebookObserver.h"
#include "design/codebook/StructureEdits.h"
#include "design/codebook/VariableRules.h"
#include "study/CodebookTables.h"

bool DuplicateVariable(int16_t r) {
    CodebookTables& cb = Codebook();
    cb.CodebookChanged = -1;
    if (r <= 1 || r > cb.VarCount + 1 || r > cb.VarCapacity || r >= kCodebookTableSize) return false;
    const int above = r - 1;

    bool renamedAbove = false;
    if (cb.VarNames[r].empty() && !cb.VarNames[above].empty()) {
        std::string name = cb.VarNames[above];
        MakeUniqueName(name, r);
        cb.VarNames[r] = name;
        if (name.ends_with("_2") && !cb.VarNames[above].ends_with("_1")) {
            cb.VarNames[above] += "_1";
            renamedAbove = true;
        }
    }

    bool created = false;
    if (cb.VarFormats[r].empty()) {
        cb.VarFormats[r] = cb.VarFormats[above];
        if (r == cb.VarCount + 1) {
            // A new variable: none of its values is in the existing data files.
            cb.VarOldStartColumns[r] = 0;
            cb.VarOldWidths[r] = 0;
            cb.VarCount = r;
            created = true;
        }
    }
    if (cb.VarQuestions[r].empty()) cb.VarQuestions[r] = cb.VarQuestions[above];
    if (cb.VarResponses[r].empty()) cb.VarResponses[r] = cb.VarResponses[above];
    cb.VarMissingAllowedFlags[r] = cb.VarMissingAllowedFlags[above];
    cb.VarAutoAdvanceFlags[r] = cb.VarAutoAdvanceFlags[above];
    cb.VarCapsLockFlags[r] = cb.VarCapsLockFlags[above];

    const std::vector<CodebookObserver*> observers = CodebookEdits().Observers;
    for (CodebookObserver* observer : observers)
        observer->VariablesChanged(cb, renamedAbove ? above : r, r);
    RenumberGridRows();
    return created;
}
