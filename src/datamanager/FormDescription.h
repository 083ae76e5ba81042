#pragma once
// What the data manager needs of a study's data-entry form: the header
// values, the table of input fields (one entry per variable) and the page
// itself (the RTF document with its fields, kept as bytes here). The form
// files (".frm" and the compiled ".frc") are read and written by the form-file
// code of the study module (study/FormFile.h) through FormFileAccess; compiling the page (placing
// and measuring its fields) needs the document layer and comes through
// FormCompiler. This module decides which file is read and when a form is
// compiled again.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "study/CodebookTables.h"
#include "study/FormFile.h" // PlainStudyName: one rule for both windows

// One variable's input field, in twips of the page at zoom 100.
struct FormField {
    int16_t id = 0;    // the field's id in the page document
    int16_t lines = 0; // lines the field spans; 0: the variable has no field
    int32_t left = 0;  // position on the page
    int32_t top = 0;
    int16_t width = 0;      // clipped to the printable width
    int16_t height = 0;     // height of one line of the field
    int16_t fontSize = 0;   // points
    int32_t viewOffset = 0; // how far above the field the view starts; 0 not measured
    bool operator==(const FormField&) const = default;
};

// A form file's contents.
struct FormFileContent {
    std::string header;            // the 100 header characters as read
    std::vector<FormField> fields; // entry k - 1 for variable k
    std::string page;              // the page document (RTF with its fields)
};

// The header's values: "name,viewMode,zoom,width,height,left,top,right,bottom,".
struct FormHeaderValues {
    std::string studyName; // reduced to a plain file name
    int viewMode = 0;
    int zoom = 100;
    int pageWidth = 12240;
    int pageHeight = 15840;
    int leftMargin = 1440;
    int topMargin = 1440;
    int rightMargin = 1440;
    int bottomMargin = 1440;
};
FormHeaderValues ParseFormHeader(std::string_view header);

// Reads and writes the form files (study/FormFile.h).
class FormFileAccess {
public:
    virtual ~FormFileAccess() = default;
    virtual bool ReadForm(const std::string& path, FormFileContent& content, std::string& error) = 0;
    virtual bool WriteCompiledForm(const std::string& path, const FormFileContent& content,
                                   std::string& error) = 0;
};

// Places the fields of a form's page: for every field of the page, the
// variable its data names gets its table entry (lines, place, width, height,
// font size); the field texts become blanks of the field's width. The page of
// `content` is replaced by the compiled page.
class FormCompiler {
public:
    virtual ~FormCompiler() = default;
    virtual bool Compile(const CodebookTables& codebook, FormFileContent& content, std::string& error) = 0;
};

// Which file a form is read from, and whether it must be compiled: the
// compiled file unless it is missing, compiling is forced, or it is older
// than the form or the codebook.
struct FormFileChoice {
    std::string path;
    bool compileNeeded = false;
    bool writeCompiled = false;
};
FormFileChoice ChooseFormFile(const std::string& formPath, const std::string& codebookPath,
                              bool forceCompile);
// The compiled form's path for a form path: the same folder and name, ".frc".
std::string CompiledFormPath(const std::string& formPath);
