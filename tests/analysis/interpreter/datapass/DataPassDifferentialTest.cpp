// The pass reads its record program once (formulas on numbers, RECODE groups
// and conditions parsed, only the fields it needs cut). Here it runs beside
// the reference that reads every entry again for every record, as text, over
// generated studies and procedures: the work files and the messages must be
// the same byte for byte.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "DataPassTestSupport.h"
#include "PassTestSupport.h"
#include "analysis/interpreter/DataPassState.h"
#include "analysis/interpreter/DataPreparation.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Platform.h"

namespace {

// Gen: 1 ID N4, 2 A N3, 3 B N5.2, 4 C A6, 5 D N2, 6 E N6.1, 7 F A3, 8 G N3.
const std::vector<TestVariable> kGenVariables = {
    {"ID", "N4", 1}, {"A", "N3", 5},    {"B", "N5.2", 8}, {"C", "A6", 13},
    {"D", "N2", 19}, {"E", "N6.1", 21}, {"F", "A3", 27},  {"G", "N3", 30},
};

class Generator {
public:
    explicit Generator(uint64_t seed) : gen_(seed) {}

    std::vector<std::string> Records(int count) {
        std::vector<std::string> out;
        for (int i = 1; i <= count; ++i) {
            std::string line = Right(std::to_string(i), 4);
            line += Number(3, 0);
            line += Number(5, 2);
            line += Text(6);
            line += Number(2, 0);
            line += Number(6, 1);
            line += Text(3);
            line += Number(3, 0);
            if (Chance(5)) line.resize(gen_() % line.size()); // a short line
            out.push_back(line);
        }
        return out;
    }

    std::string Procedure() {
        std::string body;
        bool made = false;
        const int lines = 1 + static_cast<int>(gen_() % 4);
        for (int i = 0; i < lines; ++i) {
            switch (gen_() % 9) {
            case 0:
            case 1:
                body +=
                    "RECODE " + Pick({"A", "D", "G", "A D", "C", "F", "C F", "B"}) + " " + Groups() + "\n";
                break;
            case 2:
            case 3:
                body += "COMPUTE " + Pick({"A", "B", "D", "E", "G"}) + " = " + Formula(0) + "\n";
                break;
            case 4:
                body += "IF " + Condition() + " THEN " + Pick({"SELECT", "REJECT"}) + "\n";
                break;
            case 5:
                body += "IF " + Condition() + " THEN RECODE " + Pick({"A", "D", "C"}) + " " + Groups() + "\n";
                break;
            case 6:
                body += "IF " + Condition() + " THEN COMPUTE " + Pick({"B", "E"}) + " = " + Formula(0) +
                        (Chance(50) ? " ELSE " + Pick({"B", "E"}) + " = " + Formula(0) : "") + "\n";
                break;
            case 7:
                if (!made) {
                    body = "NEW (N6.2) H\n" + body;
                    made = true;
                }
                body += Pick({"SUM", "AVERAGE", "COUNT"}) +
                        " H = " + Pick({"A, B", "A, D, G", "C, A", "B, E"}) + "\n";
                break;
            default:
                body += "LET " + Pick({"D = A", "G = D", "A = B"}) + "\n";
                break;
            }
        }
        // The work study carries a few of the variables: the others are read
        // by the commands only.
        std::string list = "LIST ID";
        for (const char* name : {"A", "B", "C", "D", "E", "F", "G"})
            if (Chance(35)) list += std::string(" ") + name;
        if (made) list += " H";
        return body + list + "\n";
    }

private:
    bool Chance(int percent) { return static_cast<int>(gen_() % 100) < percent; }
    std::string Pick(std::initializer_list<const char*> items) {
        return *(items.begin() + static_cast<long>(gen_() % items.size()));
    }

    std::string Number(int width, int decimals) {
        if (Chance(10)) return std::string(static_cast<size_t>(width), ' ');
        if (Chance(3)) return Right("x", static_cast<size_t>(width)); // a letter in a number field
        const int limit = width - (decimals > 0 ? decimals + 1 : 0);
        long top = 1;
        for (int k = 0; k < limit; ++k)
            top *= 10;
        long whole = static_cast<long>(gen_() % static_cast<unsigned long>(top));
        std::string text = std::to_string(whole);
        if (Chance(15) && whole < top / 10) text = "-" + text;
        if (decimals > 0) {
            std::string frac = std::to_string(gen_() % 100 + 100).substr(1, static_cast<size_t>(decimals));
            text += "." + frac;
        }
        return Right(text, static_cast<size_t>(width));
    }
    std::string Text(int width) {
        const char* pool[] = {"abc",   "ABC",       "Lyon", "lyon", "B",  "b",
                              "SMITH", "\xe9t\xe9", "",     "A B",  "10", "9"};
        return Left(pool[gen_() % std::size(pool)], static_cast<size_t>(width))
            .substr(0, static_cast<size_t>(width));
    }
    std::string Groups() {
        std::string out;
        const int n = 1 + static_cast<int>(gen_() % 3);
        for (int i = 0; i < n; ++i)
            out += Pick({"(LO-49=1)", "(50-HI=2)", "(1=2)", "(2=3)", "( =0)", "(LO-HI=9)", "(-5--1=7)",
                         "(lo-0=4)", "(01=5)", "(A-C=1)", "(abc=xyz)", "(B=bb)", "(10-20=15)", "(1.5=2)",
                         "(0=)", "(12345=1)"});
        return out;
    }
    std::string Operand() {
        return Pick({"A", "B", "D", "E", "G", "ID", "2", "3", "0.5", "10", "1E2", "-1", "1000"});
    }
    std::string Formula(int depth) {
        if (depth > 2 || Chance(35)) return Operand();
        switch (gen_() % 5) {
        case 0:
            return Pick({"SQR", "ABS", "INT", "FIX", "LOG", "EXP"}) + std::string("(") + Formula(depth + 1) +
                   ")";
        case 1:
            return "(" + Formula(depth + 1) + ")";
        case 2:
            return Pick({"-", ""}) + Operand() + Pick({"^2", "*-3", ""});
        default:
            return Formula(depth + 1) + Pick({" + ", " - ", " * ", " / ", "^"}) + Formula(depth + 1);
        }
    }
    std::string Comparison() {
        switch (gen_() % 5) {
        case 0:
            return Pick({"A", "D", "G", "B"}) + Pick({" > ", " >= ", " < ", " <= ", " = ", " <> "}) +
                   Pick({"20", "5", "0", "-1", "1/2/3", "49"});
        case 1:
            return Pick({"C", "F"}) + Pick({" = ", " <> ", " > ", " < ", " == "}) +
                   Pick({"\"abc\"", "\"Lyon\"", "\"\"", "AB", "B"});
        case 2:
            return Pick({"A", "D"}) + " = " + Pick({"G", "D", "A"}); // a field on the right
        case 3:
            return Pick({"A-D", "A-B"}) + " = " + Pick({"9", "1", "2"}); // any of a list
        default:
            return "ID > " + Pick({"10", "30", "55"});
        }
    }
    std::string Condition() {
        switch (gen_() % 3) {
        case 0:
            return Comparison();
        case 1:
            return Comparison() + Pick({" AND ", " OR "}) + Comparison();
        default:
            return "(" + Comparison() + " OR " + Comparison() + ") AND " + Comparison();
        }
    }

    std::mt19937_64 gen_;
};

struct Outcome {
    int type = 0;
    std::string message;
    std::string data;
    std::string codebook;
};

class PassDifferentialTest : public PassTest {
protected:
    Outcome RunOnce(const std::string& body, bool reference) {
        DataPass().ReadProgramPerRecord = reference;
        Outcome o;
        EXPECT_EQ(Compile(body, "Gen"), "") << body;
        PrepareData();
        o.type = Procedure().ProcedureType;
        o.message = o.type == -1 ? Errors().ErrorMessage : std::string();
        if (o.type != -1) {
            o.data = ReadText(Procedure().DataPath);
            o.codebook = ReadText(Procedure().CodebookPaths[0]);
        }
        DataPass().ReadProgramPerRecord = false;
        return o;
    }
};

TEST_F(PassDifferentialTest, TheSameWorkFilesAsReadingTheProgramForEveryRecord) {
    Generator generator(99);
    int compared = 0;
    int written = 0;
    for (int study = 0; study < 12; ++study) {
        WriteTestStudy(project.File("Gen"), kGenVariables, generator.Records(200));
        for (int p = 0; p < 12; ++p) {
            const std::string body = generator.Procedure();
            SetUp();
            if (Compile(body, "Gen") != "") continue; // only what compiles runs
            const Outcome fast = RunOnce(body, false);
            const Outcome reference = RunOnce(body, true);
            ASSERT_EQ(fast.type, reference.type) << body;
            ASSERT_EQ(fast.message, reference.message) << body;
            ASSERT_EQ(fast.data, reference.data) << body;
            ASSERT_EQ(fast.codebook, reference.codebook) << body;
            ++compared;
            if (!fast.data.empty()) ++written;
        }
    }
    EXPECT_GT(compared, 100);
    EXPECT_GT(written, 80);
}

} // namespace
