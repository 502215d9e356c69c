// The key-value store against plain SQLite doing the same job: a read of one key against a
// prepared point SELECT, a write against a prepared single-row upsert on a WAL database with
// the same settings. Writes also report their latency percentiles and the worst one, which is
// where checkpoints show up.
//
// The files live in a fresh folder under $HAUL_BENCH_TMP (else the system's temporary folder);
// put that on the disk the game would use, since write costs are the disk's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/world.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

namespace fs = std::filesystem;

// About what the game keeps: its own keys plus one unlock flag per truck.
std::vector<std::string> GameKeys() {
    std::vector<std::string> keys = {"TotalCoins",
                                     "SelectedVehicle",
                                     "SelectedLevel",
                                     "TotalLevels",
                                     "UnlockedCareerLevels",
                                     "UnlockedTimerLevels",
                                     "Music",
                                     "Sound",
                                     "Rated",
                                     "Splash",
                                     "DailyRewardsDay",
                                     "StartTime",
                                     "CurrentTime",
                                     "LastReward",
                                     "DebugTime",
                                     "MY_REWARD_KEY"};
    for (int i = 0; i < 12; ++i)
        keys.push_back("TruckUnlock" + std::to_string(i));
    return keys;
}

class BenchDir {
  public:
    BenchDir() {
        const char* base = std::getenv("HAUL_BENCH_TMP");
        path_ = (base && *base ? fs::path(base) : fs::temp_directory_path()) /
                ("haul-bench-prefs-" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

const fs::path& Dir() {
    static BenchDir dir;
    return dir.path();
}

// The store as the game uses it, on a file, holding the game's keys. One per benchmark, so
// that each starts from a short log.
PrefsStore& Store(const std::string& name) {
    static std::map<std::string, std::unique_ptr<PrefsStore>> stores;
    auto& s = stores[name];
    if (!s) {
        s = std::make_unique<PrefsStore>();
        s->Open(Dir() / name);
        for (const auto& k : GameKeys())
            s->SetInt(k, 1);
    }
    return *s;
}

// The plain alternative: one connection, the same table and settings, SQLite's automatic
// checkpoints left as they come.
class PlainSqlite {
  public:
    explicit PlainSqlite(const fs::path& file) {
        sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(db_,
                     "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                     "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL,"
                     " type INTEGER NOT NULL, value) WITHOUT ROWID;",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v3(db_,
                           "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3)"
                           " ON CONFLICT (key) DO UPDATE SET type = excluded.type,"
                           " value = excluded.value",
                           -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
        sqlite3_prepare_v3(db_, "SELECT type, value FROM prefs WHERE key = ?1", -1,
                           SQLITE_PREPARE_PERSISTENT, &select_, nullptr);
        for (const auto& k : GameKeys())
            Upsert(k, 1);
    }
    ~PlainSqlite() {
        sqlite3_finalize(upsert_);
        sqlite3_finalize(select_);
        sqlite3_close(db_);
    }
    PlainSqlite(const PlainSqlite&) = delete;
    PlainSqlite& operator=(const PlainSqlite&) = delete;

    void Upsert(const std::string& key, int v) {
        sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(upsert_, 2, 0);
        sqlite3_bind_int(upsert_, 3, v);
        sqlite3_step(upsert_);
        sqlite3_reset(upsert_);
    }

    int Read(const std::string& key, int def) {
        sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        int v = def;
        if (sqlite3_step(select_) == SQLITE_ROW && sqlite3_column_int(select_, 0) == 0)
            v = sqlite3_column_int(select_, 1);
        sqlite3_reset(select_);
        return v;
    }

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
};

PlainSqlite& Plain(const std::string& name) {
    static std::map<std::string, std::unique_ptr<PlainSqlite>> dbs;
    auto& p = dbs[name];
    if (!p) p = std::make_unique<PlainSqlite>(Dir() / (name + ".sqlite"));
    return *p;
}

const std::string kKey = "UnlockedCareerLevels";

void BM_Read_PrefsStore(benchmark::State& state) {
    World world;  // this benchmark's own
    PrefsStore& s = Store("read");
    for (auto _ : state)
        benchmark::DoNotOptimize(s.GetInt(kKey, 0));
}
BENCHMARK(BM_Read_PrefsStore);

void BM_Read_PlainSqlite(benchmark::State& state) {
    World world;  // this benchmark's own
    PlainSqlite& p = Plain("read");
    for (auto _ : state)
        benchmark::DoNotOptimize(p.Read(kKey, 0));
}
BENCHMARK(BM_Read_PlainSqlite);

// Times each write on its own, so the slowest one can be reported next to the mean. The
// argument is a pause between writes in microseconds, left out of the time: back to back
// (0) measures the cost of a write; paced, checkpoints run between the writes as they would
// in the game, which is where a stall would show.
template <class WriteFn>
void TimeWrites(benchmark::State& state, const fs::path& wal, WriteFn write) {
    using Clock = std::chrono::steady_clock;
    const auto pause = std::chrono::microseconds(state.range(0));
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(state.max_iterations));
    long over_1ms = 0;
    int v = 0;
    for (auto _ : state) {
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
        const auto t0 = Clock::now();
        write(++v);
        const auto dt = Clock::now() - t0;
        state.SetIterationTime(std::chrono::duration<double>(dt).count());
        us.push_back(std::chrono::duration<double, std::micro>(dt).count());
        if (dt >= std::chrono::milliseconds(1)) ++over_1ms;
    }
    std::sort(us.begin(), us.end());
    auto at = [&](double q) {
        return us.empty()
                   ? 0.0
                   : us[std::min(us.size() - 1,
                                 static_cast<std::size_t>(q * static_cast<double>(us.size())))];
    };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["p99.9_us"] = at(0.999);
    state.counters["max_write_us"] = us.empty() ? 0.0 : us.back();
    state.counters["writes_over_1ms"] = static_cast<double>(over_1ms);
    // Whether checkpoints keep up: the log only starts over once one has caught up.
    std::error_code ec;
    state.counters["wal_kib"] = static_cast<double>(fs::file_size(wal, ec) / 1024);
}

void BM_Write_PrefsStore(benchmark::State& state) {
    World world;  // this benchmark's own
    const std::string name = "write-" + std::to_string(state.range(0));
    PrefsStore& s = Store(name);
    TimeWrites(state, Dir() / name / "prefs.sqlite-wal", [&](int v) { s.SetInt(kKey, v); });
    // The game thread's time is what is timed; the store's thread finishes its queue here.
    s.Flush();
}

void BM_Write_PlainSqlite(benchmark::State& state) {
    World world;  // this benchmark's own
    const std::string name = "write-" + std::to_string(state.range(0));
    PlainSqlite& p = Plain(name);
    TimeWrites(state, Dir() / (name + ".sqlite-wal"), [&](int v) { p.Upsert(kKey, v); });
}

// Side by side: back to back, then paced at 1 ms for 10,000 writes (ten checkpoints' worth),
// where a write held up by a checkpoint's sync shows in the tail: p99, p99.9 and max. The
// store's times are the game thread's: its SQLite work runs on a thread of its own.
BENCHMARK(BM_Write_PrefsStore)->ArgName("pause_us")->Arg(0)->UseManualTime();
BENCHMARK(BM_Write_PlainSqlite)->ArgName("pause_us")->Arg(0)->UseManualTime();
BENCHMARK(BM_Write_PrefsStore)->ArgName("pause_us")->Arg(1000)->Iterations(10000)->UseManualTime();
BENCHMARK(BM_Write_PlainSqlite)->ArgName("pause_us")->Arg(1000)->Iterations(10000)->UseManualTime();

}  // namespace
}  // namespace haul
