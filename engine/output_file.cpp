#include "engine/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace haul {
namespace {

namespace fs = std::filesystem;

// Whether the mode bits let this process write the file: owner, group or others' bit as they
// apply to us; root, whom the system lets through anyway, is held to any write bit at all.
bool ModeAllowsWriting(const struct stat& st) {
    const uid_t uid = ::geteuid();
    if (uid == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    if (st.st_uid == uid) return (st.st_mode & S_IWUSR) != 0;
    if (st.st_gid == ::getegid()) return (st.st_mode & S_IWGRP) != 0;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] == st.st_gid) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// The file a path names once symbolic links are followed (the path itself when it names none).
fs::path Resolved(const fs::path& path) {
    std::error_code ec;
    fs::path p = path;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        fs::path to = fs::read_symlink(p, ec);
        if (ec) break;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return p;
}

fs::path FolderOf(const fs::path& path) {
    fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// A new, empty file in `folder` whose name no one else holds; -1 with errno when none can be
// made.
int MakeTemporary(const fs::path& folder, const fs::path& beside, std::string& name) {
    name = (folder / ("." + beside.filename().string() + ".XXXXXX")).string();
    return ::mkstemp(name.data());
}

}  // namespace

bool IsSpecialFile(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return !S_ISREG(st.st_mode);
}

bool CheckOutputFile(const fs::path& path, std::string& why, const std::vector<fs::path>& inputs) {
    if (path.empty()) {
        why = "no file named";
        return false;
    }
    const fs::path target = Resolved(path);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            why = "it is a folder";
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            why = "it is not a regular file";
            return false;
        }
        for (const fs::path& input : inputs) {
            struct stat in {};
            if (::stat(input.c_str(), &in) == 0 && in.st_dev == st.st_dev &&
                in.st_ino == st.st_ino) {
                why = "it is one of this command's own inputs";
                return false;
            }
        }
        if (!ModeAllowsWriting(st)) {
            why = "it is read-only";
            return false;
        }
    } else if (errno != ENOENT) {
        why = std::strerror(errno);
        return false;
    }
    const fs::path folder = FolderOf(target);
    struct stat fst {};
    if (::stat(folder.c_str(), &fst) != 0 || !S_ISDIR(fst.st_mode)) {
        why = "there is no folder " + folder.string();
        return false;
    }
    // The new file is made beside the target, so the folder must take one: tried for real.
    std::string probe;
    const int fd = ModeAllowsWriting(fst) ? MakeTemporary(folder, target, probe) : -1;
    if (fd < 0) {
        why = "the folder " + folder.string() + " takes no new files";
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool WriteFileWhole(const fs::path& path,
                    const std::function<bool(std::FILE*, std::string&)>& write, std::string& why) {
    const fs::path target = Resolved(path);
    struct stat st {};
    const bool existed = ::stat(target.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode)) {
        why = "it is not a regular file";
        return false;
    }
    std::string temp;
    const int fd = MakeTemporary(FolderOf(target), target, temp);
    if (fd < 0) {
        why = std::string("cannot make a file beside it: ") + std::strerror(errno);
        return false;
    }
    // The new file takes the old one's permissions, or those a new file gets here.
    mode_t mode = 0;
    if (existed) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        why = std::strerror(errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    bool ok = write(f, why);
    if (ok && (std::fflush(f) != 0 || std::ferror(f) || ::fsync(fd) != 0)) {
        why = std::strerror(errno);
        ok = false;
    }
    if (std::fclose(f) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    // Someone may have put something else at the path meanwhile; only a file is replaced.
    if (ok && IsSpecialFile(target)) {
        why = "it is no longer a regular file";
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        why = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        if (why.empty()) why = "cannot write the file";
        ::unlink(temp.c_str());
    }
    return ok;
}

}  // namespace haul
