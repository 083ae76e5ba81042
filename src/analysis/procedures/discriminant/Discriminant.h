#pragma once
// The DISCRIMINANT procedure: the groups of a dependent variable, their
// statistics, a stepwise selection of the independent variables on Wilks'
// lambda, the classification functions with the classification of the
// cases, the canonical discriminant functions, and the saved predicted
// group with two canonical variables and the prediction model file.
//
// The classification goes over the cases the first pass kept as numbers
// (compact, in memory up to a limit, the rest in binary work files) instead
// of reading the data file's text again; the saved variables read it again.

#include <cstddef>

class RunContext;

void RunDiscriminantAnalysis(RunContext& run);

// How the classification goes over the cases: with `keep`, from the copy the
// first pass keeps, `memory` bytes of it in memory (0: the default of 24 MiB)
// in blocks of `blockRows` rows (0: the default of 4096), the rest in work
// files; without, by reading the data file again. Tests compare the ways.
void SetDiscriminantCaseCopy(bool keep, std::size_t memory = 0, std::size_t blockRows = 0);

// What the last classification went over: the copy (with the bytes of it in
// memory and its blocks in work files) or the data file.
struct DiscriminantCaseCopyUse {
    bool Copy = false;
    std::size_t MemoryBytes = 0, FileBlocks = 0;
};
DiscriminantCaseCopyUse LastDiscriminantCaseCopyUse();
