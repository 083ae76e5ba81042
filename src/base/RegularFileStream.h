#pragma once
// Reading a file opened once as what it is (OpenRegularFile in SafeFile.h):
// a named pipe, a device or a socket is refused before anything waits on
// it, and every byte comes from the very file that was looked at (no look,
// then an open by name).

#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/SafeFile.h"

// ReadWholeFile, with the error number of a failed open in `systemError` as
// OpenRegularFile leaves it (0 for a file refused for what it is, ENOENT for
// one that is missing).
bool ReadWholeFile(const std::string& path, std::string& contents, std::string* error, int* systemError);

// A file read as a stream. A stream that could not be opened is failed from
// the start; Opened() says why. A read error sets badbit.
class RegularFileStream : public std::istream {
public:
    explicit RegularFileStream(const std::string& path);
    ~RegularFileStream() override;
    RegularFileStream(const RegularFileStream&) = delete;
    RegularFileStream& operator=(const RegularFileStream&) = delete;

    const FileResult& Opened() const { return opened_; }
    // The error number of a failed open (0 for a refusal of what the file
    // is, ENOENT for a missing file).
    int SystemError() const { return systemError_; }
    // The file's size when it was opened.
    uint64_t Size() const { return size_; }

private:
    class Buffer : public std::streambuf {
    public:
        int fd = -1;

    protected:
        int_type underflow() override;
        pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
        pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

    private:
        std::vector<char> data_ = std::vector<char>(size_t{1} << 16);
    };
    Buffer buffer_;
    FileResult opened_;
    int systemError_ = 0;
    uint64_t size_ = 0;
};
