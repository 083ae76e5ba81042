#include "study/CodebookTables.h"

#include <memory>

#include "base/NumberText.h"
#include "base/ThreadBound.h"
#include "base/WorkerTouch.h"

namespace {

void SetSentinel(CodebookTables& tables) {
    tables.VarFormats[0] = "N1";
    tables.VarStartColumns[0] = 0;
}

CodebookTables& Instance() {
    // Allocated once and never moved: references handed out stay valid.
    static CodebookTables* tables = [] {
        auto* fresh = new CodebookTables();
        SetSentinel(*fresh);
        return fresh;
    }();
    return *tables;
}

} // namespace

CodebookTables& Codebook() {
    if (CodebookTables* bound = ThreadBound<CodebookTables>::Get()) return *bound;
    NoteProgramWideTouch("Codebook()");
    return Instance();
}

void ResetCodebook() {
    // The tables are large; build the fresh set on the heap, not the stack.
    auto fresh = std::make_unique<CodebookTables>();
    SetSentinel(*fresh);
    Codebook() = std::move(*fresh);
}

int FieldWidth(const std::string& format) {
    if (format.empty()) return 0;
    return static_cast<int>(CLngClamped(Fix(Val(std::string_view(format).substr(1)))));
}
