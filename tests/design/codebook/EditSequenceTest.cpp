// Random sequences of structure edits, checked against a model of the record
// layout that knows nothing of the tables: a list of variables, each with an
// identity, its field in the old data file, its current width and (in the
// layout with gaps) its own start column, and the identity its skip code
// names. After every edit the tables must agree with the model; at the end
// the data file is rewritten and every value must read back, through the new
// codebook, as it read through the old one.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "CodebookSetup.h"
#include "base/NumberText.h"
#include "base/SafeFile.h"
#include "design/codebook/DataRestructure.h"
#include "design/codebook/DuplicateVariable.h"
#include "design/codebook/StructureEdits.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"

namespace {

// Each old line becomes one record, so the rewrite must report exactly this many; the end mark is
// not counted.
constexpr int kRecords = 25;
constexpr int kSteps = 40;

// The model follows a variable by id, not by row number. Old fields stay as they were first
// written, while width, start and position in the list change with the edits, so the final
// comparison needs nothing from the tables.
struct ModelVariable {
    int id = 0;
    bool alpha = false;
    int width = 0;
    int oldStart = 0; // 0: no field in the old file
    int oldWidth = 0;
    int start = 0;                      // used while the layout has gaps
    std::optional<int> skipTarget;      // identity the skip code names
    bool hasSkipNumber = false;         // the labels hold a ";" and a number
    std::string labelHead;              // text before the skip number
    std::string labelTail;              // text after it
    std::vector<std::string> oldFields; // per record, for variables with an old field
};

// Stored as the variable's question, so the identity travels with its row and Check can tell which
// variable ended up where.
std::string Tag(int id) {
    return "id" + std::to_string(id);
}

// Keeps the codebook tables and the model side by side. Call Build first, then RunSteps, then
// RestructureAndCompare, which uses up the old layout. Each edit changes both sides and ends in
// Check, so a disagreement is reported at the edit that caused it.
class EditSequence {
public:
    EditSequence(unsigned seed, bool gaps) : random_(seed), gaps_(gaps) {}

    // A codebook of random variables, its data file and the old layout.
    void Build(const std::string& dataPath) {
        const int count = Uniform(4, 9);
        std::vector<TestVariable> variables;
        int next = 1;
        for (int k = 0; k < count; ++k) {
            ModelVariable v;
            v.id = nextId_++;
            v.alpha = Uniform(0, 2) == 0;
            v.width = Uniform(1, 6);
            v.oldWidth = v.width;
            // With gaps, up to three unused columns precede each field. Widths 3 and 2 with gaps 1
            // and 2 give starts 2 and 7, and next ends at 9, for a record of 8 columns.
            v.oldStart = next + (gaps_ ? Uniform(0, 3) : 0);
            v.start = v.oldStart;
            next = v.oldStart + v.width;
            model_.push_back(v);
        }
        // A second pass, because a skip code may name any variable, itself included, and all ids
        // must exist before one is picked.
        for (ModelVariable& v : model_) {
            const int kind = Uniform(0, 9);
            if (kind < 7) {
                v.skipTarget = model_[static_cast<size_t>(Uniform(0, count - 1))].id;
                v.hasSkipNumber = true;
                v.labelHead = "1=Yes;";
                v.labelTail = " then ask^^2=No^^";
            } else if (kind < 9) {
                // A ";" with no number behind it: renumbering must leave such a label exactly as
                // it is.
                v.labelHead = "1=Yes; see note^^";
            } else {
                v.labelHead = "1=Yes^^2=No^^";
            }
        }
        for (size_t i = 0; i < model_.size(); ++i) {
            const ModelVariable& v = model_[i];
            variables.emplace_back("V_" + std::to_string(v.id), Format(v), "", v.oldStart);
        }
        BuildCodebook(variables);
        CodebookTables& cb = Codebook();
        // Set before the old layout is taken: 0 lets every variable keep its own start column, -1
        // lays the fields end to end.
        cb.ContiguousColumns = gaps_ ? 0 : -1;
        for (size_t i = 0; i < model_.size(); ++i) {
            cb.VarQuestions[i + 1] = Tag(model_[i].id);
            cb.VarResponses[i + 1] = LabelText(model_[i]);
        }
        // Records the present columns and widths as the old ones. The data file is written in this
        // same layout, so LayoutChanged must be false until the first edit that alters it.
        TakeOldLayout();
        WriteOldData(dataPath, next - 1);
        cb.DataFilePath = dataPath;
    }

    void RandomEdit() {
        const int count = static_cast<int>(model_.size());
        switch (Uniform(0, 6)) {
        case 0:
            Insert(Uniform(1, count + 1));
            break;
        case 1:
            // At least two variables remain, so a move or a duplicate has something to work on;
            // with two left this step does nothing.
            if (count > 2) Delete(Uniform(1, count));
            break;
        case 2:
        case 3:
            Move(Uniform(1, count), Uniform(0, 1) == 0 ? -1 : +1);
            break;
        case 4:
            ChangeWidth(Uniform(1, count));
            break;
        case 5:
            LibraryCopy(Uniform(1, count + 1));
            break;
        default:
            Duplicate();
            break;
        }
    }

    // The tables against the model.
    void Check(const std::string& step) const {
        const CodebookTables& cb = Codebook();
        ASSERT_EQ(cb.VarCount, static_cast<int>(model_.size())) << step;
        int next = 1;
        for (size_t k = 0; k < model_.size(); ++k) {
            const int i = static_cast<int>(k) + 1;
            const ModelVariable& v = model_[k];
            // Fatal, because once a row holds another variable the remaining comparisons of that
            // row mean nothing.
            ASSERT_EQ(cb.VarQuestions[i], Tag(v.id)) << step << ", variable " << i;
            EXPECT_EQ(cb.VarFormats[i], Format(v)) << step << ", variable " << i;
            EXPECT_EQ(cb.VarOldStartColumns[i], v.oldStart) << step << ", variable " << i;
            EXPECT_EQ(cb.VarOldWidths[i], v.oldWidth) << step << ", variable " << i;
            // End to end, a field starts where the widths before it end: widths 2, 5 and 1 give
            // starts 1, 3 and 8. This must hold after every edit, not just before saving.
            const int expectedStart = gaps_ ? v.start : next;
            EXPECT_EQ(cb.VarStartColumns[i], expectedStart) << step << ", variable " << i;
            next += v.width;
            CheckLabels(cb.VarResponses[i], v, step + ", labels of variable " + std::to_string(i));
        }
        // Rows behind the last variable must hold no old columns or widths, such as a delete could
        // leave behind. One report is enough, so the loop stops at the first.
        for (int i = cb.VarCount + 1; i < kCodebookTableSize; ++i) {
            if (cb.VarOldStartColumns[i] != 0 || cb.VarOldWidths[i] != 0) {
                ADD_FAILURE() << step << ": old layout left behind at entry " << i;
                break;
            }
        }
        EXPECT_EQ(cb.NextFreeColumn, NextFree()) << step;
        EXPECT_EQ(LayoutChanged(), ExpectLayoutChanged()) << step;
    }

    // Saves as the grid would (fields end to end unless the layout has gaps),
    // rewrites the data file and reads every value back.
    void RestructureAndCompare(const std::string& dataPath) {
        if (!gaps_) {
            RecalculateStartColumns();
            int next = 1;
            for (ModelVariable& v : model_) {
                v.start = next;
                next += v.width;
            }
        }
        ASSERT_EQ(LayoutChanged(), ExpectLayoutChanged());
        const RestructureResult result = RestructureDataFile(Codebook().DataFilePath, Codebook());
        ASSERT_TRUE(result.ok()) << result.Message;
        ASSERT_EQ(result.RecordCount, kRecords);
        const std::string bytes = ReadBytes(dataPath);
        EXPECT_EQ(bytes.back(), static_cast<char>(26));
        // The first end mark found is also the last byte, so there is exactly one and none got in
        // among the records.
        EXPECT_EQ(bytes.find(static_cast<char>(26)), bytes.size() - 1);

        const std::vector<std::string> records = ReadRecordsByNumber(dataPath);
        ASSERT_EQ(static_cast<int>(records.size()), kRecords);
        for (int r = 0; r < kRecords; ++r) {
            const std::string& record = records[static_cast<size_t>(r)];
            // Every record has the full new length, even where the old line had lost its trailing
            // blanks.
            ASSERT_EQ(static_cast<int>(record.size()), NextFree() - 1) << "record " << r + 1;
            for (size_t k = 0; k < model_.size(); ++k) {
                const ModelVariable& v = model_[k];
                const std::string field = FieldOf(record, static_cast<int>(k) + 1);
                EXPECT_EQ(field, ExpectedField(v, r)) << "record " << r + 1 << ", " << Tag(v.id);
                // A second check that does not rely on the justification rules in ExpectedField:
                // apart from blanks the value is unchanged, and a variable without an old field
                // reads as blank.
                const std::string oldValue = v.oldStart > 0 ? Trim(v.oldFields[static_cast<size_t>(r)]) : "";
                EXPECT_EQ(Trim(field), oldValue) << "record " << r + 1 << ", " << Tag(v.id);
            }
        }
        TakeOldLayout();
        EXPECT_FALSE(LayoutChanged());
    }

private:
    // Both ends are included. Every choice draws from the one seeded generator, so a seed repeats
    // its sequence with the same standard library; adding or removing a draw changes everything
    // after it.
    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    static std::string Format(const ModelVariable& v) {
        return (v.alpha ? "A" : "N") + std::to_string(v.width);
    }

    // Meant for Build, where every variable with a skip number has a target. After a delete the
    // target can be empty, and reading it here would then be undefined.
    std::string LabelText(const ModelVariable& v) const {
        if (!v.hasSkipNumber) return v.labelHead;
        return v.labelHead + std::to_string(PositionOf(*v.skipTarget)) + v.labelTail;
    }

    static std::string Trim(const std::string& text) {
        const size_t first = text.find_first_not_of(' ');
        if (first == std::string::npos) return "";
        return text.substr(first, text.find_last_not_of(' ') - first + 1);
    }

    static std::string ReadBytes(const std::string& path) {
        std::string contents;
        EXPECT_TRUE(ReadWholeFile(path, contents));
        return contents;
    }

    // Row number counted from 1, as in the tables and the skip codes; 0 when no variable has the
    // id.
    int PositionOf(int id) const {
        for (size_t k = 0; k < model_.size(); ++k)
            if (model_[k].id == id) return static_cast<int>(k) + 1;
        return 0;
    }

    // With gaps the last variable need not lie farthest right, so the largest end counts: start 10
    // width 2 followed by start 3 width 4 gives 12, not 7.
    int NextFree() const {
        int next = 1;
        int position = 1;
        for (const ModelVariable& v : model_) {
            const int start = gaps_ ? v.start : position;
            next = std::max(next, start + v.width);
            position += v.width;
        }
        return next;
    }

    // An added variable counts as a change because its old width is 0. A move that is undone does
    // not, and with gaps no move does, since each variable takes its start column along.
    bool ExpectLayoutChanged() const {
        // After the last variable is deleted the others can all match their old places, yet the
        // file still holds the deleted field.
        if (droppedOldField_) return true;
        int position = 1;
        for (const ModelVariable& v : model_) {
            const int start = gaps_ ? v.start : position;
            position += v.width;
            if (v.width != v.oldWidth || start != v.oldStart) return true;
        }
        return false;
    }

    void CheckLabels(const std::string& text, const ModelVariable& v, const std::string& where) const {
        if (!v.hasSkipNumber) {
            EXPECT_EQ(text, v.labelHead) << where;
            return;
        }
        // Keeps the subtractions below from wrapping around when the text is too short to hold
        // both head and tail.
        ASSERT_GE(text.size(), v.labelHead.size() + v.labelTail.size()) << where << ": " << text;
        EXPECT_EQ(text.substr(0, v.labelHead.size()), v.labelHead) << where << ": " << text;
        EXPECT_EQ(text.substr(text.size() - v.labelTail.size()), v.labelTail) << where << ": " << text;
        // What is left between head and tail: "1=Yes;12 then ask^^2=No^^" leaves "12". Without a
        // target the number itself is not compared.
        const std::string number =
            text.substr(v.labelHead.size(), text.size() - v.labelHead.size() - v.labelTail.size());
        if (v.skipTarget) {
            EXPECT_EQ(number, std::to_string(PositionOf(*v.skipTarget))) << where << ": " << text;
        }
    }

    // Only the old and the final width matter, not those in between. An unchanged width keeps the
    // field byte for byte, odd blanks included; otherwise the value is trimmed and justified
    // again, so N3 "12 " becomes N5 "   12". The value must fit, or the count of blanks would wrap
    // around; ChangeWidth sees to that.
    std::string ExpectedField(const ModelVariable& v, int r) const {
        const size_t width = static_cast<size_t>(v.width);
        if (v.oldStart == 0) return std::string(width, ' ');
        const std::string& old = v.oldFields[static_cast<size_t>(r)];
        if (v.width == v.oldWidth) return old;
        const std::string value = Trim(old);
        const std::string blanks(width - value.size(), ' ');
        return v.alpha ? value + blanks : blanks + value;
    }

    void WriteOldData(const std::string& path, int recordWidth) {
        std::string contents;
        for (int r = 0; r < kRecords; ++r) {
            std::string line(static_cast<size_t>(recordWidth), ' ');
            for (size_t k = 0; k < line.size(); ++k)
                line[k] = static_cast<char>('a' + Uniform(0, 25)); // gap columns hold noise
            for (ModelVariable& v : model_) {
                std::string value;
                // Length 0 is allowed and gives a blank field, a missing value.
                const int length = Uniform(0, v.width);
                for (int c = 0; c < length; ++c)
                    value += v.alpha ? static_cast<char>('A' + Uniform(0, 25))
                                     : static_cast<char>('0' + Uniform(0, 9));
                const std::string blanks(static_cast<size_t>(v.width - length), ' ');
                // Mostly justified the usual way, sometimes not.
                std::string field = Uniform(0, 4) == 0 ? value + blanks : blanks + value;
                if (v.alpha && Uniform(0, 4) != 0) field = value + blanks;
                // Puts the value one column in: "12" in width 4 becomes " 12 ". The test on length
                // is needed because substr(1) throws on an empty string.
                if (Uniform(0, 9) == 0 && length < v.width) field = " " + value + blanks.substr(1);
                line.replace(static_cast<size_t>(v.oldStart - 1), field.size(), field);
                // Stored at full width, even if the line is shortened below: the columns missing
                // from a short line read as blanks.
                v.oldFields.push_back(field);
            }
            // Some lines lose their trailing blanks.
            if (Uniform(0, 3) == 0) {
                const size_t last = line.find_last_not_of(' ');
                line.erase(last == std::string::npos ? 0 : last + 1);
            }
            contents += line + "\r\n";
        }
        contents += static_cast<char>(26);
        ASSERT_TRUE(ReplaceFile(path, contents));
    }

    // The model's side of an insert at n: skip targets are identities, so
    // nothing else changes.
    void ModelInsert(int n, ModelVariable v) { model_.insert(model_.begin() + (n - 1), std::move(v)); }

    int GapStart() const { return NextFree(); }

    void Insert(int n) {
        ModelVariable v;
        v.id = nextId_++;
        v.alpha = Uniform(0, 1) == 0;
        v.width = Uniform(1, 5);
        // Taken before the model gains the variable, so it lies behind every existing field.
        v.start = gaps_ ? GapStart() : 0;
        v.labelHead = "1=New^^";
        ASSERT_TRUE(InsertVariable(static_cast<int16_t>(n)));
        CodebookTables& cb = Codebook();
        // The user gives it a label, a format and, with gaps, a column.
        cb.VarQuestions[n] = Tag(v.id);
        cb.VarResponses[n] = v.labelHead;
        cb.VarFormats[n] = Format(v);
        if (gaps_) cb.VarStartColumns[n] = v.start;
        // Comes after the format and column are set, because Check expects the start columns and
        // the next free column to match them.
        RenumberGridRows();
        ModelInsert(n, std::move(v));
        Check("insert at " + std::to_string(n));
    }

    void Delete(int n) {
        // A copy, because the erase below would leave a reference pointing at another variable or
        // past the end.
        const ModelVariable gone = model_[static_cast<size_t>(n - 1)];
        if (gone.oldStart != 0) droppedOldField_ = true;
        model_.erase(model_.begin() + (n - 1));
        // A skip code that named the deleted variable names the one that
        // took its number, or nothing any more.
        const std::optional<int> successor = n <= static_cast<int>(model_.size())
                                                 ? std::optional<int>(model_[static_cast<size_t>(n - 1)].id)
                                                 : std::nullopt;
        // Deleting 3 of 5 leaves a skip to 3 reading 3, which is now the former variable 4.
        // Deleting the last variable leaves no successor, so that number is no longer compared.
        for (ModelVariable& v : model_)
            if (v.skipTarget == gone.id) v.skipTarget = successor;
        ASSERT_TRUE(DeleteVariable(static_cast<int16_t>(n)));
        Check("delete " + std::to_string(n));
    }

    void Move(int r, int direction) {
        const int o = r + direction;
        const bool allowed = o >= 1 && o <= static_cast<int>(model_.size());
        // A move past the first or last row must be refused.
        ASSERT_EQ(MoveVariable(static_cast<int16_t>(r), direction), allowed);
        if (!allowed) return;
        std::swap(model_[static_cast<size_t>(r - 1)], model_[static_cast<size_t>(o - 1)]);
        Check("move " + std::to_string(r) + " by " + std::to_string(direction));
    }

    void ChangeWidth(int n) {
        ModelVariable& v = model_[static_cast<size_t>(n - 1)];
        // Never narrower than the longest value, so that every value fits.
        int longest = 1;
        // Starts from 1, the smallest width, which also serves variables without old fields. Old
        // widths go up to 6, so the range up to 8 is never empty.
        for (const std::string& field : v.oldFields)
            longest = std::max(longest, static_cast<int>(Trim(field).size()));
        v.width = Uniform(longest, 8);
        CodebookTables& cb = Codebook();
        cb.VarFormats[n] = Format(v);
        if (gaps_) {
            // The user moves it behind the last field, where it has room.
            v.start = 0;
            // With its start cleared first, the variable's own former place does not count, so one
            // that is already last does not drift behind itself.
            v.start = NextFree();
            cb.VarStartColumns[n] = v.start;
        }
        RenumberGridRows();
        Check("width of " + std::to_string(n));
    }

    void LibraryCopy(int g) {
        if (model_.size() >= 60) return;
        // Library variable k of a library whose variables name each other.
        const int k = Uniform(1, 5);
        const int j = Uniform(1, 5);
        VariableEntry entry;
        entry.Name = "LIB";
        entry.Format = "N2";
        entry.Responses = "1=Lib;" + std::to_string(j) + " then ask^^2=No^^";
        ModelVariable v;
        v.id = nextId_++;
        v.width = 2;
        v.start = gaps_ ? GapStart() : 0;
        v.hasSkipNumber = true;
        v.labelHead = "1=Lib;";
        v.labelTail = " then ask^^2=No^^";
        ASSERT_TRUE(InsertVariable(static_cast<int16_t>(g)));
        ASSERT_TRUE(CopyVariableEntry(entry, static_cast<int16_t>(g)));
        // Shifts the copied skip code by the distance the variable travelled: variable 2 naming 4,
        // copied to row 5, now names 4 + 3 = 7. The row must be inserted and filled first.
        OffsetSkipCodes(static_cast<int16_t>(g), g - k);
        CodebookTables& cb = Codebook();
        cb.VarQuestions[g] = Tag(v.id);
        if (gaps_) cb.VarStartColumns[g] = v.start;
        RenumberGridRows();
        ModelInsert(g, v);
        // Looked up after the model insert, because the shifted number counts rows with the copy
        // in place; when j equals k the copy names itself. It can also fall outside: j 1, k 5 and
        // g 1 give -3.
        const int number = j + g - k;
        ModelVariable& placed = model_[static_cast<size_t>(g - 1)];
        if (number >= 1 && number <= static_cast<int>(model_.size())) {
            placed.skipTarget = model_[static_cast<size_t>(number - 1)].id;
        } else {
            placed.skipTarget = std::nullopt;
            // A number outside the codebook is never renumbered into it;
            // only its surroundings are checked.
        }
        Check("library copy to " + std::to_string(g));
    }

    void Duplicate() {
        if (model_.size() >= 60) return;
        const int r = static_cast<int>(model_.size()) + 1;
        // The copy keeps format, labels and skip target, so a variable that names itself is copied
        // as one that names the original. It has no field in the old file and must come out blank.
        ModelVariable v = model_.back();
        v.id = nextId_++;
        v.oldStart = 0;
        v.oldWidth = 0;
        v.oldFields.clear();
        v.start = gaps_ ? GapStart() : 0;
        ASSERT_TRUE(DuplicateVariable(static_cast<int16_t>(r)));
        CodebookTables& cb = Codebook();
        cb.VarQuestions[r] = Tag(v.id);
        // End to end, DuplicateVariable alone must leave the columns right, since Check follows
        // directly. With gaps the new column has to be entered first.
        if (gaps_) {
            cb.VarStartColumns[r] = v.start;
            RenumberGridRows();
        }
        model_.push_back(v);
        Check("duplicate to " + std::to_string(r));
    }

    std::mt19937 random_;
    bool gaps_;
    int nextId_ = 1;
    // Stays set once a variable with an old field is deleted, since no later edit brings that
    // field back. Deleting a variable added since Build does not set it.
    bool droppedOldField_ = false;
    std::vector<ModelVariable> model_;

public:
    void RunSteps() {
        // A failed ASSERT only leaves the helper it stands in, so the loop has to ask before going
        // on with tables and model out of step.
        for (int step = 0; step < kSteps && !::testing::Test::HasFatalFailure(); ++step)
            RandomEdit();
    }
};

// The parameter chooses the layout: true for fields with gaps and their own start columns, false
// for fields end to end.
class EditSequenceTest : public CodebookStateTest, public ::testing::WithParamInterface<bool> {
protected:
    ScopedPlatform platform;
    TempDir dir;
};

TEST_P(EditSequenceTest, TablesSkipCodesAndDataFollowEveryVariable) {
    const bool gaps = GetParam();
    // Stops at the first seed with any failure, so the report shows one broken sequence. Each seed
    // builds afresh and replaces the data file at the same path.
    for (unsigned seed = 1; seed <= 25 && !HasFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string dataPath = dir.File("Study.dat");
        EditSequence sequence(seed, gaps);
        sequence.Build(dataPath);
        if (HasFatalFailure()) return;
        // Checked before any edit, so that a mistake in the setup is not blamed on the first one.
        sequence.Check("start");
        sequence.RunSteps();
        if (HasFatalFailure()) return;
        sequence.RestructureAndCompare(dataPath);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, EditSequenceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithGaps") : std::string("EndToEnd");
                         });

} // namespace
