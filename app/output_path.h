// Checks made before a long run, so a typo in an output path fails at once rather than after it.
#pragma once

#include <filesystem>
#include <string>

namespace haul {

// True when a file can be written at `path`: its folder exists and takes new files, and
// anything already there is a file we may replace. Otherwise false with the reason.
bool CanWriteFile(const std::filesystem::path& path, std::string& why);

// The program's own path as the system knows it, for messages that tell the user what to type.
std::string ProgramPath();

}  // namespace haul
