#include "analysis/interpreter/CompilerEnvironment.h"

#include "analysis/output/ResultsWriter.h"
#include "base/Platform.h"
#include "startup/Settings.h"

namespace compiler_env {

namespace {
ResultsWriter*& BoundWriter() {
    // Per thread: each run binds its own writer on its own thread.
    static thread_local ResultsWriter* writer = nullptr;
    return writer;
}
} // namespace

void BindResultsWriter(ResultsWriter* writer) {
    BoundWriter() = writer;
}

std::string ProjectPath() {
    return Settings().ProjectPath;
}
std::string DefaultHeadingText() {
    return Settings().DefaultHeadingText;
}
std::string DefaultFootnoteText() {
    return Settings().DefaultFootnoteText;
}
bool PageNumbering() {
    return Settings().PageNumbering != 0;
}
void SetPageNumber(int pageNumber) {
    if (BoundWriter() != nullptr) BoundWriter()->State().PageNumber = pageNumber;
}
bool IgnoreDuplicateNewCommand() {
    return Settings().IgnoreDuplicateNewCommand != 0;
}
std::string WeightOption() {
    return Settings().WeightOption;
}
void LetEventsThrough() {
    Platform().events->DoEvents();
}

} // namespace compiler_env

namespace {
StudyMergeHandler& MergeHandler() {
    static StudyMergeHandler handler;
    return handler;
}
} // namespace

void SetStudyMergeHandler(StudyMergeHandler handler) {
    MergeHandler() = std::move(handler);
}

bool CallStudyMerge(const std::string& studyPath, bool deleteMergedStudy) {
    ErrorChannel& err = Errors();
    if (!MergeHandler()) {
        err.ErrorMessage = "Merge not performed.";
        return false;
    }
    // The merge reports through the error channel; its flag is read here once.
    err.ErrorFlag = 0;
    MergeHandler()(studyPath, deleteMergedStudy);
    return err.ErrorFlag == 0;
}
