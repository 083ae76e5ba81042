// The first open of a study beside many other studies' commit journals of
// 1 MiB (the largest an earlier version read): the time FinishInterruptedCommit
// takes, with a leftover temporary of the study to remove (so that the other
// journals are looked at), and the bytes the process read meanwhile.
//
//   bench_commit_journal [JOURNALS] [KIB_EACH] [ROUNDS]   (defaults 64 1024 3)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "base/FileCommit.h"
#include "base/Paths.h"
#include "base/SafeFile.h"

namespace {

unsigned long long BytesRead() {
    std::string io;
    if (!ReadWholeFile("/proc/self/io", io)) return 0;
    const size_t at = io.find("rchar: ");
    return at == std::string::npos ? 0 : std::strtoull(io.c_str() + at + 7, nullptr, 10);
}

} // namespace

int main(int argc, char** argv) {
    const int journals = argc > 1 ? std::atoi(argv[1]) : 64;
    const int kibibytes = argc > 2 ? std::atoi(argv[2]) : 1024;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "orvalis-bench-journal-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) return 1;
    const std::string codebook = JoinPath(folder, "Study.cod");
    ReplaceFile(codebook, "codebook\r\n");
    ReplaceFile(JoinPath(folder, "Study.dat"), "data\r\n");
    // Journals of the second form, which every version reads.
    const std::string entry = ".Other.dat.Ab12Cd\nOther.dat\n7 0000000000000000\n";
    std::string big = "Orvalis commit journal 2\n";
    const size_t size = static_cast<size_t>(kibibytes) << 10;
    while (big.size() + entry.size() + 4 <= size)
        big += entry;
    big += "end\n";
    for (int i = 0; i < journals; ++i)
        ReplaceFile(JoinPath(folder, ".Other" + std::to_string(i) + ".cod.commit"), big,
                    Durability::RenameOnly);
    for (int round = 0; round < rounds; ++round) {
        // A leftover in the temporaries' form of this version and of earlier ones.
        ReplaceFile(JoinPath(folder, ".Study.dat.orvalis-new-Ab12Cd"), "a leftover", Durability::RenameOnly);
        ReplaceFile(JoinPath(folder, ".Study.dat.Ab12Cd"), "a leftover", Durability::RenameOnly);
        const unsigned long long before = BytesRead();
        const auto start = std::chrono::steady_clock::now();
        const FileResult r = FinishInterruptedCommit(codebook);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%d journals of %d KiB: open %.3f s, %llu bytes read%s\n", journals, kibibytes, seconds,
                    BytesRead() - before, r ? "" : " (refused)");
    }
    fs::remove_all(folder);
    return 0;
}
