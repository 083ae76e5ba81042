#include "study/CodebookFile.h"
#include "base/TextHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/Encoding.h"
#include "base/FileCommit.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/ThreadBound.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";

CodebookContext& ContextInstance() {
    static CodebookContext context;
    return context;
}

// Shows the hourglass for the life of the object.
class BusyScope {
public:
    BusyScope() { Platform().busy->SetBusy(true); }
    ~BusyScope() { Platform().busy->SetBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

bool EndsWithCod(std::string_view path) {
    return EndsWithNoCase(path, ".cod");
}

std::string WithoutCodEnding(std::string_view path) {
    return std::string(EndsWithCod(path) ? path.substr(0, path.size() - 4) : path);
}

// How an attempt to open the codebook file ended.
enum class OpenResult { Opened, Missing, Failed, NotAFile };

// Opens a file for reading; a folder counts as a file that cannot be opened,
// and a named pipe or a device is refused before the open could wait on it
// (`refusal` says what it is).
OpenResult OpenForReading(const std::string& path, int& fd, std::string& refusal) {
    int err = 0;
    const FileResult r = OpenRegularFile(path, O_RDONLY, fd, 0, &err);
    if (r) return OpenResult::Opened;
    if (err == 0) {
        refusal = r.Message;
        return OpenResult::NotAFile;
    }
    return (err == ENOENT || err == ENOTDIR) ? OpenResult::Missing : OpenResult::Failed;
}

bool ReadAll(int fd, std::string& contents) {
    contents.clear();
    char chunk[65536];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        contents.append(chunk, static_cast<size_t>(got));
    }
}

// The number at the start of a value, as a single-precision real.
double NumericValue(std::string_view value) {
    return static_cast<double>(ToSingle(Val(value)));
}

// The column after a field starting at `start`; nothing when it lies beyond
// the 32-bit range of the columns.
std::optional<int32_t> EndColumn(int32_t start, const std::string& format) {
    const int64_t end = static_cast<int64_t>(start) + FieldWidth(format);
    if (end < INT32_MIN || end > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(end);
}

// The keys of a codebook line, found by their length first: each line of
// the file is looked up, for every procedure of a run.
enum class CodebookKey {
    Other,
    Name,
    Format,
    Question,
    Response,
    StartingColumn,
    MissingAllowed,
    CapsLock,
    AutoAdvance
};

// Whether `key` is `letters` (capital A..Z) in any case: what EqualsNoCase
// says for such a word, as only a..z have capitals among A..Z, and clearing
// bit 5 of a byte gives one of those two letters only from that letter.
bool IsKey(std::string_view key, std::string_view letters) {
    if (key.size() != letters.size()) return false;
    for (size_t i = 0; i < key.size(); ++i)
        if ((static_cast<unsigned char>(key[i]) & 0xDF) != static_cast<unsigned char>(letters[i]))
            return false;
    return true;
}

CodebookKey KeyOf(std::string_view key) {
    switch (key.size()) {
    case 4:
        if (IsKey(key, "NAME")) return CodebookKey::Name;
        break;
    case 6:
        if (IsKey(key, "FORMAT")) return CodebookKey::Format;
        break;
    case 8:
        if (IsKey(key, "QUESTION")) return CodebookKey::Question;
        if (IsKey(key, "RESPONSE")) return CodebookKey::Response;
        if (IsKey(key, "CAPSLOCK")) return CodebookKey::CapsLock;
        break;
    case 11:
        if (IsKey(key, "AUTOADVANCE")) return CodebookKey::AutoAdvance;
        break;
    case 14:
        if (IsKey(key, "STARTINGCOLUMN")) return CodebookKey::StartingColumn;
        if (IsKey(key, "MISSINGALLOWED")) return CodebookKey::MissingAllowed;
        break;
    default:
        break;
    }
    return CodebookKey::Other;
}

// Splits a file's text into lines at CR LF, a lone CR or a lone LF. (A
// plain loop finds the line ends: find_first_of looks each character up in
// the list of two, and the codebook is read again for every procedure.)
template <typename Visit> bool ForEachLine(std::string_view contents, Visit visit) {
    size_t pos = 0;
    const size_t size = contents.size();
    while (pos < size) {
        size_t end = pos;
        while (end < size && contents[end] != '\r' && contents[end] != '\n')
            ++end;
        if (!visit(contents.substr(pos, end - pos))) return false;
        if (end == size) break;
        pos = end + 1;
        if (contents[end] == '\r' && pos < contents.size() && contents[pos] == '\n') ++pos;
    }
    return true;
}

} // namespace

CodebookContext& CodebookIo() {
    if (CodebookContext* bound = ThreadBound<CodebookContext>::Get()) return *bound;
    return ContextInstance();
}

void ResetCodebookIo() {
    CodebookIo() = CodebookContext{};
}

void ClearVariableEntry(CodebookTables& cb, int n) {
    const CodebookContext& io = CodebookIo();
    cb.VarNames[n].clear();
    cb.VarFormats[n].clear();
    cb.VarQuestions[n].clear();
    cb.VarResponses[n].clear();
    cb.VarMissingAllowedFlags[n] = io.DefaultMissingAllowed;
    cb.VarAutoAdvanceFlags[n] = io.DefaultAutoAdvance;
    cb.VarCapsLockFlags[n] = io.DefaultCapsLock;
}

void NewCodeBook() {
    CodebookTables& cb = Codebook();
    const CodebookContext& io = CodebookIo();
    cb.ContiguousColumns = -1;
    cb.VarFormats[0] = "N1";
    cb.VarStartColumns[0] = 0;
    for (int i = 1; i < kCodebookTableSize; ++i)
        ClearVariableEntry(cb, i);
    cb.VarCount = 0;
    // An empty codebook uses no columns.
    cb.NextFreeColumn = 1;
    CodebookIo().ListFolder = io.ProjectPath;
}

std::string TooManyVariablesMessage(int capacity, std::string_view studyPath) {
    std::string count = NumberToText(capacity);
    return "The study has more than " + count + " variables. Only the first " + count +
           " variables were read; saving the codebook now would lose the others." + std::string(kCrLf) +
           std::string(kCrLf) + std::string(studyPath);
}

namespace {

// Reads a codebook file into `cb`; true when the program-wide context should
// learn of the new variables (every outcome but the early failures).
bool ReadCodebookTables(CodebookTables& cb, bool allowQuick, int startCount, std::string_view studyPath,
                        int16_t& errorFlag, std::string& errorMessage) {
    const CodebookContext& io = CodebookIo();

    const int capacity = std::clamp<int>(cb.VarCapacity, 0, kCodebookTableSize - 1);
    startCount = std::clamp(startCount, 0, capacity);
    const std::string base = WithoutCodEnding(studyPath);
    cb.VarCount = static_cast<int16_t>(startCount);
    errorFlag = 0;
    errorMessage.clear();
    const bool appendMode = startCount != 0;
    int highestIndex = 0;
    int32_t highestStart = 0;

    // The quick codebook of the syntax-test pass, when an earlier procedure of
    // the run left one; the study's own codebook otherwise.
    // A save of the codebook with its data files that a crash cut short is
    // finished before anything of the study is read.
    if (FileResult repaired = FinishInterruptedCommit(ResolvePath(base + ".cod", io.ProjectPath));
        !repaired) {
        errorFlag = -1;
        errorMessage = "The last change to this study could not be finished." + std::string(kCrLf) +
                       std::string(kCrLf) + repaired.Message;
        return false;
    }

    int fd = -1;
    std::string refusal;
    OpenResult opened = OpenResult::Missing;
    if (allowQuick && io.CurrentProcedure > 1 && io.SyntaxTestPass != 0) {
        opened = OpenForReading(ResolvePath(base + ".Qck", io.ProjectPath), fd, refusal);
    }
    if (opened != OpenResult::Opened) {
        opened = OpenForReading(ResolvePath(base + ".cod", io.ProjectPath), fd, refusal);
    }
    if (opened == OpenResult::NotAFile) {
        errorFlag = -1;
        errorMessage = refusal;
        return false;
    }
    if (opened != OpenResult::Opened) {
        errorFlag = -1;
        errorMessage =
            std::string(opened == OpenResult::Missing ? "Study not found." : "Bad path or file name.") +
            std::string(kCrLf) + std::string(kCrLf) + base + ".cod";
        return false;
    }

    std::string contents;
    const bool readOk = ReadAll(fd, contents);
    ::close(fd);

    const std::string readError = "An error occured while reading the study." + std::string(kCrLf) +
                                  std::string(kCrLf) + std::string(studyPath);
    if (!readOk) {
        errorFlag = -1;
        errorMessage = readError;
        return false;
    }

    bool overCapacity = false;
    bool numberError = false;
    ForEachLine(contents, [&](std::string_view line) {
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) return true;
        const CodebookKey key = KeyOf(TrimRightBlanks(line.substr(0, equals)));
        const std::string_view rest = line.substr(equals + 1);
        const int i = cb.VarCount;

        if (key == CodebookKey::Name) {
            if (cb.VarCount >= capacity) {
                overCapacity = true;
                return false;
            }
            ++cb.VarCount;
            cb.VarNames[cb.VarCount] = std::string(TrimBlanks(rest));
        } else if (key == CodebookKey::Format) {
            cb.VarFormats[i] = std::string(TrimBlanks(rest));
        } else if (key == CodebookKey::Question) {
            cb.VarQuestions[i] = std::string(TrimBlanks(rest));
        } else if (key == CodebookKey::Response) {
            cb.VarResponses[i] = std::string(TrimBlanks(rest));
        } else if (key == CodebookKey::StartingColumn) {
            if (appendMode) {
                // Appended variables are laid end to end after the existing
                // record; the file's own column is not used.
                cb.VarStartColumns[i] = cb.NextFreeColumn;
                highestIndex = i;
                const std::optional<int32_t> next = EndColumn(cb.NextFreeColumn, cb.VarFormats[i]);
                if (!next) {
                    numberError = true;
                    return false;
                }
                cb.NextFreeColumn = *next;
            } else {
                std::optional<int32_t> column = CLng(NumericValue(rest));
                if (!column) {
                    numberError = true;
                    return false;
                }
                cb.VarStartColumns[i] = *column;
                if (*column > highestStart) {
                    highestIndex = i;
                    highestStart = *column;
                }
            }
        } else {
            std::array<int16_t, kCodebookTableSize>* flags = nullptr;
            if (key == CodebookKey::MissingAllowed) {
                flags = &cb.VarMissingAllowedFlags;
            } else if (key == CodebookKey::CapsLock) {
                flags = &cb.VarCapsLockFlags;
            } else if (key == CodebookKey::AutoAdvance) {
                flags = &cb.VarAutoAdvanceFlags;
            }
            if (flags) {
                std::optional<int16_t> flag = CInt(NumericValue(rest));
                if (!flag) {
                    numberError = true;
                    return false;
                }
                (*flags)[i] = *flag;
            }
        }
        return true;
    });

    if (numberError) {
        errorFlag = -1;
        errorMessage = readError;
        return false;
    }
    // Every field lies within a record: its last column and the line end
    // after it within the 32-bit record length.
    for (int i = startCount + 1; i <= cb.VarCount; ++i) {
        if (cb.VarFormats[i].empty()) continue;
        const int64_t last = int64_t{cb.VarStartColumns[i]} + FieldWidth(cb.VarFormats[i]) - 1;
        if (last <= kMostRecordColumns) continue;
        errorFlag = -1;
        errorMessage = readError + std::string(kCrLf) + std::string(kCrLf) + "Variable " + IntegerText(i) +
                       " (" + cb.VarNames[i] + ") ends at column " + IntegerText(last) +
                       ": a data record holds at most " + IntegerText(kMostRecordColumns) + " columns.";
        return false;
    }

    // An append without any start column keeps the end of the existing record.
    if (!(appendMode && highestIndex == 0)) {
        const std::optional<int32_t> next =
            EndColumn(cb.VarStartColumns[highestIndex], cb.VarFormats[highestIndex]);
        if (!next) {
            errorFlag = -1;
            errorMessage = readError;
            return false;
        }
        cb.NextFreeColumn = *next;
    }
    errorFlag = 0;

    // Loading a shortened codebook without telling would let the next save
    // drop the remaining variables.
    if (overCapacity) {
        errorFlag = -1;
        errorMessage = TooManyVariablesMessage(capacity, studyPath);
    }
    return true;
}

} // namespace

void ReadCodeBook(int startCount, std::string_view studyPath, int16_t& errorFlag, std::string& errorMessage) {
    BusyScope busy;
    CodebookTables& cb = Codebook();
    CodebookContext& io = CodebookIo();
    if (!ReadCodebookTables(cb, true, startCount, studyPath, errorFlag, errorMessage)) return;
    io.VariableCount = cb.VarCount;
    io.StudyVariableCount = cb.VarCount;
    io.PreviewPageKind = 0;
    io.PreviewPageNumber = 1;
    io.ListFolder = io.ProjectPath;
}

void ReadCodeBookInto(CodebookTables& tables, std::string_view studyPath, int16_t& errorFlag,
                      std::string& errorMessage) {
    tables.VarCount = 0;
    tables.NextFreeColumn = 1;
    ReadCodebookTables(tables, false, 0, studyPath, errorFlag, errorMessage);
}

std::string CodebookFileText(CodebookTables& cb) {
    const CodebookContext& io = CodebookIo();
    std::string text;
    text += "Version: " + io.ProgramVersion + std::string(kCrLf);
    text += "Last Modified: " + FormatDate(Platform().clock->Now().date) + std::string(kCrLf);

    if (cb.VarCount > cb.VarCapacity) cb.VarCount = cb.VarCapacity;
    const int count = std::clamp<int>(cb.VarCount, 0, kCodebookTableSize - 1);
    for (int i = 1; i <= count; ++i) {
        std::string& question = cb.VarQuestions[i];
        std::replace(question.begin(), question.end(), '}', ')');
        std::replace(question.begin(), question.end(), '{', '(');
        if (cb.VarFormats[i].empty()) continue;
        text += kCrLf;
        text += "Name = " + OneLineText(cb.VarNames[i]) + std::string(kCrLf);
        text += "Format = " + OneLineText(cb.VarFormats[i]) + std::string(kCrLf);
        text += "StartingColumn =" + PrintNumber(cb.VarStartColumns[i]) + std::string(kCrLf);
        text += "Question = " + OneLineText(question) + std::string(kCrLf);
        text += "Response = " + OneLineText(cb.VarResponses[i]) + std::string(kCrLf);
        text += "MissingAllowed =" + PrintNumber(cb.VarMissingAllowedFlags[i]) + std::string(kCrLf);
        text += "CapsLock =" + PrintNumber(cb.VarCapsLockFlags[i]) + std::string(kCrLf);
        text += "AutoAdvance =" + PrintNumber(cb.VarAutoAdvanceFlags[i]) + std::string(kCrLf);
    }
    return text;
}

std::string CodebookPathOf(std::string_view path) {
    return WithoutCodEnding(path) + ".cod";
}

bool WriteCodeBook(std::string& path) {
    BusyScope busy;
    CodebookTables& cb = Codebook();
    const CodebookContext& io = CodebookIo();

    path = CodebookPathOf(path);
    const std::string text = CodebookFileText(cb);

    // Written whole to a temporary file and renamed over the old one, so a
    // failed save leaves the previous codebook as it was.
    const std::string resolved = ResolvePath(path, io.ProjectPath);
    FileResult result = ReplaceFile(resolved, text);
    if (!result) {
        MessageChannel& messages = Messages();
        messages.MessageText = "An error occured while saving the file.";
        // A codebook that is a link out of its folder is not written: the
        // user is told where it leads.
        std::string target;
        if (const FileResult linked = ResolveWriteTarget(resolved, target); !linked)
            messages.MessageText += std::string(kCrLf) + std::string(kCrLf) + linked.Message;
        messages.MessageTitle = "File Error";
        messages.MessageStyle = kStyleError;
        ShowMessage();
        cb.CodebookSaved = 0;
        return false;
    }
    cb.CodebookSaved = -1;
    cb.CodebookChanged = 0;
    return true;
}

FileResult StageCodeBook(std::string& path, SafeFileWriter& writer) {
    path = CodebookPathOf(path);
    if (FileResult r = writer.Open(ResolvePath(path, CodebookIo().ProjectPath)); !r) return r;
    return writer.Write(CodebookFileText(Codebook()));
}

namespace {

// The next name the renaming rule tries after `name`: "Q" -> "Q_2",
// "Q_9" -> "Q_10", "Q_99" -> "Q_100", "ABC_" -> "ABC_1", else "_2" appended.
// Letters keep their places: only digits after the last "_" change, or text
// is appended.
std::string NextNumberedName(const std::string& name) {
    // Positions below are counted from 1, as in the naming rule.
    const size_t length = name.size();
    if (length < 3) return name + "_2";
    const size_t found = name.find('_', length - 3);
    const size_t at = found == std::string::npos ? 0 : found + 1;
    if (at == length - 1 && IsDigit(name[length - 1]))
        return name.substr(0, at) + NumberToText(name[length - 1] - '0' + 1);
    if (at == length - 2 && IsDigit(name[length - 2]) && IsDigit(name[length - 1])) {
        const int number = (name[length - 2] - '0') * 10 + (name[length - 1] - '0');
        return name.substr(0, at) + NumberToText(number + 1);
    }
    if (at == length) return name + "1";
    return name + "_2";
}

// `key` (an upper-case name on the renaming chain of `name`) in the letters
// of `name`: the chain changes digits and appends, so every letter of the
// key stands where it stood in `name`.
std::string InCaseOf(const std::string& key, const std::string& name) {
    std::string out = key;
    for (size_t k = 0; k < std::min(key.size(), name.size()); ++k)
        if (UpperCaseChar(name[k]) == key[k]) out[k] = name[k];
    return out;
}

} // namespace

void MakeNamesUnique(int index) {
    MakeNamesUniqueIn(Codebook(), index);
}

void MakeNamesUniqueIn(CodebookTables& cb, int index) {
    const int count = std::clamp<int>(cb.VarCount, 0, kCodebookTableSize - 1);
    const int first = std::max(index, 0) + 1;

    // The names of the entries before the one being renamed, in capitals. A
    // name is compared with every earlier one, renamed and compared again
    // until it matches none; looking names up here makes that one step each.
    std::unordered_set<std::string> taken;
    for (int j = 1; j < std::min(first, count + 1); ++j)
        taken.insert(UpperCase(cb.VarNames[static_cast<size_t>(j)]));
    // Where the last search along a name's renaming chain ended. Names only
    // ever join `taken`, so every name on the chain up to there is still taken
    // and a later search from the same name may start there.
    std::unordered_map<std::string, std::string> chainEnd;
    std::vector<std::string> visited;

    for (int i = first; i <= count; ++i) {
        std::string& name = cb.VarNames[static_cast<size_t>(i)];
        if (name.empty()) continue;
        std::string key = UpperCase(name);
        if (taken.count(key) != 0) {
            visited.clear();
            std::string current = name;
            while (taken.count(key) != 0) {
                visited.push_back(key);
                auto end = chainEnd.find(key);
                if (end != chainEnd.end() && end->second != key) {
                    current = InCaseOf(end->second, current);
                    key = end->second;
                } else {
                    current = NextNumberedName(current);
                    key = UpperCase(current);
                }
            }
            for (const std::string& v : visited)
                chainEnd[v] = key;
            name = current;
        }
        taken.insert(std::move(key));
    }
}
