// Window tests that open one window from another fill the doors between the
// windows as the program does at start-up. Linked as an object library so the
// registration is kept.
#include <gtest/gtest.h>

#include "ProgramDoors.h"

namespace {

class WindowDoorsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { FillWindowDoors(); }
};

[[maybe_unused]] ::testing::Environment* const kWindowDoorsEnvironment =
    ::testing::AddGlobalTestEnvironment(new WindowDoorsEnvironment);

} // namespace
