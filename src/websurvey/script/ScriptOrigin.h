#pragma once
// The line that every server script the survey generator writes carries (its
// Perl templates hold it). Uploads to the hosting service refuse a Perl
// script without it, so that only the program's own scripts go up there.

#include <string_view>

inline constexpr std::string_view kScriptOriginMarker = "# Orvalis survey script.";
