// The fourteen check kinds, each with settings it accepts and refuses, and
// the checks of some real rows whose limits are easy to get wrong.

#include <gtest/gtest.h>

#include <string>

#include "analysis/options/OptionChecks.h"

namespace {

// One call of CheckSetting with its expected answer. The rows of the table below fill the fields
// by position, so a new field has to go at the end or each row must change with it.
struct CheckCase {
    // Two rows cast numbers that belong to no kind, to reach the fallback that treats them as a
    // letter check.
    OptionCheck kind;
    // The most characters a setting may have, counted after the outer blanks are trimmed but with
    // a closing "!" still in place. With a limit of 2, " Y " passes because it trims to one
    // character, while "Y!!" has three and fails. With a limit of 4, "(V5)!" fails although "(V5)"
    // alone would fit.
    int max;
    // How this is read depends on the kind: as a set of letters for the letter kinds, or as
    // "low-high" for the range kinds, both ends included and fractions such as ".01" allowed. The
    // free, quoted and weight kinds have rows with nothing here, and their rule is the form or
    // length of the setting.
    const char* allowed;
    // A std::string and not a plain pointer, because some rows build their text, such as 500 and
    // 501 characters on either side of a length limit.
    std::string setting;
    bool valid;
};

// The order of steps decides the odd rows: trim, test the length, drop one closing "!", then apply
// the rule. "Y !" becomes "Y " with its blank and is no longer a single letter, yet "5 !" passes
// because a number is read from its leading part. A lone "!" becomes empty, which Letter takes and
// the number kinds refuse. Zero needs care as well: "abc" reads as 0 and passes for 0-3, but
// AOrNumberInRange takes a zero only when written exactly "0", so "00" and "x" fail there.
const CheckCase kCheckCases[] = {
    // Letter: one allowed letter or nothing; case matters; "!" dropped after the length test.
    {OptionCheck::Letter, 2, "NY", "", true},
    {OptionCheck::Letter, 2, "NY", "Y", true},
    {OptionCheck::Letter, 2, "NY", "N!", true},
    {OptionCheck::Letter, 2, "NY", " Y ", true},
    {OptionCheck::Letter, 2, "NY", "y", false},
    {OptionCheck::Letter, 2, "NY", "X", false},
    {OptionCheck::Letter, 2, "NY", "YES", false},
    {OptionCheck::Letter, 2, "NY", "YN", false},
    {OptionCheck::Letter, 2, "NY", "Y!!", false},
    // WholeInRange (Page Number): whole, in range, not empty.
    {OptionCheck::WholeInRange, 5, "1-32766", "1", true},
    {OptionCheck::WholeInRange, 5, "1-32766", "32766", true},
    {OptionCheck::WholeInRange, 5, "1-32766", "", false},
    {OptionCheck::WholeInRange, 5, "1-32766", "2.5", false},
    {OptionCheck::WholeInRange, 5, "1-32766", "0", false},
    {OptionCheck::WholeInRange, 5, "1-32766", "32767", false},
    {OptionCheck::WholeInRange, 5, "1-32766", "abc", false},
    {OptionCheck::WholeInRange, 5, "1-32766", "12!", true},
    // NumberInRange (Left Margin): fractions allowed; no number reads as 0.
    {OptionCheck::NumberInRange, 5, "0-3", "2.5", true},
    {OptionCheck::NumberInRange, 5, "0-3", "abc", true},
    {OptionCheck::NumberInRange, 5, "0-3", "3", true},
    {OptionCheck::NumberInRange, 5, "0-3", "3.01", false},
    {OptionCheck::NumberInRange, 5, "0-3", "-1", false},
    {OptionCheck::NumberInRange, 5, "0-3", "", false},
    {OptionCheck::NumberInRange, 5, "0-3", "1.5!", true},
    {OptionCheck::NumberInRange4, 5, ".01-1", ".01", true},
    {OptionCheck::NumberInRange4, 5, ".01-1", ".001", false},
    // PlacesInRange: as NumberInRange.
    {OptionCheck::PlacesInRange, 3, "1-99", "2.5", true},
    {OptionCheck::PlacesInRange, 3, "1-99", "99!", true},
    {OptionCheck::PlacesInRange, 3, "1-99", "100", false},
    {OptionCheck::PlacesInRange, 3, "1-99", "0", false},
    // FreeList and FreeText: anything within the length.
    {OptionCheck::FreeList, 500, "", "", true},
    {OptionCheck::FreeList, 500, "", "(V1-V5) (V8-V9)", true},
    {OptionCheck::FreeList, 500, "", std::string(500, 'V'), true},
    {OptionCheck::FreeList, 500, "", std::string(501, 'V'), false},
    {OptionCheck::FreeText, 100, "", "(MI MA SD)", true},
    {OptionCheck::FreeText, 100, "", std::string(101, 'x'), false},
    // NeverValid.
    {OptionCheck::NeverValid, 5, "", "", false},
    {OptionCheck::NeverValid, 5, "", "Y", false},
    // LetterSet: one or more allowed letters.
    {OptionCheck::LetterSet, 5, "NRCT", "NRC", true},
    {OptionCheck::LetterSet, 5, "NRCT", "NRCT!", true},
    {OptionCheck::LetterSet, 5, "NRCT", "", false},
    {OptionCheck::LetterSet, 5, "NRCT", "NX", false},
    {OptionCheck::LetterSet, 3, "NR", "RN", true},
    {OptionCheck::LetterSet, 3, "NR", "NC", false},
    // QuotedText: under two characters, or enclosed in double quotes.
    {OptionCheck::QuotedText, 100, "", "", true},
    {OptionCheck::QuotedText, 100, "", "x", true},
    {OptionCheck::QuotedText, 100, "", "\"", true},
    {OptionCheck::QuotedText, 100, "", "\"Base: # cases\"", true},
    {OptionCheck::QuotedText, 100, "", "\"8/9\"!", true},
    {OptionCheck::QuotedText, 100, "", "\"abc", false},
    {OptionCheck::QuotedText, 100, "", "abc\"", false},
    {OptionCheck::QuotedText, 100, "", "abc", false},
    // AOrWholeInRange: "A", or a nonzero (or written "0") whole number in range.
    {OptionCheck::AOrWholeInRange, 4, "0-10", "A", true},
    {OptionCheck::AOrWholeInRange, 4, "0-10", "0", true},
    {OptionCheck::AOrWholeInRange, 4, "0-10", "7", true},
    {OptionCheck::AOrWholeInRange, 4, "0-10", "2.5", false},
    {OptionCheck::AOrWholeInRange, 4, "0-10", "x", false},
    {OptionCheck::AOrWholeInRange, 4, "0-10", "a", false},
    {OptionCheck::AOrWholeInRange, 4, "1-10", "0", false},
    {OptionCheck::AOrWholeInRange, 4, "0-10", "11", false},
    // AOrNumberInRange.
    {OptionCheck::AOrNumberInRange, 4, "0-10", "A", true},
    {OptionCheck::AOrNumberInRange, 4, "0-10", "2.5", true},
    {OptionCheck::AOrNumberInRange, 4, "0-10", "0", true},
    {OptionCheck::AOrNumberInRange, 4, "0-10", "00", false},
    {OptionCheck::AOrNumberInRange, 4, "0-10", "x", false},
    // LetterWithCount (Sort Stub): a letter, optionally followed by a nonzero count.
    {OptionCheck::LetterWithCount, 3, "NAD", "N", true},
    {OptionCheck::LetterWithCount, 3, "NAD", "A", true},
    {OptionCheck::LetterWithCount, 3, "NAD", "D", true},
    {OptionCheck::LetterWithCount, 3, "NAD", "A3", true},
    {OptionCheck::LetterWithCount, 3, "NAD", "D12", true},
    {OptionCheck::LetterWithCount, 3, "NAD", "D5!", true},
    {OptionCheck::LetterWithCount, 3, "NAD", "A0", false},
    {OptionCheck::LetterWithCount, 3, "NAD", "X", false},
    {OptionCheck::LetterWithCount, 3, "NAD", "X3", false},
    {OptionCheck::LetterWithCount, 3, "NAD", "D123", false},
    {OptionCheck::LetterWithCount, 3, "NAD", "", false},
    // WeightSetting: "N" or a parenthesised name.
    {OptionCheck::WeightSetting, 1000, "", "N", true},
    {OptionCheck::WeightSetting, 1000, "", "(V5)", true},
    {OptionCheck::WeightSetting, 1000, "", "(CaseWeight)", true},
    {OptionCheck::WeightSetting, 1000, "", "(V5)!", true},
    {OptionCheck::WeightSetting, 1000, "", "()", false},
    {OptionCheck::WeightSetting, 1000, "", "V5", false},
    {OptionCheck::WeightSetting, 1000, "", "CaseWeight", false},
    {OptionCheck::WeightSetting, 1000, "", "", false},
    // Boundaries: the "!" is dropped after the length test and before the
    // rule, and no second trim follows; numbers are read by their leading value.
    {OptionCheck::Letter, 2, "NY", "!", true},
    {OptionCheck::Letter, 2, "NY", "Y !", false},
    {OptionCheck::Letter, 2, "ENC0XB", "0", true},
    {OptionCheck::WholeInRange, 5, "1-32766", "2.0", true},
    {OptionCheck::WholeInRange, 5, "1-32766", "1e2", true},
    {OptionCheck::WholeInRange, 5, "1-32766", "5 !", true},
    {OptionCheck::WholeInRange, 5, "1-32766", "0.999", false},
    {OptionCheck::WholeInRange, 5, "1-32766", "!", false},
    {OptionCheck::NumberInRange, 8, ".0000001-.01", ".0000001", true},
    {OptionCheck::NumberInRange, 8, ".0000001-.01", ".01", true},
    {OptionCheck::NumberInRange, 8, ".0000001-.01", "0", false},
    {OptionCheck::NumberInRange, 5, "80-99.9", "99.9", true},
    {OptionCheck::NumberInRange, 5, "80-99.9", "99.91", false},
    {OptionCheck::NumberInRange, 5, "80-99.9", "80", true},
    {OptionCheck::NumberInRange, 5, "80-99.9", "79.99", false},
    {OptionCheck::NumberInRange, 5, "0-3", "!", false},
    {OptionCheck::LetterSet, 1, "NR", "N!", false},
    {OptionCheck::LetterSet, 5, "NRCT", "nr", false},
    {OptionCheck::QuotedText, 100, "", "\"\"", true},
    {OptionCheck::QuotedText, 100, "", "\"!", true},
    {OptionCheck::QuotedText, 100, "", "\"a\" ", true},
    {OptionCheck::AOrWholeInRange, 4, "0-10", "A!", true},
    {OptionCheck::AOrWholeInRange, 4, "0-10", "0!", true},
    {OptionCheck::AOrWholeInRange, 4, "0-10", "", false},
    {OptionCheck::AOrNumberInRange, 4, "0-10", "10.5", false},
    {OptionCheck::AOrNumberInRange, 4, "1-10", "0", false},
    {OptionCheck::LetterWithCount, 3, "NAD", "AB", false},
    {OptionCheck::LetterWithCount, 3, "NAD", "A-1", true},
    {OptionCheck::LetterWithCount, 3, "NAD", "a3", false},
    {OptionCheck::LetterWithCount, 3, "NAD", "N!", true},
    {OptionCheck::WeightSetting, 1000, "", "(x)", true},
    {OptionCheck::WeightSetting, 1000, "", "(V5", false},
    {OptionCheck::WeightSetting, 1000, "", "n", false},
    {OptionCheck::WeightSetting, 1000, "", " N ", true},
    {OptionCheck::WeightSetting, 4, "", "(V5)!", false},
    // A kind outside 1 to 14 is checked as a letter.
    {static_cast<OptionCheck>(99), 2, "NY", "Y", true},
    {static_cast<OptionCheck>(0), 2, "NY", "X", false},
};

} // namespace

// Passes kind, limit and allowed text directly, so the rules are tested apart from the limits in
// the real option rows. A change to a row's range can't break this test, and a change to a rule
// shows up here first.
TEST(OptionChecks, EachKindAcceptsAndRefusesItsSettings) {
    for (const CheckCase& c : kCheckCases) {
        // Many rows differ in one character only, so the trace names kind, allowed text and
        // setting. The quotes make blanks and empty settings visible. The limit is not in the
        // trace, so look it up in the table when a length case fails.
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.kind)) + " allowed '" + c.allowed +
                     "' setting '" + c.setting + "'");
        // EXPECT and not ASSERT, so one wrong row doesn't hide the ones after it.
        EXPECT_EQ(CheckSetting(c.kind, c.max, c.allowed, c.setting), c.valid);
    }
}

// Takes the limits from the rows the program itself uses, so a change to a row's length, range or
// kind shows up here even when the rules still hold.
TEST(OptionChecks, RealRowsKeepTheirLimits) {
    struct RowCase {
        // Table and code are needed together, since the same code can have different limits: DP
        // refuses 0 under CO but takes it under TT, and PC takes "Y" under FA but not under PC.
        const char* table;
        const char* code;
        const char* setting;
        bool valid;
    };
    // Several refusals come from the length and not from the range. IL allows two characters, so
    // "100" is already too long, and "9!" is the largest value that can still carry a "!". TL fits
    // ".0000001" in eight characters, so adding "!" makes nine and fails, while ".02" is short
    // enough but above the top of the range. Pairs such as "99.95" and "100" for PR pin the upper
    // end from both sides.
    const RowCase cases[] = {
        // Nine digits fill the length, so the "!" no longer fits.
        {"FR", "FP", "999999999", true},
        {"FR", "FP", "999999999!", false},
        // The hint names 0 and 80 to 99.9 only; the range is what counts.
        {"FR", "CI", "50", true},
        {"FR", "CI", "99.9", true},
        {"FR", "CI", "100", false},
        // At most two characters: 1 to 99, and 1 to 9 with "!".
        {"DE", "IL", "99", true},
        {"DE", "IL", "9!", true},
        {"DE", "IL", "100", false},
        {"DE", "IL", "0", false},
        {"DE", "IL", "2.5", false},
        // The hint says 5000; the range says 9000.
        {"BR", "L1", "9000", true},
        {"BR", "L1", "99", false},
        {"BR", "L1", "9001", false},
        {"CO", "DP", "0", false},
        {"CO", "DP", "6", false},
        {"TT", "DP", "0", true},
        {"AN", "DP", "6!", true},
        {"AN", "CF", "0", true},
        {"AN", "CT", "1", true},
        {"AN", "CT", "0.001", true},
        {"AN", "CT", "0.0001!", false},
        {"RE", "TX", "I", true},
        {"RE", "TX", "AB", false},
        {"RE", "CL", "99.9!", true},
        {"RE", "CL", "79.9", false},
        {"ST", "FO", "0", true},
        {"ST", "SL", "0", false},
        {"ST", "FO", "1000!", true},
        {"ST", "FO", "2.5", false},
        {"ST", "OD", "3", true},
        {"ST", "OD", "3.5", false},
        {"LO", "TL", ".0000001", true},
        {"LO", "TL", ".0000001!", false},
        {"LO", "TL", ".02", false},
        {"LO", "IT", "1001", false},
        {"FA", "PR", "99.95", true},
        {"FA", "PR", "99.99!", true},
        {"FA", "PR", "100", false},
        {"FA", "NF", "200!", true},
        {"FA", "PC", "Y", true},
        {"PC", "PC", "Y", false},
        {"CL", "NC", "2.5", true},
        {"CL", "TY", "7", false},
        {"MA", "PL", "ABCD!", true},
        {"MA", "PL", "E", false},
        {"BA", "SS", "D12", true},
        {"BA", "TY", "P", true},
        {"BA", "TY", "I", false},
        {"", "PG", "2.5", false},
        {"", "LM", "2.5", true},
        {"", "WT", "(CaseWeight)", true},
        {"", "WT", "CaseWeight", false},
    };
    for (const RowCase& c : cases) {
        // Names the row in a failure message, as the checks below would otherwise show only true
        // against false or a null pointer.
        SCOPED_TRACE(std::string(c.table) + " " + c.code + "=" + c.setting);
        const OptionRowDef* row = FindOptionRow(c.table, c.code, 0);
        // The row is dereferenced on the next line, so a failed lookup has to stop here. ASSERT
        // leaves the whole test, so the cases after a row that isn't found are not run.
        ASSERT_NE(row, nullptr);
        // This form of CheckSetting is given the row and the setting only, so kind, limit and
        // allowed text must come from the row itself.
        EXPECT_EQ(CheckSetting(*row, c.setting), c.valid);
    }
}
