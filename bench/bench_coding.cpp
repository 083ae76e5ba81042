// Open-ended coding over many answers: word extraction (a new coding's
// load) and category assignment (forming the categories and coding every
// record), timed apart. The answers are made here: 2 to 9 words each from
// a vocabulary of a few hundred made-up words drawn with Zipf-like
// frequencies (the k-th word about 1/k as often as the first).
//
//   bench_coding [RECORDS [CATEGORIES]]   (defaults 100000 and 20)

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/SafeFile.h"
#include "coding/CodingSession.h"

namespace {

// Two syllables alone allow 80 x 80 = 6400 words, so the loop that looks for 400 different ones
// ends quickly.
constexpr int kVocabulary = 400;
constexpr int kFieldWidth = 60;

// Builds words of two or three consonant-vowel pairs, so of four or six letters, and draws again
// whenever a word is already listed.
std::vector<std::string> Vocabulary(std::mt19937& random) {
    const char* consonants = "bdfghjklmnprtvwz";
    const char* vowels = "aeiou";
    std::vector<std::string> words;
    while (static_cast<int>(words.size()) < kVocabulary) {
        std::string word;
        const int syllables = 2 + static_cast<int>(random() % 2);
        for (int i = 0; i < syllables; ++i) {
            // 16 and 5 are the lengths of the two letter strings and must change with them.
            word += consonants[random() % 16];
            word += vowels[random() % 5];
        }
        bool known = false;
        for (const std::string& w : words)
            known = known || w == word;
        if (!known) words.push_back(word);
    }
    return words;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, hence one division for MiB.
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int chosen = argc > 2 ? std::atoi(argv[2]) : 20;
    // The fixed seed gives repeated runs the same answers, so their times can be compared.
    std::mt19937 random(20261215);
    const std::vector<std::string> words = Vocabulary(random);
    std::vector<double> weights;
    for (int k = 1; k <= kVocabulary; ++k)
        weights.push_back(1.0 / k);
    // The weights need not add up to 1, as the distribution scales them. It yields 0 to 399, which
    // are the indexes into words.
    std::discrete_distribution<int> pick(weights.begin(), weights.end());

    std::string data;
    // The 8 is the six-digit number plus CR LF.
    data.reserve(static_cast<size_t>(records) * (kFieldWidth + 8));
    for (int r = 0; r < records; ++r) {
        std::string answer;
        const int count = 2 + static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i) {
            const std::string& w = words[static_cast<size_t>(pick(random))];
            // Keeps whole words within the field. Eight six-letter words with their spaces take 55
            // characters; a ninth would make 62, so the answer ends there.
            if (answer.size() + w.size() + 1 > kFieldWidth) break;
            if (!answer.empty()) answer += ' ';
            answer += w;
        }
        if (r % 10 == 0) answer.clear(); // a tenth left blank
        // Blank and short answers are padded, so that every record has the same length.
        answer.resize(kFieldWidth, ' ');
        char id[8];
        // The remainder keeps the number at six digits, so the answer's column never shifts;
        // record 1000000 is numbered 000000 again.
        std::snprintf(id, sizeof id, "%06d", r % 1000000);
        data += id + answer + "\r\n";
    }
    data += '\x1A';

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvalis-bench-coding";
    std::filesystem::create_directories(folder);
    const std::string dataPath = (folder / "verbatims.dat").string();
    if (!ReplaceFile(dataPath, data)) return 1;
    // A run that stopped early leaves its folder behind, so files of these names are removed
    // before the load.
    for (const char* name : {"Exclude.txt", "EXCLUDE.BAK", "MODIFY.TXT", "MODIFY.BAK"})
        std::filesystem::remove(folder / name);

    CodingSetup setup;
    setup.DataPath = dataPath;
    // The answer starts in column 7, counted from 1, right after the number.
    setup.Fields = {VerbatimField{7, kFieldWidth}};
    setup.ProjectPath = folder.string();
    setup.VerbatimFileBase = (folder / "verbatims-Verbatim-2").string();
    setup.ProcedureOptions = "OE=Y";

    CodingSession session;
    auto start = std::chrono::steady_clock::now();
    if (!session.Load(setup)) return 1;
    const double extraction = Seconds(start);
    // Taken before the categories are formed, so that it reports the extraction alone.
    const int listed = session.WordCount();
    std::vector<int> rows;
    // Rows count from 1, and fewer are chosen when the list is shorter than asked.
    for (int row = 1; row <= std::min(chosen, session.WordCount()); ++row)
        rows.push_back(row);
    start = std::chrono::steady_clock::now();
    if (!session.FormCategories(rows)) return 1;
    const double assignment = Seconds(start);

    std::printf("records %d, responses %.0f, words listed %d, categories %d\n", session.RecordCount(),
                static_cast<double>(session.ResponseCount), listed, session.CategoryCount());
    std::printf("extraction (load, data file read included) %.3f s\n", extraction);
    std::printf("category assignment (coding files written included) %.3f s\n", assignment);
    // The peak covers the whole process, including the making of the answers.
    std::printf("peak memory %ld MiB\n", PeakMiB());
    std::filesystem::remove_all(folder);
    return 0;
}
