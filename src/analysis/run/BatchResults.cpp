#include "analysis/run/BatchResults.h"

#include "analysis/output/HeadingTemplates.h"
#include "base/Paths.h"

namespace {

constexpr std::string_view kPageSeparator = "\\pard \\page }";
constexpr std::string_view kEcologySeparator = "\\pard \\par \\par }";

} // namespace

FileResult AppendBatchResult(const std::string& resultsPath, const std::string& batchPath, bool ecology) {
    std::string piece;
    std::string error;
    if (!ReadWholeFile(resultsPath, piece, &error)) return FileFailure(error);
    // The line end after the closing "}" is no part of the document.
    while (!piece.empty() && (piece.back() == '\r' || piece.back() == '\n' || piece.back() == ' '))
        piece.pop_back();
    if (piece.empty() || piece.back() != '}')
        return FileFailure("The results document " + resultsPath + " is not complete.");

    std::string contents;
    const bool exists = PathExists(batchPath);
    if (exists) {
        if (!ReadWholeFile(batchPath, contents, &error)) return FileFailure(error);
        StripRTFHeader(piece);
    }
    piece.pop_back();
    contents += piece;
    contents += ecology ? kEcologySeparator : kPageSeparator;
    // Only the finished file is kept (FinishBatchResultsFile syncs it).
    return ReplaceFile(batchPath, contents, Durability::RenameOnly);
}

FileResult FinishBatchResultsFile(const std::string& batchPath) {
    std::string contents;
    std::string error;
    if (!ReadWholeFile(batchPath, contents, &error)) return FileFailure(error);
    const size_t plain = contents.find("\\plain");
    if (plain == std::string::npos)
        return FileFailure("The batch results file " + batchPath + " holds no results.");
    contents.insert(plain, 1, '{');
    contents += " }";
    return ReplaceFile(batchPath, contents);
}
