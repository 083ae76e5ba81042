#pragma once
// One reader of a procedure's options: the procedure names its options
// table (OptionRows.h) and the codes it reads, in the order it applies them,
// and how each value fills its options struct; the checks, ranges and
// letters come from the table's rows (OptionTables.cpp), so each is stated
// once. What only one procedure reads (its own range or meaning) is an Own
// reading, a named function beside the reader.
//
//   static const OptionReader<TTestOptions> reader = OptionReader<TTestOptions>(kTTestOptionTable)
//       .YesNo("NP", &TTestOptions::NonParametric)
//       .FirstDigit("DP", &TTestOptions::DecimalPlaces)
//       .Own("L1", ReadLabelTableSize);
//   reader.Read(options, text, localZoom);  // for each text the frame hands over
//
// A code is found, and its value runs, as the procedures' reading of
// OptionText.h says; each reading takes only what it needs from the value's
// start: a letter its first character, a number the leading number (blanks
// before it skipped). A value the reading does not accept leaves the option
// as it was. A row that is built only under a condition (the procedure's own
// Zoom Factor row, while LocalZoom is on) is read only while it is built.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/options/OptionRows.h"
#include "analysis/options/OptionText.h"
#include "base/NumberText.h"

// The low and high ends of a range; an open end is left out of it.
struct OptionRange {
    double Low = 0;
    double High = 0;
    bool LowOpen = false;
    bool HighOpen = false;
    bool Holds(double value) const {
        return (LowOpen ? value > Low : value >= Low) && (HighOpen ? value < High : value <= High);
    }
};
// The row's "lo-hi" range, as the dialog checks it.
std::optional<OptionRange> RangeOfRow(const OptionRowDef& row);
// The range the procedure accepts: the row's Accepts when it states a range,
// else its "lo-hi" range.
std::optional<OptionRange> AcceptedRangeOfRow(const OptionRowDef& row);
// The letters the procedure reads: the row's Accepts when it states
// letters, else its AllowedValues.
std::string_view AcceptedLettersOfRow(const OptionRowDef& row);

// The procedure's own row of `optionCode` as built with `localZoom` (never
// a print row), or nothing.
std::optional<OptionRowDef> OwnOptionRow(std::string_view procedureCode, std::string_view optionCode,
                                         int localZoom);

// The first character of a decimal-places value as a digit; another
// character reads 0.
int FirstDigitOf(std::string_view value);

// The labeling the letter `letter` names, after the older letters of
// `aliases` are read as theirs; nothing for another letter.
std::optional<Labeling> LabelingOfLetter(char letter, std::string_view aliases);

template <typename Options> class OptionReader {
public:
    using Reading = std::function<void(Options&, std::string_view value)>;

    explicit OptionReader(const OptionTableDef& table) : procedure_(table.ProcedureCode) {}
    explicit OptionReader(std::string_view procedureCode) : procedure_(procedureCode) {}

    // "Y" sets the switch, "N" clears it.
    OptionReader& YesNo(std::string_view code, bool Options::*field) {
        return Add(code, Kind::Any, [field](Options& o, std::string_view value, const OptionRowDef*) {
            if (value.front() == 'Y') o.*field = true;
            if (value.front() == 'N') o.*field = false;
        });
    }
    OptionReader& YesNo(std::string_view code, std::function<bool&(Options&)> flag) {
        return Add(code, Kind::Any, [flag](Options& o, std::string_view value, const OptionRowDef*) {
            if (value.front() == 'Y') flag(o) = true;
            if (value.front() == 'N') flag(o) = false;
        });
    }
    // The value's number, when the range the row accepts holds it; another
    // number calls `otherwise` when there is one.
    OptionReader& InRange(std::string_view code, std::function<void(Options&, double)> apply,
                          std::function<void(Options&)> otherwise = {}) {
        return Add(code, Kind::Row,
                   [apply, otherwise](Options& o, std::string_view value, const OptionRowDef* row) {
                       const double number = Val(value);
                       if (const auto range = AcceptedRangeOfRow(*row); range && range->Holds(number))
                           apply(o, number);
                       else if (otherwise)
                           otherwise(o);
                   });
    }
    OptionReader& InRange(std::string_view code, float Options::*field) {
        return InRange(code, [field](Options& o, double number) { o.*field = ToSingle(number); });
    }
    OptionReader& InRange(std::string_view code, double Options::*field) {
        return InRange(code, [field](Options& o, double number) { o.*field = number; });
    }
    // Decimal places by the value's first character, when the row's range
    // holds them.
    OptionReader& FirstDigit(std::string_view code, int Options::*field) {
        return Add(code, Kind::Row, [field](Options& o, std::string_view value, const OptionRowDef* row) {
            const int places = FirstDigitOf(value);
            if (const auto range = AcceptedRangeOfRow(*row); range && range->Holds(places)) o.*field = places;
        });
    }
    // The value's first character, when it is one of the row's letters.
    OptionReader& Letter(std::string_view code, std::function<void(Options&, char)> apply) {
        return Add(code, Kind::Row, [apply](Options& o, std::string_view value, const OptionRowDef* row) {
            if (AcceptedLettersOfRow(*row).find(value.front()) != std::string_view::npos)
                apply(o, value.front());
        });
    }
    // The labeling (LB): the letter E, N or C (Expanded, Normal, Compressed),
    // or an older letter its row's Aliases read as one of them (a table
    // without the row reads the older letters all tables take).
    OptionReader& Labeling(std::string_view code, std::function<void(Options&, ::Labeling)> apply) {
        return Add(code, Kind::RowIfBuilt,
                   [apply](Options& o, std::string_view value, const OptionRowDef* row) {
                       if (const std::optional<::Labeling> labeling =
                               LabelingOfLetter(value.front(), row ? row->Aliases : kOlderLabelingLetters))
                           apply(o, *labeling);
                   });
    }
    OptionReader& Labeling(std::string_view code, ::Labeling Options::*field) {
        return Labeling(code, [field](Options& o, ::Labeling labeling) { o.*field = labeling; });
    }
    // The same for a labeling kept as its number.
    OptionReader& Labeling(std::string_view code, int Options::*field) {
        return Labeling(code,
                        [field](Options& o, ::Labeling labeling) { o.*field = static_cast<int>(labeling); });
    }

    // What only this procedure reads.
    OptionReader& Own(std::string_view code, Reading reading) {
        return Add(code, Kind::Any,
                   [reading](Options& o, std::string_view value, const OptionRowDef*) { reading(o, value); });
    }

    // Applies one option text.
    void Read(Options& options, std::string_view text, int localZoom) const {
        for (const Item& item : items_) {
            const std::optional<std::string_view> value = FindKeyValue(text, item.Code);
            if (!value) continue;
            std::optional<OptionRowDef> row;
            if (item.Needs != Kind::Any) {
                row = OwnOptionRow(procedure_, item.Code, localZoom);
                if (!row && item.Needs == Kind::Row) continue;
            }
            item.Apply(options, *value, row ? &*row : nullptr);
        }
    }

    // The codes read through a row that the table does not build with
    // `localZoom` (a reader that names a code its table lacks).
    std::vector<std::string> MissingRows(int localZoom) const {
        std::vector<std::string> missing;
        for (const Item& item : items_)
            if (item.Needs == Kind::Row && !OwnOptionRow(procedure_, item.Code, localZoom))
                missing.push_back(item.Code);
        return missing;
    }

    // The place of the value's first character among the row's letters,
    // when it is one of them.
    OptionReader& LetterIndex(std::string_view code, int Options::*field) {
        return Add(code, Kind::Row, [field](Options& o, std::string_view value, const OptionRowDef* row) {
            const std::size_t at = AcceptedLettersOfRow(*row).find(value.front());
            if (at != std::string_view::npos) o.*field = static_cast<int>(at);
        });
    }

    // The value's number made single, when the range the row accepts, its
    // ends made single too, holds it (a comparison in single precision);
    // another number calls `otherwise` when there is one.
    OptionReader& InRangeAsSingle(std::string_view code, float Options::*field,
                                  std::function<void(Options&)> otherwise = {}) {
        return Add(code, Kind::Row,
                   [field, otherwise](Options& o, std::string_view value, const OptionRowDef* row) {
                       const float number = ToSingle(Val(value));
                       const auto range = AcceptedRangeOfRow(*row);
                       if (range && OptionRange{ToSingle(range->Low), ToSingle(range->High), range->LowOpen,
                                                range->HighOpen}
                                        .Holds(number))
                           o.*field = number;
                       else if (otherwise)
                           otherwise(o);
                   });
    }

    // "Y" sets a switch kept as a number to 1, "N" to 0.
    OptionReader& YesNo(std::string_view code, int Options::*field) {
        return Add(code, Kind::Any, [field](Options& o, std::string_view value, const OptionRowDef*) {
            if (value.front() == 'Y') o.*field = 1;
            if (value.front() == 'N') o.*field = 0;
        });
    }

private:
    // Any: read without a row; Row: only while the table builds the row;
    // RowIfBuilt: with the row when the table builds it, else without.
    enum class Kind { Any, Row, RowIfBuilt };
    using Applier = std::function<void(Options&, std::string_view, const OptionRowDef*)>;
    struct Item {
        std::string Code;
        Kind Needs;
        Applier Apply;
    };
    OptionReader& Add(std::string_view code, Kind kind, Applier apply) {
        items_.push_back({std::string(code), kind, std::move(apply)});
        return *this;
    }

    std::string procedure_;
    std::vector<Item> items_;
};
