/*
 * Reads the answers of a data file, counts their words, turns chosen words into categories and
 * codes the records with them. A code is the 1-based row of its category, so the editing methods
 * change the record marks, categories_, Checks and otherCode_ together. In words_ the entries in
 * view are the first wordCount_; a non-zero Status makes DoSort put an entry behind those with
 * zero. During review, Checks is the working copy of the current record's marks, and CommitChecks
 * has to run before CurrentRecord moves.
 */
#include "coding/CodingSession.h"
#include "base/TrimText.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"

namespace {

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

// Pads with zeros so that comparing texts gives the order of the numbers: 42 becomes "0000042".
// This holds for values from 0 to 9999999, the range DoSort relies on.
std::string SevenDigits(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%07ld", static_cast<long>(value));
    return buffer;
}

// The "/"-separated pieces of a definition: the first always (even empty),
// then one more while text is left after a "/".
std::vector<std::string> Pieces(std::string_view text) {
    std::vector<std::string> pieces;
    size_t slash = text.find('/');
    pieces.emplace_back(text.substr(0, slash));
    // A "/" at the very end adds no piece, but two in a row do: "a/" gives one piece, "a//b" gives
    // "a", an empty one and "b".
    while (slash != std::string_view::npos && slash + 1 < text.size()) {
        text = text.substr(slash + 1);
        slash = text.find('/');
        pieces.emplace_back(text.substr(0, slash));
    }
    return pieces;
}

// Zero marks a free slot, so it is never reported as a code; without that test a record with a
// free slot would seem to hold code 0.
bool HasCode(const uint8_t* marks, int code) {
    return code > 0 && std::find(marks, marks + kMarkSlots, static_cast<uint8_t>(code)) != marks + kMarkSlots;
}

bool AllEmpty(const uint8_t* marks) {
    return std::all_of(marks, marks + kMarkSlots, [](uint8_t c) { return c == 0; });
}

// Keeps a code from standing twice in a record. When no slot is free the new code is dropped
// without notice.
void PutCode(uint8_t* marks, int code) {
    if (HasCode(marks, code)) return;
    uint8_t* slot = std::find(marks, marks + kMarkSlots, uint8_t{0});
    if (slot != marks + kMarkSlots) *slot = static_cast<uint8_t>(code);
}

} // namespace

// The mark at both ends makes the number exact when a stamp is searched for inside a joined
// definition: the stamp of 1 is not found in the stamp of 12.
std::string CategoryStamp(int code) {
    return "\xFE" + std::to_string(code) + "\xFE";
}

// The procedure's options are applied after the defaults and so override them. Automatic "other"
// coding starts on for a new session and off for a continued one, unless an AO option says
// otherwise. A new session gets empty marks and a fresh word count; a continued one takes its
// categories and marks from the coding files and skips the word count.
FileResult CodingSession::Load(const CodingSetup& setup) {
    setup_ = setup;
    options_ = CodingOptions{};
    options_.AutomaticOther = !setup.Continue;
    LoadOEOptions(setup.DefaultOptions, options_);
    LoadOEOptions(setup.ProcedureOptions, options_);
    MinimumPercent = options_.MinimumPercent;
    Outcome = CodingOutcome::Open;
    CurrentRecord = 0;
    LastShownRecord = 1;
    ShowRecordOnce = false;
    categories_.clear();
    Checks.clear();
    otherCode_ = 251;
    formed_ = false;
    if (FileResult r = ReadDataFile(); !r) return r;
    if (setup.Continue) {
        if (FileResult r = ReadInfo(); !r) return r;
        formed_ = true;
        return FileResult{};
    }
    recordCount_ = dataRecordCount_;
    marks_.assign(static_cast<size_t>(recordCount_) * kMarkLength, 0);
    Blast();
    return FileResult{};
}

FileResult CodingSession::ReadDataFile() {
    std::string data;
    if (!ReadWholeFile(setup_.DataPath, data))
        return FileFailure("The data file " + setup_.DataPath + " could not be read.");
    const size_t firstEnd = data.find_first_of("\r\n");
    // The first line sets the length for the whole file, with 2 added for CR LF. An 80-character
    // first line gives 82, so 820 bytes hold 10 records.
    const int64_t recordLength =
        static_cast<int64_t>(firstEnd == std::string::npos ? data.size() : firstEnd) + 2;

    // Records up to the end mark of the last 4096-byte block, or to its last
    // line feed.
    const int64_t length = static_cast<int64_t>(data.size());
    const int64_t lastBlock = std::max<int64_t>(length > 0 ? (length - 1) / 4096 + 1 : 1, 1);
    const int64_t blockStart = (lastBlock - 1) * 4096;
    const std::string_view block = blockStart < length
                                       ? std::string_view(data).substr(static_cast<size_t>(blockStart), 4096)
                                       : std::string_view();
    int64_t end = 0;
    if (const size_t z = block.find('\x1A'); z != std::string_view::npos) {
        end = static_cast<int64_t>(z);
    } else if (const size_t lf = block.rfind('\n'); lf != std::string_view::npos) {
        end = static_cast<int64_t>(lf) + 1;
    }
    // For 5000 bytes ending in a line feed there are 2 blocks; the line feed is at offset 903 of
    // the second, so end is 904 and bytes is 904 + 4096 = 5000. With neither an end mark nor a
    // line feed the last block adds nothing. The division below drops a partial record.
    const int64_t bytes = end + 4096 * (lastBlock - 1);
    dataRecordCount_ = static_cast<int>(bytes / recordLength);

    verbatims_.assign(static_cast<size_t>(dataRecordCount_), std::string());
    for (int r = 0; r < dataRecordCount_; ++r) {
        const size_t start = static_cast<size_t>(r) * static_cast<size_t>(recordLength);
        size_t stop = data.find('\r', start);
        if (stop == std::string::npos) stop = data.size();
        const std::string_view record = std::string_view(data).substr(start, stop - start);
        std::string& response = verbatims_[static_cast<size_t>(r)];
        // Fields are joined in set-up order with one blank between them, after their trailing
        // blanks are cut; an empty field adds no blank. A field that starts beyond the record's
        // end counts as empty.
        for (const VerbatimField& f : setup_.Fields) {
            std::string_view piece;
            if (f.Start >= 1 && static_cast<size_t>(f.Start - 1) < record.size())
                piece = record.substr(static_cast<size_t>(f.Start - 1),
                                      static_cast<size_t>(std::max(f.Width, 0)));
            const size_t last = piece.find_last_not_of(' ');
            piece = last == std::string_view::npos ? std::string_view() : piece.substr(0, last + 1);
            if (response.empty()) {
                response = std::string(piece);
            } else if (!piece.empty()) {
                response += ' ';
                response += piece;
            }
        }
    }
    return FileResult{};
}

// Builds the word list in a fixed order: count words per response, mark list words, sort
// alphabetically, fold variations, hide rare words, then sort by frequency. Folding looks only at
// near neighbours, so it needs the alphabetical sort, and the minimum must be applied after it
// because folding raises frequencies.
void CodingSession::Blast() {
    words_.clear();
    wordCount_ = 0;
    const std::string project = setup_.ProjectPath;
    exclude_ = LoadWordList(JoinPath(project, "Exclude.txt"), JoinPath(project, "EXCLUDE.BAK"),
                            setup_.DefaultExcludePath);
    modify_ = LoadWordList(JoinPath(project, "MODIFY.TXT"), JoinPath(project, "MODIFY.BAK"));
    ResponseCount = 0;

    // Maps a word to its position in words_. The positions hold only while words are appended, so
    // the map must not be used after the sort.
    std::unordered_map<std::string, int> index;
    std::vector<int> countedFor; // the record a word was last counted for
    std::string response;
    for (int r = 1; r <= recordCount_; ++r) {
        response = verbatims_[static_cast<size_t>(r - 1)];
        if (IsBlank(response)) continue;
        ResponseCount += 1;
        PurifyVerb(response);
        EliminateExclusions(response, exclude_.Words);
        if (options_.JoinModifiers) JoinModifierWords(response, modify_.Words);
        size_t at = 0;
        while (true) {
            at = response.find_first_not_of(' ', at);
            if (at == std::string::npos) break;
            size_t end = response.find(' ', at);
            if (end == std::string::npos) end = response.size();
            std::string word = response.substr(at, end - at);
            at = end;
            auto found = index.find(word);
            if (found != index.end()) {
                const int i = found->second;
                // Frequency counts responses, not occurrences: a word used three times in one
                // answer adds 1.
                if (countedFor[static_cast<size_t>(i)] != r) {
                    words_[static_cast<size_t>(i)].Frequency += 1;
                    countedFor[static_cast<size_t>(i)] = r;
                }
                continue;
            }
            if (word.front() == '\'') continue;
            // The position is taken from the size before the word is appended, and the map copies
            // the text before it is moved away below.
            index.emplace(word, static_cast<int>(words_.size()));
            countedFor.push_back(r);
            words_.push_back(CodingWord{std::move(word), 1, 0, 0});
        }
    }

    // Joined modifier pairs become "not good"; then the list words are marked.
    const std::unordered_set<std::string> excluded(exclude_.Words.begin(), exclude_.Words.end());
    const std::unordered_set<std::string> modifiers(modify_.Words.begin(), modify_.Words.end());
    ExcludedWordCount = 0;
    ModifyWordCount = 0;
    TotalWords = 0;
    for (CodingWord& w : words_) {
        // A null inside a word kept its parts together while the response was split at blanks, so
        // it may become a blank only now.
        std::replace(w.Text.begin(), w.Text.end(), '\0', ' ');
        w.Text = Trim(w.Text);
        w.Flag = 0;
        w.Status = 0;
        if (excluded.count(w.Text) != 0) w.Status = 255;
        // A word on both lists ends as a modifier, because this test overwrites the 255 set just
        // before. TotalWords then adds only words on neither list.
        if (modifiers.count(w.Text) != 0) w.Status = 254;
        if (w.Status == 255) ++ExcludedWordCount;
        if (w.Status == 254) ++ModifyWordCount;
        if (w.Status == 0) TotalWords += w.Frequency;
    }

    sortMode_ = 1;
    DoSort(static_cast<int>(words_.size()));
    // The sort has put Status 254 and 255 behind the plain words, so cutting the count leaves
    // exactly the plain words in view.
    wordCount_ = static_cast<int>(words_.size()) - ExcludedWordCount - ModifyWordCount;
    for (int i = 0; i < wordCount_; ++i)
        words_[static_cast<size_t>(i)].Status = 0;
    FoldVariations();

    BelowMinimumCount = 0;
    // The minimum is a share of the non-blank responses: 2 percent of 150 is 3, so a word found in
    // 2 responses is hidden and one found in 3 stays.
    const float threshold = static_cast<float>(MinimumPercent / 100.0 * ResponseCount);
    for (int i = 0; i < wordCount_; ++i) {
        CodingWord& w = words_[static_cast<size_t>(i)];
        // Folded words are skipped here since VariationCount already covers them; counting them
        // again would cut too much from wordCount_ below.
        if (w.Status == 0 && w.Frequency < threshold) {
            w.Status = 252;
            ++BelowMinimumCount;
        }
    }
    sortMode_ = 2;
    DoSort(wordCount_);
    wordCount_ -= VariationCount + BelowMinimumCount;
}

// Compares a word with the three that follow it and adds the frequency of a match to the earlier
// one. The folded entry stays in words_ with Status 253 and is not used as a base or folded again.
// A response that holds both forms is counted in both frequencies, so the sum can exceed the
// number of responses.
void CodingSession::FoldVariations() {
    VariationCount = 0;
    for (int u = 0; u + 1 < wordCount_; ++u) {
        CodingWord& base = words_[static_cast<size_t>(u)];
        if (base.Status == 253) continue;
        const std::string compare = NormaliseCompareWord(base.Text);
        for (int v = u + 1; v <= u + 3 && v < wordCount_; ++v) {
            CodingWord& other = words_[static_cast<size_t>(v)];
            if (other.Status == 253) continue;
            if (other.Text == compare || CheckVariations(other.Text, compare)) {
                other.Status = 253;
                base.Frequency += other.Frequency;
                ++VariationCount;
            }
        }
    }
}

// Sorts only the first count entries and leaves the rest in place, which keeps the hidden and list
// words behind wordCount_ undisturbed. Mode 1 orders by text, mode 2 by falling frequency and then
// by text.
void CodingSession::DoSort(int count) {
    count = std::clamp(count, 0, static_cast<int>(words_.size()));
    std::vector<std::string> keys(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const CodingWord& w = words_[static_cast<size_t>(i)];
        std::string& key = keys[static_cast<size_t>(i)];
        // Status leads the key, and std::string compares characters as unsigned, so 251 to 255
        // come after 0 whatever the sort mode.
        key.assign(1, static_cast<char>(w.Status));
        if (sortMode_ == 1) {
            key += w.Text;
            key += SevenDigits(w.Frequency);
        } else {
            // Subtracting turns a rising text order into a falling frequency: 12 gives 9999987 and
            // 3 gives 9999996, so the word with 12 comes first.
            key += SevenDigits(9999999 - static_cast<double>(w.Frequency));
            key += w.Text;
        }
    }
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Keys are unique (a word is listed once), so any sort gives the order
    // of the shell sort over the same keys.
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
        return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
    });
    std::vector<CodingWord> sorted;
    sorted.reserve(static_cast<size_t>(count));
    for (int i : order)
        sorted.push_back(std::move(words_[static_cast<size_t>(i)]));
    std::move(sorted.begin(), sorted.end(), words_.begin());
}

// Status is cleared first because it leads the sort key; a value left from an earlier step would
// push a listed word to the end.
void CodingSession::SortWords() {
    for (int i = 0; i < wordCount_; ++i)
        words_[static_cast<size_t>(i)].Status = 0;
    DoSort(wordCount_);
}

void CodingSession::ChangeSort(int mode) {
    sortMode_ = mode == 1 ? 1 : 2;
    SortWords();
}

void CodingSession::ChangeMinimumPercent(std::string_view text) {
    // Takes the words hidden by the old minimum back into view, so a lower minimum can list them
    // again. It relies on them standing directly behind the listed words, where sorting by Status
    // 252 put them.
    wordCount_ += BelowMinimumCount;
    BelowMinimumCount = 0;
    for (int i = 0; i < wordCount_; ++i)
        words_[static_cast<size_t>(i)].Status = 0;
    MinimumPercent = static_cast<float>(Val(text));
    const float threshold = static_cast<float>(MinimumPercent / 100.0 * ResponseCount);
    for (int i = 0; i < wordCount_; ++i) {
        CodingWord& w = words_[static_cast<size_t>(i)];
        if (w.Frequency < threshold) {
            w.Status = 252;
            ++BelowMinimumCount;
        }
    }
    sortMode_ = 2;
    DoSort(wordCount_);
    wordCount_ -= BelowMinimumCount;
    if (wordCount_ == 0 && BelowMinimumCount > 0) {
        // The most frequent word stays listed.
        wordCount_ = 1;
        --BelowMinimumCount;
    }
}

std::array<std::string, 3> CodingSession::WordCells(int row) const {
    const CodingWord& w = Word(row);
    const double percent = ResponseCount > 0 ? static_cast<double>(w.Frequency) / ResponseCount * 100.0 : 0.0;
    return {"  " + w.Text, Format(w.Frequency, "####0") + "  ",
            Format(static_cast<float>(percent), "###.0") + "%  "};
}

std::string CodingSession::InfoText() const {
    std::string text = "Records =" + StrSingle(static_cast<float>(recordCount_)) + "\n";
    text += "Responses =" + StrSingle(ResponseCount) + "\n";
    text += "Total Words =" + StrSingle(TotalWords);
    // No response: no quotient to show.
    if (ResponseCount > 0)
        text += "\nWords Per Response = " + Format(static_cast<float>(TotalWords / ResponseCount), "##0.0");
    return text;
}

std::string CodingSession::DisplayedWordsText() const {
    return "(" + std::to_string(wordCount_) + " words)";
}

std::string CodingSession::MinimumPercentText() const {
    return Trim(StrSingle(MinimumPercent));
}

// Expects rows in rising order without duplicates; only the first is range-checked. Rows 2, 5 and
// 7 merge into row 2, whose text becomes the three texts joined by "/", which CodeRecords later
// treats as alternatives. The last listed row is refused as the first one, since no row follows it
// to be joined.
bool CodingSession::JoinWords(const std::vector<int>& rows) {
    if (rows.empty() || rows.front() < 1 || rows.front() >= wordCount_) return false;
    const int first = rows.front();
    CodingWord& joined = words_[static_cast<size_t>(first - 1)];
    for (size_t i = 1; i < rows.size(); ++i) {
        const CodingWord& w = Word(rows[i]);
        joined.Text += "/" + w.Text;
        joined.Frequency += w.Frequency;
        if (joined.Flag != 0 || w.Flag != 0) joined.Flag = -1;
    }
    // Erasing from the highest row down keeps the lower row numbers valid.
    for (size_t i = rows.size(); i-- > 1;) {
        words_.erase(words_.begin() + (rows[i] - 1));
        --wordCount_;
    }
    if (sortMode_ == 2) SortWords();
    return true;
}

// Works from the last row back, so rows must be in rising order for the remaining numbers to stay
// right. Rows outside the list are skipped.
void CodingSession::DeleteWords(const std::vector<int>& rows) {
    for (size_t i = rows.size(); i-- > 0;) {
        const int row = rows[i];
        if (row < 1 || row > wordCount_) continue;
        TotalWords -= Word(row).Frequency;
        words_.erase(words_.begin() + (row - 1));
        --wordCount_;
    }
}

bool CodingSession::ExcludeWords(const std::vector<int>& rows) {
    // The list never grows beyond its room: a command that does not fit is
    // refused whole.
    const size_t room = static_cast<size_t>(std::max(exclude_.Capacity, 0));
    if (exclude_.Words.size() >= room || exclude_.Words.size() + rows.size() > room) return false;
    // The texts are copied in a first pass while the row numbers still hold; the second pass moves
    // the words and shifts the rows.
    for (int row : rows) {
        if (row < 1 || row > wordCount_) continue;
        exclude_.Words.push_back(Word(row).Text);
        ++ExcludedWordCount;
    }
    for (size_t i = rows.size(); i-- > 0;) {
        const int row = rows[i];
        if (row < 1 || row > wordCount_) continue;
        CodingWord w = std::move(words_[static_cast<size_t>(row - 1)]);
        TotalWords -= w.Frequency;
        words_.erase(words_.begin() + (row - 1));
        w.Status = 255;
        // The word is kept at the very end of words_, outside wordCount_, so it leaves the view
        // but not the table.
        words_.push_back(std::move(w));
        --wordCount_;
    }
    return true;
}

// Makes category k from row k of the word list, in the order the user had it sorted. If no valid
// row is chosen, the whole list is used. With 40 words and rows 2 and 5 chosen there are 2
// categories and the other code is 3.
FileResult CodingSession::FormCategories(const std::vector<int>& chosenRows, TaskControl* control) {
    const int rememberedSort = sortMode_;
    // What a stop puts back.
    const std::vector<CodingWord> wordsBefore = control ? words_ : std::vector<CodingWord>{};
    const int wordCountBefore = wordCount_;
    const int otherCodeBefore = otherCode_;
    const std::vector<CodingCategory> categoriesBefore =
        control ? categories_ : std::vector<CodingCategory>{};
    const std::vector<uint8_t> marksBefore = control ? marks_ : std::vector<uint8_t>{};
    int count = 0;
    std::vector<bool> chosen(static_cast<size_t>(wordCount_), false);
    for (int row : chosenRows)
        if (row >= 1 && row <= wordCount_) chosen[static_cast<size_t>(row - 1)] = true;
    for (int i = 0; i < wordCount_; ++i) {
        CodingWord& w = words_[static_cast<size_t>(i)];
        // Status 251 makes the sorts below put the unchosen words behind the chosen ones, so that
        // setting wordCount_ to count keeps just the chosen.
        w.Status = chosen[static_cast<size_t>(i)] ? 0 : 251;
        w.Flag = chosen[static_cast<size_t>(i)] ? 1 : 0;
        if (chosen[static_cast<size_t>(i)]) ++count;
    }
    if (count == 0) {
        for (int i = 0; i < wordCount_; ++i) {
            words_[static_cast<size_t>(i)].Status = 0;
            words_[static_cast<size_t>(i)].Flag = 1;
        }
        count = wordCount_;
    }
    // At most 249 word categories, so the other category's code fits in 250;
    // the most frequent of the chosen words are kept.
    constexpr int kMostWordCategories = kCategoryCapacity - 1;
    if (count > kMostWordCategories) {
        sortMode_ = 2;
        DoSort(wordCount_);
        wordCount_ = kMostWordCategories;
        count = kMostWordCategories;
    }
    sortMode_ = 1;
    DoSort(wordCount_);
    wordCount_ = count;
    otherCode_ = count + 1;
    if (rememberedSort != 1) {
        sortMode_ = rememberedSort;
        SortWords();
    }

    categories_.clear();
    for (int i = 0; i < count; ++i) {
        const std::string& text = words_[static_cast<size_t>(i)].Text;
        // The word serves as both label and definition; a joined word such as "price/cost" thus
        // becomes a definition with two pieces.
        categories_.push_back(CodingCategory{text, text});
    }
    if (!CodeRecords(control)) {
        words_ = wordsBefore;
        wordCount_ = wordCountBefore;
        sortMode_ = rememberedSort;
        otherCode_ = otherCodeBefore;
        categories_ = categoriesBefore;
        marks_ = marksBefore;
        return FileFailure("Stopped.");
    }
    Checks.assign(categories_.size(), 0);
    formed_ = true;
    FileResult saved = SaveWordList(exclude_);
    // The calls stand in the if's initialiser, so they run even after an earlier save has failed,
    // and the first failure is the one returned.
    if (FileResult r = SaveWordList(modify_); saved && !r) saved = r;
    if (FileResult r = WriteInfo(); saved && !r) saved = r;
    // Record 0 stands before the first one. It makes the next forward step land on record 1 and
    // keeps FillContext from committing the cleared Checks to a record.
    CurrentRecord = 0;
    return saved;
}

// Rebuilds the marks from nothing, so codes set by hand are lost. Answers are cleaned as in Blast,
// apart from joining modifiers, before the definitions are searched for in them. It returns false
// only when a stop is requested, leaving partly filled marks for FormCategories to restore.
bool CodingSession::CodeRecords(TaskControl* control) {
    std::vector<std::vector<VariationMatcher>> matchers;
    for (const CodingCategory& c : categories_) {
        std::vector<VariationMatcher> pieces;
        for (std::string& piece : Pieces(c.Definition))
            pieces.emplace_back(NormaliseCompareWord(std::move(piece)));
        matchers.push_back(std::move(pieces));
    }
    bool needOther = false;
    std::string response;
    marks_.assign(static_cast<size_t>(recordCount_) * kMarkLength, 0);
    for (int r = 1; r <= recordCount_; ++r) {
        // True for records 1, 1025, 2049 and so on, so progress and the stop request are looked at
        // once per 1024 records.
        if (control != nullptr && (r & 1023) == 1) {
            control->ReportProgress(r - 1, recordCount_);
            if (control->StopRequested()) return false;
        }
        response = verbatims_[static_cast<size_t>(r - 1)];
        if (IsBlank(response)) continue;
        PurifyVerb(response);
        EliminateExclusions(response, exclude_.Words);
        uint8_t* marks = MarksOf(r);
        int next = 0;
        // Codes are filled in rising order until the slots run out, and one matching piece is
        // enough, so a category is entered at most once per record.
        for (size_t k = 0; k < matchers.size() && next < kMarkSlots; ++k) {
            for (const VariationMatcher& m : matchers[k]) {
                if (m.FoundIn(response)) {
                    marks[next++] = static_cast<uint8_t>(k + 1);
                    break;
                }
            }
        }
        // A blank answer was skipped above and stays uncoded; only an answer with text that
        // matched no category gets the other code.
        if (next == 0 && options_.AutomaticOther) {
            marks[0] = static_cast<uint8_t>(otherCode_);
            needOther = true;
        }
    }
    // The new row must get the number already written to the records, which holds because
    // FormCategories set otherCode_ to one past the last category. If no record needed it, the
    // code stays reserved without a row.
    if (needOther) categories_.push_back(CodingCategory{kOtherLabel, CategoryStamp(otherCode_)});
    return true;
}

// The replaced characters are separators elsewhere: "^" and "=" in the value labels, 0xFF and line
// ends in the .Vb1 file.
void CodingSession::SetLabel(int row, std::string_view label) {
    if (row < 1 || row > CategoryCount()) return;
    std::string clean(label);
    for (char& c : clean)
        if (c == '^' || c == '=' || c == '\xFF' || c == '\r' || c == '\n') c = ' ';
    categories_[static_cast<size_t>(row - 1)].Label = clean;
}

std::string_view CodingSession::Marks(int record) const {
    return std::string_view(reinterpret_cast<const char*>(MarksOf(record)), kMarkLength);
}

// Returns the codes in slot order, skipping the gaps that DeleteOldValue can leave between them.
std::vector<int> CodingSession::CodesOf(int record) const {
    std::vector<int> codes;
    const uint8_t* marks = MarksOf(record);
    for (int p = 0; p < kMarkSlots; ++p)
        if (marks[p] != 0) codes.push_back(marks[p]);
    return codes;
}

// The record is cleared before the copy, so marks must not be a view of this same record, or only
// zeros would be copied. Bytes past kMarkSlots are ignored.
void CodingSession::SetMarks(int record, std::string_view marks) {
    uint8_t* to = MarksOf(record);
    std::fill(to, to + kMarkLength, uint8_t{0});
    std::copy_n(marks.begin(), std::min<size_t>(marks.size(), kMarkSlots), to);
}

namespace {

// A category whose definition is a stamp (the other category, an inserted one).
bool IsStamp(const std::string& definition) {
    return !definition.empty() && definition.front() == '\xFE';
}

} // namespace

// Adds the missing row for the other code once a record carries it. This is possible only while
// that code is one past the last category, since a new row is appended at the end. Checks grows
// with it to keep one entry per category.
void CodingSession::EnsureOtherRow() {
    if (!options_.AutomaticOther || otherCode_ != CategoryCount() + 1 || otherCode_ > kCategoryCapacity)
        return;
    for (int r = 1; r <= recordCount_; ++r) {
        if (HasCode(MarksOf(r), otherCode_)) {
            categories_.push_back(CodingCategory{kOtherLabel, CategoryStamp(otherCode_)});
            Checks.push_back(0);
            return;
        }
    }
}

// Makes room at row by raising the codes from there on: inserting at 3 turns 3 into 4 and 4 into
// 5. The capacity test comes first, so a refused call changes nothing and the raised codes stay
// within a byte. message is set only when there is no room, not for a bad row.
bool CodingSession::InsertCategory(int row, std::string& message) {
    if (row < 1 || row > CategoryCount()) return false;
    if (CategoryCount() >= kCategoryCapacity || (otherCode_ >= row && otherCode_ >= kCategoryCapacity)) {
        message = "There is no room for another category.";
        return false;
    }
    if (otherCode_ >= row) ++otherCode_;
    for (int r = 1; r <= recordCount_; ++r) {
        uint8_t* marks = MarksOf(r);
        for (int p = 0; p < kMarkSlots; ++p)
            if (marks[p] != 0 && marks[p] >= row) ++marks[p];
    }
    categories_.insert(categories_.begin() + (row - 1), CodingCategory{std::string(), CategoryStamp(row)});
    Checks.insert(Checks.begin() + (row - 1), int16_t{0});
    // The other category's stamp holds its own number, so it is written anew after the shift;
    // DeleteCategory and JoinCategories recognise the category by it.
    if (options_.AutomaticOther && otherCode_ <= CategoryCount() &&
        IsStamp(categories_[static_cast<size_t>(otherCode_ - 1)].Definition))
        categories_[static_cast<size_t>(otherCode_ - 1)].Definition = CategoryStamp(otherCode_);
    return true;
}

// Removes a category row and renumbers the marks. replacement is given in the numbering after the
// removal, and 0 clears the code; callers must have adjusted otherCode_ already. For row 3 with
// replacement 2, the marks 2, 3, 5 become 2, 0, 4: the 3 turns into a second 2 and is cleared.
void CodingSession::DeleteOldValue(int row, int replacement) {
    for (int r = 1; r <= recordCount_; ++r) {
        uint8_t* marks = MarksOf(r);
        // Records without codes are passed over, so the step below gives the other code only to
        // records that lost their last code here.
        if (AllEmpty(marks)) continue;
        for (int p = 0; p < kMarkSlots; ++p) {
            int c = marks[p];
            if (c == 0) continue;
            if (c > row)
                c -= 1;
            else if (c == row)
                c = replacement;
            marks[p] = static_cast<uint8_t>(c);
            // Only earlier slots are searched; they are already renumbered, so old and new codes
            // are not confused.
            if (c != 0 && std::find(marks, marks + p, static_cast<uint8_t>(c)) != marks + p) marks[p] = 0;
        }
        if (AllEmpty(marks) && options_.AutomaticOther) marks[0] = static_cast<uint8_t>(otherCode_);
    }
    categories_.erase(categories_.begin() + (row - 1));
    if (static_cast<size_t>(row - 1) < Checks.size()) Checks.erase(Checks.begin() + (row - 1));
    if (options_.AutomaticOther && otherCode_ >= 1 && otherCode_ <= CategoryCount() &&
        IsStamp(categories_[static_cast<size_t>(otherCode_ - 1)].Definition))
        categories_[static_cast<size_t>(otherCode_ - 1)].Definition = CategoryStamp(otherCode_);
    EnsureOtherRow();
}

// Deleting the other category switches automatic coding off before the marks change; otherwise
// DeleteOldValue would hand the emptied records the other code again.
bool CodingSession::DeleteCategory(int row) {
    if (row < 1 || row > CategoryCount()) return false;
    if (categories_[static_cast<size_t>(row - 1)].Definition.find(CategoryStamp(otherCode_)) !=
        std::string::npos)
        options_.AutomaticOther = false;
    if (otherCode_ >= row) --otherCode_;
    DeleteOldValue(row, 0);
    return true;
}

bool CodingSession::JoinCategories(int from, int into) {
    const int count = CategoryCount();
    // A category dropped on itself would vanish while its records keep its
    // code: refused, the command keeps waiting.
    if (from < 1 || from > count || into < 1 || into > count || from == into) return false;
    CodingCategory& target = categories_[static_cast<size_t>(into - 1)];
    const CodingCategory& source = categories_[static_cast<size_t>(from - 1)];
    const std::string otherStamp = CategoryStamp(otherCode_);
    // The other category keeps its own label when something is joined into it; a different target
    // gets both labels with "/" between.
    if (target.Definition.find(otherStamp) == std::string::npos)
        target.Label = Trim(target.Label) + "/" + Trim(source.Label);
    target.Definition += "/" + source.Definition;
    // The other category joined into another: nothing is coded "other" any
    // more, as after deleting it.
    if (source.Definition.find(otherStamp) != std::string::npos) options_.AutomaticOther = false;
    // DeleteOldValue wants the target's row after the removal: joining 2 into 5 passes 4.
    if (from < into) --into;
    if (otherCode_ > from) --otherCode_;
    DeleteOldValue(from, into);
    // With 5 categories and the other one at 3, joining 3 into 1 leaves otherCode_ at 3, which is
    // now another category's row. It is moved to 5, one past the 4 that remain.
    if (!options_.AutomaticOther && otherCode_ <= CategoryCount() &&
        categories_[static_cast<size_t>(otherCode_ - 1)].Label != kOtherLabel)
        otherCode_ = CategoryCount() + 1;
    return true;
}

// Unlike a join, the sub category keeps its row and its codes; records that hold its code get the
// net's code as well. With sub 4 and net 1, a record coded 4 becomes 4, 1, provided a slot is
// free.
bool CodingSession::NetCategories(int sub, int net) {
    const int count = CategoryCount();
    if (sub < 1 || sub > count || net < 1 || net > count || sub == net) return false;
    CodingCategory& target = categories_[static_cast<size_t>(net - 1)];
    const CodingCategory& part = categories_[static_cast<size_t>(sub - 1)];
    const std::string& l = target.Label;
    if (l.rfind("NET:", 0) == 0)
        target.Label = l + "/" + part.Label;
    else if (l.empty())
        target.Label = "NET: " + part.Label;
    else
        target.Label = "NET: " + l + "/" + part.Label;
    if (!target.Definition.empty()) {
        if (!part.Definition.empty()) target.Definition += "/" + part.Definition;
    } else {
        target.Definition = part.Definition;
    }
    for (int r = 1; r <= recordCount_; ++r) {
        uint8_t* marks = MarksOf(r);
        if (HasCode(marks, sub) && !HasCode(marks, net)) PutCode(marks, net);
    }
    return true;
}

// Moves one row and shifts those between. Moving 5 to 2 turns 5 into 2 and 2, 3, 4 into 3, 4, 5.
// The same mapping is applied to the marks and otherCode_, so codes and rows stay matched.
bool CodingSession::MoveCategory(int from, int to) {
    const int count = CategoryCount();
    if (from < 1 || from > count || to < 1 || to > count || to == from) return false;
    auto renumber = [from, to](int c) {
        if (c == from) return to;
        if (to < from && c >= to && c < from) return c + 1;
        if (to > from && c > from && c <= to) return c - 1;
        return c;
    };
    for (int r = 1; r <= recordCount_; ++r) {
        uint8_t* marks = MarksOf(r);
        for (int p = 0; p < kMarkSlots; ++p)
            if (marks[p] != 0) marks[p] = static_cast<uint8_t>(renumber(marks[p]));
    }
    const int oldOther = otherCode_;
    otherCode_ = renumber(otherCode_);
    CodingCategory moved = std::move(categories_[static_cast<size_t>(from - 1)]);
    categories_.erase(categories_.begin() + (from - 1));
    categories_.insert(categories_.begin() + (to - 1), std::move(moved));
    if (static_cast<size_t>(count) == Checks.size()) {
        const int16_t check = Checks[static_cast<size_t>(from - 1)];
        Checks.erase(Checks.begin() + (from - 1));
        Checks.insert(Checks.begin() + (to - 1), check);
    }
    if (otherCode_ != oldOther && options_.AutomaticOther && otherCode_ <= CategoryCount() &&
        IsStamp(categories_[static_cast<size_t>(otherCode_ - 1)].Definition))
        categories_[static_cast<size_t>(otherCode_ - 1)].Definition = CategoryStamp(otherCode_);
    return true;
}

// Replaces the current record's codes by the checked rows in rising order, entry k giving code k +
// 1. Without a current record it does nothing.
void CodingSession::CommitChecks() {
    if (CurrentRecord < 1 || CurrentRecord > recordCount_) return;
    uint8_t* marks = MarksOf(CurrentRecord);
    std::fill(marks, marks + kMarkSlots, uint8_t{0});
    int next = 0;
    for (size_t k = 0; k < Checks.size() && next < kMarkSlots; ++k)
        if (Checks[k] != 0) marks[next++] = static_cast<uint8_t>(k + 1);
}

// The reverse of CommitChecks. It has to follow a move of CurrentRecord, or the next commit would
// write the former record's checks to the new one.
void CodingSession::DisplayCheckMarks() {
    Checks.assign(categories_.size(), 0);
    if (CurrentRecord < 1 || CurrentRecord > recordCount_) return;
    const uint8_t* marks = MarksOf(CurrentRecord);
    for (size_t k = 0; k < Checks.size(); ++k)
        if (HasCode(marks, static_cast<int>(k) + 1)) Checks[k] = -1;
}

std::vector<std::string> CodingSession::ContextLists(bool step3, const std::vector<int>& highlighted,
                                                     int record) const {
    // Words set by Search take precedence; only in step 3 with none set are the definitions of the
    // record's own codes used.
    if (!contextWords_.empty() || !step3) return {contextWords_};
    std::vector<std::string> lists;
    const uint8_t* marks = MarksOf(record);
    for (int k = 1; k <= CategoryCount(); ++k)
        if (HasCode(marks, k)) lists.push_back(categories_[static_cast<size_t>(k - 1)].Definition);
    (void)highlighted;
    return lists;
}

namespace {

// Marks the first occurrence of each piece (or a varied form) of each list.
std::vector<TextSpan> FindSpans(const std::string& text, const std::vector<std::string>& lists) {
    std::vector<TextSpan> spans;
    const std::string lower = LowerCase(text);
    for (const std::string& list : lists) {
        for (const std::string& piece : Pieces(list)) {
            if (piece.empty()) break;
            const std::string compare = NormaliseCompareWord(piece);
            VariationFind find = CheckVariations2(lower, compare);
            // If no varied form is found, the plain word is searched for. Found is 1-based with 0
            // for no match, so the span below starts at Found - 1.
            if (find.Found == 0) {
                find.Form = compare;
                find.Found = InStr(lower, compare);
            }
            if (find.Found > 0)
                spans.push_back(TextSpan{find.Found - 1, static_cast<int64_t>(find.Form.size())});
        }
    }
    return spans;
}

} // namespace

// The checks are committed before Search moves CurrentRecord. Search does not commit by itself,
// because GoToRecord changes CurrentRecord before calling it.
std::vector<TextSpan> CodingSession::FillContext(int direction, bool step3,
                                                 const std::vector<int>& highlighted, bool categorySelected) {
    if (step3 && CurrentRecord > 0) CommitChecks();
    return Search(direction, step3, highlighted, categorySelected);
}

std::vector<TextSpan> CodingSession::Search(int direction, bool step3, const std::vector<int>& highlighted,
                                            bool categorySelected) {
    std::string baseWords;
    for (int row : highlighted) {
        std::string piece;
        if (step3) {
            if (row < 1 || row > CategoryCount()) continue;
            piece = categories_[static_cast<size_t>(row - 1)].Definition;
        } else {
            if (row < 1 || row > wordCount_) continue;
            piece = Trim(Word(row).Text);
        }
        if (!baseWords.empty()) baseWords += "/";
        baseWords += piece;
    }
    std::vector<TextSpan> spans;
    while (true) {
        CurrentRecord += direction;
        if (CurrentRecord < 1 || CurrentRecord > recordCount_) break;
        contextWords_ = baseWords;
        const std::string& response = verbatims_[static_cast<size_t>(CurrentRecord - 1)];
        if (response.empty()) continue;
        LastShownRecord = CurrentRecord;
        spans = FindSpans(response, ContextLists(step3, highlighted, CurrentRecord));
        size_t found = spans.size();
        // Clearing the words makes the test below accept this record without a match, unless a
        // category is selected and the record does not carry it.
        if (ShowRecordOnce) {
            ShowRecordOnce = false;
            contextWords_.clear();
        }
        // With a category selected the record's codes decide, not its text: a coded record counts
        // as found without a span, and the "/" keeps an uncoded one from being accepted as a
        // search without words.
        if (categorySelected) {
            bool coded = false;
            for (int row : highlighted)
                if (row >= 1 && row <= CategoryCount() && HasCode(MarksOf(CurrentRecord), row)) coded = true;
            if (coded) {
                found = std::max<size_t>(found, 1);
            } else {
                contextWords_ = "/";
                found = 0;
            }
        }
        if (found > 0 || contextWords_.empty()) {
            contextWords_.clear();
            if (step3) DisplayCheckMarks();
            return spans;
        }
        if (!(CurrentRecord < recordCount_ && CurrentRecord > 1)) break;
    }
    // Nothing found: the review stays on the last record with text it saw.
    CurrentRecord = std::min(LastShownRecord, recordCount_);
    contextWords_ = baseWords;
    spans.clear();
    // LastShownRecord starts at 1, so with no records at all the minimum above gives 0, and this
    // test keeps the index in range.
    if (CurrentRecord >= 1 && !verbatims_[static_cast<size_t>(CurrentRecord - 1)].empty())
        spans = FindSpans(verbatims_[static_cast<size_t>(CurrentRecord - 1)],
                          ContextLists(step3, highlighted, CurrentRecord));
    contextWords_.clear();
    if (step3 && CurrentRecord > 0) DisplayCheckMarks();
    return spans;
}

// Typing 7 commits the present record, sets CurrentRecord to 6 and searches one step forward,
// landing on 7. If the answer there is empty, the search goes on to a later one with text. A
// number outside 1 to the record count is refused before anything changes.
bool CodingSession::GoToRecord(std::string_view typed, bool step3, const std::vector<int>& highlighted,
                               bool categorySelected, std::vector<TextSpan>& spans) {
    const double v = Val(typed);
    if (v > recordCount_ || v < 1) return false;
    if (step3 && CurrentRecord > 0) CommitChecks();
    CurrentRecord = static_cast<int>(CLngClamped(v - 1));
    ShowRecordOnce = true;
    // The search starts after the commit: nothing is committed to v - 1.
    spans = Search(1, step3, highlighted, categorySelected);
    return true;
}
