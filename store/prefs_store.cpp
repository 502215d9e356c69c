// The SQLite-backed key-value store: open and damage recovery, the write path, and the
// background checkpointer.
#include "store/prefs_store.h"
#include "engine/world.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

#include "engine/log.h"
#include "store/prefs_salvage.h"

namespace haul {
namespace fs = std::filesystem;

namespace {

// A file's device and inode, whose widths differ between systems (64-bit inodes in the browser).
template <typename Id>
Id IdOf(const struct stat& st) {
    return Id{static_cast<unsigned long>(st.st_dev), static_cast<unsigned long>(st.st_ino)};
}

constexpr const char* kFileName = "prefs.sqlite";
constexpr const char* kLockName = "prefs.lock";
constexpr const char* kFreshSuffix = ".fresh";
// A game that has just taken the lock writes its pid a moment later; a refused game waits this
// long for it before it reports the holder as unknown.
constexpr std::chrono::milliseconds kHolderPidWait{500};
// Marks the file as ours, so another program's database in its place counts as damage rather
// than being written into.
constexpr int kApplicationId = 0x4861756c;
// 2: each row carries its check sum (1, without, is migrated on open).
constexpr int kSchemaVersion = 2;
// SQLite's own automatic checkpoint threshold; the checkpointer runs at the same WAL size.
constexpr int kCheckpointPages = 1000;
// How long the game must not have written before the checkpoint thread copies the last few
// frames that a checkpoint left behind, and how long the log may grow regardless.
constexpr std::chrono::milliseconds kQuietBeforeCatchUp{250};
constexpr int kForceRestartFrames = 8 * kCheckpointPages;
// How often the checkpoint thread looks again while the game writes or while it waits for
// quiet; this also bounds how long Close waits for it.
constexpr std::chrono::milliseconds kPoll{10};
// A store that could not write its file tries again this often while the game writes.
constexpr std::chrono::seconds kHealRetry{1};
// Only Open and Save wait on locks; the store is the file's only writer while the game runs.
constexpr int kBusyTimeoutMs = 2000;

// Nothing synced while a new file is made: it is only renamed into place once complete.
constexpr const char* kCreateSql =
    "PRAGMA synchronous = OFF;"
    "PRAGMA journal_mode = OFF;"
    "BEGIN;"
    "PRAGMA application_id = 1214346604;"
    "PRAGMA user_version = 2;"
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value, sum INTEGER)"
    " WITHOUT ROWID;";
constexpr const char* kFinishCreateSql =
    "COMMIT;"
    "PRAGMA journal_mode = WAL;";
static_assert(kApplicationId == 1214346604);

constexpr const char* kUpsertSql =
    "INSERT INTO prefs (key, type, value, sum) VALUES (?1, ?2, ?3, ?4)"
    " ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value,"
    " sum = excluded.sum";
constexpr const char* kDeleteSql = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kLoadSql = "SELECT key, type, value, sum FROM prefs";
// A store of the format before sums: the column added, every row's sum set, in one transaction.
constexpr const char* kMigrateSql = "BEGIN IMMEDIATE; ALTER TABLE prefs ADD COLUMN sum INTEGER";
constexpr const char* kMigrateRowsSql = "SELECT key, type, value FROM prefs";
constexpr const char* kMigrateSetSql = "UPDATE prefs SET sum = ?2 WHERE key = ?1";
constexpr const char* kMigrateDoneSql = "PRAGMA user_version = 2; COMMIT";
// The smallest write there is (it rewrites page 1 with the same content), used where the log
// has to start over at a moment of our choosing; without the sync of the new log header that
// SQLite adds to a restart, which is safe because every checkpoint syncs the log before it
// copies anything from it.
constexpr const char* kUnsyncedRestartSql =
    "PRAGMA synchronous = OFF; PRAGMA user_version = 2; PRAGMA synchronous = NORMAL";
constexpr const char* kPinSql = "BEGIN; SELECT 1 FROM sqlite_schema LIMIT 1";

int StoredType(PrefsStore::Type t) {
    return static_cast<int>(t);
}

// The sum of a row as SQLite hands back column 2 (the value) of `st`, with key and type.
std::int64_t ColumnSum(sqlite3_stmt* st, std::string_view key, int type) {
    switch (sqlite3_column_type(st, 2)) {
        case SQLITE_INTEGER:
            return prefs_salvage::RowSum(key, type, 'i', sqlite3_column_int64(st, 2), 0, {});
        case SQLITE_FLOAT:
            return prefs_salvage::RowSum(key, type, 'f', 0, sqlite3_column_double(st, 2), {});
        case SQLITE_TEXT:
            return prefs_salvage::RowSum(
                key, type, 't', 0, 0,
                std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)),
                                 static_cast<std::size_t>(sqlite3_column_bytes(st, 2))));
        default:
            return prefs_salvage::RowSum(key, type, 'n', 0, 0, {});
    }
}

fs::path WithSuffix(const fs::path& p, std::string_view suffix) {
    fs::path r = p;
    r += std::string(suffix);
    return r;
}

void RemoveQuietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

bool SyncFile(const fs::path& p) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The rename of a fresh file only survives a power cut once its folder is flushed.
void SyncDir(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Damage means the file's content can never be read as our store again. Everything else
// (locks, permissions, I/O trouble) may pass, and moving a good file aside would lose the
// player's progress, so those leave the file alone.
bool IsDamage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    int rc() const { return rc_; }
    sqlite3_stmt* get() const { return s_; }

  private:
    sqlite3_stmt* s_ = nullptr;
    int rc_;
};

// Runs a one-row pragma and hands back its first column as text ("" when there is no row).
int QueryText(sqlite3* db, const char* sql, std::string& out) {
    Statement st(db, sql);
    if (st.rc() != SQLITE_OK) return st.rc();
    int rc = sqlite3_step(st.get());
    if (rc == SQLITE_ROW) {
        const auto* t = sqlite3_column_text(st.get(), 0);
        out.assign(t ? reinterpret_cast<const char*>(t) : "",
                   static_cast<std::size_t>(sqlite3_column_bytes(st.get(), 0)));
        return SQLITE_OK;
    }
    out.clear();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string ErrorText(sqlite3* db, int rc) {
    if (db) return sqlite3_errmsg(db);
    return sqlite3_errstr(rc);
}

}  // namespace

std::size_t PrefsStore::KeyHash::operator()(std::string_view s) const noexcept {
    // Eight bytes a step: the game's keys are short names read every frame, where a byte-wise
    // hash is most of the cost of a read.
    const char* p = s.data();
    std::size_t n = s.size();
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
        h ^= h >> 31;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    h = (h ^ tail) * 0x94d049bb133111ebull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

PrefsStore& PrefsStore::Get() {
    return World::Current().Part<PrefsStore>();
}

PrefsStore::~PrefsStore() {
    StopWriter();
    StopCheckpointer();
    CloseConnections();
    UnlockFolder();
}

fs::path PrefsStore::DefaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return fs::path(x) / "haul";
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        if (const passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir;
    }
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "haul";
}

// ---- Open and close ----

bool PrefsStore::Open(const fs::path& dir) {
    // SQLite's allocation statistics take one process-wide lock on every allocation, which the
    // game thread would share with the checkpoint thread. Only possible before SQLite's first
    // use in the process; later it is refused, harmlessly.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)configured;
    // A file-size limit would otherwise kill the game in the middle of a write, with no word
    // in the log; ignored, the write fails and the store carries on from memory.
    ::signal(SIGXFSZ, SIG_IGN);
    Close();
    in_use_by_ = 0;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        Log::Error("prefs: cannot make the data folder " + dir.string() + " (" + ec.message() +
                   "); settings are kept in memory for this session only");
        return false;
    }
    if (!LockFolder(dir)) return false;
    const fs::path file = dir / kFileName;
    // A replacement made in full by the last game but not yet put in place.
    if (fs::exists(WithSuffix(file, kFreshSuffix), ec)) InstallFresh(file);
    std::string why;
    Map loaded;
    OpenResult result = OpenResult::Damaged;  // as good as damaged: there is nothing to open
    const bool existed = fs::exists(file, ec);
    if (existed) {
        const bool empty = fs::is_regular_file(file, ec) && fs::file_size(file, ec) == 0;
        result = empty ? OpenResult::Damaged : OpenFile(file, why, loaded);
        if (result == OpenResult::Unusable) {
            Log::Error("prefs: cannot use " + file.string() + " (" + why +
                       "); left it untouched, settings are kept in memory for this session only");
            return false;
        }
        if (result == OpenResult::Damaged) {
            if (empty) why = "the file is empty";
            loaded.clear();
            const Salvage salvage = SalvageRows(file, loaded);
            fs::path aside;
            for (int n = 1;; ++n) {
                aside = WithSuffix(file, ".damaged-" + std::to_string(n));
                if (!fs::exists(aside, ec) && !fs::exists(WithSuffix(aside, "-wal"), ec)) break;
            }
            // Linked, not renamed: the damaged file stays in place until its replacement is
            // complete, so a crash on the way loses nothing that a second salvage would find.
            if (!KeepCopy(file, aside, ec)) {
                Log::Error("prefs: " + file.string() + " is damaged (" + why +
                           ") and cannot be moved aside (" + ec.message() +
                           "); settings are kept in memory for this session only");
                values_ = std::move(loaded);
                return false;
            }
            // Side by side under the new name, SQLite would still read the two together.
            if (const auto wal = WithSuffix(file, "-wal"); fs::file_size(wal, ec) > 0 && !ec)
                KeepCopy(wal, WithSuffix(aside, "-wal"), ec);
            if (!WriteFresh(file, loaded, true, why) || !InstallFresh(file)) {
                Log::Error("prefs: cannot create " + file.string() + " (" + why +
                           "); settings are kept in memory for this session only");
                values_ = std::move(loaded);
                return false;
            }
            if (loaded.empty() && salvage.lost_rows == 0 && salvage.lost_pages == 0) {
                Log::Error("prefs: " + file.string() + " is damaged (" + why + "); moved it to " +
                           aside.string() + " and starting from defaults");
            } else {
                // How many keys an unreadable page held is unknown, so those are counted
                // by page.
                std::string lost = std::to_string(salvage.lost_rows);
                if (salvage.lost_pages > 0) {
                    lost = "the keys on " + std::to_string(salvage.lost_pages) +
                           (salvage.lost_pages == 1 ? " unreadable page" : " unreadable pages") +
                           (salvage.lost_rows > 0 ? " and " + lost + " more" : "");
                }
                Log::Error("prefs: " + file.string() + " is damaged (" + why + "); moved it to " +
                           aside.string() + ", kept " + std::to_string(loaded.size()) +
                           " keys and lost " + lost);
            }
        }
    }
    if (result == OpenResult::Damaged) {
        Map salvaged = std::move(loaded);
        if ((!existed && !WriteFresh(file, {}, false, why)) ||
            OpenFile(file, why, loaded) != OpenResult::Ok) {
            Log::Error("prefs: cannot create " + file.string() + " (" + why +
                       "); settings are kept in memory for this session only");
            values_ = std::move(salvaged);
            return false;
        }
    }
    values_ = std::move(loaded);
    file_ = file;
    // Set once a session: the game thread reads it while the store's thread heals.
    wal_path_ = WithSuffix(file, "-wal");
    ReplayJournal(dir);
    applied_ = values_;
    // A long log left by a game that was killed is folded in before the game starts, or each
    // killed session would leave it longer for the next start to read through.
    const auto wal_bytes = fs::file_size(WithSuffix(file, "-wal"), ec);
    if (!ec && wal_bytes > std::uintmax_t{kCheckpointPages} * (4096 + 24))
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    Started();
    StartWriter();
    return true;
}

// The first frame of an empty log carries a header, which SQLite would sync: written here,
// unsynced, it stays out of the game's first write and gives the pin a frame to hold. An
// unsynced header is safe: every checkpoint syncs the log before it copies anything from it.
void PrefsStore::Started() {
    {
        std::lock_guard lock(write_mutex_);
        sqlite3_exec(db_, kUnsyncedRestartSql, nullptr, nullptr, nullptr);
    }
    struct stat st {};
    main_id_ = ::stat(file_.c_str(), &st) == 0 ? IdOf<FileId>(st) : FileId{};
    main_bytes_ = main_id_ == FileId{} ? 0 : st.st_size;
    const fs::path wal = WithSuffix(file_, "-wal");
    wal_id_ = ::stat(wal.c_str(), &st) == 0 ? IdOf<FileId>(st) : FileId{};
    std::string page;
    page_bytes_ = QueryText(db_, "PRAGMA page_size", page) == SQLITE_OK && !page.empty()
                      ? std::strtol(page.c_str(), nullptr, 10)
                      : 4096;
    log_damaged_.store(false);
    StartCheckpointer(file_);
}

PrefsStore::Salvage PrefsStore::SalvageRows(const fs::path& file, Map& rows) {
    auto found = prefs_salvage::ReadRows(file, static_cast<std::uint32_t>(kApplicationId));
    Salvage s{found.lost_rows, found.lost_pages};
    for (auto& row : found.rows) {
        Value v;
        if (row.type == 0 && row.int_value && row.i >= std::numeric_limits<int>::min() &&
            row.i <= std::numeric_limits<int>::max()) {
            v.type = Type::Int;
            v.i = static_cast<int>(row.i);
        } else if (row.type == 1 && (row.float_value || row.int_value || row.null_value)) {
            v.type = Type::Float;
            v.f = row.null_value  ? std::numeric_limits<float>::quiet_NaN()
                  : row.int_value ? static_cast<float>(row.i)
                                  : static_cast<float>(row.f);
        } else if (row.type == 2 && row.text_value) {
            v.type = Type::Text;
            v.text = std::move(row.text);
        } else {
            ++s.lost_rows;
            continue;
        }
        rows.insert_or_assign(std::move(row.key), std::move(v));
    }
    return s;
}

// The sum of a value as it will be stored: a NaN float is stored as NULL.
std::int64_t PrefsStore::SumOf(std::string_view key, const Value& v) {
    const int type = StoredType(v.type);
    switch (v.type) {
        case Type::Int:
            return prefs_salvage::RowSum(key, type, 'i', v.i, 0, {});
        case Type::Float:
            return std::isnan(v.f)
                       ? prefs_salvage::RowSum(key, type, 'n', 0, 0, {})
                       : prefs_salvage::RowSum(key, type, 'f', 0, static_cast<double>(v.f), {});
        case Type::Text:
            return prefs_salvage::RowSum(key, type, 't', 0, 0, v.text);
    }
    return 0;
}

// Rows of the format before sums get theirs, as they are: they were never checked, so what is
// there now is what the player has.
int PrefsStore::AddSums(sqlite3* db) {
    int rc = sqlite3_exec(db, kMigrateSql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    std::vector<std::pair<std::string, std::int64_t>> sums;
    {
        Statement rows(db, kMigrateRowsSql);
        if (rows.rc() != SQLITE_OK) return rows.rc();
        while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
            sqlite3_stmt* st = rows.get();
            std::string key(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                            static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
            const std::int64_t sum = ColumnSum(st, key, sqlite3_column_int(st, 1));
            sums.emplace_back(std::move(key), sum);
        }
        if (rc != SQLITE_DONE) return rc;
    }
    Statement set(db, kMigrateSetSql);
    if (set.rc() != SQLITE_OK) return set.rc();
    for (const auto& [key, sum] : sums) {
        sqlite3_bind_text64(set.get(), 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
        sqlite3_bind_int64(set.get(), 2, sum);
        rc = sqlite3_step(set.get());
        sqlite3_reset(set.get());
        if (rc != SQLITE_DONE) return rc;
    }
    return sqlite3_exec(db, kMigrateDoneSql, nullptr, nullptr, nullptr);
}

PrefsStore::OpenResult PrefsStore::OpenFile(const fs::path& file, std::string& why, Map& loaded) {
    auto fail = [&](int rc, std::string text) {
        why = std::move(text);
        CloseConnections();
        loaded.clear();
        return IsDamage(rc) ? OpenResult::Damaged : OpenResult::Unusable;
    };
    int rc =
        sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return fail(rc, ErrorText(db_, rc));
    // Closing must never fold a log into a file found damaged, nor a damaged log into a file;
    // Close turns this off again once it knows both are sound.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (sqlite3_db_readonly(db_, "main") == 1) return fail(SQLITE_READONLY, "it is read-only");

    std::string text;
    if ((rc = QueryText(db_, "PRAGMA application_id", text)) != SQLITE_OK)
        return fail(rc, ErrorText(db_, rc));
    if (text != std::to_string(kApplicationId))
        return fail(SQLITE_NOTADB, "it is not a prefs database");
    if ((rc = QueryText(db_, "PRAGMA user_version", text)) != SQLITE_OK)
        return fail(rc, ErrorText(db_, rc));
    const bool before_sums = text == "1";
    if (!before_sums && text != std::to_string(kSchemaVersion))
        return fail(SQLITE_NOTADB, "unknown format version " + text);
    if ((rc = QueryText(db_, "PRAGMA quick_check", text)) != SQLITE_OK)
        return fail(rc, ErrorText(db_, rc));
    if (text != "ok") {
        // Its report runs over several lines; a log line is one.
        std::replace(text.begin(), text.end(), '\n', ' ');
        return fail(SQLITE_CORRUPT, "integrity check: " + text);
    }

    if ((rc = QueryText(db_, "PRAGMA journal_mode = WAL", text)) != SQLITE_OK)
        return fail(rc, ErrorText(db_, rc));
    if (text != "wal") return fail(SQLITE_CANTOPEN, "no write-ahead log on this file system");
    // A committed WAL transaction survives a crash of the process without a sync; Save covers
    // power loss.
    if ((rc = sqlite3_exec(db_, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr)) !=
        SQLITE_OK)
        return fail(rc, ErrorText(db_, rc));
    if (before_sums && (rc = AddSums(db_)) != SQLITE_OK) {
        const std::string error = ErrorText(db_, rc);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return fail(rc, "cannot add check sums: " + error);
    }
#ifndef HAUL_STORE_NO_THREADS
    // Replaces SQLite's automatic checkpoint, which would run inside a write.
    sqlite3_wal_hook(db_, &PrefsStore::OnWalCommit, this);
#endif

    // Preparing these also proves the table has the columns we expect: a plain error here
    // means it does not, which is damage too.
    auto schema = [](int code) { return (code & 0xff) == SQLITE_ERROR ? SQLITE_NOTADB : code; };
    Statement load(db_, kLoadSql);
    if ((rc = sqlite3_prepare_v3(db_, kUpsertSql, -1, SQLITE_PREPARE_PERSISTENT, &upsert_,
                                 nullptr)) != SQLITE_OK ||
        (rc = sqlite3_prepare_v3(db_, kDeleteSql, -1, SQLITE_PREPARE_PERSISTENT, &delete_,
                                 nullptr)) != SQLITE_OK ||
        (rc = load.rc()) != SQLITE_OK)
        return fail(schema(rc), ErrorText(db_, rc));
    int skipped = 0;
    while ((rc = sqlite3_step(load.get())) == SQLITE_ROW) {
        sqlite3_stmt* s = load.get();
        std::string key(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                        static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
        // A row changed on disk (a flipped byte the page checks let through) is dropped and
        // counted, never read as another value.
        if (sqlite3_column_type(s, 3) != SQLITE_INTEGER ||
            sqlite3_column_int64(s, 3) != ColumnSum(s, key, sqlite3_column_int(s, 1))) {
            ++skipped;
            continue;
        }
        Value v;
        int column = sqlite3_column_type(s, 2);
        switch (sqlite3_column_int(s, 1)) {
            case 0: {
                sqlite3_int64 n = sqlite3_column_int64(s, 2);
                if (column != SQLITE_INTEGER || n < std::numeric_limits<int>::min() ||
                    n > std::numeric_limits<int>::max()) {
                    ++skipped;
                    continue;
                }
                v.type = Type::Int;
                v.i = static_cast<int>(n);
                break;
            }
            case 1:
                // SQLite keeps a NaN as NULL.
                if (column != SQLITE_FLOAT && column != SQLITE_INTEGER && column != SQLITE_NULL) {
                    ++skipped;
                    continue;
                }
                v.type = Type::Float;
                v.f = column == SQLITE_NULL ? std::numeric_limits<float>::quiet_NaN()
                                            : static_cast<float>(sqlite3_column_double(s, 2));
                break;
            case 2:
                if (column != SQLITE_TEXT) {
                    ++skipped;
                    continue;
                }
                v.type = Type::Text;
                v.text.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)),
                              static_cast<std::size_t>(sqlite3_column_bytes(s, 2)));
                break;
            default:
                ++skipped;
                continue;
        }
        loaded.insert_or_assign(std::move(key), std::move(v));
    }
    if (rc != SQLITE_DONE) return fail(rc, ErrorText(db_, rc));
    if (skipped > 0)
        Log::Warning("prefs: ignored " + std::to_string(skipped) +
                     " unreadable or changed rows in " + file.string());
    return OpenResult::Ok;
}

// A new file is built in full under another name and renamed into place, so a crash while
// making it never leaves a half-made prefs.sqlite that the next start would take for damage.
// An empty one needs no sync: lost to a power cut, it is simply made again (Save syncs the
// folder before it promises anything). One holding rows is synced and staged as
// prefs.sqlite.fresh, which the next Open puts in place if this one cannot.
bool PrefsStore::WriteFresh(const fs::path& file, const Map& rows, bool staged, std::string& why) {
    const fs::path draft = WithSuffix(file, ".new");
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        RemoveQuietly(WithSuffix(draft, suffix));
        // Leftovers of a file that is gone can only do harm to a new one of the same name.
        if (*suffix && !staged) RemoveQuietly(WithSuffix(file, suffix));
    }
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(draft.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kCreateSql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && !rows.empty()) {
        Statement insert(db, kUpsertSql);
        rc = insert.rc();
        for (auto it = rows.begin(); rc == SQLITE_OK && it != rows.end(); ++it) {
            const Value& v = it->second;
            sqlite3_stmt* st = insert.get();
            sqlite3_bind_text64(st, 1, it->first.data(), it->first.size(), SQLITE_STATIC,
                                SQLITE_UTF8);
            sqlite3_bind_int(st, 2, StoredType(v.type));
            if (v.type == Type::Int)
                sqlite3_bind_int(st, 3, v.i);
            else if (v.type == Type::Float)
                sqlite3_bind_double(st, 3, static_cast<double>(v.f));
            else
                sqlite3_bind_text64(st, 3, v.text.data(), v.text.size(), SQLITE_STATIC,
                                    SQLITE_UTF8);
            sqlite3_bind_int64(st, 4, SumOf(it->first, v));
            rc = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
            sqlite3_reset(st);
        }
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kFinishCreateSql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) why = ErrorText(db, rc);
    if (sqlite3_close(db) != SQLITE_OK && rc == SQLITE_OK) {
        rc = SQLITE_ERROR;
        why = "cannot close the new file";
    }
    if (rc == SQLITE_OK && staged && !SyncFile(draft)) {
        rc = SQLITE_IOERR;
        why = "cannot sync the new file";
    }
    std::error_code ec;
    if (rc == SQLITE_OK) {
        fs::rename(draft, staged ? WithSuffix(file, kFreshSuffix) : file, ec);
        if (ec) why = ec.message();
    }
    if (rc != SQLITE_OK || ec) {
        RemoveQuietly(draft);
        return false;
    }
    if (staged) SyncDir(file.parent_path());
    dir_synced_ = staged;
    return true;
}

// The old log goes first: next to the new file it would be read as the new file's log.
bool PrefsStore::InstallFresh(const fs::path& file) {
    RemoveQuietly(WithSuffix(file, "-wal"));
    RemoveQuietly(WithSuffix(file, "-shm"));
    std::error_code ec;
    fs::rename(WithSuffix(file, kFreshSuffix), file, ec);
    if (ec) return false;
    SyncDir(file.parent_path());
    return true;
}

// A second name for the file as it is; a copy where the file system has no links.
bool PrefsStore::KeepCopy(const fs::path& from, const fs::path& to, std::error_code& ec) {
    fs::create_hard_link(from, to, ec);
    if (!ec) return true;
    fs::copy_file(from, to, ec);
    return !ec;
}

void PrefsStore::Close() {
    StopWriter();
    StopCheckpointer();
    CheckLog();
    if (heal_pending_) Heal(true);
    StopCheckpointer();
    if (heal_pending_) {
        Log::Error("prefs: " + file_.string() +
                   " could not be written again; the changes of this session are lost");
    } else if (db_) {
        // The last connection to close checkpoints everything into the main file, synced.
        sqlite3_finalize(upsert_);
        sqlite3_finalize(delete_);
        upsert_ = delete_ = nullptr;
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        if (sqlite3_close(db_) != SQLITE_OK) {
            Log::Error(std::string("prefs: closing the database failed (") + sqlite3_errmsg(db_) +
                       ")");
            sqlite3_close_v2(db_);
        }
        db_ = nullptr;
        if (!dir_synced_) SyncDir(file_.parent_path());
        dir_synced_ = true;
        // The file holds every write now, synced: nothing is pending.
        EmptyJournal();
    }
    CloseConnections();
    CloseJournal();
    values_.clear();
    applied_.clear();
    heal_pending_ = false;
    file_.clear();
    persistent_.store(false);
    UnlockFolder();
}

// Every connection has folding in on close turned off until Close turns it on, so dropping
// them costs no checkpoint and no sync.
void PrefsStore::Abandon() {
    StopWriter();
    StopCheckpointer();
    CloseConnections();
    CloseJournal();
    persistent_.store(false);
    values_.clear();
    applied_.clear();
    heal_pending_ = false;
    dir_synced_ = true;
    file_.clear();
    UnlockFolder();
}

// ---- Healing ----
//
// While the game runs, the memory copy is the truth and the file its image. When the image
// cannot be trusted any more (a write failed, or the log was cut, removed or replaced by
// something else), the connections are dropped without folding anything in, and a fresh file
// is written from memory, at once and then at most once a second until that works.

void PrefsStore::CheckLog() {
    if (!db_ || heal_pending_) return;
    std::string why;
    if (log_damaged_.load(std::memory_order_acquire)) {
        std::lock_guard lock(damage_mutex_);
        why = damage_why_;
    } else {
        std::lock_guard busy(checkpoint_mutex_);
        if (LogIntact(wal_frames_.load(), why)) return;
    }
    Broken(why);
}

bool PrefsStore::LogIntact(int frames, std::string& why) const {
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0 || IdOf<FileId>(st) != main_id_) {
        why = file_.string() + " was removed or replaced while the game ran";
        return false;
    }
    const fs::path wal = WithSuffix(file_, "-wal");
    if (::stat(wal.c_str(), &st) != 0 || IdOf<FileId>(st) != wal_id_) {
        why = "the log of " + file_.string() + " was removed or replaced while the game ran";
        return false;
    }
    why = "the log of " + file_.string() + " was cut or overwritten while the game ran";
    const int fd = ::open(wal.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = prefs_salvage::LogHolds(fd, frames < 0 ? 0 : frames);
    ::close(fd);
    if (ok) why.clear();
    return ok;
}

void PrefsStore::Broken(const std::string& why) {
    StopCheckpointer();
    CloseConnections();
    heal_pending_ = true;
    next_heal_ = {};
    Heal(false);
    if (heal_pending_)
        Log::Error("prefs: " + why + "; settings are kept in memory until " + file_.string() +
                   " can be written again");
    else
        Log::Error("prefs: " + why + "; rewrote " + file_.string() + " from memory (" +
                   std::to_string(applied_.size()) + " keys)");
    healed_quietly_ = !heal_pending_;
}

void PrefsStore::Heal(bool now) {
    if (!heal_pending_) return;
    const auto t = std::chrono::steady_clock::now();
    if (!now && t < next_heal_) return;
    next_heal_ = t + kHealRetry;
    std::string why;
    Map loaded;
    if (!WriteFresh(file_, applied_, true, why) || !InstallFresh(file_) ||
        OpenFile(file_, why, loaded) != OpenResult::Ok)
        return;
    heal_pending_ = false;
    Started();
    if (!healed_quietly_)
        Log::Error("prefs: rewrote " + file_.string() + " from memory (" +
                   std::to_string(applied_.size()) + " keys)");
    healed_quietly_ = true;
}

// flock rather than fcntl locks: SQLite's own fcntl locks on the database are dropped whenever
// any of our connections to the file closes, and an flock belongs to this descriptor alone.
// The lock is on the folder itself, which cannot be removed while it holds our files: a lock on
// prefs.lock alone is lost to anyone who deletes that file, and the next game would lock a new
// one beside us. prefs.lock holds the pid for the message of a refused game.
bool PrefsStore::LockFolder(const fs::path& dir) {
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        Log::Error("prefs: cannot lock the data folder " + dir.string() + " (" +
                   std::strerror(errno) + "); settings are kept in memory for this session only");
        return false;
    }
    if (::flock(dir_fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(dir_fd);
        if (err == EWOULDBLOCK) {
            in_use_by_ = HolderPid(dir);
            return false;
        }
        Log::Error("prefs: cannot lock the data folder " + dir.string() + " (" +
                   std::strerror(err) + "); settings are kept in memory for this session only");
        return false;
    }
    dir_lock_fd_ = dir_fd;
    lock_dir_ = dir;
    WritePidFile();
    return true;
}

void PrefsStore::WritePidFile() {
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
    const fs::path path = lock_dir_ / kLockName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;  // the lock holds all the same; a refused game then names no pid
    // The old way of holding the folder, still honoured by games that know only it.
    ::flock(fd, LOCK_EX | LOCK_NB);
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // As above: only the message is at stake.
    }
    struct stat st {};
    lock_id_ = ::fstat(fd, &st) == 0 ? IdOf<FileId>(st) : FileId{};
    lock_fd_ = fd;
}

// prefs.lock removed or replaced while the game runs: the folder's lock still holds, and the
// pid file is made again so that a refused game can say who holds the folder.
void PrefsStore::CheckPidFile() {
    if (dir_lock_fd_ < 0) return;
    struct stat st {};
    const fs::path path = lock_dir_ / kLockName;
    if (::stat(path.c_str(), &st) == 0 && IdOf<FileId>(st) == lock_id_) return;
    WritePidFile();
}

long PrefsStore::HolderPid(const fs::path& dir) {
    const fs::path path = dir / kLockName;
    const auto give_up = std::chrono::steady_clock::now() + kHolderPidWait;
    long pid = 0;
    do {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char text[32] = {};
            const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
            if (n > 0) pid = std::strtol(text, nullptr, 10);
            ::close(fd);
        }
        if (pid > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < give_up);
    return pid > 0 ? pid : -1;
}

long PrefsStore::FolderHolder(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    long holder = 0;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) holder = HolderPid(dir);
    } else {
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return holder;
}

// The file stays: removing it would let a game that opened it just before lock a file that a
// third game no longer sees.
void PrefsStore::UnlockFolder() {
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
    if (dir_lock_fd_ >= 0) ::close(dir_lock_fd_);
    dir_lock_fd_ = -1;
    lock_dir_.clear();
}

std::string PrefsStore::InUseProblem(const fs::path& dir) const {
    return dir.string() + " is in use by another running game (pid " +
           (in_use_by_ > 0 ? std::to_string(in_use_by_) : std::string("unknown")) + ")";
}

void PrefsStore::OpenInMemory() {
    Close();
}

void PrefsStore::CloseConnections() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(delete_);
    upsert_ = delete_ = nullptr;
    sqlite3_close_v2(pin_db_);
    pin_db_ = nullptr;
    pinned_ = false;
    sqlite3_close_v2(checkpoint_db_);
    checkpoint_db_ = nullptr;
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

// ---- Reads ----

const PrefsStore::Value* PrefsStore::Find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

int PrefsStore::GetInt(std::string_view key, int def) const {
    const Value* v = Find(key);
    return v && v->type == Type::Int ? v->i : def;
}

float PrefsStore::GetFloat(std::string_view key, float def) const {
    const Value* v = Find(key);
    return v && v->type == Type::Float ? v->f : def;
}

std::string PrefsStore::GetString(std::string_view key, const std::string& def) const {
    const Value* v = Find(key);
    return v && v->type == Type::Text ? v->text : def;
}

bool PrefsStore::HasKey(std::string_view key) const {
    return Find(key) != nullptr;
}

std::vector<PrefsStore::Entry> PrefsStore::All() const {
    std::vector<Entry> all;
    all.reserve(values_.size());
    for (const auto& [key, v] : values_)
        all.push_back(Entry{key, v.type, v.i, v.f, v.text});
    std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return all;
}

// ---- Writes ----

PrefsStore::Value& PrefsStore::Slot(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) it = values_.emplace(std::string(key), Value{}).first;
    return it->second;
}

void PrefsStore::SetInt(std::string_view key, int v) {
    Value& slot = Slot(key);
    slot.type = Type::Int;
    slot.i = v;
    slot.text.clear();
    Submit(Op{Op::Set, std::string(key), slot});
}

void PrefsStore::SetFloat(std::string_view key, float v) {
    Value& slot = Slot(key);
    slot.type = Type::Float;
    slot.f = v;
    slot.text.clear();
    Submit(Op{Op::Set, std::string(key), slot});
}

void PrefsStore::SetString(std::string_view key, std::string_view v) {
    Value& slot = Slot(key);
    slot.type = Type::Text;
    slot.text.assign(v);
    Submit(Op{Op::Set, std::string(key), slot});
}

void PrefsStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
    Submit(Op{Op::Delete, std::string(key), {}});
}

// On the store's thread (or the game's, where there are no threads): the write into the
// database, with the store's own copy of what the database should hold.
void PrefsStore::ApplyOp(const Op& op) {
    if (op.kind == Op::Delete) {
        applied_.erase(op.key);
        if (!db_) return Heal(false);
        return Commit(delete_, op.key);
    }
    applied_.insert_or_assign(op.key, op.value);
    if (!db_) return Heal(false);
    const Value& v = op.value;
    if (v.type == Type::Int)
        sqlite3_bind_int(upsert_, 3, v.i);
    else if (v.type == Type::Float)
        sqlite3_bind_double(upsert_, 3, static_cast<double>(v.f));
    else
        sqlite3_bind_text64(upsert_, 3, v.text.data(), v.text.size(), SQLITE_STATIC, SQLITE_UTF8);
    Write(op.key, v);
}

void PrefsStore::Write(std::string_view key, const Value& v) {
    sqlite3_bind_int(upsert_, 2, StoredType(v.type));
    sqlite3_bind_int64(upsert_, 4, SumOf(key, v));
    Commit(upsert_, key);
}

// `stmt` has every parameter but the key bound; each write binds all of them again, so the
// borrowed texts left bound after it are never read. Autocommit: the statement is its own
// transaction, committed to the WAL when step returns.
void PrefsStore::Commit(sqlite3_stmt* stmt, std::string_view key) {
    // A log cut short is noticed before the write: SQLite would write its frame at the old
    // offset, the file would be long again, and the frames before it a hole of zeros.
    std::string why;
    if (!FilesHold(why)) {
        sqlite3_reset(stmt);
        return Broken(why);
    }
    sqlite3_bind_text64(stmt, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    int rc;
    {
        std::lock_guard lock(write_mutex_);
        rc = sqlite3_step(stmt);
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        return Broken("writing \"" + std::string(key) + "\" failed (" + sqlite3_errmsg(db_) + ")");
    if (log_damaged_.load(std::memory_order_relaxed)) return CheckLog();
    // Before the write counts as done: still in the files the folder holds, and those not cut
    // short. A write into a removed or cut file would be lost to the next kill, so the file is
    // written again from memory first.
    if (!FilesHold(why)) return Broken(why);
    if ((++writes_ & 0xff) == 0) CheckPidFile();
}

// Two stats, a few microseconds: the log must be the one we write, at least as long as the
// frames SQLite has put in it, and the file the one we opened, no shorter than it has been.
bool PrefsStore::FilesHold(std::string& why) {
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0 || IdOf<FileId>(st) != main_id_) {
        why = file_.string() + " was removed or replaced while the game ran";
        return false;
    }
    if (st.st_size < main_bytes_) {
        why = file_.string() + " was cut while the game ran";
        return false;
    }
    main_bytes_ = st.st_size;
    if (::stat(wal_path_.c_str(), &st) != 0 || IdOf<FileId>(st) != wal_id_) {
        why = "the log of " + file_.string() + " was removed or replaced while the game ran";
        return false;
    }
    const int frames = wal_frames_.load(std::memory_order_relaxed);
    const long long needed = 32 + static_cast<long long>(frames < 0 ? 0 : frames) *
                                      (static_cast<long long>(page_bytes_) + 24);
    if (st.st_size < needed) {
        why = "the log of " + file_.string() + " was cut or overwritten while the game ran";
        return false;
    }
    return true;
}

// The game thread is here, so nothing writes meanwhile: the log can be folded in completely and
// started over without any of the care the background cycle takes.
void PrefsStore::Save() {
    // Everything written so far goes in first; the store's thread then waits for more.
    Flush();
    CheckLog();
    if (heal_pending_) Heal(true);
    if (writer_.joinable()) {
        std::lock_guard queue(queue_mutex_);
        PublishFiles();
    }
    if (!db_) return;
    std::lock_guard lock(checkpoint_mutex_);
    Unpin();
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
    if (rc != SQLITE_OK)
        Log::Error(std::string("prefs: save failed (") + sqlite3_errmsg(db_) + ")");
    if (!dir_synced_) {
        SyncDir(file_.parent_path());
        dir_synced_ = true;
    }
    if (pin_db_) {
        std::lock_guard writing(write_mutex_);
        sqlite3_exec(db_, kUnsyncedRestartSql, nullptr, nullptr, nullptr);
        Pin();
    }
}

// ---- Checkpoints ----
//
// A checkpoint copies the log into the main file and syncs both, which takes 15-25 ms, so it
// runs on the checkpoint thread. The other sync in WAL mode is subtler: the writer that starts
// the log over from the top, once a checkpoint has copied all of it, syncs the new log header
// first. To keep that off the game thread too, a connection of ours holds a read open (the pin),
// which stops any other connection from starting the log over, and the checkpoint thread starts
// it over itself when it has caught up. The game waits only when it writes during that one
// restart, for at most one sync.

// Runs inside each commit on the game thread, so it only signals. It keeps asking while the
// log is long: a checkpoint that ran alongside writes leaves their frames behind.
int PrefsStore::OnWalCommit(void* self, sqlite3*, const char*, int pages) {
    auto* store = static_cast<PrefsStore*>(self);
    store->wal_frames_.store(pages);
    store->last_commit_.store(std::chrono::steady_clock::now().time_since_epoch().count());
    if (pages < kCheckpointPages || store->checkpoint_wanted_.exchange(true)) return SQLITE_OK;
    store->wake_.fetch_add(1);
    store->wake_.notify_one();
    return SQLITE_OK;
}

// Only safe while the log holds frames not yet copied: a read begun on a fully copied log
// reads the main file alone and no longer stops a restart.
bool PrefsStore::Pin() {
    pinned_ = sqlite3_exec(pin_db_, kPinSql, nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!pinned_) sqlite3_exec(pin_db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return pinned_;
}

void PrefsStore::Unpin() {
    if (pinned_) sqlite3_exec(pin_db_, "COMMIT", nullptr, nullptr, nullptr);
    pinned_ = false;
}

void PrefsStore::StartCheckpointer(const fs::path& file) {
#ifdef HAUL_STORE_NO_THREADS
    // SQLite's own checkpoints then run inside a write, on a file in memory that costs no sync.
    (void)file;
    return;
#endif
    auto open = [&](sqlite3*& db) {
        int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            return true;
        }
        Log::Warning("prefs: no background checkpoints (" + ErrorText(db, rc) +
                     "); writes fold the log in themselves");
        sqlite3_close_v2(db);
        db = nullptr;
        return false;
    };
    if (!open(checkpoint_db_)) return;
    if (!open(pin_db_)) {
        sqlite3_close_v2(checkpoint_db_);
        checkpoint_db_ = nullptr;
        return;
    }
    sqlite3_busy_timeout(checkpoint_db_, kBusyTimeoutMs);
    sqlite3_wal_autocheckpoint(checkpoint_db_, 0);
    // The connection only learns that the file is in WAL mode once it has read from it.
    sqlite3_exec(checkpoint_db_, "SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr);
    Pin();
    stopping_.store(false);
    checkpoint_wanted_.store(false);
    checkpointer_ = std::thread([this] { CheckpointLoop(); });
}

void PrefsStore::StopCheckpointer() {
    if (checkpointer_.joinable()) {
        stopping_.store(true);
        wake_.fetch_add(1);
        wake_.notify_one();
        checkpointer_.join();
    }
    Unpin();
    sqlite3_close_v2(pin_db_);
    pin_db_ = nullptr;
    sqlite3_close_v2(checkpoint_db_);
    checkpoint_db_ = nullptr;
}

void PrefsStore::CheckpointLoop() {
    for (;;) {
        // Read before the tests: a wake that lands after them changes it, so the wait returns.
        const int seen = wake_.load();
        if (stopping_.load()) return;
        if (checkpoint_wanted_.exchange(false) && !log_damaged_.load())
            CheckpointOnce();
        else
            wake_.wait(seen);
    }
}

void PrefsStore::Damaged(const std::string& why) {
    {
        std::lock_guard lock(damage_mutex_);
        damage_why_ = why;
    }
    log_damaged_.store(true, std::memory_order_release);
}

// One cycle, from a long log to a log started over. Every checkpoint syncs the log and the
// file, and a write of the game's landing beside a sync can wait for it inside the kernel; so
// the copies come in batches (at a long log, then again only after another batch or once the
// game has gone quiet), never one after another while the game keeps writing, and the log is
// started over, unsynced and so at once, whenever a copy has caught up with the game.
void PrefsStore::CheckpointOnce() {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        if (stopping_.load() || log_damaged_.load()) return;
        const int before = wal_frames_.load();
        if (before < kCheckpointPages) return;  // Save started it over meanwhile
        // A log this long is started over now, whatever the game does: the copy of its last
        // frames and the restart run with the game's writes held, for one copy's syncs.
        const bool force = before >= kForceRestartFrames;
        int frames = 0;
        int copied = 0;
        {
            std::lock_guard busy(checkpoint_mutex_);
            std::unique_lock writing(write_mutex_, std::defer_lock);
            std::string why;
            if (!LogIntact(wal_frames_.load(), why)) return Damaged(why);
            // The bulk is copied with the game writing on; only a forced restart's second,
            // short copy of what the game wrote meanwhile holds its writes.
            for (int pass = 0; pass < (force ? 2 : 1); ++pass) {
                if (pass == 1) {
                    if (copied == frames) break;
                    writing.lock();
                }
                // Move the pin up to the newest frame, or the checkpoint could copy no further
                // than its old snapshot. The log is long and not yet all copied, so moving it is
                // safe.
                Unpin();
                if (!Pin()) return;
                // PASSIVE never takes the write lock, so the game's writes go on meanwhile.
                const int rc = sqlite3_wal_checkpoint_v2(
                    checkpoint_db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
                if (rc != SQLITE_OK) {
                    const int primary = rc & 0xff;
                    if (IsDamage(rc) || primary == SQLITE_IOERR || primary == SQLITE_FULL)
                        Damaged("a checkpoint of " + file_.string() + " failed (" +
                                sqlite3_errmsg(checkpoint_db_) + ")");
                    return;
                }
            }
            if (copied == frames) {
                if (!writing.owns_lock()) writing.lock();
                // Unchanged also means Save has not started the log over meanwhile.
                if (wal_frames_.load() == frames) {
                    Unpin();
                    sqlite3_exec(checkpoint_db_, kUnsyncedRestartSql, nullptr, nullptr, nullptr);
                    // The game's next commit reports the real length.
                    wal_frames_.store(-1);
                    Pin();
                    return;
                }
            }
        }
        // Behind by what the game wrote during the copy.
        for (;;) {
            if (stopping_.load() || log_damaged_.load()) return;
            const int now = wal_frames_.load();
            if (now < kCheckpointPages || now - frames >= kCheckpointPages ||
                now >= kForceRestartFrames)
                break;
            const auto quiet =
                Clock::now() - Clock::time_point(Clock::duration(last_commit_.load()));
            if (quiet >= kQuietBeforeCatchUp) break;
            std::this_thread::sleep_for(
                std::min<Clock::duration>(kQuietBeforeCatchUp - quiet, kPoll));
        }
    }
}

}  // namespace haul
