// The SQLite-backed key-value store: open and damage recovery, the write path, and the
// background checkpointer.
#include "platform/prefs_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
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

#include "platform/log.h"

namespace haul {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "prefs.sqlite";
constexpr const char* kLockName = "prefs.lock";
// A game that has just taken the lock writes its pid a moment later; a refused game waits this
// long for it before it reports the holder as unknown.
constexpr std::chrono::milliseconds kHolderPidWait{500};
// Marks the file as ours, so another program's database in its place counts as damage rather
// than being written into.
constexpr int kApplicationId = 0x4861756c;
constexpr int kSchemaVersion = 1;
// SQLite's own automatic checkpoint threshold; the checkpointer runs at the same WAL size.
constexpr int kCheckpointPages = 1000;
// How long the game must not have written before the checkpoint thread starts the log over,
// and how long the log may grow regardless.
constexpr std::chrono::milliseconds kQuietBeforeRestart{250};
constexpr int kForceRestartFrames = 8 * kCheckpointPages;
// How often the checkpoint thread looks again while the game writes or while it waits for
// quiet; this also bounds how long Close waits for it.
constexpr std::chrono::milliseconds kPoll{10};
// Only Open and Save wait on locks; the store is the file's only writer while the game runs.
constexpr int kBusyTimeoutMs = 2000;

constexpr const char* kCreateSql =
    "BEGIN;"
    "PRAGMA application_id = 1214346604;"
    "PRAGMA user_version = 1;"
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)"
    " WITHOUT ROWID;"
    "COMMIT;"
    "PRAGMA journal_mode = WAL;";
static_assert(kApplicationId == 1214346604);

constexpr const char* kUpsertSql =
    "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3)"
    " ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* kDeleteSql = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kLoadSql = "SELECT key, type, value FROM prefs";
// The smallest write there is: it rewrites page 1 with the same content. Used where the log
// has to start over at a moment of our choosing.
constexpr const char* kRestartSql = "PRAGMA user_version = 1";
constexpr const char* kPinSql = "BEGIN; SELECT 1 FROM sqlite_schema LIMIT 1";

int StoredType(PrefsStore::Type t) {
    return static_cast<int>(t);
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
    static PrefsStore store;
    return store;
}

PrefsStore::~PrefsStore() {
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
    std::string why;
    OpenResult result = OpenResult::Damaged;  // as good as damaged: there is nothing to open
    if (fs::exists(file, ec)) {
        const bool empty = fs::is_regular_file(file, ec) && fs::file_size(file, ec) == 0;
        result = empty ? OpenResult::Damaged : OpenFile(file, why);
        if (result == OpenResult::Unusable) {
            Log::Error("prefs: cannot use " + file.string() + " (" + why +
                       "); left it untouched, settings are kept in memory for this session only");
            return false;
        }
        if (result == OpenResult::Damaged) {
            if (empty) why = "the file is empty";
            fs::path aside;
            for (int n = 1;; ++n) {
                aside = WithSuffix(file, ".damaged-" + std::to_string(n));
                if (!fs::exists(aside, ec) && !fs::exists(WithSuffix(aside, "-wal"), ec)) break;
            }
            fs::rename(file, aside, ec);
            if (ec) {
                Log::Error("prefs: " + file.string() + " is damaged (" + why +
                           ") and cannot be moved aside (" + ec.message() +
                           "); settings are kept in memory for this session only");
                return false;
            }
            // Side by side under the new name, SQLite would still read the two together.
            std::error_code wal_ec;
            if (fs::exists(WithSuffix(file, "-wal"), wal_ec))
                fs::rename(WithSuffix(file, "-wal"), WithSuffix(aside, "-wal"), wal_ec);
            RemoveQuietly(WithSuffix(file, "-shm"));
            Log::Error("prefs: " + file.string() + " is damaged (" + why + "); moved it to " +
                       aside.string() + " and starting from defaults");
        }
    }
    if (result == OpenResult::Damaged &&
        (!CreateFresh(file, why) || OpenFile(file, why) != OpenResult::Ok)) {
        CloseConnections();
        values_.clear();
        Log::Error("prefs: cannot create " + file.string() + " (" + why +
                   "); settings are kept in memory for this session only");
        return false;
    }
    // The first frame of an empty log carries a header that SQLite syncs to disk; writing it
    // here keeps that sync out of the game's first write, and gives the pin a frame to hold.
    {
        std::lock_guard lock(write_mutex_);
        sqlite3_exec(db_, kRestartSql, nullptr, nullptr, nullptr);
    }
    StartCheckpointer(file);
    return true;
}

PrefsStore::OpenResult PrefsStore::OpenFile(const fs::path& file, std::string& why) {
    auto fail = [&](int rc, std::string text) {
        why = std::move(text);
        CloseConnections();
        values_.clear();
        return IsDamage(rc) ? OpenResult::Damaged : OpenResult::Unusable;
    };
    int rc =
        sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return fail(rc, ErrorText(db_, rc));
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
    if (text != std::to_string(kSchemaVersion))
        return fail(SQLITE_NOTADB, "unknown format version " + text);
    if ((rc = QueryText(db_, "PRAGMA quick_check", text)) != SQLITE_OK)
        return fail(rc, ErrorText(db_, rc));
    if (text != "ok") return fail(SQLITE_CORRUPT, "integrity check: " + text);

    if ((rc = QueryText(db_, "PRAGMA journal_mode = WAL", text)) != SQLITE_OK)
        return fail(rc, ErrorText(db_, rc));
    if (text != "wal") return fail(SQLITE_CANTOPEN, "no write-ahead log on this file system");
    // A committed WAL transaction survives a crash of the process without a sync; Save covers
    // power loss.
    if ((rc = sqlite3_exec(db_, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr)) !=
        SQLITE_OK)
        return fail(rc, ErrorText(db_, rc));
    // Replaces SQLite's automatic checkpoint, which would run inside a write.
    sqlite3_wal_hook(db_, &PrefsStore::OnWalCommit, this);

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
        values_.insert_or_assign(std::move(key), std::move(v));
    }
    if (rc != SQLITE_DONE) return fail(rc, ErrorText(db_, rc));
    if (skipped > 0)
        Log::Warning("prefs: ignored " + std::to_string(skipped) + " unreadable rows in " +
                     file.string());
    return OpenResult::Ok;
}

// The fresh file is built under another name and renamed into place, so a crash while creating
// it never leaves a half-made prefs.sqlite that the next start would take for damage.
bool PrefsStore::CreateFresh(const fs::path& file, std::string& why) {
    const fs::path draft = WithSuffix(file, ".new");
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        RemoveQuietly(WithSuffix(draft, suffix));
        // Leftovers of a file that is gone can only do harm to a new one of the same name.
        if (*suffix) RemoveQuietly(WithSuffix(file, suffix));
    }
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(draft.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kCreateSql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) why = ErrorText(db, rc);
    if (sqlite3_close(db) != SQLITE_OK && rc == SQLITE_OK) {
        rc = SQLITE_ERROR;
        why = "cannot close the new file";
    }
    std::error_code ec;
    if (rc == SQLITE_OK) {
        fs::rename(draft, file, ec);
        if (ec) why = ec.message();
    }
    if (rc != SQLITE_OK || ec) {
        RemoveQuietly(draft);
        return false;
    }
    SyncDir(file.parent_path());
    return true;
}

void PrefsStore::Close() {
    StopCheckpointer();
    if (db_) {
        // The last connection to close checkpoints everything into the main file, synced.
        sqlite3_finalize(upsert_);
        sqlite3_finalize(delete_);
        upsert_ = delete_ = nullptr;
        if (sqlite3_close(db_) != SQLITE_OK) {
            Log::Error(std::string("prefs: closing the database failed (") + sqlite3_errmsg(db_) +
                       ")");
            sqlite3_close_v2(db_);
        }
        db_ = nullptr;
    }
    values_.clear();
    write_failing_ = false;
    UnlockFolder();
}

// flock rather than fcntl locks: SQLite's own fcntl locks on the database are dropped whenever
// any of our connections to the file closes, and an flock belongs to this descriptor alone.
bool PrefsStore::LockFolder(const fs::path& dir) {
    const fs::path path = dir / kLockName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log::Error("prefs: cannot lock the data folder " + dir.string() + " (" +
                   std::strerror(errno) + "); settings are kept in memory for this session only");
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) {
            const auto give_up = std::chrono::steady_clock::now() + kHolderPidWait;
            long pid = 0;
            do {
                char text[32] = {};
                const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
                if (n > 0) pid = std::strtol(text, nullptr, 10);
                if (pid > 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            } while (std::chrono::steady_clock::now() < give_up);
            ::close(fd);
            in_use_by_ = pid > 0 ? pid : -1;
            return false;
        }
        ::close(fd);
        Log::Error("prefs: cannot lock the data folder " + dir.string() + " (" +
                   std::strerror(err) + "); settings are kept in memory for this session only");
        return false;
    }
    // Only for the message of a game that is refused; the lock itself is the flock.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The lock holds all the same; a refused game then names no pid.
    }
    lock_fd_ = fd;
    return true;
}

// The file stays: removing it would let a game that opened it just before lock a file that a
// third game no longer sees.
void PrefsStore::UnlockFolder() {
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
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
    if (!db_) return;
    sqlite3_bind_int(upsert_, 3, v);
    Write(key, slot);
}

void PrefsStore::SetFloat(std::string_view key, float v) {
    Value& slot = Slot(key);
    slot.type = Type::Float;
    slot.f = v;
    slot.text.clear();
    if (!db_) return;
    sqlite3_bind_double(upsert_, 3, static_cast<double>(v));
    Write(key, slot);
}

void PrefsStore::SetString(std::string_view key, std::string_view v) {
    Value& slot = Slot(key);
    slot.type = Type::Text;
    slot.text.assign(v);
    if (!db_) return;
    sqlite3_bind_text64(upsert_, 3, slot.text.data(), slot.text.size(), SQLITE_STATIC, SQLITE_UTF8);
    Write(key, slot);
}

void PrefsStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
    if (!db_) return;
    Commit(delete_, key);
}

void PrefsStore::Write(std::string_view key, const Value& v) {
    sqlite3_bind_int(upsert_, 2, StoredType(v.type));
    Commit(upsert_, key);
}

// `stmt` has every parameter but the key bound; each write binds all of them again, so the
// borrowed texts left bound after it are never read. Autocommit: the statement is its own
// transaction, committed to the WAL when step returns.
void PrefsStore::Commit(sqlite3_stmt* stmt, std::string_view key) {
    sqlite3_bind_text64(stmt, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    int rc;
    {
        std::lock_guard lock(write_mutex_);
        rc = sqlite3_step(stmt);
    }
    if (rc != SQLITE_DONE && !write_failing_)
        Log::Error("prefs: writing \"" + std::string(key) + "\" failed (" + sqlite3_errmsg(db_) +
                   "); the value holds for this session only");
    write_failing_ = rc != SQLITE_DONE;
    sqlite3_reset(stmt);
}

// The game thread is here, so nothing writes meanwhile: the log can be folded in completely and
// started over without any of the care the background cycle takes.
void PrefsStore::Save() {
    if (!db_) return;
    std::lock_guard lock(checkpoint_mutex_);
    Unpin();
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
    if (rc != SQLITE_OK)
        Log::Error(std::string("prefs: save failed (") + sqlite3_errmsg(db_) + ")");
    if (pin_db_) {
        std::lock_guard writing(write_mutex_);
        sqlite3_exec(db_, kRestartSql, nullptr, nullptr, nullptr);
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
    auto open = [&](sqlite3*& db) {
        int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc == SQLITE_OK) return true;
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
        if (checkpoint_wanted_.exchange(false))
            CheckpointOnce();
        else
            wake_.wait(seen);
    }
}

// One cycle, from a long log to a log started over: copy, wait for the game to be quiet, and
// restart, copying again whenever the game wrote in between.
void PrefsStore::CheckpointOnce() {
    using Clock = std::chrono::steady_clock;
    while (!stopping_.load() && wal_frames_.load() >= kCheckpointPages) {
        int frames = 0;
        int copied = 0;
        {
            std::lock_guard busy(checkpoint_mutex_);
            // Move the pin up to the newest frame, or the checkpoint could copy no further than
            // its old snapshot. The log is long and not yet all copied, so moving it is safe.
            Unpin();
            if (!Pin()) return;
            // PASSIVE never takes the write lock, so the game's writes go on meanwhile.
            if (sqlite3_wal_checkpoint_v2(checkpoint_db_, nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                          &frames, &copied) != SQLITE_OK)
                return;
        }
        if (copied < frames) {
            // The game wrote while we copied; copy those next, without hammering the disk.
            std::this_thread::sleep_for(kPoll);
            continue;
        }
        // Caught up. The game's writes come in bursts, so a quiet spell is the moment least
        // likely to make one wait for the restart. A log that keeps growing through every
        // spell is started over anyway once it is very long, so it stays bounded on disk.
        for (;;) {
            if (stopping_.load() || wal_frames_.load() != frames) break;
            const auto quiet =
                Clock::now() - Clock::time_point(Clock::duration(last_commit_.load()));
            if (quiet >= kQuietBeforeRestart || frames >= kForceRestartFrames) break;
            std::this_thread::sleep_for(
                std::min<Clock::duration>(kQuietBeforeRestart - quiet, kPoll));
        }
        if (stopping_.load() || wal_frames_.load() != frames) continue;
        std::lock_guard busy(checkpoint_mutex_);
        std::lock_guard writing(write_mutex_);
        // Unchanged also means Save has not started the log over meanwhile.
        if (wal_frames_.load() != frames) continue;
        Unpin();
        sqlite3_exec(checkpoint_db_, kRestartSql, nullptr, nullptr, nullptr);
        // The game's next commit reports the real length.
        wal_frames_.store(-1);
        Pin();
        return;
    }
}

}  // namespace haul
