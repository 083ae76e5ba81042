#include "design/codebook/CodebookObserver.h"

#include <algorithm>

#include "base/ThreadBound.h"

CodebookEditState& CodebookEdits() {
    // A save on a worker has its own (base/ThreadBound.h).
    if (CodebookEditState* bound = ThreadBound<CodebookEditState>::Get()) return *bound;
    static CodebookEditState state;
    return state;
}

void ResetCodebookEdits() {
    CodebookEdits() = CodebookEditState{};
}

void RegisterCodebookObserver(CodebookObserver* observer) {
    if (observer == nullptr) return;
    auto& observers = CodebookEdits().Observers;
    if (std::find(observers.begin(), observers.end(), observer) == observers.end())
        observers.push_back(observer);
}

void UnregisterCodebookObserver(CodebookObserver* observer) {
    auto& observers = CodebookEdits().Observers;
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}
