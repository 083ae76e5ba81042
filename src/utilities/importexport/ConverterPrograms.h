#pragma once
// The earlier product's study files (.EZ0 to .EZ4), converted by programs
// that are not part of this system: WinToQ7.exe (codebook to the earlier
// product's files) and Q7ToWin.exe (back). Each runs in a fresh private
// folder that holds only the exchange files (ImpExp.cod, ImpExp.EZ0 to
// ImpExp.EZ4), by its absolute path with an argument list, never through a
// command interpreter; it has worked when it ended with exit code 0 and its
// output files are there.

#include <functional>
#include <string>
#include <vector>

#include "utilities/importexport/ConverterCommon.h"

// Runs `program` with `args` in `folder` and waits for it (stopping it when
// the control asks); its exit code, or -1 when it could not start.
using ConverterRunner = std::function<int(const std::string& program, const std::vector<std::string>& args,
                                          const std::string& folder, TaskControl& control)>;

// The runner of core: fork and exec, no shell.
int RunConverterProgram(const std::string& program, const std::vector<std::string>& args,
                        const std::string& folder, TaskControl& control);

// A name given an extension and the project folder: a drive-relative "C:."
// prefix loses its point, an extension of the file name is replaced.
std::string ExpandFileName(const std::string& name, const std::string& extension,
                           const std::string& projectPath);

ConverterOutcome ExportEarlierProduct(const ConverterRequest& request, const ConverterSettings& settings,
                                      const std::string& converterFolder, const ConverterRunner& runner,
                                      TaskControl& control);
ConverterOutcome ImportEarlierProduct(const ConverterRequest& request, const ConverterSettings& settings,
                                      const std::string& converterFolder, const ConverterRunner& runner,
                                      TaskControl& control);
