#include "support/ProcessIo.h"

#include <fstream>
#include <string>

namespace {

uint64_t Count(const std::string& name) {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == name) return value;
    return 0;
}

} // namespace

uint64_t BytesRead() {
    return Count("rchar:");
}

uint64_t BytesWritten() {
    return Count("wchar:");
}
