#pragma once
// One reset of the whole program-wide state, for tests that touch several
// modules.

// Puts every module's program-wide state back to where the program starts:
// codebook tables and codebook file context, the data-block buffer, settings
// and the settings file, the password store choice, server profiles, codebook
// edits and observers, the procedure state, the selected procedures and the
// print run, the results writer, the data pass, the run's quick codebooks
// (their files are deleted) and the merge handler, the message and error
// channels and the stop flag. The installed platform services stay as they
// are: ScopedPlatform installs and removes them; ResetPlatform() puts the
// headless defaults back.
void ResetProgramState();
