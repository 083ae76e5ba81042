/*
 * Generates one-variable studies filled with random numbers or telephone numbers. Both makers
 * check their input, describe the single variable through OneVariable, and collect the records in
 * memory together with a listing for display. Only then does WriteStudy write the codebook and the
 * data, so a stop during generation touches no file. Draws without repetition go through
 * SelectAscending, which relies on TakeRecord and therefore yields its values in rising order. The
 * text of each record must be exactly as wide as the format given to the variable.
 */
#include "utilities/datafiles/RandomTables.h"

#include <algorithm>
#include <cmath>

#include "base/NumberText.h"
#include "base/SafeFile.h"
#include "study/CodebookFile.h"
#include "utilities/datafiles/UtilityFiles.h"

namespace {

// Drops the leading blank that Str can put before a number, for use at the start of a sentence.
std::string Bare(double value) {
    std::string text = Str(value);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    return text;
}

// With width 4, 7 becomes "0007"; a value that is already longer is returned whole, not cut.
std::string ZeroPadded(int64_t value, size_t width) {
    std::string text = IntegerText(value);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

// Fills entry 1, as variables are numbered from 1. The field starts in column 1, so a format three
// wide makes 4 the next free column.
std::unique_ptr<CodebookTables> OneVariable(const std::string& name, const std::string& format,
                                            const std::string& question) {
    auto cb = std::make_unique<CodebookTables>();
    cb->VarCount = 1;
    cb->VarNames[1] = name;
    cb->VarFormats[1] = format;
    cb->VarStartColumns[1] = 1;
    cb->VarQuestions[1] = question;
    cb->VarMissingAllowedFlags[1] = -1;
    cb->NextFreeColumn = 1 + FieldWidth(format);
    return cb;
}

// Writes the two files of a one-variable study; nothing replaced on failure.
bool WriteStudy(CodebookTables& cb, const std::string& codebookPath, const std::string& dataPath,
                const std::string& data, std::string& message) {
    const std::string path = CodebookPathOf(codebookPath);
    // Compares the path as completed by CodebookPathOf, since that is the file that will be
    // written.
    if (SameFile(path, dataPath)) {
        message = "The codebook and the data file must be two files.";
        return false;
    }
    SafeFileWriter codebook;
    SafeFileWriter dataFile;
    FileResult state = codebook.Open(path);
    // Each step runs only if the one before it succeeded, so state keeps the first failure and its
    // message.
    if (state) state = codebook.Write(CodebookFileText(cb));
    if (!state) {
        message = FileProblemMessage("Cannot write", path, state.Message);
        return false;
    }
    state = dataFile.Open(dataPath);
    if (state) state = dataFile.Write(data);
    if (!state) {
        message = FileProblemMessage("Cannot write", dataPath, state.Message);
        return false;
    }
    // CommitStudyFiles needs this list, but it goes no further: callers learn only of success or
    // the message.
    std::vector<std::string> kept;
    return CommitStudyFiles(path, {&dataFile, &codebook}, "", kept, message);
}

// Selection sampling over the candidates 0 .. n-1: calls `take` with each
// chosen candidate, in ascending order, `wanted` times.
template <typename Take>
bool SelectAscending(int64_t n, int64_t wanted, SampleGenerator& generator, TaskControl& control, Take take) {
    // With n = 10 and wanted = 3, candidate 0 is taken with probability 3/10. When the candidates
    // left equal those still wanted, all of them are taken, so the count is met exactly as long as
    // wanted does not exceed n. A false result means that the user stopped the run.
    int64_t still = wanted;
    for (int64_t j = 0; j < n && still > 0; ++j) {
        if (!TakeRecord(n - j, still, generator)) continue;
        --still;
        take(j);
        if ((j & 65535) == 0 && control.StopRequested()) return false;
    }
    return true;
}

} // namespace

RandomTableOutcome WriteRandomNumbers(const RandomNumberRequest& request, SampleGenerator& generator,
                                      TaskControl& control) {
    RandomTableOutcome out;
    std::string smallestText = request.SmallestText;
    std::string largestText = request.LargestText;
    // The texts are swapped, not just their values, because the field width comes from the text of
    // the larger one: "500" and "20" in either order give width 3.
    if (Val(largestText) < Val(smallestText)) std::swap(smallestText, largestText);
    const double count = Int(Val(request.CountText));
    if (count < 1) {
        out.Message = "The number of random numbers must be at least 1.";
        return out;
    }
    const double smallest = Int(Val(smallestText));
    if (smallest < 0) {
        out.Message = "Lowest random number cannot be less than zero.";
        return out;
    }
    // The length as typed counts, leading zeros included: "0100" makes four-column fields, "100"
    // three-column ones.
    const size_t width = largestText.size();
    if (width > 16) {
        out.Message = "Maximum value can contain only 16 digits.";
        return out;
    }
    // The width test alone is not enough: sixteen nines pass it but lie above the bound tested
    // next.
    const double largest = Int(Val(largestText));
    // Whole numbers past 2^53 cannot all be told apart.
    if (largest > 9007199254740992.0) {
        out.Message = "Maximum value can contain only 16 digits.";
        return out;
    }
    // No blank is typed after "between" and "and" because Str brings its own before a number that
    // is not negative.
    const std::string question = Bare(Val(request.CountText)) + " " +
                                 (request.WithoutReplacement ? "non-repeating random" : "random") +
                                 " numbers between" + Str(smallest) + " and" + Str(largest) + ".";
    auto cb = OneVariable("Random_Number", "N" + IntegerText(static_cast<int64_t>(width)), question);
    out.Listing =
        "Compressed listing of the data written to " + request.DataPath + "\r\n" + question + "\r\n\r\n";
    std::string data;
    // Every value passes through here, so the file, the listing and the Written count stay in
    // step.
    const auto emit = [&](int64_t value) {
        const std::string text = ZeroPadded(value, width);
        data += text + "\r\n";
        out.Listing += text + "\t";
        ++out.Written;
    };
    const int64_t low = static_cast<int64_t>(smallest);
    const int64_t high = static_cast<int64_t>(largest);
    if (request.WithoutReplacement) {
        // Both ends belong to the range: 5 to 9 gives n = 5. A request for 8 of them is cut to 5,
        // and each number is then written once. Candidate j stands for low + j.
        const int64_t n = high - low + 1;
        const int64_t wanted = std::min<int64_t>(static_cast<int64_t>(count), n);
        if (!SelectAscending(n, wanted, generator, control, [&](int64_t j) { emit(low + j); })) {
            out.Message = "Stopped.";
            return out;
        }
    } else {
        // These draws are independent: values may repeat, and they stay in the order drawn. A stop
        // is looked for after the first draw and then after every 65536 more.
        for (int64_t i = 0; i < static_cast<int64_t>(count); ++i) {
            emit(generator.Between(low, high));
            if ((i & 65535) == 0 && control.StopRequested()) {
                out.Message = "Stopped.";
                return out;
            }
        }
    }
    // Listing and Written are already filled when this fails, so a caller must go by Ok.
    if (!WriteStudy(*cb, request.CodebookPath, request.DataPath, data, out.Message)) return out;
    out.Codebook = std::move(cb);
    out.Ok = true;
    return out;
}

// Splits the text into entries and reads them two by two: "(50) 321 (20) 322" and "321 (50) 322
// (20)" both give 50 with prefix 321 and 20 with prefix 322. On failure pairs may hold the pairs
// read so far.
bool ParseDialList(std::string_view text, std::vector<DialPair>& pairs, std::string& message, size_t& caret) {
    struct Entry {
        std::string Text;
        size_t Position = 0;
    };
    std::vector<Entry> entries;
    bool open = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == ',' || c == '\r' || c == '\n' || c == '\t') {
            open = false;
            continue;
        }
        // A blank always begins a new entry, even between parentheses, so a quantity must be
        // written without one, as in "(50)".
        if (!open) entries.push_back(Entry{std::string(), i});
        entries.back().Text += c;
        open = true;
    }
    pairs.clear();
    caret = 0;
    if (entries.size() < 2) {
        message = "At least one dialing exchange must be specified.";
        return false;
    }
    // The first entry settles the order for the whole list. In "(50) 321 322 (20)" the third entry
    // is therefore read as a quantity, fails for want of a parenthesis, and puts the caret at 9.
    const bool quantityFirst = entries[0].Text[0] == '(';
    for (size_t i = 0; i < entries.size(); i += 2) {
        const Entry empty;
        const Entry& first = entries[i];
        // With an odd number of entries the last one has no partner and is paired with an empty
        // entry. If the quantity is what is lacking, the caret goes to the end of the text.
        const Entry& second = i + 1 < entries.size() ? entries[i + 1] : empty;
        const Entry& quantity = quantityFirst ? first : second;
        const Entry& prefix = quantityFirst ? second : first;
        // Skips the opening parenthesis. The test for empty text must come first, as substr(1)
        // would throw on it.
        const double q = quantity.Text.empty() ? 0 : Val(std::string_view(quantity.Text).substr(1));
        if (quantity.Text.empty() || quantity.Text[0] != '(' || !(q > 0)) {
            message = "Quantity must be greater than zero and enclosed in parentheses.";
            caret = quantity.Text.empty() ? text.size() : quantity.Position;
            return false;
        }
        pairs.push_back(DialPair{q, prefix.Text});
    }
    return true;
}

RandomTableOutcome WriteTelephoneNumbers(std::string_view dialList, const std::string& codebookPath,
                                         const std::string& dataPath, SampleGenerator& generator,
                                         TaskControl& control) {
    RandomTableOutcome out;
    std::vector<DialPair> pairs;
    if (!ParseDialList(dialList, pairs, out.Message, out.Caret)) return out;
    double total = 0;
    size_t longest = 0;
    // The longest prefix has to be known before the first record is made, since all records share
    // one width.
    for (const DialPair& pair : pairs) {
        total += pair.Quantity;
        longest = std::max(longest, pair.Prefix.size());
    }
    // The 5 extra columns hold the hyphen and the four-digit number.
    const size_t width = longest + 5;
    const std::string question = Bare(total) + " non-repeating random telephone numbers.";
    auto cb = OneVariable("Telephone_Number", "A" + IntegerText(static_cast<int64_t>(width)), question);
    out.Listing = "Compressed listing of the data written to " + dataPath + "\r\n" + question + "\r\n\r\n";
    std::string data;
    for (const DialPair& pair : pairs) {
        // Four digits allow 10000 numbers per prefix, 0000 to 9999, so a larger quantity is cut to
        // that.
        const int64_t wanted = static_cast<int64_t>(std::min(Int(pair.Quantity), 10000.0));
        const bool done = SelectAscending(10000, wanted, generator, control, [&](int64_t line) {
            std::string number = pair.Prefix + "-" + ZeroPadded(line, 4);
            // Shorter prefixes are filled up with blanks on the right: with a longest prefix of 5
            // the width is 10, and "321-0007" gets two.
            number.resize(width, ' ');
            data += number + "\r\n";
            out.Listing += number + "\t";
            ++out.Written;
        });
        if (!done) {
            out.Message = "Stopped.";
            return out;
        }
    }
    if (!WriteStudy(*cb, codebookPath, dataPath, data, out.Message)) return out;
    out.Codebook = std::move(cb);
    out.Ok = true;
    return out;
}
