#include "analysis/interpreter/CompilerText.h"

#include "base/TextHelpers.h"

namespace compiler_text {

std::string ReplaceFirst(std::string_view text, std::string_view pattern, std::string_view with) {
    std::string out(text);
    ::ReplaceFirst(out, pattern, with);
    return out;
}

} // namespace compiler_text
