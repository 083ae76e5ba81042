#pragma once
// How a FREQUENCIES run with OE=Y or OE=C reaches the coder window: the
// desktop installs a door at start (the window lives in the forms layer),
// the batch runner installs none. The run calls the door from its own
// thread; the door shows its windows on the desktop's thread and returns
// when they have closed.

#include "coding/CodingSession.h"

enum class CodingEntryChoice { StartNew, Continue, Closed };

class CoderDoor {
public:
    virtual ~CoderDoor() = default;
    // "Start New Coding Session" or "Continue Previous Session"; Closed
    // when the window was closed without a choice (the run stops).
    virtual CodingEntryChoice AskEntry() = 0;
    // The coder over a loaded session, modal; it leaves the session's
    // Outcome (and ChosenFileBase) as the user left the window.
    virtual void Code(CodingSession& session) = 0;
};

// The installed door; null when none (no coder in this program).
CoderDoor* InstalledCoderDoor();
// Installs `door` (not owned; null removes it).
void InstallCoderDoor(CoderDoor* door);
