#include "app/output_path.h"

#include <unistd.h>

#include <system_error>

namespace haul {

bool CanWriteFile(const std::filesystem::path& path, std::string& why) {
    namespace fs = std::filesystem;
    if (path.empty()) {
        why = "no file named";
        return false;
    }
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (fs::exists(st)) {
        if (fs::is_directory(st)) {
            why = "it is a folder";
            return false;
        }
        if (::access(path.c_str(), W_OK) != 0) {
            why = "it cannot be written over";
            return false;
        }
        return true;
    }
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, ec)) {
        why = "there is no folder " + folder.string();
        return false;
    }
    if (::access(folder.c_str(), W_OK) != 0) {
        why = "the folder " + folder.string() + " takes no new files";
        return false;
    }
    return true;
}

std::string ProgramPath() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("haul") : self.string();
}

}  // namespace haul
