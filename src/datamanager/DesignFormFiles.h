#pragma once
// The data manager's access to the form files that the design window writes:
// the ".frm" and ".frc" containers read and written by the form-file code (study/FormFile.h).

#include "datamanager/FormDescription.h"

class DesignFormFiles : public FormFileAccess {
public:
    // Reads a form or compiled form. A form of the older format, a damaged
    // file or a missing one fails with the reason.
    bool ReadForm(const std::string& path, FormFileContent& content, std::string& error) override;
    // Writes the compiled form in one step, keeping the form's header as read.
    bool WriteCompiledForm(const std::string& path, const FormFileContent& content,
                           std::string& error) override;
};
