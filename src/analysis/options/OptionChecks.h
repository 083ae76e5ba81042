#pragma once
// The check a row of an options table applies to its setting.

#include <string_view>

#include "analysis/options/OptionRows.h"

// True when `setting` is a valid setting of a row with this check kind,
// length limit and allowed values. The setting is taken with its leading and
// trailing blanks removed; it may be at most `maxSettingLength` characters
// long, a trailing "!" (the mark of a new stored default) counted, and the
// "!" is dropped before the kind's rule is applied. Numbers are read by their
// leading numeric value, a text without one reading as 0; a range in
// `allowedValues` is "lo-hi". Letters compare exactly. A kind outside 1 to 14
// is checked as Letter.
bool CheckSetting(OptionCheck kind, int maxSettingLength, std::string_view allowedValues,
                  std::string_view setting);

inline bool CheckSetting(const OptionRowDef& row, std::string_view setting) {
    return CheckSetting(row.CheckKind, row.MaxSettingLength, row.AllowedValues, setting);
}
