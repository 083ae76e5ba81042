#pragma once
// File locations. Linux paths use "/"; paths stored by or typed into the
// Windows program ("C:\DATA\Study.cod") are accepted as well.

#include <string>
#include <string_view>

// A stored or typed path made usable here. A name found as it stands (a
// Linux name may hold "\\"), or a path from the root whose folder is found
// as it stands, is taken so. Otherwise both separators become "/", a drive
// letter is dropped, and a relative path is taken against projectFolder.
// A Windows absolute path whose folder does not exist here, or lies at a drive
// root, is looked up in the project folder (so "C:\DATA\Study.cod" finds
// projectFolder/Study.cod).
// The result is then passed through FindExistingPath.
std::string ResolvePath(std::string_view stored, std::string_view projectFolder);

// An existing file or folder for `path`: the path itself when it exists,
// otherwise the first match found component by component without regard to
// letter case; `path` unchanged when nothing matches.
std::string FindExistingPath(std::string_view path);

// The folder of a Linux path: "." for a bare name, "/" for one in the root.
std::string ParentFolder(const std::string& path);
// The last part of a Linux path: what follows its last "/".
std::string FileNameOf(const std::string& path);

// The value of an environment variable; empty when it is not set.
std::string EnvValue(const char* name);

// Joins a folder and a name with one "/".
std::string JoinPath(std::string_view folder, std::string_view name);

bool PathExists(std::string_view path);
bool IsDirectory(std::string_view path);
// Creates the folder and its parents; false with `error` set on failure.
bool MakeDirectories(std::string_view path, std::string* error = nullptr);

// Where the program keeps what the Windows program kept beside itself.
// ORVALIS_HOME (tests) overrides both: $ORVALIS_HOME/config and $ORVALIS_HOME/data.
std::string ConfigFolder(); // $XDG_CONFIG_HOME/orvalis or ~/.config/orvalis
std::string DataFolder();   // $XDG_DATA_HOME/orvalis or ~/.local/share/orvalis
// The read-only program folder (templates, help, survey templates):
// $ORVALIS_SHARE_DIR, else share/orvalis beside or above the executable.
std::string ProgramFolder();
