#pragma once
// The Go To dialog's number.

#include <string_view>

// The leading number of the box rounded half to even; accepted when it lies
// in 1..upper.
bool GoToNumberAccepted(std::string_view typed, int upper, int& number);
