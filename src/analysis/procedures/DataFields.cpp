/*
 * Cuts a variable's columns out of a data record as trimmed text and reads the number from that
 * same text.
 */
#include "analysis/procedures/DataFields.h"

#include "base/NumberText.h"
#include "base/StringFunctions.h"

std::string FieldText(std::string_view record, DataField field) {
    return Trim(CutField(record, field));
}

std::optional<double> FieldNumber(std::string_view record, DataField field) {
    const std::string text = FieldText(record, field);
    if (text.empty()) return std::nullopt;
    return Val(text);
}
