#pragma once
// Compiling a data-entry form's page with the document layer: every field of
// the page whose data names a variable gets its table entry (place, lines,
// width, height and font size, in twips of the page at zoom 100) and blanks
// of its variable's width as its text.

#include <string>

#include "datamanager/FormDescription.h"

class FormPageCompiler : public FormCompiler {
public:
    bool Compile(const CodebookTables& codebook, FormFileContent& content, std::string& error) override;

    // Height of the page view in twips; in page view a field's view offset
    // keeps a seventh of it above the field's line.
    double ViewHeight = 0;
};

// The blank text of a variable's field: 1 + Fix(width x 2.1) blanks for a
// numeric variable, 1 + Fix(width x 2.5) for a text variable.
std::string MakeFieldBlank(const CodebookTables& codebook, int variable);
