/*
 * Binds its own tables and context to the thread, which is how ReadCodeBook and WriteCodeBook
 * reach them without being handed either.
 */
#include "study/PrivateCodebook.h"

#include "base/ThreadBound.h"

struct PrivateCodebook::Bindings {
    ThreadBinding<CodebookTables> tables;
    ThreadBinding<CodebookContext> context;
    Bindings(CodebookTables& t, CodebookContext& c) : tables(t), context(c) {}
};

PrivateCodebook::PrivateCodebook(const std::string& projectPath)
    : tables_(std::make_unique<CodebookTables>()), context_(std::make_unique<CodebookContext>()) {
    tables_->VarFormats[0] = "N1";
    context_->ProjectPath = projectPath;
    context_->SyntaxTestPass = 0;
    context_->ProgramVersion = CodebookIo().ProgramVersion;
    bindings_ = std::make_unique<Bindings>(*tables_, *context_);
}

// Members end in reverse order of declaration, so bindings_ goes before the tables and context it
// refers to.
PrivateCodebook::~PrivateCodebook() = default;

bool PrivateCodebook::Read(const std::string& path) {
    int16_t flag = 0;
    ReadCodeBook(0, path, flag, error_);
    return flag == 0;
}

bool PrivateCodebook::Write(std::string path) {
    return WriteCodeBook(path);
}
