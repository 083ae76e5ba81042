/*
 * Replaces the open call of SQLite's default VFS with one that opens without blocking, checks what
 * kind of file it got, and then takes off the non-blocking flag again if the caller had not asked
 * for it.
 */
#include "utilities/importexport/SqliteOpen.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int OpenWithoutWaiting(const char* path, int flags, int mode) {
    const int fd = ::open(path, flags | O_NONBLOCK, static_cast<mode_t>(mode));
    if (fd < 0) return fd;
    struct stat st {};
    int err = 0;
    if (fstat(fd, &st) != 0) {
        err = errno;
    } else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) &&
               !(S_ISCHR(st.st_mode) && std::strcmp(path, "/dev/urandom") == 0)) {
        err = EINVAL;
    } else if ((flags & O_NONBLOCK) == 0) {
        const int status = fcntl(fd, F_GETFL);
        if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) err = errno;
    }
    if (err == 0) return fd;
    ::close(fd);
    // close may overwrite errno, so the saved cause is put back for the caller.
    errno = err;
    return -1;
}

} // namespace

void GuardSqliteOpens() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        // xSetSystemCall belongs to the VFS structure only from version 3 on.
        if (vfs != nullptr && vfs->iVersion >= 3 && vfs->xSetSystemCall != nullptr)
            vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&OpenWithoutWaiting));
    });
}
