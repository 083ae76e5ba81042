#pragma once
// Fields of data records as the statistical procedures read them: the
// record's text from the variable's start column for its width (see
// DataFileReader); a blank field, or one past the end of a short record, is
// a missing value.

#include <optional>
#include <string>
#include <string_view>

#include "study/DataFileReader.h"

// The field with blanks trimmed at both ends.
std::string FieldText(std::string_view record, DataField field);

// The field's number (its leading numeric value); nothing for a missing
// (blank) field.
std::optional<double> FieldNumber(std::string_view record, DataField field);
