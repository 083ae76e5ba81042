/*
 * Draws a random sample of records in a single forward read, which is possible only if the number
 * of records is known beforehand. CountRecords finds that number by reading a file through, and
 * SelectRandomRecords expects it as an argument. For each record TakeRecord weighs the records
 * still wanted against those left, and the new file is committed only once the full number has
 * been written.
 */
#include "utilities/datafiles/RandomSelection.h"

#include "base/NumberText.h"
#include "base/SafeFile.h"
#include "study/DataFileReader.h"
#include "utilities/datafiles/UtilityFiles.h"

// Joins two draws, the first in the upper 32 bits and the second in the lower. The cast must come
// before the shift, as a 32-bit value cannot be shifted by 32.
uint64_t SampleGenerator::FreshSeed() {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ static_cast<uint64_t>(device());
}

// With 10 left and 3 wanted, a draw below 0.3 takes the record. Once as many are wanted as are
// left, each is taken, which is how the sample reaches its exact size. With none wanted the answer
// is false.
bool TakeRecord(int64_t left, int64_t still, SampleGenerator& generator) {
    if (still >= left) return true;
    return generator.Next() * static_cast<double>(left) < static_cast<double>(still);
}

// Use count only when the result is true: it is 0 if the file could not be opened, and a partial
// figure if reading failed midway.
bool CountRecords(const std::string& path, int64_t& count, std::string& message) {
    DataFileReader reader;
    count = 0;
    if (!reader.Open(path)) {
        message = FileProblemMessage("Cannot read", path, reader.ErrorMessage());
        return false;
    }
    while (reader.Next())
        ++count;
    if (reader.Failed()) {
        message = FileProblemMessage("Cannot read", path, reader.ErrorMessage());
        return false;
    }
    return true;
}

SelectionOutcome SelectRandomRecords(const std::string& inputPath, int64_t records, int64_t wanted,
                                     const std::string& newPath, SampleGenerator& generator,
                                     TaskControl& control) {
    SelectionOutcome out;
    // An empty file is refused here too, since with 0 records no wanted number fits.
    if (wanted < 1 || wanted > records) {
        out.Message = "The number of records to select must be between 1 and " + IntegerText(records) + ".";
        return out;
    }
    if (SameFile(inputPath, newPath)) {
        out.Message = "The new data file must not be the existing data file.";
        return out;
    }
    DataFileReader reader;
    if (!reader.Open(inputPath)) {
        out.Message = FileProblemMessage("Cannot read", inputPath, reader.ErrorMessage());
        return out;
    }
    reader.SetStopHook([&control] { return control.StopRequested(); });
    SafeFileWriter writer;
    if (FileResult opened = writer.Open(newPath); !opened) {
        // The reason follows: a missing folder, a link that leads out of
        // its folder, a folder that cannot be written.
        out.Message = "New data file name is not valid\r\n\r\n" + opened.Message;
        return out;
    }
    int64_t left = records;
    int64_t still = wanted;
    std::string line;
    // Reading ends as soon as the sample is complete, so the rest of the file may stay unread.
    while (still > 0 && reader.Next()) {
        const bool take = TakeRecord(left, still, generator);
        // Lowered for each record read, taken or not, but only after the decision, because left
        // must still include the current record there.
        --left;
        if (!take) continue;
        --still;
        line.assign(reader.Record());
        line += "\r\n";
        if (FileResult written = writer.Write(line); !written) {
            out.Message = FileProblemMessage("Cannot write", newPath, written.Message);
            return out;
        }
        ++out.Written;
        // Reports once per 4096 written records, measured against the sample size and not the
        // input's length.
        if ((out.Written & 4095) == 0) control.ReportProgress(out.Written, wanted);
    }
    if (reader.Stopped()) {
        out.Message = "Stopped.";
        return out;
    }
    // Records still wanted without a read error mean that the file held fewer than the caller
    // stated; the message then has no reason to add.
    if (reader.Failed() || still > 0) {
        out.Message =
            FileProblemMessage("Cannot read", inputPath, reader.Failed() ? reader.ErrorMessage() : "");
        return out;
    }
    if (FileResult committed = writer.Commit(); !committed) {
        out.Message = FileProblemMessage("Cannot write", newPath, committed.Message);
        return out;
    }
    out.Ok = true;
    return out;
}

std::string SelectionMessage(int64_t written) {
    return "File creation was successful.\r\n\r\nThe new file contains " + IntegerText(written) + " records.";
}
