/*
 * Runs the coding pass: it finds the variable's coding files, settles whether to continue them,
 * loads a session, hands it to the door and has FinalCoding write the result. Failures are
 * reported through run.Errors, while leaving the coder ends the run through RequestStop.
 */
#include "analysis/procedures/frequencies/OpenEndedCoding.h"

#include "analysis/procedure/RunContext.h"
#include "base/NumberText.h"
#include "coding/CodedOutput.h"
#include "coding/CoderDoor.h"
#include "coding/CodingSession.h"

void RunOpenEndedCoding(RunContext& run, CoderDoor& door) {
    ProcedureState& s = run.Procedure;
    s.PassCount = 0;
    s.VerbatimCodingRun = -1;
    s.ProcedureOptions = RemoveFirstMultipleResponseItem(s.ProcedureOptions);
    // The coding files belong to the study coded (its own codebook, not a
    // work study the data commands made).
    const std::string& study = !s.CodebookPaths[1].empty() ? s.CodebookPaths[1] : s.CodebookPaths[0];
    const int variable = static_cast<int>(CLngClamped(Val(s.CurrentVariable2)));
    s.VerbatimFileBase = VerbatimFileBaseOf(study, run.Settings.ProjectPath, variable);

    bool continueCoding = false;
    // The user is asked only when files exist and the options do not already say to continue.
    // Without files the coding starts fresh.
    if (CodingFilesExist(s.VerbatimFileBase)) {
        if (AsksToContinueCoding(s.ProcedureOptions)) {
            continueCoding = true;
        } else {
            const CodingEntryChoice choice = door.AskEntry();
            if (choice == CodingEntryChoice::Closed) {
                run.Control.RequestStop();
                return;
            }
            continueCoding = choice == CodingEntryChoice::Continue;
        }
    }

    CodingSession session;
    // A failed load returns before the coder opens.
    if (FileResult r = session.Load(CodingSetupOf(s, run.Codebook, run.Settings, continueCoding)); !r) {
        run.Errors.Fail(r.Message);
        return;
    }
    door.Code(session);
    // Any outcome but Analyze stops here, before FinalCoding.
    if (session.Outcome != CodingOutcome::Analyze) {
        run.Control.RequestStop();
        return;
    }
    s.VerbatimFileHandling = session.Options().VerbatimFileHandling;
    // A file base chosen during the session wins over the one derived above.
    const std::string base = session.ChosenFileBase.empty() ? s.VerbatimFileBase : session.ChosenFileBase;
    bool written = false;
    const int studyVariables = run.Codebook.VarCount;
    if (FileResult r = FinalCoding(session, base, s, studyVariables, written); !r) {
        run.Errors.Fail(r.Message);
        return;
    }
    // Nothing coded: nothing written, and the run ends as after "Stop For Now".
    if (!written) run.Control.RequestStop();
}
