#include "analysis/run/BatchResults.h"

#include "analysis/output/HeadingTemplates.h"
#include "base/Paths.h"

namespace {

constexpr std::string_view kPageSeparator = "\\pard \\page }";
constexpr std::string_view kEcologySeparator = "\\pard \\par \\par }";

// The results document at `resultsPath` as the piece that follows
// `contents` (the batch file so far, `exists` when there is one).
FileResult AppendPiece(const std::string& resultsPath, bool exists, bool ecology, std::string& contents) {
    std::string piece;
    std::string error;
    if (!ReadWholeFile(resultsPath, piece, &error)) return FileFailure(error);
    // The line end after the closing "}" is no part of the document.
    while (!piece.empty() && (piece.back() == '\r' || piece.back() == '\n' || piece.back() == ' '))
        piece.pop_back();
    if (piece.empty() || piece.back() != '}')
        return FileFailure("The results document " + resultsPath + " is not complete.");
    if (exists) StripRTFHeader(piece);
    piece.pop_back();
    contents += piece;
    contents += ecology ? kEcologySeparator : kPageSeparator;
    return FileResult{};
}

// The batch file's text wrapped into one document.
FileResult WrapPieces(const std::string& batchPath, std::string& contents) {
    const size_t plain = contents.find("\\plain");
    if (plain == std::string::npos)
        return FileFailure("The batch results file " + batchPath + " holds no results.");
    contents.insert(plain, 1, '{');
    contents += " }";
    return FileResult{};
}

} // namespace

FileResult AppendBatchResult(const std::string& resultsPath, const std::string& batchPath, bool ecology) {
    std::string contents;
    std::string error;
    const bool exists = PathExists(batchPath);
    if (exists && !ReadWholeFile(batchPath, contents, &error)) return FileFailure(error);
    if (FileResult r = AppendPiece(resultsPath, exists, ecology, contents); !r) return r;
    // Only the finished file is kept (FinishBatchResultsFile syncs it).
    return ReplaceFile(batchPath, contents, Durability::RenameOnly);
}

FileResult FinishBatchResultsFile(const std::string& batchPath) {
    std::string contents;
    std::string error;
    if (!ReadWholeFile(batchPath, contents, &error)) return FileFailure(error);
    if (FileResult r = WrapPieces(batchPath, contents); !r) return r;
    return ReplaceFile(batchPath, contents);
}

FileResult BatchResultsFile::Append(const std::string& resultsPath, bool ecology) {
    if (!started_) {
        std::string error;
        exists_ = PathExists(path_);
        if (exists_ && !ReadWholeFile(path_, contents_, &error)) {
            contents_.clear();
            return FileFailure(error);
        }
        started_ = true;
    }
    const std::size_t before = contents_.size();
    if (FileResult r = AppendPiece(resultsPath, exists_, ecology, contents_); !r) {
        contents_.resize(before);
        return r;
    }
    exists_ = true;
    return FileResult{};
}

bool BatchResultsFile::Pending() const {
    return started_ ? exists_ : PathExists(path_);
}

FileResult BatchResultsFile::Finish() {
    if (!started_) return FinishBatchResultsFile(path_);
    if (FileResult r = WrapPieces(path_, contents_); !r) {
        // The pieces are kept as they are, as appending them one by one would have left them.
        ReplaceFile(path_, contents_, Durability::RenameOnly);
        return r;
    }
    return ReplaceFile(path_, contents_);
}
