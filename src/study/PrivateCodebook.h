#pragma once
// A codebook held apart from the program's: while it lives, the codebook
// routines of the calling thread (ReadCodeBook, WriteCodeBook,
// MakeNamesUnique) work on it, so an import or conversion may run on a worker
// thread. Make and end it on one thread.

#include <memory>
#include <string>

#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

class PrivateCodebook {
public:
    explicit PrivateCodebook(const std::string& projectPath);
    ~PrivateCodebook();
    PrivateCodebook(const PrivateCodebook&) = delete;
    PrivateCodebook& operator=(const PrivateCodebook&) = delete;

    CodebookTables& Tables() { return *tables_; }
    // Reads a codebook file (the real one, never a quick codebook); false when
    // it cannot be read.
    bool Read(const std::string& path);
    // Why the last Read failed.
    const std::string& Error() const { return error_; }
    // Writes the tables under path (".cod" ensured).
    bool Write(std::string path);

private:
    std::unique_ptr<CodebookTables> tables_;
    std::unique_ptr<CodebookContext> context_;
    struct Bindings;
    std::unique_ptr<Bindings> bindings_;
    std::string error_;
};
