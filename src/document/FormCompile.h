#pragma once
// Compiling the data-entry form page: what the data manager shows, and where
// each variable's input area lies on it.

#include <QFont>
#include <string>

#include "document/PageSetup.h"

struct CodebookTables;
struct FormFieldTable;

struct FormPageLayout {
    QFont pageFont;         // the page's default font
    QFont inputFont;        // the data manager's input font: it sizes the input areas
    int printableWidth = 1; // twips between the page margins
    PageSetup page;         // written with the compiled page
};

// The form page as the data manager shows it: each variable's field holds
// the blank run of its input area, without the field colours. The page is
// laid out at 1440 dots per inch, and each placed variable's field id, line
// count, left and top, width and height (input font plus 50 twips, cut at the
// right margin) and font size go into `table`. Returns the compiled page.
std::string CompileFormPage(const std::string& pageRtf, const CodebookTables& codebook,
                            const FormPageLayout& layout, FormFieldTable& table);
