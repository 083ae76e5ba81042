#pragma once
// FREQUENCIES with OE=Y or OE=C: the verbatim answers of the variable are
// coded in the coder window (through the installed coder door) before the
// command tabulates anything. This pass writes no table: after "Analyze"
// the procedure state points at the coded study, which the run loop's
// second pass tabulates and may merge; "Quit", "Stop For Now" or a coding
// with no code stop the run.

class RunContext;
class CoderDoor;

void RunOpenEndedCoding(RunContext& run, CoderDoor& door);
