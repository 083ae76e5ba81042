/*
 * Limits what an import may write in proportion to its source, and words the messages about that
 * limit and about NUL characters. ImportedLayout measures the fixed-column record field by field:
 * a column remembers the widest value it has met, and recordLength_ is the running sum of the
 * column widths, adjusted with each field.
 */
#include "utilities/importexport/ImportBudget.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "base/NumberText.h"
#include "base/StringFunctions.h"

uint64_t ImportWriteBudget(uint64_t sourceBytes) {
    // Capping the source before multiplying keeps the product from overflowing; a source of 0
    // bytes gets the floor.
    const uint64_t most = UINT64_MAX / kImportSizeMultiple;
    return std::max(kImportFloorBytes, std::min(sourceBytes, most) * kImportSizeMultiple);
}

uint64_t ForeignFileBytes(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_size < 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

void ImportedLayout::SetColumns(size_t columns) {
    if (columns <= columns_.size()) return;
    // A new column is counted as one character, so a fresh Column's Width() has to be 1 too, or
    // the differences added later would not sum up.
    recordLength_ += columns - columns_.size(); // a character each
    columns_.resize(columns);
}

uint64_t ImportedLayout::Column::Width() const {
    if (text) return longest;
    // The digits may come from different values: 123.4 and 1.234 together need 3 + 1 + 3 = 7
    // characters, though neither is longer than 5.
    return std::max(longest, wholeDigits + (decimals != 0 ? 1 + decimals : 0));
}

void ImportedLayout::Field(size_t column, std::string_view text) {
    SetColumns(column + 1);
    Column& c = columns_[column];
    const uint64_t before = c.Width();
    // A field is read back without the blanks around it unless it was
    // quoted: one that begins with a blank or holds a tab, a quote or a line
    // break.
    const bool quoted =
        (!text.empty() && text.front() == ' ') || text.find_first_of("\t\"\r\n") != std::string_view::npos;
    if (!quoted) {
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
    }
    c.longest = std::max<uint64_t>(c.longest, text.size());
    // Text is final: one field that is no number settles the column. An empty field has no digits
    // and leaves a number column as it is.
    if (!c.text) {
        // A number: [+-]digits[.digits] as the import reads one.
        std::string_view v = text;
        while (!v.empty() && v.front() == ' ')
            v.remove_prefix(1);
        while (!v.empty() && v.back() == ' ')
            v.remove_suffix(1);
        size_t point = std::string_view::npos;
        for (size_t i = (!v.empty() && (v[0] == '+' || v[0] == '-')) ? 1 : 0; i < v.size() && !c.text; ++i) {
            if (IsDigit(v[i])) continue;
            if (v[i] != '.')
                c.text = true;
            else if (point == std::string_view::npos)
                point = i;
        }
        if (!c.text) {
            // A sign counts as a whole digit: "-12.5" has its point at index 3, which gives 3
            // whole digits and 1 decimal.
            c.wholeDigits =
                std::max<uint64_t>(c.wholeDigits, point == std::string_view::npos ? v.size() : point);
            c.decimals =
                std::max<uint64_t>(c.decimals, point == std::string_view::npos ? 0 : v.size() - point - 1);
        }
    }
    // A column that turns to text can become narrower, as its digit sum no longer applies; the
    // unsigned difference then wraps, and the addition wraps it back.
    recordLength_ += c.Width() - before;
}

void ImportedLayout::FieldOfLength(size_t column, uint64_t length) {
    SetColumns(column + 1);
    Column& c = columns_[column];
    const uint64_t before = c.Width();
    c.text = true;
    c.longest = std::max(c.longest, length);
    recordLength_ += c.Width() - before;
}

std::string ImportAllowance(uint64_t sourceBytes, const ImportSource& source) {
    // The 100 MB is fixed text and has to be changed together with kImportFloorBytes.
    return std::string("From ") + source.before + " " + IntegerText(static_cast<int64_t>(sourceBytes)) + " " +
           source.unit + " the import makes at most " +
           IntegerText(static_cast<int64_t>(ImportWriteBudget(sourceBytes))) + " bytes (100 MB, or " +
           IntegerText(static_cast<int64_t>(kImportSizeMultiple)) + " times " + source.multipleOf +
           " when that is more).";
}

std::string ImportBudgetRefusal(const std::string& what, size_t variables, int64_t records, uint64_t bytes,
                                uint64_t sourceBytes, const ImportSource& source) {
    return what + " a data file of " + IntegerText(static_cast<int64_t>(variables)) + " variables and " +
           IntegerText(records) + " records, " + IntegerText(static_cast<int64_t>(bytes)) + " bytes. " +
           ImportAllowance(sourceBytes, source);
}

size_t BlankNulCharacters(char* text, size_t size) {
    size_t n = 0;
    for (char* end = text + size; text < end; ++text) {
        text = static_cast<char*>(std::memchr(text, 0, static_cast<size_t>(end - text)));
        if (!text) break;
        *text = ' ';
        ++n;
    }
    return n;
}

void NulCharacters::Add(int64_t record, size_t nuls) {
    if (nuls == 0) return;
    // A total of 0 means nothing was added yet, so the record is noted before the sum grows.
    if (characters == 0) first = record;
    characters += static_cast<int64_t>(nuls);
    ++values;
}

std::string NulCharactersText(int64_t characters) {
    return IntegerText(characters) + (characters == 1 ? " NUL character (code 0), written as a blank"
                                                      : " NUL characters (code 0), written as blanks");
}

std::string NulCharacterNote(const NulCharacters& nuls, const std::function<std::string(int64_t)>& where) {
    if (nuls.characters == 0) return {};
    return where(nuls.first) + NulCharactersText(nuls.characters) + ", in " + IntegerText(nuls.values) +
           (nuls.values == 1 ? " value" : " values") + " of this variable, the first of them here.\r\n\r\n";
}
