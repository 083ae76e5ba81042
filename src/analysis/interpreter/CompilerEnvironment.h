#pragma once
// What the compiler reads from the settings and the shared run choices, in
// one place so that the compiler does not spread knowledge of where each
// value lives.

#include <functional>
#include <string>

class ResultsWriter;

namespace compiler_env {

// The results writer of the run the compiler works for: the run loop binds
// its run's writer for the length of the run (nullptr unbinds). A RUN
// command with a results file of its own starts that writer's pages at 1;
// without a bound writer there are no pages to number.
void BindResultsWriter(ResultsWriter* writer);

std::string ProjectPath();
std::string DefaultHeadingText();
std::string DefaultFootnoteText();
bool PageNumbering();
void SetPageNumber(int pageNumber);
bool IgnoreDuplicateNewCommand();
std::string WeightOption();
// Lets pending window events run once.
void LetEventsThrough();

} // namespace compiler_env

// The study merge a MERGE command asks for in the processing pass: merges the
// study at `studyPath` (a path as the procedure gives it, without extension)
// into the current study, deleting the merged study's files afterwards when
// `deleteMergedStudy` is set. It reports through ErrorFlag and ErrorMessage.
using StudyMergeHandler = std::function<void(const std::string& studyPath, bool deleteMergedStudy)>;
// Installs the merge (an empty handler restores the default, which refuses
// with a message).
void SetStudyMergeHandler(StudyMergeHandler handler);
// Runs the installed merge; false with ErrorMessage when it failed (or when
// none is installed).
bool CallStudyMerge(const std::string& studyPath, bool deleteMergedStudy);
