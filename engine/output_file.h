// Files a command writes for the user (pictures, recordings): checked before the command does
// any work, and written so that a failure never deletes or half-overwrites what was there.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace haul {

// True when `path` may be written: absent in a folder that takes new files, or a regular file
// whose mode lets it be written over, and none of `inputs` (the command's own input files, the
// same file by device and inode however it is named). Otherwise false with the reason. The
// answer comes from the file's own mode and a trial file in its folder, never access(W_OK),
// which says yes to root for everything.
bool CheckOutputFile(const std::filesystem::path& path, std::string& why,
                     const std::vector<std::filesystem::path>& inputs = {});

// Writes `path` through `write` into a new file beside it, which replaces `path` by rename only
// once everything is written and on disk; on any failure the target is left as it was and the
// new file removed. A symbolic link is followed: the file it names is the one replaced.
bool WriteFileWhole(const std::filesystem::path& path,
                    const std::function<bool(std::FILE*, std::string&)>& write, std::string& why);

// A file that is neither absent nor a regular file (a device, a pipe, a folder) at `path`.
bool IsSpecialFile(const std::filesystem::path& path);

}  // namespace haul
