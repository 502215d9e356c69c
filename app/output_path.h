// Checks made before a long run, so a typo in an output path fails at once rather than after it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace haul {

// True when a file can be written at `path`: its folder exists and takes new files, and
// anything already there is a regular file we may replace that is none of `inputs`, the
// command's own input files. Otherwise false with the reason.
bool CanWriteFile(const std::filesystem::path& path, std::string& why,
                  const std::vector<std::filesystem::path>& inputs = {});

// Opens a script or rules file to read; false with the reason when it cannot be opened or is a
// folder (which opens, and reads as an empty file).
bool OpenInput(const std::filesystem::path& path, std::ifstream& in, std::string& why);

// The program's own path as the system knows it, for messages that tell the user what to type.
std::string ProgramPath();

}  // namespace haul
