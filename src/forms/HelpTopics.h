#pragma once
// The windows' help topic numbers; they are kept with the core so that a core
// test can check that every one has its page.

#include "base/HelpTopics.h"
