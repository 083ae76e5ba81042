#pragma once
// Building small codebooks in the program-wide tables for the editing tests.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "design/codebook/CodebookObserver.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

struct TestVariable {
    TestVariable(std::string name_, std::string format_, std::string responses_ = "", int start_ = 0)
        : name(std::move(name_)), format(std::move(format_)), responses(std::move(responses_)),
          start(start_) {}
    std::string name;
    std::string format;
    std::string responses;
    int start = 0; // 0: right behind the previous variable
};

// A fresh codebook holding `variables`, their fields end to end unless a
// start column is given; the old layout is the layout as built.
inline void BuildCodebook(const std::vector<TestVariable>& variables) {
    ResetCodebook();
    ResetCodebookIo();
    ResetCodebookEdits();
    NewCodeBook();
    CodebookTables& cb = Codebook();
    int next = 1;
    for (const TestVariable& v : variables) {
        const int i = ++cb.VarCount;
        cb.VarNames[i] = v.name;
        cb.VarFormats[i] = v.format;
        cb.VarResponses[i] = v.responses;
        cb.VarStartColumns[i] = v.start != 0 ? v.start : next;
        next = cb.VarStartColumns[i] + FieldWidth(v.format);
        cb.VarOldStartColumns[i] = cb.VarStartColumns[i];
        cb.VarOldWidths[i] = FieldWidth(v.format);
    }
    cb.NextFreeColumn = next;
}

inline std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 1; i <= Codebook().VarCount; ++i)
        names.push_back(Codebook().VarNames[i]);
    return names;
}

inline std::vector<int> StartColumns() {
    std::vector<int> starts;
    for (int i = 1; i <= Codebook().VarCount; ++i)
        starts.push_back(Codebook().VarStartColumns[i]);
    return starts;
}

// Clears the program-wide state the editing operations use when a test ends.
class CodebookStateTest : public ::testing::Test {
protected:
    void TearDown() override {
        ResetCodebook();
        ResetCodebookIo();
        ResetCodebookEdits();
    }
};

#include <fcntl.h>
#include <unistd.h>

#include "study/DataRecords.h"

// The records of a data file as the block access reads them, record by record
// with the record length the codebook gives (NextFreeColumn - 1 + CR LF),
// until the end flag.
inline std::vector<std::string> ReadRecordsByNumber(const std::string& path) {
    std::vector<std::string> records;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    if (fd < 0) return records;
    const int32_t length = Codebook().NextFreeColumn - 1 + 2;
    for (int32_t k = 1;; ++k) {
        std::string text;
        int16_t endFlag = 0;
        if (!ReadDataRecord(fd, length, k, text, endFlag) || endFlag != 0) break;
        records.push_back(text);
    }
    ::close(fd);
    return records;
}

// Variable i's field in a record, as the codebook lays it out.
inline std::string FieldOf(const std::string& record, int i) {
    const CodebookTables& cb = Codebook();
    const size_t start = static_cast<size_t>(cb.VarStartColumns[i] - 1);
    const size_t width = static_cast<size_t>(FieldWidth(cb.VarFormats[i]));
    std::string field = start < record.size() ? record.substr(start, width) : std::string();
    field.resize(width, ' ');
    return field;
}
