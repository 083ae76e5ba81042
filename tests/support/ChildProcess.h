#pragma once
// A piece of work run in a child process that the clock ends: a test of
// something that might wait without end (a named pipe, a journal that reads
// on and on) fails instead of stopping the test program.

#include <functional>
#include <optional>
#include <string>

// What `work` returned, or nothing when the child did not end by itself
// within `seconds` (or could not be started).
std::optional<std::string> OutputOfChild(const std::function<std::string()>& work, unsigned seconds = 10);
