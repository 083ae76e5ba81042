#pragma once
// Small text operations the compiler uses everywhere. Positions are 1-based
// like the procedure language's own column counting; 0 means "not found".
// The generic ones live in base and are named here so that the compiler's
// files reach them all through one namespace.

#include <string>
#include <string_view>

#include "base/Encoding.h"
#include "base/StringFunctions.h"

namespace compiler_text {

using ::CountChar;
using ::InStr;
using ::InStrAny;
using ::InStrRev;
using ::IsAllBlanks;
using ::IsDigit;
using ::Left;
using ::LTrim;
using ::Mid;
using ::ReplaceAll;
using ::Right;
using ::RTrim;
using ::Trim;

inline std::string Upper(std::string_view text) {
    return UpperCase(text);
}
inline bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix);
}
// Replaces the first occurrence of `pattern` (nothing when absent), as a copy.
std::string ReplaceFirst(std::string_view text, std::string_view pattern, std::string_view with);

} // namespace compiler_text
