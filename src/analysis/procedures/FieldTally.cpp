/*
 * Passes the tally a direct width of 1, 2 or, for wider fields, 0.
 */
#include "analysis/procedures/FieldTally.h"

FieldTally::FieldTally(int width) : tally_(TallyOptions{true, true, width <= 1 ? 1 : width == 2 ? 2 : 0}) {}
