#include "engine/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace haul {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("haul-output-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Put(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    // Files in the folder other than those named: a write must leave no leftovers.
    std::size_t Entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }
    fs::path dir_;
};

bool Writes(const std::string& text, std::FILE* f, std::string&) {
    return std::fputs(text.c_str(), f) >= 0;
}

TEST_F(OutputFileTest, ReplacesWholeOrNotAtAll) {
    const fs::path out = dir_ / "out.txt";
    Put(out, "old");
    ::chmod(out.c_str(), 0640);
    std::string why;
    ASSERT_TRUE(WriteFileWhole(
        out, [](std::FILE* f, std::string& w) { return Writes("new", f, w); }, why))
        << why;
    EXPECT_EQ(Read(out), "new");
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";

    // A writer that fails half way: the old file stays, the half-written one goes.
    EXPECT_FALSE(WriteFileWhole(
        out,
        [](std::FILE* f, std::string& w) {
            std::fputs("half", f);
            w = "ran out of picture";
            return false;
        },
        why));
    EXPECT_EQ(why, "ran out of picture");
    EXPECT_EQ(Read(out), "new");
    EXPECT_EQ(Entries(), 1u);

    // Through a link, the file it names is replaced and the link stays a link.
    const fs::path link = dir_ / "link.txt";
    fs::create_symlink(out, link);
    ASSERT_TRUE(WriteFileWhole(
        link, [](std::FILE* f, std::string& w) { return Writes("linked", f, w); }, why));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(out), "linked");
}

TEST_F(OutputFileTest, RefusesWhatIsNotOursToReplace) {
    const fs::path input = dir_ / "my.haul";
    Put(input, "start\n");
    const fs::path readonly = dir_ / "kept.png";
    Put(readonly, "keep me");
    ::chmod(readonly.c_str(), 0444);
    const fs::path pipe = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    const fs::path same = dir_ / "other-name.haul";
    fs::create_hard_link(input, same);

    struct Case {
        fs::path target;
        std::string why;
    };
    const Case cases[] = {
        {dir_, "it is a folder"},
        {pipe, "it is not a regular file"},
        {readonly, "it is read-only"},  // as root too, whom access(W_OK) lets through
        {input, "it is one of this command's own inputs"},
        {same, "it is one of this command's own inputs"},
        {dir_ / "no-folder" / "x.png", "there is no folder " + (dir_ / "no-folder").string()},
        {"", "no file named"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(CheckOutputFile(c.target, why, {input})) << c.target;
        EXPECT_EQ(why, c.why) << c.target;
    }
    std::string why;
    EXPECT_TRUE(CheckOutputFile(dir_ / "new.png", why, {input})) << why;
    EXPECT_TRUE(CheckOutputFile(dir_ / "my.haul", why)) << why;
    EXPECT_EQ(Read(readonly), "keep me");
    EXPECT_EQ(Entries(), 4u) << "the trial file in the folder is gone";

    // A folder that takes no new files, root or not.
    ::chmod(dir_.c_str(), 0555);
    EXPECT_FALSE(CheckOutputFile(dir_ / "new.png", why));
    EXPECT_EQ(why, "the folder " + dir_.string() + " takes no new files");
}

// As root a device node can be made: one like the always-full device. Writing there once
// deleted the node; now it is refused and the node stays.
TEST_F(OutputFileTest, LeavesADeviceAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    const fs::path dev = dir_ / "full";
    ASSERT_EQ(::mknod(dev.c_str(), S_IFCHR | 0666, ::makedev(1, 7)), 0);
    std::string why;
    EXPECT_FALSE(CheckOutputFile(dev, why));
    EXPECT_EQ(why, "it is not a regular file");
    EXPECT_FALSE(WriteFileWhole(
        dev, [](std::FILE* f, std::string& w) { return Writes("x", f, w); }, why));
    struct stat st {};
    ASSERT_EQ(::stat(dev.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(Entries(), 1u);
}

}  // namespace
}  // namespace haul
