#include "base/SafeCopy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

FileResult CopyInto(const std::string& from, SafeFileWriter& out) {
    int fd = -1;
    if (FileResult r = OpenRegularFile(from, O_RDONLY, fd); !r) {
        out.Abort();
        return r;
    }
    std::vector<char> chunk(size_t{1} << 20);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            out.Abort();
            return FileFailure("Cannot read \"" + from + "\": " + std::strerror(err));
        }
        if (FileResult r = out.Write(std::string_view(chunk.data(), static_cast<size_t>(n))); !r) {
            ::close(fd);
            return r;
        }
    }
    ::close(fd);
    return {};
}

FileResult ReplaceWithCopy(const std::string& from, const std::string& to) {
    SafeFileWriter out;
    if (FileResult r = out.Open(to); !r) return r;
    if (FileResult r = CopyInto(from, out); !r) return r;
    return out.Commit();
}
