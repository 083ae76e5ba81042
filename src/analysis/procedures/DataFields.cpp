#include "analysis/procedures/DataFields.h"

#include "base/NumberText.h"

std::string FieldText(std::string_view record, DataField field) {
    std::string_view text = CutField(record, field);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return std::string(text);
}

std::optional<double> FieldNumber(std::string_view record, DataField field) {
    const std::string text = FieldText(record, field);
    if (text.empty()) return std::nullopt;
    return Val(text);
}
