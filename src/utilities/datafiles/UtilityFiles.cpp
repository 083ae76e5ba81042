/*
 * Shared file work for utilities that read a study's codebook and records and write new ones.
 * LayoutOf turns the codebook's tables into field positions, and RecordLengthOf measures a record
 * from them. On the output side CommitStudyFiles gives each old file a second name through
 * KeepExistingFile and KeptCopyName, and only then hands all the writers to CommitFiles together.
 * The order matters: once a file has been replaced there is no old content left to keep.
 */
#include "utilities/datafiles/UtilityFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/FileCommit.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "study/CodebookFile.h"
#include "study/DataFileReader.h"

std::string CompleteFileName(std::string_view name, std::string_view extension,
                             std::string_view projectPath) {
    std::string completed(name);
    if (completed.find('.') == std::string::npos) completed += extension;
    return ResolvePath(completed, projectPath);
}

std::vector<FieldLayout> LayoutOf(const CodebookTables& cb) {
    std::vector<FieldLayout> layout;
    // Variables are numbered from 1 and the loop reads index `count` itself, so the count stops
    // one short of the table size. A negative count gives an empty layout.
    const int count = std::clamp<int>(cb.VarCount, 0, kCodebookTableSize - 1);
    layout.reserve(static_cast<size_t>(count));
    // The result is counted from 0: variable i ends up in layout[i - 1].
    for (int i = 1; i <= count; ++i) {
        FieldLayout field;
        field.Start = cb.VarStartColumns[static_cast<size_t>(i)];
        field.Width = FieldWidth(cb.VarFormats[static_cast<size_t>(i)]);
        field.Numeric =
            !cb.VarFormats[static_cast<size_t>(i)].empty() && cb.VarFormats[static_cast<size_t>(i)][0] == 'N';
        layout.push_back(field);
    }
    return layout;
}

int32_t RecordLengthOf(const CodebookTables& cb) {
    int32_t length = 0;
    // A field from column 5 with width 3 ends in column 5 + 3 - 1 = 7. A start below 1 counts as
    // column 1, and fields without a width are passed over.
    for (const FieldLayout& field : LayoutOf(cb))
        if (field.Width > 0) length = std::max(length, std::max(field.Start, 1) + field.Width - 1);
    return length;
}

std::string FitRecord(std::string_view record, size_t length) {
    std::string fitted(record.substr(0, std::min(record.size(), length)));
    fitted.resize(length, ' ');
    return fitted;
}

std::string PaddedField(std::string_view record, const FieldLayout& layout) {
    const std::string_view cut = CutField(record, DataField{layout.Start, layout.Width});
    const size_t width = static_cast<size_t>(std::max(layout.Width, 0));
    // Only a cut shorter than the field is padded: "12" in a field of width 5 becomes "   12" when
    // numeric and "12   " when text.
    if (cut.size() >= width) return std::string(cut);
    const std::string pad(width - cut.size(), ' ');
    return layout.Numeric ? pad + std::string(cut) : std::string(cut) + pad;
}

bool LoadCodebook(const std::string& path, CodebookTables& tables, std::string& message) {
    int16_t flag = 0;
    ReadCodeBookInto(tables, path, flag, message);
    return flag == 0;
}

std::string FileProblemMessage(const std::string& what, const std::string& path, const std::string& reason) {
    std::string text = what + " " + path;
    if (!reason.empty()) text += "\r\n\r\n" + reason;
    return text;
}

std::string KeptCopyName(const std::string& path, const std::string& today) {
    // The last four characters count as the extension, dot included, so "a.dat" splits into "a"
    // and ".dat". A path of four characters or fewer is all stem.
    const std::string stem = path.size() > 4 ? path.substr(0, path.size() - 4) : path;
    const std::string ext = path.size() > 4 ? path.substr(path.size() - 4) : "";
    std::string name = stem + "-Deleted-" + today + ext;
    // The first clash gets "-2", the next "-3", until a name is free.
    for (int n = 2; PathExists(name); ++n)
        name = stem + "-Deleted-" + today + "-" + IntegerText(n) + ext;
    return name;
}

bool KeepExistingFile(const std::string& path, const std::string& today, std::string& kept,
                      std::string& message) {
    kept.clear();
    if (!PathExists(path)) return true;
    kept = KeptCopyName(path, today);
    std::error_code error;
    // A hard link is a second name for the same content, so nothing is copied. The kept name holds
    // the old data only if the replacement arrives as a new file; writing into the old file in
    // place would change both.
    std::filesystem::create_hard_link(path, kept, error);
    if (error) {
        // A folder without links (some shared drives) gets a copy.
        error.clear();
        std::filesystem::copy_file(path, kept, std::filesystem::copy_options::none, error);
    }
    if (error) {
        message = FileProblemMessage("Cannot keep a copy of", path, error.message());
        std::error_code ignored;
        // A copy that broke off may have left part of a file. The removal has its own error code,
        // and the message already holds the real reason.
        std::filesystem::remove(kept, ignored);
        kept.clear();
        return false;
    }
    return true;
}

bool CommitStudyFiles(const std::string& codebookPath, std::initializer_list<SafeFileWriter*> writers,
                      const std::string& today, std::vector<std::string>& kept, std::string& message) {
    kept.clear();
    auto dropCopies = [&kept] {
        std::error_code ignored;
        for (const std::string& copy : kept)
            std::filesystem::remove(copy, ignored);
        kept.clear();
    };
    // An empty `today` means that no copies are wanted, and the old files are simply replaced.
    if (!today.empty()) {
        for (SafeFileWriter* writer : writers) {
            std::string copy;
            // If the second of three files cannot be kept, the copy of the first is removed and
            // every writer is aborted, so no target has changed.
            if (!KeepExistingFile(writer->TargetPath(), today, copy, message)) {
                dropCopies();
                for (SafeFileWriter* w : writers)
                    w->Abort();
                return false;
            }
            if (!copy.empty()) kept.push_back(copy);
        }
    }
    // Without writers there is no first target to name, so the codebook path stands in for it.
    const std::string named = writers.size() > 0 ? (*writers.begin())->TargetPath() : codebookPath;
    if (FileResult committed = CommitFiles(codebookPath, writers); !committed) {
        // Copies stay when the change is only waiting for the next open to
        // finish it: they may then be the one old copy of a file replaced.
        if (!PathExists(CommitJournalPath(codebookPath))) dropCopies();
        message = FileProblemMessage("Cannot write", named, committed.Message);
        return false;
    }
    return true;
}
