#pragma once
// The data preparation pass: the compiled data commands of a procedure are
// applied record by record to its data file and the surviving records are
// written as the work study that the statistical routine reads.

#include <string>
#include <string_view>

class RunContext;

// The pass, for the procedure of `run`. Afterwards ProcedureType,
// AnalysisName and TTestIndependent name the analysis, DataPath and
// CodebookPaths entry 0 the study it reads. On a failure the run's results
// file holds the skipped-procedure notice (written through the run's writer,
// with the run's settings), ProcedureType is -1 and PassCount 0.
void PrepareProcedureData(RunContext& run);

// --- Pieces of the pass (they share DataPass() and Procedure()) -------------

// WorkList 1..2002 emptied, WorkList 0 the record number, the text split at
// commas into WorkList 1..WorkListCount (a final comma adds no item).
void SplitVariableList(std::string_view text);
// The study's fields of a data line into WorkList by variable number.
void SplitRecordFields(std::string_view line);
// Width, decimals, start and type of variable v into FieldLayout.
void ReadFieldLayout(int v);
// The work-study record from WorkList (also kept in OutputLine).
const std::string& BuildOutputRecord();
// Writes the work-study record from WorkList and its CR LF to the work data
// file: while the program is fixed, into the pass's batch of work records,
// which goes to the file when it is full.
bool WriteOutputRecord(std::string& error);
// Hands the batch of work records to the work data file: before anything
// else is written there, and before the file is committed.
bool FlushWorkBatch(std::string& error);
// Stores a number into variable `target` by its width (decimals -1: as many
// as fit).
void StoreFieldValue(std::string_view value, int target, int decimals);
// The same for a number: stored as its general text (Str) would be.
void StoreFieldNumber(double value, int target, int decimals);

// Runs RecordProgram on the record in WorkList. Returns false when the
// record is dropped or the pass fails (failed set, ErrorMessage the reason).
bool RunRecordProgram(bool& failed);
// Evaluates the condition after the entry at the cursor; ResultFlag 1 or 0,
// the cursor one past "NONE".
bool EvaluateCondition(std::string& error);

// The series step for the record in WorkList (writes its line or lines).
bool RunSeriesStep(std::string_view rawLine, std::string& error);
// Appends one line to the work data file.
bool WriteWorkRecord(std::string_view line, std::string& error);
// Notes that a work record was written from the current data-file line.
void NoteWorkRecordLine();
// The lagged values still queued at the end of the data.
bool FlushLagQueue(std::string& error);
// Pre-passes over the whole data file.
bool RunDummyPrepass(std::string& error);
bool RunNormalizePrepass(std::string& error);

// Work study codebook and labels.
std::string ParseLabelsText(std::string_view text, std::string_view labels);
std::string ApplyLabelsCommands(int variable, std::string labels);
std::string BuildStackLabels(std::string_view entry);
bool WriteWorkCodebook(std::string& error);
bool InstallWorkStudy(std::string& error);

// Chooses and renumbers the work study's variables; false with ErrorMessage.
bool SelectWorkStudyVariables();
