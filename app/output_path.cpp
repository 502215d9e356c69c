/*
 * Turns file problems into reasons a user can read, and finds the program's own path.
 */
#include "app/output_path.h"

#include <system_error>

#include "engine/output_file.h"

namespace haul {

bool CanWriteFile(const std::filesystem::path& path, std::string& why,
                  const std::vector<std::filesystem::path>& inputs) {
    return CheckOutputFile(path, why, inputs);
}

bool OpenInput(const std::filesystem::path& path, std::ifstream& in, std::string& why) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        why = "it is a folder";
        return false;
    }
    in.open(path, std::ios::binary);
    if (!in) {
        // The stream does not say why it failed, so the path is checked again to tell unreadable
        // from missing.
        why = std::filesystem::exists(path, ec) ? "it cannot be read" : "no such file";
        return false;
    }
    return true;
}

std::string ProgramPath() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable /proc link, the plain command name stands in.
    return ec ? std::string("haul") : self.string();
}

}  // namespace haul
