#pragma once
// One open-ended coding: the verbatim answers of a study's text fields, the
// word list of steps 1 and 2 (extraction, variations, exclusions, minimum
// percent, join/delete/exclude), the categories of step 3 with every
// record's codes, the record review and the category operations. Plain
// state with no window: the coder window shows it and calls it, tests drive
// it directly. Nothing here touches the program-wide codebook or settings,
// so the window may use it on its own thread while a run waits.
//
// Rows and category numbers are 1-based as the user sees them; a record's
// codes are its mark string of 256 bytes, byte j the code of the j-th
// category it is coded in (0: empty), bytes 251 to 256 unused.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/SafeFile.h"
#include "base/TaskControl.h"
#include "coding/CodingOptions.h"
#include "coding/WordLists.h"

inline constexpr int kMarkLength = 256;
inline constexpr int kMarkSlots = 250;
inline constexpr int kCategoryCapacity = 250;
inline constexpr const char* kOtherLabel = "<< other >>";

struct VerbatimField {
    int Start = 1; // first column, from 1
    int Width = 0;
};

// What a coding starts from: the procedure's data file and verbatim fields
// (read by the run from its codebook), the study folder for the word lists,
// the coding files' base and the options texts.
struct CodingSetup {
    std::string DataPath;
    std::vector<VerbatimField> Fields;
    std::string CodedVariableName;
    std::string CodedVariableQuestion;
    std::string StudyPath;          // the study coded (its codebook), never replaced by the coded study
    std::string ProjectPath;        // Exclude.txt and MODIFY.TXT live here
    std::string DefaultExcludePath; // the program folder's Exclude.txt
    std::string VerbatimFileBase;   // the .Vb1/.Vb2 files without extension
    bool Continue = false;          // continue the kept coding
    std::string DefaultOptions;     // the stored defaults of FREQUENCIES
    std::string ProcedureOptions;
    int OEArrow = 0;
};

struct CodingWord {
    std::string Text;
    float Frequency = 0;
    int16_t Flag = 0;
    uint8_t Status = 0; // 0 listed, 251 not chosen, 252 rare, 253 variation, 254 modifier, 255 excluded
};

struct CodingCategory {
    std::string Label;
    std::string Definition; // "/"-separated words, or a stamp
};

// The stamp of a code: Chr(254), its digits, Chr(254).
std::string CategoryStamp(int code);

// How the coder window was left.
enum class CodingOutcome { Open, Quit, StopForNow, Analyze };

// A found word in the record on display: 0-based start and length.
struct TextSpan {
    int64_t Start = 0;
    int64_t Length = 0;
};

class CodingSession {
public:
    // Reads the options and the data file, then extracts the words (a new
    // coding) or reads the coding files (a continued one). A failure (data
    // file missing, damaged coding files) comes back with its message.
    FileResult Load(const CodingSetup& setup);

    // --- words (steps 1 and 2) --------------------------------------------
    int WordCount() const { return wordCount_; }
    const std::vector<CodingWord>& WordTable() const { return words_; }
    const CodingWord& Word(int row) const { return words_[static_cast<size_t>(row - 1)]; }
    // The three cells of a word row: "  word", "12  ", "15.0%  ".
    std::array<std::string, 3> WordCells(int row) const;
    // The four lines of the statistics label.
    std::string InfoText() const;
    std::string DisplayedWordsText() const; // "(37 words)"
    std::string MinimumPercentText() const; // "5"

    int SortMode() const { return sortMode_; }
    void ChangeSort(int mode); // 1 alphabetic, 2 frequency
    void ChangeMinimumPercent(std::string_view text);
    // Step 1 commands on the highlighted rows (ascending). False: refused
    // (the window beeps) and nothing changed.
    bool JoinWords(const std::vector<int>& rows);
    void DeleteWords(const std::vector<int>& rows);
    bool ExcludeWords(const std::vector<int>& rows);

    // --- categories (step 3) ----------------------------------------------
    // Forms the categories from the chosen rows (none: every listed word),
    // codes every record, saves the word lists and the coding files. With a
    // control the coding of the records reports its progress, and a stop
    // request there puts the session back as it was (nothing formed or
    // saved; the result then says "Stopped.").
    FileResult FormCategories(const std::vector<int>& chosenRows, TaskControl* control = nullptr);
    int CategoryCount() const { return static_cast<int>(categories_.size()); }
    const std::vector<CodingCategory>& Categories() const { return categories_; }
    // A label typed in the grid; characters that would break the value
    // labels or the coding files ("^", "=", Chr(255)) become blanks.
    void SetLabel(int row, std::string_view label);
    int OtherCategoryCode() const { return otherCode_; }
    bool AutomaticOther() const { return options_.AutomaticOther; }

    int RecordCount() const { return recordCount_; }
    // The record's verbatim text as stored (fields joined by one blank).
    const std::string& Verbatim(int record) const { return verbatims_[static_cast<size_t>(record - 1)]; }
    std::string_view Marks(int record) const;
    // The codes a record holds, in mark order.
    std::vector<int> CodesOf(int record) const;
    void SetMarks(int record, std::string_view marks);

    // Category operations; each returns false (with `message` when there is
    // one to show) when it refused and changed nothing.
    bool InsertCategory(int row, std::string& message);
    bool DeleteCategory(int row);
    bool JoinCategories(int from, int into);
    bool NetCategories(int sub, int net);
    bool MoveCategory(int from, int to);

    // --- record review ----------------------------------------------------
    int CurrentRecord = 0;
    int LastShownRecord = 1;
    bool ShowRecordOnce = false;
    std::vector<int16_t> Checks; // per category: -1 checked for the record on display
    // Writes the check marks into the displayed record's codes.
    void CommitChecks();
    // The check marks of the displayed record from its codes.
    void DisplayCheckMarks();
    // Moves the review (1 forward, -1 back) from the displayed record to the
    // next record to show; `highlighted` are the highlighted rows (words
    // outside step 3, categories in it); `categorySelected` asks for records
    // coded in a highlighted category. Returns the spans to set bold.
    std::vector<TextSpan> FillContext(int direction, bool step3, const std::vector<int>& highlighted,
                                      bool categorySelected);
    // Goes to the typed record number (nothing for a bad one): false.
    bool GoToRecord(std::string_view typed, bool step3, const std::vector<int>& highlighted,
                    bool categorySelected, std::vector<TextSpan>& spans);

    // --- files ------------------------------------------------------------
    FileResult WriteInfo() const;
    FileResult ReadInfo();
    const CodingSetup& Setup() const { return setup_; }
    const CodingOptions& Options() const { return options_; }
    const WordList& ExclusionList() const { return exclude_; }
    const WordList& ModifierList() const { return modify_; }
    bool Continued() const { return setup_.Continue; }
    bool CategoriesFormed() const { return formed_; }

    CodingOutcome Outcome = CodingOutcome::Open;
    std::string ChosenFileBase; // "Save Coded File As" (handling 1)

    // Counts of the hidden groups behind the listed words.
    int BelowMinimumCount = 0;
    int VariationCount = 0;
    int ModifyWordCount = 0;
    int ExcludedWordCount = 0;
    float ResponseCount = 0;
    float TotalWords = 0;
    float MinimumPercent = 0;

private:
    FileResult ReadDataFile();
    void Blast();
    void DoSort(int count);
    void SortWords();
    void FoldVariations();
    // False when the control asked it to stop.
    bool CodeRecords(TaskControl* control = nullptr);
    void DeleteOldValue(int row, int replacement);
    void EnsureOtherRow();
    uint8_t* MarksOf(int record) { return marks_.data() + static_cast<size_t>(record - 1) * kMarkLength; }
    const uint8_t* MarksOf(int record) const {
        return marks_.data() + static_cast<size_t>(record - 1) * kMarkLength;
    }
    std::vector<TextSpan> Search(int direction, bool step3, const std::vector<int>& highlighted,
                                 bool categorySelected);
    std::vector<std::string> ContextLists(bool step3, const std::vector<int>& highlighted, int record) const;

    CodingSetup setup_;
    CodingOptions options_;
    WordList exclude_;
    WordList modify_;
    std::vector<std::string> verbatims_;
    int recordCount_ = 0;
    int dataRecordCount_ = 0;
    std::vector<CodingWord> words_;
    int wordCount_ = 0;
    int sortMode_ = 2;
    std::vector<CodingCategory> categories_;
    int otherCode_ = 251;
    std::vector<uint8_t> marks_;
    bool formed_ = false;
    std::string contextWords_;
};
