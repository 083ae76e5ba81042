/*
 * Converts between card image files, where a case is spread over several lines of fixed length,
 * and data files with one record per case. Import joins a given number of cards into each record
 * and writes a codebook with one text variable per card. Export cuts the fields out of each record
 * by the codebook, packs them into cards and describes the resulting layout in a report. Both go
 * through the input one case at a time and commit their output only after the whole input has been
 * read without error.
 */
#include "utilities/importexport/CardImage.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/FileCommit.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "study/DataFileReader.h"

namespace {

// The stop request is looked at on the same beat as the progress report, so a stop takes effect at
// the next multiple of 4096 cases, and a shorter file runs to its end.
constexpr int64_t kProgressEvery = 4096;

} // namespace

ConverterOutcome ImportCardImage(const ConverterRequest& request, const ConverterSettings& settings,
                                 TaskControl& control) {
    const std::string failed = "Import failed!";
    const double cards = Val(request.CardsPerCase);
    // A whole number of at least one card: anything else would read no card
    // and write empty records without end.
    if (cards < 1 || cards != std::floor(cards) || cards > 1000)
        return Failed("Import", "The number of cards per case must be specified!");
    const int n = static_cast<int>(cards);
    const int size = settings.CardSize;
    if (size <= 0) return Failed("Import", failed);
    const std::string cardPath = CompleteName(request.External, settings.ProjectPath);
    const std::string dataPath = CompleteName(request.Data, settings.ProjectPath);
    const std::string codebookPath =
        WithExtension(CompleteName(request.Codebook, settings.ProjectPath), ".cod");
    // Names are compared after completion, so a short name and a full path to the same file are
    // recognised as one.
    if (SameFile(cardPath, dataPath) || SameFile(cardPath, codebookPath))
        return Failed("Import", failed + std::string(CRLF) +
                                    "The file to import may not be the study's own codebook or data file.");

    DataFileReader reader;
    if (!reader.Open(cardPath)) return Failed("Import", failed);
    SafeFileWriter out;
    if (!out.Open(dataPath)) return Failed("Import", failed);
    std::string problems;
    bool discrepancy = false;
    int64_t caseNumber = 0;
    std::string record;
    // Tells the two ends of input apart: running out before a case's first card is a normal end,
    // while running out inside a case sets this flag. With 3 cards per case and 8 lines, case 3
    // lacks its third card; it is reported and not written.
    bool done = false;
    while (!done) {
        if (!reader.Next()) break;
        ++caseNumber;
        record.clear();
        for (int k = 1; k <= n; ++k) {
            if (k > 1 && !reader.Next()) {
                problems += IntegerText(caseNumber) + "\t" + IntegerText(k) +
                            "\tRan out of data attempting to read this card.";
                discrepancy = true;
                done = true;
                break;
            }
            std::string card(reader.Record());
            const int length = static_cast<int>(card.size());
            if (length != size) {
                discrepancy = true;
                problems += IntegerText(caseNumber) + "\t" + IntegerText(k) + "\tRecord length was" +
                            Str(length) + ". " +
                            (length < size ? "Increased record length to" : "Truncated record to") +
                            Str(size) + " characters." + std::string(CRLF);
                // Cards are padded with blanks or cut to the exact size, because the codebook
                // gives each card a fixed starting column and one odd card would shift all those
                // after it in the record.
                card.resize(static_cast<size_t>(size), ' ');
            }
            record += card;
        }
        if (done) break;
        record += CRLF;
        if (!out.Write(record)) return Failed("Import", failed);
        if (caseNumber % kProgressEvery == 0) {
            const DataFileProgress p = reader.Progress();
            control.ReportProgress(static_cast<int64_t>(p.bytesRead), static_cast<int64_t>(p.totalBytes));
            if (control.StopRequested())
                return Failed("Import", failed + std::string(CRLF) + "The import was stopped.");
        }
    }
    // Next() gives false for a read error as well as for the end of the file, so this check must
    // come before the commit; otherwise a partly read file would pass as complete.
    if (reader.Failed()) return Failed("Import", failed);

    std::string cod;
    // Card i starts right after the i - 1 cards before it: with a size of 80, card 3 starts at 2 *
    // 80 + 1 = 161. The product is taken in double, so a large card size cannot overflow an int.
    for (int i = 1; i <= n; ++i)
        cod += "Name = Card_" + IntegerText(i) + std::string(CRLF) + "Format = A" + IntegerText(size) +
               std::string(CRLF) + "StartingColumn =" + Str(static_cast<double>(i - 1) * size + 1) +
               std::string(CRLF) + "Question =" + std::string(CRLF) + "Response =" + std::string(CRLF);
    // The codebook and its data file replace the study's together.
    SafeFileWriter codebookOut(codebookPath);
    if (!codebookOut.Write(cod) || !CommitFiles(codebookPath, {&out, &codebookOut}))
        return Failed("Import", failed);

    ConverterOutcome o = Succeeded("Import", "Import was successful!");
    // Repaired cards and a dropped last case do not fail the import; they add a warning and a
    // report listing each problem by case and card.
    if (discrepancy) {
        o.Message += std::string(CRLF) + std::string(CRLF) +
                     "WARNING: Some data records did not match the expected format.";
        o.Report = "Data Descrepancies in Card Image File: " + request.External + std::string(CRLF) +
                   std::string(CRLF) + "There are" + Str(n) + " cards per case." + std::string(CRLF) +
                   std::string(CRLF) + "Case\tCard\tProblem & Resolution" + std::string(CRLF) +
                   std::string(CRLF) + problems;
        o.ReportPath = WriteReportFile(settings.ProjectPath, o.Report);
    }
    // An incomplete last case was counted before its missing card was noticed, so it is taken off:
    // in the 8-line example caseNumber is 3 and Records is 2.
    o.Records = caseNumber - (done ? 1 : 0);
    o.Variables = n;
    return o;
}

ConverterOutcome ExportCardImage(const ConverterRequest& request, const ConverterSettings& settings,
                                 TaskControl& control) {
    PrivateCodebook book(settings.ProjectPath);
    if (!book.Read(CompleteName(request.Codebook, settings.ProjectPath)))
        return Failed("Export", "Export failed!" + std::string(CRLF) + "Unable to read the codebook.");
    const CodebookTables& cb = book.Tables();
    const int size = settings.CardSize;
    const std::string dataPath = CompleteName(request.Data, settings.ProjectPath);
    const std::string cardPath = CompleteName(request.External, settings.ProjectPath);
    if (SameFile(cardPath, dataPath)) return Failed("Export", "Export failed!");
    if (size <= 0) return Failed("Export", "Export failed!");
    // A field is never split over two cards, so one wider than a card could not be exported whole.
    for (int i = 1; i <= cb.VarCount; ++i)
        if (FieldWidth(cb.VarFormats[i]) > size) return Failed("Export", "Export failed!");
    DataFileReader reader;
    if (!reader.Open(dataPath)) return Failed("Export", "Export failed!");
    SafeFileWriter out;
    if (!out.Open(cardPath)) return Failed("Export", "Export failed!");

    const std::string title =
        "Format for Card Image File: " + request.External + std::string(CRLF) + std::string(CRLF);
    std::string layout = "\tVar.\tFormat\tCol.\tName" + std::string(CRLF) + std::string(CRLF) + "Card 1";
    std::string cardsLine;
    std::string card, lines, record;
    // Every record is taken at its full layout, so that every case has the
    // same cards even when its line ends early.
    size_t recordLength = 0;
    // Finds the last column used by any variable: one starting in column 11 with a width of 5
    // needs 15 columns. The largest such value counts, as variables need not be in column order.
    for (int i = 1; i <= cb.VarCount; ++i)
        recordLength = std::max<size_t>(
            recordLength,
            static_cast<size_t>(std::max(0, cb.VarStartColumns[i] + FieldWidth(cb.VarFormats[i]) - 1)));
    int64_t r = 0;
    while (reader.Next()) {
        ++r;
        int cardCount = 1;
        card.clear();
        lines.clear();
        // The record is copied because it may have to be padded, and the fields cut below are
        // views into this copy, so it must not change until they are appended.
        record.assign(reader.Record());
        if (record.size() < recordLength) record.resize(recordLength, ' ');
        for (int i = 1; i <= cb.VarCount; ++i) {
            const std::string_view field = CutField(record, DataFieldOf(cb, i));
            // A field that does not fit starts a new card, and the old one is filled with blanks.
            // With a size of 80 and 78 characters used, a field of 4 moves to the next card, while
            // a field of 2 still fits.
            if (card.size() + field.size() > static_cast<size_t>(size)) {
                card.resize(static_cast<size_t>(size), ' ');
                lines += card + std::string(CRLF);
                card.clear();
                ++cardCount;
                if (r == 1) layout += std::string(CRLF) + std::string(CRLF) + "Card" + Str(cardCount);
            }
            // The layout is described from the first record alone, since the codebook gives every
            // case the same one. Without any records the report ends after the "Card 1" heading.
            if (r == 1) {
                const std::string& name = cb.VarNames[i].empty() ? cb.VarQuestions[i] : cb.VarNames[i];
                // The column is taken before the field is appended, so the card's length so far
                // plus 1 is where the field begins.
                layout += std::string(CRLF) + "\t" + Str(i) + "\t" + cb.VarFormats[i] + "\t" +
                          Str(static_cast<double>(card.size()) + 1) + "\t" + name;
            }
            card.append(field);
        }
        // The last card of a case is padded too, so each line of the file has the full card size.
        card.resize(static_cast<size_t>(size), ' ');
        lines += card + std::string(CRLF);
        if (!out.Write(lines)) return Failed("Export", "Export failed!");
        if (r == 1)
            cardsLine =
                "There are" + Str(cardCount) + " cards per case." + std::string(CRLF) + std::string(CRLF);
        if (r % kProgressEvery == 0) {
            const DataFileProgress p = reader.Progress();
            control.ReportProgress(static_cast<int64_t>(p.bytesRead), static_cast<int64_t>(p.totalBytes));
            if (control.StopRequested())
                return Failed("Export", "Export failed!" + std::string(CRLF) + "The export was stopped.");
        }
    }
    // The order matters: after a read error the commit is not tried.
    if (reader.Failed() || !out.Commit()) return Failed("Export", "Export failed!");
    ConverterOutcome o = Succeeded("Export", "Export was successful!");
    o.Report = title + cardsLine + layout;
    o.ReportPath = WriteReportFile(settings.ProjectPath, o.Report);
    o.Records = r;
    o.Variables = cb.VarCount;
    return o;
}
