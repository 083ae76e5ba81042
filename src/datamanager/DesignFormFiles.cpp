/*
 * Copies form fields between the form-file container, which keeps them as parallel arrays counted
 * from 1, and the data manager's list of field structs, counted from 0. Both directions move the
 * same eight values for each field, so a value handled in only one loop would be lost when a form
 * is read and then written. The header and the page text pass through unchanged.
 */
#include "datamanager/DesignFormFiles.h"

#include "study/FormFile.h"

bool DesignFormFiles::ReadForm(const std::string& path, FormFileContent& content, std::string& error) {
    FormReadResult read = ReadFormFile(path);
    // The caller's content is touched only after this switch, so a failed read sets error and
    // leaves content as it was.
    switch (read.Status) {
    case FormReadStatus::Ok:
        break;
    case FormReadStatus::OlderFormat:
        error = OlderFormText(path);
        return false;
    case FormReadStatus::Missing:
    case FormReadStatus::Damaged:
        error = read.Message;
        return false;
    }
    const FormFileContents& c = read.Contents;
    const FormFieldTable& t = c.Table;
    content.header = read.Header;
    content.fields.clear();
    content.fields.reserve(static_cast<size_t>(c.Count));
    for (int i = 1; i <= c.Count; ++i) {
        FormField f;
        f.id = t.FormFieldIds[i];
        f.lines = t.FormFieldLines[i];
        f.left = t.FormFieldLefts[i];
        f.top = t.FormFieldTops[i];
        f.width = t.FormFieldWidths[i];
        f.height = t.FormFieldHeights[i];
        f.fontSize = t.FormFieldFontSizes[i];
        f.viewOffset = t.FormFieldViewOffsets[i];
        content.fields.push_back(f);
    }
    // Moved last: c refers to the same contents, so its page text must not be used after this.
    content.page = std::move(read.Contents.PageRtf);
    return true;
}

bool DesignFormFiles::WriteCompiledForm(const std::string& path, const FormFileContent& content,
                                        std::string& error) {
    // Checked before the count is narrowed to 16 bits and before the table is indexed; nothing has
    // been written when this refuses.
    if (content.fields.size() > static_cast<size_t>(kMaxFormVariables)) {
        error = "A form holds at most 2000 variables.";
        return false;
    }
    FormFileContents c;
    c.Count = static_cast<int16_t>(content.fields.size());
    FormFieldTable& t = c.Table;
    for (size_t k = 0; k < content.fields.size(); ++k) {
        const FormField& f = content.fields[k];
        // The first field, k = 0, goes to slot 1; slot 0 is not filled.
        const size_t i = k + 1;
        t.FormFieldIds[i] = f.id;
        t.FormFieldLines[i] = f.lines;
        t.FormFieldLefts[i] = f.left;
        t.FormFieldTops[i] = f.top;
        t.FormFieldWidths[i] = f.width;
        t.FormFieldHeights[i] = f.height;
        t.FormFieldFontSizes[i] = f.fontSize;
        t.FormFieldViewOffsets[i] = f.viewOffset;
    }
    c.PageRtf = content.page;
    return WriteFormFileWithHeader(path, content.header, c, error);
}
