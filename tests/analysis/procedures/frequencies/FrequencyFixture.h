#pragma once
// A small study for FREQUENCIES run through its run context.
//
// Sat: 1 ID N3, 2 Q N1 (1=Yes 2=No 3=Maybe), 3 W N3.1 (a weight), 4 A1 N1
// and 5 A2 N1 (reasons, 1=Price 2=Quality 3=Service), 6 D1 A1 and 7 D2 A1
// (Y when a channel is used), 8 CITY A8; ten records. Q holds 1 2 1 3 . 2 1
// 4 2 1 and W 1.5 1 2 .5 1 1 1 2.5 .5 1 (the figures of the statistics
// tests).

#include <string>
#include <vector>

#include "support/procedure/ProcedureRunFixture.h"

class FrequencyFixture : public ProcedureRunTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The variables of the command (variable numbers), as the compiler's
    // first pass leaves them.
    void List(const std::vector<int>& numbers);
    // One pass of FREQUENCIES with these options; the error message (empty
    // when it succeeded). The results and graph files are read back.
    std::string Run(const std::string& options);
    // The next pass of the same command, as the compiler hands it out.
    std::string NextPass();
    // A data file of these records (CR LF, end mark).
    void Data(const std::vector<std::string>& records);

    bool stopBefore = false;
};
