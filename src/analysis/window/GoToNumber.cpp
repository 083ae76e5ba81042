/*
 * Sets number even when it is refused, to 0 if no number could be read.
 */
#include "analysis/window/GoToNumber.h"

#include <optional>

#include "analysis/run/RunDialogModel.h"

bool GoToNumberAccepted(std::string_view typed, int upper, int& number) {
    const std::optional<int> n = DialogNumber(typed);
    number = n.value_or(0);
    return n.has_value() && *n >= 1 && *n <= upper;
}
