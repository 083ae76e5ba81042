#pragma once
// A project folder with the Shop study and a procedure compiled and run
// through the data preparation pass.
//
// Shop: 1 ID N3, 2 AGE N2, 3 SEX N1, 4 CITY A8, 5 INCOME N5.1, 6 SCORE N3,
// 7 NAME A12; twelve records.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/procedure/RunContext.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"

// One Shop record as read here by hand from the fixture (nullopt: blank).
struct ShopRecord {
    int id = 0;
    std::optional<int> age;
    std::optional<int> sex;
    std::string city; // trimmed
    std::optional<double> income;
    std::optional<int> score;
    std::string name; // trimmed
    std::string line;
};

class PassTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Compiles "STUDY Shop" and the body for the processing pass; the
    // compiler's message on failure.
    std::string Compile(const std::string& body, const std::string& study = "Shop");
    // Compile and run the pass; the lines of the data file the analysis reads.
    // Unless compareWithReference is off, the pass first runs as the
    // reference (every program entry read again for every record, as text,
    // every field cut) on a copy of the project, and the files it leaves,
    // its outcome and its message must be the same byte for byte.
    std::vector<std::string> Run(const std::string& body, const std::string& study = "Shop");
    std::vector<std::string> CompiledEntries() const;
    // The data pass in a run over the settings as they are now.
    void PrepareData();

    static std::vector<ShopRecord> ShopRecords();

    TempDir project;
    ScopedPlatform platform;
    bool compareWithReference = true;
    std::optional<RunContext> run;

private:
    std::vector<std::string> RunFast(const std::string& body, const std::string& study);
};

// Helpers for expected work records.
std::string Right(const std::string& text, size_t width);
std::string Left(const std::string& text, size_t width);
std::string IntField(std::optional<int> value, size_t width);
