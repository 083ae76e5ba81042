#include "base/ScratchFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/Paths.h"

int OpenUnnamedScratchFile(const std::string& folder, std::string_view stem) {
    const std::string pattern = JoinPath(folder.empty() ? "." : folder, std::string(stem) + ".XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return -1;
    const int saved = errno;
    ::unlink(name.data());
    errno = saved;
    return fd;
}
