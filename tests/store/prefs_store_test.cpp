// PrefsStore: typed values, persistence across reopening and across a killed process, and
// recovery from damaged files.
#include "store/prefs_store.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/log.h"

extern char** environ;

namespace haul {
namespace {

namespace fs = std::filesystem;

// ---- The writer that the crash test kills ----

// The i-th write of the crash test's writer. The child performs it on the store; the parent
// performs it on a model to know what must be on disk.
// Keys cycle through a few dozen names per round, so that hundreds of rounds keep the file
// small; values carry the write's number, so every write differs from the one it replaces.
std::string CrashKey(const std::string& prefix, std::uint32_t i) {
    return prefix + "n" + std::to_string(i % 40);
}

template <class Store>
void CrashOp(std::uint32_t i, const std::string& prefix, Store& s) {
    const std::string key = CrashKey(prefix, i);
    switch (i % 5) {
        case 0:
            s.SetInt(key, static_cast<int>(i) * 7 - 3);
            break;
        case 1:
            s.SetFloat(key, static_cast<float>(i) + 0.25f);
            break;
        case 2:
            s.SetString(key, "text " + std::to_string(i));
            break;
        case 3:
            // Takes back the text or the integer written just before.
            s.DeleteKey(CrashKey(prefix, i % 10 == 3 ? i - 1 : i - 3));
            break;
        default:
            // One key that keeps being overwritten, switching type as it goes.
            if (i % 10 == 4)
                s.SetInt(prefix + "counter", static_cast<int>(i));
            else
                s.SetString(prefix + "counter", std::to_string(i));
    }
}

// The writer that the crash test kills, in a child forked from the test: it writes until it
// is killed, acknowledging each write on the pipe. Forked rather than started afresh, so that
// a round costs no program start (slow under the sanitizers); the test has no other thread
// running when it forks.
[[noreturn]] void CrashWriter(const fs::path& dir, const std::string& prefix, int ack) {
    PrefsStore store;
    store.Open(dir);
    for (std::uint32_t i = 0;; ++i) {
        CrashOp(i, prefix, store);
        if (::write(ack, &i, sizeof i) != sizeof i) ::_exit(3);
    }
}

constexpr const char* kHoldDirEnv = "HAUL_PREFS_HOLD_DIR";
constexpr const char* kHoldFdEnv = "HAUL_PREFS_HOLD_FD";

// Another game on the folder: opens the store, writes one key, says so on the pipe and waits
// to be killed.
[[maybe_unused]] const bool kIsHolder = [] {
    const char* dir = std::getenv(kHoldDirEnv);
    const char* fd = std::getenv(kHoldFdEnv);
    if (!dir || !fd) return false;
    PrefsStore store;
    const char ok = store.Open(dir) ? 'y' : 'n';
    store.SetInt("held", 1);
    store.Flush();  // in the files before it says so, so the folder stays as it is from then on
    if (::write(std::atoi(fd), &ok, 1) != 1) ::_exit(3);
    for (;;)
        ::pause();
}();

// What the writer's operations leave behind, kept the way All() reports it.
class Model {
  public:
    void SetInt(const std::string& k, int v) { m_[k] = {k, PrefsStore::Type::Int, v, 0.f, ""}; }
    void SetFloat(const std::string& k, float v) { m_[k] = {k, PrefsStore::Type::Float, 0, v, ""}; }
    void SetString(const std::string& k, const std::string& v) {
        m_[k] = {k, PrefsStore::Type::Text, 0, 0.f, v};
    }
    void DeleteKey(const std::string& k) { m_.erase(k); }
    const std::map<std::string, PrefsStore::Entry>& entries() const { return m_; }

  private:
    std::map<std::string, PrefsStore::Entry> m_;
};

bool SameEntries(const std::map<std::string, PrefsStore::Entry>& want,
                 const std::vector<PrefsStore::Entry>& got) {
    if (want.size() != got.size()) return false;
    auto w = want.begin();
    for (const auto& g : got) {
        const auto& e = (w++)->second;
        if (g.key != e.key || g.type != e.type) return false;
        if (e.type == PrefsStore::Type::Int && g.i != e.i) return false;
        if (e.type == PrefsStore::Type::Float && g.f != e.f) return false;
        if (e.type == PrefsStore::Type::Text && g.text != e.text) return false;
    }
    return true;
}

// ---- Fixture ----

struct LogLine {
    LogLevel level;
    std::string text;
};

class PrefsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* base = std::getenv("HAUL_TEST_TMP");
        fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
        dir_ = root / ("prefs-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Log::SetSink([this](LogLevel level, std::string_view line) {
            std::lock_guard lock(log_mutex_);
            log_.push_back({level, std::string(line)});
        });
    }
    void TearDown() override {
        store_.Close();
        Log::SetSink({});
        fs::remove_all(dir_);
    }

    std::vector<LogLine> TakeLog() {
        std::lock_guard lock(log_mutex_);
        return std::exchange(log_, {});
    }
    fs::path File() const { return dir_ / "prefs.sqlite"; }
    std::vector<fs::path> DamagedFiles() const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().find(".damaged-") != std::string::npos)
                found.push_back(e.path());
        return found;
    }

    fs::path dir_;
    PrefsStore store_;
    std::mutex log_mutex_;
    std::vector<LogLine> log_;
};

fs::path WithWal(const fs::path& file) {
    fs::path wal = file;
    wal += "-wal";
    return wal;
}

std::string ReadBytes(const fs::path& p) {
    std::string bytes;
    if (FILE* f = std::fopen(p.c_str(), "rb")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            bytes.append(buf, n);
        std::fclose(f);
    }
    return bytes;
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// ---- Values ----

TEST_F(PrefsStoreTest, TypedValuesRoundTripAndSurviveReopening) {
    const std::vector<std::pair<std::string, int>> ints = {
        {"TotalCoins", 150}, {"zero", 0}, {"min", INT_MIN}, {"max", INT_MAX}, {"", -1}};
    const std::vector<std::pair<std::string, float>> floats = {
        {"Volume", 0.35f},
        {"tiny", 1e-38f},
        {"negative zero", -0.f},
        {"infinite", std::numeric_limits<float>::infinity()}};
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"LastRewardTime", "2026-12-22T10:00:00.0000000+01:00"},
        {"empty", ""},
        {"quotes ' and \" and ; DROP TABLE prefs", "é ü 車 \"x\""},
        {std::string("nul\0inside", 10), std::string("a\0b", 3)}};

    ASSERT_TRUE(store_.Open(dir_));
    for (auto& [k, v] : ints)
        store_.SetInt(k, v);
    for (auto& [k, v] : floats)
        store_.SetFloat(k, v);
    for (auto& [k, v] : texts)
        store_.SetString(k, v);
    store_.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as written" : "after reopening");
        for (auto& [k, v] : ints)
            EXPECT_EQ(store_.GetInt(k, 7), v) << k;
        for (auto& [k, v] : floats) {
            EXPECT_EQ(store_.GetFloat(k, 7.f), v) << k;
            EXPECT_EQ(std::signbit(store_.GetFloat(k, 7.f)), std::signbit(v)) << k;
        }
        for (auto& [k, v] : texts)
            EXPECT_EQ(store_.GetString(k, "default"), v) << k;
        EXPECT_TRUE(std::isnan(store_.GetFloat("nan", 7.f)));
        auto all = store_.All();
        EXPECT_EQ(all.size(), ints.size() + floats.size() + texts.size() + 1);
        EXPECT_TRUE(
            std::is_sorted(all.begin(), all.end(), [](auto& a, auto& b) { return a.key < b.key; }));
        store_.Close();
        EXPECT_TRUE(store_.All().empty());
        ASSERT_TRUE(store_.Open(dir_));
    }
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(PrefsStoreTest, ReadsOfAbsentOrOtherTypedKeysGiveTheDefaultAndCreateNothing) {
    ASSERT_TRUE(store_.Open(dir_));
    store_.SetInt("i", 5);
    store_.SetFloat("f", 0.5f);
    store_.SetString("t", "text");

    EXPECT_EQ(store_.GetInt("f", 100), 100);
    EXPECT_EQ(store_.GetInt("t", 100), 100);
    EXPECT_EQ(store_.GetFloat("i", 2.5f), 2.5f);
    EXPECT_EQ(store_.GetFloat("t"), 0.f);
    EXPECT_EQ(store_.GetString("i", "d"), "d");
    EXPECT_EQ(store_.GetString("f"), "");
    EXPECT_EQ(store_.GetInt("absent", -1), -1);
    EXPECT_EQ(store_.GetFloat("absent", 9.f), 9.f);
    EXPECT_EQ(store_.GetString("absent", "x"), "x");

    EXPECT_FALSE(store_.HasKey("absent"));
    EXPECT_TRUE(store_.HasKey("f"));
    EXPECT_EQ(store_.All().size(), 3u);
    store_.Close();
    ASSERT_TRUE(store_.Open(dir_));
    EXPECT_EQ(store_.All().size(), 3u);
}

TEST_F(PrefsStoreTest, WritesReplaceTypeAndDeletesStayDeleted) {
    ASSERT_TRUE(store_.Open(dir_));
    store_.SetInt("LastReward", 3);
    store_.SetString("LastReward", "now text");
    store_.SetInt("DebugTime", 4);
    store_.DeleteKey("DebugTime");
    store_.DeleteKey("never written");
    store_.SetInt("Rated", 1);
    store_.DeleteKey("Rated");
    store_.SetInt("Rated", 2);

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as written" : "after reopening");
        EXPECT_EQ(store_.GetInt("LastReward", -1), -1);
        EXPECT_EQ(store_.GetString("LastReward"), "now text");
        EXPECT_FALSE(store_.HasKey("DebugTime"));
        EXPECT_EQ(store_.GetInt("DebugTime", 8), 8);
        EXPECT_EQ(store_.GetInt("Rated"), 2);
        EXPECT_EQ(store_.All().size(), 2u);
        store_.Close();
        ASSERT_TRUE(store_.Open(dir_));
    }
}

TEST_F(PrefsStoreTest, MemoryOnlyStoresKeepValuesForTheSessionOnly) {
    store_.OpenInMemory();
    store_.SetInt("TotalCoins", 50);
    store_.Save();
    EXPECT_EQ(store_.GetInt("TotalCoins"), 50);
    EXPECT_FALSE(store_.IsPersistent());
    store_.Close();
    EXPECT_FALSE(store_.HasKey("TotalCoins"));
    EXPECT_TRUE(fs::is_empty(dir_));

    // A data folder that cannot exist: the store still works, from memory, and says so once.
    WriteBytes(dir_ / "plain file", "x");
    EXPECT_FALSE(store_.Open(dir_ / "plain file" / "haul"));
    EXPECT_FALSE(store_.IsPersistent());
    store_.SetInt("TotalCoins", 60);
    EXPECT_EQ(store_.GetInt("TotalCoins"), 60);
    auto log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, LogLevel::Error);
}

TEST_F(PrefsStoreTest, SaveFoldsEverythingIntoTheMainFile) {
    ASSERT_TRUE(store_.Open(dir_));
    store_.SetInt("MY_REWARD_KEY", 40);
    store_.SetString("LastRewardTime", "2026-12-22T10:00:00.0000000+01:00");
    store_.Save();

    // The main file alone, as a power cut would leave it if the log had not been flushed.
    const fs::path copy = dir_ / "copy";
    fs::create_directories(copy);
    fs::copy_file(File(), copy / "prefs.sqlite");
    PrefsStore other;
    ASSERT_TRUE(other.Open(copy));
    EXPECT_EQ(other.GetInt("MY_REWARD_KEY"), 40);
    EXPECT_EQ(other.GetString("LastRewardTime"), "2026-12-22T10:00:00.0000000+01:00");
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(PrefsStoreTest, AnAbandonedStoreLeavesItsWritesForTheNextOpen) {
    ASSERT_TRUE(store_.Open(dir_));
    store_.SetInt("TotalCoins", 75);
    store_.SetString("Note", "kept");
    store_.Abandon();
    EXPECT_FALSE(store_.IsPersistent());
    EXPECT_TRUE(store_.All().empty());
    ASSERT_TRUE(store_.Open(dir_));
    EXPECT_EQ(store_.GetInt("TotalCoins"), 75);
    EXPECT_EQ(store_.GetString("Note"), "kept");
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(PrefsStoreTest, TheLogIsFoldedInAndStartedOverWithoutSave) {
    ASSERT_TRUE(store_.Open(dir_));
    const fs::path wal = WithWal(File());
    const auto empty_size = fs::file_size(File());
    // A few thousand log frames: enough to wake the checkpoint thread many times over.
    auto burst = [&](int base) {
        for (int i = 0; i < 3000; ++i)
            store_.SetInt("key " + std::to_string(i % 500), base + i);
    };
    burst(0);
    store_.Flush();  // the writes are in the log, not only on their way there
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fs::file_size(File()) == empty_size && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(fs::file_size(File()), empty_size);
    const auto first_burst = fs::file_size(wal);

    // After a quiet spell the log is started over, so a second burst reuses the same file
    // instead of growing it to twice the size.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    burst(10000);
    store_.Flush();
    EXPECT_LT(fs::file_size(wal), first_burst + first_burst / 2);
    EXPECT_EQ(store_.GetInt("key 499"), 12999);
    store_.Close();
    ASSERT_TRUE(store_.Open(dir_));
    EXPECT_EQ(store_.GetInt("key 499"), 12999);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(PrefsStoreTest, DefaultDataDirFollowsXdgThenHome) {
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* home;
        fs::path want;
    };
    const std::vector<Case> cases = {
        {"/data/xdg", "/home/p", "/data/xdg/haul"},
        {nullptr, "/home/p", "/home/p/.local/share/haul"},
        {"", "/home/p", "/home/p/.local/share/haul"},
        {"relative/not/allowed", "/home/p", "/home/p/.local/share/haul"},
    };
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto xdg = saved("XDG_DATA_HOME");
    const auto home = saved("HOME");
    for (const auto& c : cases) {
        if (c.xdg)
            ::setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(PrefsStore::DefaultDataDir(), c.want) << (c.xdg ? c.xdg : "(unset)");
    }
    auto restore = [](const char* name, const std::optional<std::string>& v) {
        if (v)
            ::setenv(name, v->c_str(), 1);
        else
            ::unsetenv(name);
    };
    restore("XDG_DATA_HOME", xdg);
    restore("HOME", home);
}

// ---- Damage ----

void MakeGoodFile(const fs::path& dir, int keys) {
    PrefsStore s;
    s.Open(dir);
    for (int i = 0; i < keys; ++i)
        s.SetString("key " + std::to_string(i), std::string(100, static_cast<char>('a' + i % 26)));
    s.Close();
}

TEST_F(PrefsStoreTest, DamagedFilesAreMovedAsideKeepingWhatCanStillBeRead) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir, const fs::path& file)> make;
        std::size_t at_least_kept;  // 0: none at all
    };
    const std::vector<Case> cases = {
        {"random bytes",
         [](const fs::path&, const fs::path& file) {
             std::mt19937 rng(7);
             std::string bytes(16384, '\0');
             for (char& c : bytes)
                 c = static_cast<char>(rng());
             WriteBytes(file, bytes);
         },
         0},
        {"cut in half",
         [](const fs::path& dir, const fs::path& file) {
             MakeGoodFile(dir, 2000);
             fs::resize_file(file, fs::file_size(file) / 2);
         },
         500},
        {"one page of garbage",
         [](const fs::path& dir, const fs::path& file) {
             MakeGoodFile(dir, 2000);
             std::string bytes = ReadBytes(file);
             for (std::size_t i = 0; i < 4096; ++i)
                 bytes[20 * 4096 + i] = static_cast<char>(i * 7);
             WriteBytes(file, bytes);
         },
         1900},
        {"first 512 bytes zeroed: no header, no schema",
         [](const fs::path& dir, const fs::path& file) {
             MakeGoodFile(dir, 2000);
             std::string bytes = ReadBytes(file);
             std::fill(bytes.begin(), bytes.begin() + 512, '\0');
             WriteBytes(file, bytes);
         },
         2000},
        {"zero length", [](const fs::path&, const fs::path& file) { WriteBytes(file, ""); }, false},
        {"another program's database",
         [](const fs::path&, const fs::path& file) {
             fs::remove(file);
             sqlite3* db = nullptr;
             sqlite3_open(file.c_str(), &db);
             sqlite3_exec(db,
                          "CREATE TABLE prefs (key TEXT, value); INSERT INTO prefs VALUES (1,2)",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         0},
    };

    // All cases share one folder, so each also shows that an earlier damaged file is kept.
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(cases[n].name);
        cases[n].make(dir_, File());
        const std::string bytes = ReadBytes(File());
        TakeLog();

        EXPECT_TRUE(store_.Open(dir_));
        EXPECT_TRUE(store_.IsPersistent());
        const auto kept = store_.All();
        if (cases[n].at_least_kept > 0) {
            // The rows on the undamaged pages, each as it was written.
            EXPECT_GE(kept.size(), cases[n].at_least_kept);
            // Only page 1 lost keeps every row: it holds none.
            if (cases[n].at_least_kept < 2000) {
                EXPECT_LT(kept.size(), 2000u);
            }
            for (const auto& e : kept) {
                if (e.key == "after") continue;
                const int i = std::stoi(e.key.substr(4));
                EXPECT_EQ(e.text, std::string(100, static_cast<char>('a' + i % 26))) << e.key;
            }
        } else {
            EXPECT_TRUE(kept.empty());
        }
        const fs::path aside = dir_ / ("prefs.sqlite.damaged-" + std::to_string(n + 1));
        EXPECT_TRUE(ReadBytes(aside) == bytes) << "the damaged file is not kept as it was";
        auto log = TakeLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].level, LogLevel::Error);
        EXPECT_NE(log[0].text.find("damaged"), std::string::npos) << log[0].text;
        EXPECT_NE(log[0].text.find(aside.string()), std::string::npos) << log[0].text;
        EXPECT_EQ(log[0].text.find('\n'), std::string::npos) << log[0].text;
        if (cases[n].at_least_kept > 0) {
            EXPECT_NE(log[0].text.find(", kept " + std::to_string(kept.size()) + " keys and lost "),
                      std::string::npos)
                << log[0].text;
        }

        // The fresh file is a working store.
        store_.SetInt("after", static_cast<int>(n));
        store_.Close();
        EXPECT_TRUE(store_.Open(dir_));
        EXPECT_EQ(store_.GetInt("after", -1), static_cast<int>(n));
        store_.Close();
        EXPECT_TRUE(TakeLog().empty());
    }
    EXPECT_EQ(DamagedFiles().size(), cases.size());
}

// A byte changed inside a row, where the page checks do not look, drops that row with a word
// in the log; it is never read as another value.
TEST_F(PrefsStoreTest, AChangedRowIsDroppedNotReadAsAnotherValue) {
    ASSERT_TRUE(store_.Open(dir_));
    store_.SetString("Name", "truck driver one");
    store_.SetInt("TotalCoins", 500);
    store_.SetFloat("Volume", 0.5f);
    store_.SetString("Other", "left alone");
    store_.Close();
    std::string bytes = ReadBytes(File());
    const std::size_t at = bytes.find("truck driver one");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 6] = 'D';
    WriteBytes(File(), bytes);
    // And a value rewritten behind the store's back, as a flipped bit of a number would be.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE prefs SET value = 600 WHERE key = 'TotalCoins'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    TakeLog();

    ASSERT_TRUE(store_.Open(dir_));
    EXPECT_FALSE(store_.HasKey("Name"));
    EXPECT_FALSE(store_.HasKey("TotalCoins"));
    EXPECT_EQ(store_.GetFloat("Volume"), 0.5f);
    EXPECT_EQ(store_.GetString("Other"), "left alone");
    const auto log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].text.find("ignored 2 unreadable or changed rows"), std::string::npos)
        << log[0].text;
}

// A store written before rows carried sums opens with every value and is given its sums.
TEST_F(PrefsStoreTest, AStoreOfTheFormatBeforeSumsKeepsItsValues) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode = WAL; PRAGMA application_id = 1214346604;"
                           "PRAGMA user_version = 1;"
                           "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT "
                           "NULL, value) WITHOUT ROWID;"
                           "INSERT INTO prefs VALUES ('TotalCoins', 0, 500), ('Volume', 1, 0.25),"
                           " ('Lost', 1, NULL), ('Name', 2, 'old driver');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "first open: migrated" : "again: the new format");
        ASSERT_TRUE(store_.Open(dir_));
        EXPECT_EQ(store_.All().size(), 4u);
        EXPECT_EQ(store_.GetInt("TotalCoins"), pass == 0 ? 500 : 550);
        EXPECT_EQ(store_.GetFloat("Volume"), 0.25f);
        EXPECT_TRUE(std::isnan(store_.GetFloat("Lost", 1.f)));
        EXPECT_EQ(store_.GetString("Name"), "old driver");
        store_.SetInt("TotalCoins", 550 + pass);
        store_.Close();
        EXPECT_TRUE(TakeLog().empty());
        EXPECT_TRUE(DamagedFiles().empty());
    }
    ASSERT_TRUE(store_.Open(dir_));
    EXPECT_EQ(store_.GetInt("TotalCoins"), 551);
}

TEST_F(PrefsStoreTest, AReplacementLeftByAnInterruptedRecoveryIsPutInPlace) {
    // As a crash leaves it between writing the replacement and putting it in place: the old
    // file and its log still there.
    MakeGoodFile(dir_, 30);
    fs::rename(File(), dir_ / "prefs.sqlite.fresh");
    WriteBytes(File(), std::string(8192, 'x'));
    WriteBytes(WithWal(File()), std::string(5000, 'y'));

    ASSERT_TRUE(store_.Open(dir_));
    EXPECT_EQ(store_.All().size(), 30u);
    EXPECT_EQ(store_.GetString("key 29"), std::string(100, 'a' + 29 % 26));
    EXPECT_FALSE(fs::exists(dir_ / "prefs.sqlite.fresh"));
    EXPECT_TRUE(DamagedFiles().empty());
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(PrefsStoreTest, AGoodFileIsNeverReset) {
    MakeGoodFile(dir_, 300);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(store_.Open(dir_));
        const auto all = store_.All();
        ASSERT_EQ(all.size(), 300u);
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ(store_.GetString("key " + std::to_string(i)),
                      std::string(100, static_cast<char>('a' + i % 26)));
        store_.Close();
    }
    EXPECT_TRUE(DamagedFiles().empty());
    EXPECT_TRUE(TakeLog().empty());
}

// ---- Damage while the game runs ----

TEST_F(PrefsStoreTest, DamageToTheFilesWhileRunningCostsNoKey) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> damage;
        int writes_after;  // enough to wake the checkpoint thread, or a few
    };
    const std::vector<Case> cases = {
        {"log cut to zero", [](const fs::path& f) { fs::resize_file(WithWal(f), 0); }, 5},
        {"log cut to zero, then a long burst",
         [](const fs::path& f) { fs::resize_file(WithWal(f), 0); }, 3000},
        {"log cut in half",
         [](const fs::path& f) { fs::resize_file(WithWal(f), fs::file_size(WithWal(f)) / 2); }, 5},
        {"log removed", [](const fs::path& f) { fs::remove(WithWal(f)); }, 5},
        {"file removed", [](const fs::path& f) { fs::remove(f); }, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        ASSERT_TRUE(store_.Open(dir_));
        for (int i = 0; i < 200; ++i)
            store_.SetInt("before " + std::to_string(i), i);
        c.damage(File());
        for (int i = 0; i < c.writes_after; ++i)
            store_.SetInt("after " + std::to_string(i % 100), i);
        store_.Close();

        ASSERT_TRUE(store_.Open(dir_));
        EXPECT_EQ(store_.All().size(),
                  200u + static_cast<std::size_t>(std::min(c.writes_after, 100)));
        EXPECT_EQ(store_.GetInt("before 199", -1), 199);
        EXPECT_EQ(store_.GetInt("after 4", -1), c.writes_after > 100 ? 2904 : 4);
        store_.Close();
        auto log = TakeLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].level, LogLevel::Error);
        EXPECT_NE(log[0].text.find("; rewrote " + File().string() + " from memory ("),
                  std::string::npos)
            << log[0].text;
    }
}

TEST_F(PrefsStoreTest, AFileSizeLimitFailsTheWriteAndTheStoreCarriesOn) {
    ASSERT_TRUE(store_.Open(dir_));
    for (int i = 0; i < 200; ++i)
        store_.SetString("key " + std::to_string(i), std::string(200, 'x'));
    store_.Flush();  // the log's length is read next
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The log cannot grow by another frame, while a fresh file of these keys fits.
    rlimit small = saved;
    small.rlim_cur = static_cast<rlim_t>(fs::file_size(WithWal(File())));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int i = 0; i < 20; ++i)
        store_.SetInt("limited " + std::to_string(i), i);
    store_.Flush();  // into the database while the limit holds
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    store_.Close();

    ASSERT_TRUE(store_.Open(dir_));
    EXPECT_EQ(store_.All().size(), 220u);
    EXPECT_EQ(store_.GetInt("limited 19", -1), 19);
    store_.Close();
    auto log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].text.find("writing \"limited 0\" failed"), std::string::npos) << log[0].text;
    EXPECT_NE(log[0].text.find("rewrote"), std::string::npos) << log[0].text;
}

// ---- Crashes ----

// Runs this binary again with `extra` added to the environment, handing it the write end of
// `fds` (whose number the caller has put in `extra`); the parent keeps the read end.
pid_t SpawnSelf(std::vector<std::string> extra, int fds[2]) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        env_text.emplace_back(*e);
    for (auto& x : extra)
        env_text.push_back(std::move(x));
    std::vector<char*> envp;
    for (auto& s : env_text)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::fcntl(fds[1], F_SETFD, 0);
        ::execve(self, argv, envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    EXPECT_GT(pid, 0);
    return pid;
}

// Runs the writer in a child process, kills it `run_for` after its start, or after
// its first acknowledgement when `after_first_ack`, and returns how many writes it had
// acknowledged. `startup` gets the time from the start to the first acknowledgement.
std::uint32_t RunWriterAndKill(const fs::path& dir, const std::string& prefix,
                               std::chrono::microseconds run_for, bool after_first_ack,
                               std::chrono::microseconds& startup) {
    using Clock = std::chrono::steady_clock;
    const auto spawned = Clock::now();
    startup = {};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return 0;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        CrashWriter(dir, prefix, fds[1]);
    }
    ::close(fds[1]);
    EXPECT_GT(pid, 0);

    std::string acks;
    char buf[4096];
    auto drain = [&](int timeout_ms) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return false;
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) return false;
        acks.append(buf, static_cast<std::size_t>(n));
        return true;
    };
    // A writer that never acknowledges is killed all the same, in time to report it.
    auto deadline = after_first_ack ? spawned + std::chrono::seconds(20) : spawned + run_for;
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        const bool first = acks.empty();
        drain(static_cast<int>(left.count()) + 1);
        if (first && !acks.empty()) {
            startup = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - spawned);
            if (after_first_ack) deadline = Clock::now() + run_for;
        }
    }
    if (pid > 0) ::kill(pid, SIGKILL);
    while (drain(-1)) {
    }
    ::close(fds[0]);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer ended by itself, status " << status;

    const auto count = static_cast<std::uint32_t>(acks.size() / sizeof(std::uint32_t));
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t v;
        std::memcpy(&v, acks.data() + i * sizeof v, sizeof v);
        if (v != i) {
            ADD_FAILURE() << "acknowledgement " << i << " reads " << v;
            break;
        }
    }
    return count;
}

std::string RoundPrefix(std::size_t round) {
    std::string p = "r";
    p += std::to_string(round);
    p += ':';
    return p;
}

std::map<std::string, std::string> FolderBytes(const fs::path& dir) {
    std::map<std::string, std::string> bytes;
    for (const auto& e : fs::directory_iterator(dir))
        bytes[e.path().filename().string()] = ReadBytes(e.path());
    return bytes;
}

TEST_F(PrefsStoreTest, AFolderHeldByAnotherGameIsRefusedUntilThatGameEnds) {
    MakeGoodFile(dir_, 20);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t holder = SpawnSelf({std::string(kHoldDirEnv) + "=" + dir_.string(),
                                    std::string(kHoldFdEnv) + "=" + std::to_string(fds[1])},
                                   fds);
    char ok = 0;
    ASSERT_EQ(::read(fds[0], &ok, 1), 1);
    ::close(fds[0]);
    ASSERT_EQ(ok, 'y');
    const auto before = FolderBytes(dir_);

    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(store_.Open(dir_));
        EXPECT_EQ(store_.InUseBy(), holder);
        EXPECT_EQ(store_.InUseProblem(dir_), dir_.string() +
                                                 " is in use by another running game (pid " +
                                                 std::to_string(holder) + ")");
        EXPECT_FALSE(store_.IsPersistent());
        EXPECT_TRUE(store_.All().empty());
        store_.SetInt("TotalCoins", 9);
        store_.Close();
    }
    EXPECT_EQ(FolderBytes(dir_), before) << "a refused game changed the folder";
    EXPECT_TRUE(TakeLog().empty());

    // The kernel drops the lock with the process, however it ends.
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(store_.Open(dir_));
    EXPECT_EQ(store_.InUseBy(), 0);
    EXPECT_EQ(store_.GetInt("held"), 1);
    EXPECT_EQ(store_.All().size(), 21u);
    EXPECT_FALSE(store_.HasKey("TotalCoins"));
}

// What opening the folder as it is now would give, without touching it: a copy is opened.
std::vector<PrefsStore::Entry> OpenCopy(const fs::path& dir, const fs::path& scratch) {
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("prefs.sqlite", 0) == 0 && name.find(".damaged-") == std::string::npos)
            fs::copy_file(e.path(), scratch / name);
    }
    PrefsStore copy;
    copy.Open(scratch);
    return copy.All();
}

// Garbage over one page of the main file, or the file cut at a page boundary.
void DamageFile(const fs::path& file, std::mt19937& rng) {
    std::string bytes = ReadBytes(file);
    const std::size_t pages = bytes.size() / 4096;
    if (pages < 2) return;
    const std::size_t page = std::uniform_int_distribution<std::size_t>(1, pages - 1)(rng);
    if (rng() % 2) {
        bytes.resize(page * 4096);
    } else {
        for (std::size_t i = 0; i < 4096; ++i)
            bytes[page * 4096 + i] = static_cast<char>(rng());
    }
    WriteBytes(file, bytes);
}

// A write that returns is in the files the folder holds, however they were removed or cut just
// before it: a kill right after it (a copy of the folder as it is) keeps it and all before it.
TEST_F(PrefsStoreTest, NoWriteIsAcknowledgedIntoARemovedOrCutFile) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> damage;
    };
    const std::vector<Case> cases = {
        {"log removed", [](const fs::path& f) { fs::remove(WithWal(f)); }},
        {"log cut to zero", [](const fs::path& f) { fs::resize_file(WithWal(f), 0); }},
        {"log cut in half",
         [](const fs::path& f) { fs::resize_file(WithWal(f), fs::file_size(WithWal(f)) / 2); }},
        {"file removed", [](const fs::path& f) { fs::remove(f); }},
        {"file and log removed",
         [](const fs::path& f) {
             fs::remove(f);
             fs::remove(WithWal(f));
         }},
    };
    const fs::path scratch = dir_.string() + "-copy";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        ASSERT_TRUE(store_.Open(dir_));
        for (int i = 0; i < 200; ++i)
            store_.SetInt("before " + std::to_string(i), i);
        c.damage(File());
        store_.SetInt("after", 1);
        // As a kill now would leave the folder; the store's thread may be rewriting the file
        // meanwhile, so a file gone before it is copied is left out, as it would be.
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            std::error_code ec;
            if (name.rfind("prefs.sqlite", 0) == 0 && name.find(".damaged-") == std::string::npos)
                fs::copy_file(e.path(), scratch / name, ec);
        }
        std::vector<PrefsStore::Entry> copy;
        {
            PrefsStore other;
            other.Open(scratch);
            copy = other.All();
        }
        EXPECT_EQ(copy.size(), 201u);
        EXPECT_TRUE(std::any_of(copy.begin(), copy.end(),
                                [](const PrefsStore::Entry& e) { return e.key == "after"; }));
        store_.Close();
        TakeLog();
    }
    fs::remove_all(scratch);
}

// Deleting prefs.lock while a game runs does not open the folder to a second game; the pid
// file comes back for the refused game's message.
TEST_F(PrefsStoreTest, TheFolderStaysHeldWhenItsLockFileIsRemoved) {
    ASSERT_TRUE(store_.Open(dir_));
    store_.SetInt("Coins", 500);
    fs::remove(dir_ / "prefs.lock");
    for (int i = 0; i < 300; ++i)
        store_.SetInt("tick", i);
    PrefsStore second;
    EXPECT_FALSE(second.Open(dir_));
    EXPECT_EQ(second.InUseBy(), ::getpid());
    EXPECT_FALSE(second.IsPersistent());
    second.SetInt("Coins", 600);
    second.Close();
    EXPECT_EQ(PrefsStore::FolderHolder(dir_), ::getpid());
    store_.Close();
    EXPECT_EQ(PrefsStore::FolderHolder(dir_), 0);
    ASSERT_TRUE(store_.Open(dir_));
    EXPECT_EQ(store_.GetInt("Coins"), 500);
}

TEST_F(PrefsStoreTest, NoAcknowledgedWriteIsLostWhenTheProcessIsKilled) {
    // Most rounds kill the writer while it writes. Every eighth damages the file first, so that
    // the writer's start is a salvage, and kills it around the time its start usually takes,
    // often in the middle of that.
    constexpr std::size_t kRounds = 200;
    constexpr std::size_t kDamageEvery = 8;
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int> run_us(0, 10000);
    std::uniform_real_distribution<double> share_of_startup(0.3, 1.5);
    std::chrono::microseconds usual_startup{5000};
    const fs::path scratch = dir_.string() + "-copy";
    std::vector<std::uint32_t> acked;
    // What a salvage keeps of the damaged rounds cannot be foretold, only read: the rows of a
    // copy opened right after each damage are what the writer's start must keep too.
    std::map<std::string, PrefsStore::Entry> salvaged;
    std::size_t first_whole_round = 0;
    std::size_t damage_rounds = 0;
    for (std::size_t round = 0; round < kRounds; ++round) {
        auto run_for = std::chrono::microseconds(run_us(rng));
        bool after_first_ack = true;
        if (round % kDamageEvery == kDamageEvery - 1 && fs::exists(File())) {
            DamageFile(File(), rng);
            salvaged.clear();
            for (auto& e : OpenCopy(dir_, scratch))
                salvaged.emplace(e.key, e);
            first_whole_round = round;
            ++damage_rounds;
            run_for = std::chrono::microseconds(static_cast<std::int64_t>(
                static_cast<double>(usual_startup.count()) * share_of_startup(rng)));
            after_first_ack = false;
        }
        // Each round reopens what the killed one left, hot log and all.
        std::chrono::microseconds startup{};
        acked.push_back(
            RunWriterAndKill(dir_, RoundPrefix(round), run_for, after_first_ack, startup));
        if (after_first_ack && startup.count() > 0)
            usual_startup = (usual_startup * 3 + startup) / 4;
    }
    fs::remove_all(scratch);

    ASSERT_TRUE(store_.Open(dir_));
    const auto all = store_.All();
    std::map<std::string, std::vector<PrefsStore::Entry>> by_round;
    for (const auto& e : all)
        by_round[e.key.substr(0, e.key.find(':') + 1)].push_back(e);
    std::map<std::string, PrefsStore::Entry> before_damage;
    std::uint32_t total = 0;
    for (std::size_t round = 0; round < kRounds; ++round) {
        const std::string prefix = RoundPrefix(round);
        const auto& stored = by_round[prefix];
        total += acked[round];
        if (round < first_whole_round) {
            for (const auto& e : stored)
                before_damage.emplace(e.key, e);
            continue;
        }
        SCOPED_TRACE(prefix + " " + std::to_string(acked[round]) + " writes acknowledged");
        // The write in flight at the kill may or may not have landed; nothing before it may
        // be missing, and nothing after it can exist.
        Model acknowledged;
        for (std::uint32_t i = 0; i < acked[round]; ++i)
            CrashOp(i, prefix, acknowledged);
        Model in_flight = acknowledged;
        CrashOp(acked[round], prefix, in_flight);
        EXPECT_TRUE(SameEntries(acknowledged.entries(), stored) ||
                    SameEntries(in_flight.entries(), stored))
            << stored.size() << " keys stored, " << acknowledged.entries().size() << " expected";
    }
    // The rounds before the last damage hold exactly what its salvage kept of them.
    for (auto it = salvaged.begin(); it != salvaged.end();) {
        const std::string prefix = it->first.substr(0, it->first.find(':') + 1);
        bool later = false;
        for (std::size_t r = first_whole_round; r < kRounds && !later; ++r)
            later = RoundPrefix(r) == prefix;
        it = later ? salvaged.erase(it) : std::next(it);
    }
    std::vector<PrefsStore::Entry> kept;
    for (auto& [k, e] : before_damage)
        kept.push_back(e);
    EXPECT_TRUE(SameEntries(salvaged, kept))
        << kept.size() << " keys of damaged rounds stored, " << salvaged.size() << " salvaged";
    EXPECT_GT(total, 0u) << "the writer never got going";
    // A damaged page still in the log goes unnoticed, so only some damage rounds salvage.
    EXPECT_GT(DamagedFiles().size(), 0u) << damage_rounds << " rounds damaged the file";
}

}  // namespace
}  // namespace haul
