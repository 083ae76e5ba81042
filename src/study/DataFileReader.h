#pragma once
// The one streaming reader of fixed-column data files. Every routine that
// goes through a data file record by record (the data preparation pass, the
// sort, the merge, the statistical procedures) reads it here; single records
// by number go through the block reader of DataRecords.h.
//
// A data file is a sequence of lines, each ended by CR LF or by LF alone. A
// Ctrl-Z ends the data: what stands before it on its line is the last record
// (when it is not empty), and nothing after it is read. A last line without a
// line end is a record like the others. Empty lines between records are
// records with an empty text.
//
// Fields are cut by layout: a 1-based start column and a width, both in bytes
// (the files are Windows-1252, one byte per character). A field is shorter,
// or empty, where the record ends before it does. The views handed out stay
// valid until the next call of Next(); nothing is allocated per record.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/TaskControl.h"
#include "study/CodebookTables.h"

// Where a field lies in a record.
struct DataField {
    int32_t start = 1; // first column, counted from 1
    int32_t width = 0; // bytes
};

// The field of a variable of the codebook tables (start column and the width
// of its format); an empty field for a number outside the tables.
DataField DataFieldOf(const CodebookTables& codebook, int variable);

// The bytes of `record` that `field` covers; shorter or empty where the
// record ends first. A start column below 1 counts as column 1.
// Inline: every procedure cuts several fields of every record.
inline std::string_view CutField(std::string_view record, DataField field) {
    const size_t from = field.start > 1 ? static_cast<size_t>(field.start - 1) : 0;
    if (from >= record.size() || field.width <= 0) return {};
    return record.substr(from, static_cast<size_t>(field.width));
}

// How far a reader has come.
struct DataFileProgress {
    int64_t records = 0;     // records read so far
    uint64_t bytesRead = 0;  // bytes of the file taken up by those records and their line ends
    uint64_t totalBytes = 0; // the file's length when it was opened
};

class DataFileReader {
public:
    // Size of each read from the file (as cat reads).
    static constexpr size_t kReadSize = size_t{128} << 10;

    DataFileReader() = default;
    explicit DataFileReader(const std::string& path) { Open(path); }
    ~DataFileReader();
    DataFileReader(const DataFileReader&) = delete;
    DataFileReader& operator=(const DataFileReader&) = delete;

    // Opens a data file for reading from its first record; false with
    // ErrorMessage() and ErrorNumber() when it cannot be opened.
    bool Open(const std::string& path);
    // The same, with the whole file mapped into memory instead of read in
    // pieces: records are views of the mapping, and RecordAt gives any record
    // again without a read (the sort copies records out in their new order).
    // A file that cannot be mapped is read in pieces.
    bool OpenMapped(const std::string& path);
    // Opens a data file for the records of the bytes [begin, end) only, for a
    // pass that several readers share: `begin` and `end` are offsets that
    // RecordStarts gave. The records read are those the whole file's reader
    // gives for these bytes.
    bool OpenRange(const std::string& path, uint64_t begin, uint64_t end);
    bool IsMapped() const { return mapped_ != nullptr; }
    // Offsets that cut the open file into at most `parts` runs of whole
    // records of about equal size, for OpenRange: 0, then each cut just after
    // a line feed, then the file's length. Fewer runs where lines are long;
    // false (Failed()) when the file cannot be read.
    bool RecordStarts(int parts, std::vector<uint64_t>& cuts);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // --- Layout -------------------------------------------------------------
    // Adds a field; its index for Field(). Fields keep the order they were added.
    size_t AddField(DataField field);
    void ClearFields() { fields_.clear(); }
    size_t FieldCount() const { return fields_.size(); }
    // The weight variable's field. Weight() is then its numeric value, or
    // `blankWeight` when the field is blank; without a weight field it is 1.
    void SetWeightField(DataField field, double blankWeight = 1.0);
    void ClearWeightField() { hasWeight_ = false; }

    // --- Hooks (polled between records) -------------------------------------
    // Reading stops before the next record once the flag is set.
    void SetStopFlag(const std::atomic<bool>* flag) { stopFlag_ = flag; }
    // Reading stops before the next record once a stop is requested of
    // `control` (a run's or a job's; asked directly, without a hook).
    void SetStopControl(const StopControl* control) { stopControl_ = control; }
    // Reading stops before the next record once the hook returns true.
    void SetStopHook(std::function<bool()> hook) { stopHook_ = std::move(hook); }
    // Called after every `everyRecords` records and once at the end of the data.
    void SetProgressHook(std::function<void(const DataFileProgress&)> hook, int64_t everyRecords = 4096);

    // --- Reading ------------------------------------------------------------
    // Moves to the next record; false at the end of the data, when a stop was
    // asked for (Stopped()) or when the file could not be read (Failed()).
    bool Next();

    // The current record without its line end.
    std::string_view Record() const { return record_; }
    // Field `index` of the layout in the current record.
    std::string_view Field(size_t index) const {
        return index < fields_.size() ? CutField(record_, fields_[index]) : std::string_view();
    }
    std::string_view FieldAt(DataField field) const { return CutField(record_, field); }
    // The current record's weight (see SetWeightField).
    double Weight() const;
    // The current record's number, counted from 1 (0 before the first).
    int64_t RecordNumber() const { return recordNumber_; }
    // Byte offset of the current record's first byte in the file.
    uint64_t RecordOffset() const { return recordOffset_; }
    DataFileProgress Progress() const;

    // A record fetched again by the offset and length it was read with (the
    // sort copies records out in their new order). The view stays valid until
    // the next call of RecordAt or Next; false when it cannot be read.
    bool RecordAt(uint64_t offset, uint32_t length, std::string_view& record);

    bool Stopped() const { return stopped_; }
    // The data ended at an end mark (Ctrl-Z) in what was read: whatever
    // follows in the file is no data.
    bool EndMarkSeen() const { return endMarkSeen_; }
    bool Failed() const { return failed_; }
    const std::string& ErrorMessage() const { return error_; }
    int ErrorNumber() const { return errorNumber_; }
    // Why the file could not be opened or read: the system's text for
    // ErrorNumber(), or that the file is no regular file.
    const std::string& ErrorReason() const { return reason_; }

private:
    bool OpenFile(const std::string& path);
    bool Fill();
    bool NextInGeneral();
    bool StopAsked() const {
        if (stopControl_ && stopControl_->StopRequested()) return true;
        if (stopFlag_ && stopFlag_->load(std::memory_order_relaxed)) return true;
        return stopHook_ && stopHook_();
    }
    void Finish();
    void Fail(const std::string& what, int number);

    // Leaves the buffer's new bytes unset: reads fill them, and the pages
    // of a buffer that a short file never reaches are never touched.
    template <class T> struct UnsetAllocator : std::allocator<T> {
        template <class U> struct rebind { using other = UnsetAllocator<U>; };
        template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    };

    int fd_ = -1;
    std::string path_;
    std::vector<char, UnsetAllocator<char>> buffer_;
    const char* data_ = nullptr; // the buffer, or the mapping
    const char* mapped_ = nullptr;
    size_t mappedSize_ = 0;
    std::string fetched_;       // the record RecordAt read
    size_t begin_ = 0;          // first unread byte of the buffer
    size_t filled_ = 0;         // bytes of the buffer holding file data
    uint64_t bufferOffset_ = 0; // file offset of buffer_[0]
    uint64_t totalBytes_ = 0;
    static constexpr size_t kNoMark = static_cast<size_t>(-1);
    size_t markAt_ = kNoMark; // the first end mark in memory, once found
    size_t markScanned_ = 0;  // bytes of the buffer looked through for it
    bool endOfFile_ = false;  // the file has no more bytes
    uint64_t limit_ = 0;      // the offset reading stops at (the file's length, or a range's end)
    bool endMarkSeen_ = false;
    bool done_ = true; // no more records: end of data, stop or failure

    std::string_view record_;
    int64_t recordNumber_ = 0;
    uint64_t recordOffset_ = 0;
    uint64_t consumed_ = 0; // bytes up to the end of the current record's line

    std::vector<DataField> fields_;
    DataField weightField_;
    bool hasWeight_ = false;
    double blankWeight_ = 1.0;

    const StopControl* stopControl_ = nullptr;
    const std::atomic<bool>* stopFlag_ = nullptr;
    std::function<bool()> stopHook_;
    std::function<void(const DataFileProgress&)> progressHook_;
    int64_t progressEvery_ = 4096;
    int64_t nextProgress_ = 0;

    bool stopped_ = false;
    bool failed_ = false;
    std::string error_;
    int errorNumber_ = 0;
    std::string reason_;
};
