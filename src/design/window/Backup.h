#pragma once
// Data > Backup: the plain files of the project folder copied into a folder
// of it, with the user's settings file (which holds no passwords: those stay
// in the password store).

#include <string>

class TaskControl;

// Copies every plain, not hidden file of projectPath into projectPath/name
// (made when missing), replacing files of the same names, then settingsFile
// as "Orvalis.ini". The name must be one folder name (no separators, not
// "." or ".."). False with `error` set when something could not be copied;
// what was copied before stays. `control` gets the progress (files copied of
// the files) and may stop the copy between two files: false, with `error`
// "Stopped.".
bool BackupProjectFolder(const std::string& projectPath, const std::string& name,
                         const std::string& settingsFile, std::string& error, TaskControl* control = nullptr);
