#pragma once
// One reset of the whole program-wide state, for tests that touch several
// modules.

// Puts every module's program-wide state back to where the program starts:
// codebook tables and codebook file context, the data-block buffer, settings
// and the settings file, the start-up state and the dialogs' measurement
// unit, the password store choice, server profiles, codebook edits and
// observers, the procedure state, the selected procedures, the data pass,
// the run's quick codebooks (their files are deleted), the merge handler and
// the results writer bound to the compiler, the message and error channels,
// the stop flag, the help file and the find and replace histories. The
// installed platform services stay as they are: ScopedPlatform installs and
// removes them; ResetPlatform() puts the headless defaults back.
void ResetProgramState();
