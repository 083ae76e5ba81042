#include "analysis/procedures/FieldTally.h"

FieldTally::FieldTally(int /*width*/) : tally_(TallyOptions{true, true}) {}
