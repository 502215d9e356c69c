// The persistent key-value store: typed integers, floats and texts kept in an SQLite database
// ("prefs.sqlite" in the player's data folder) with a full copy in memory.
//
// Reads never touch the database, and neither do writes on the game thread: a write changes
// the memory copy, is copied into the pending list (prefs.sqlite.pending, mapped into memory),
// and queued for the store's own thread, which commits it in its own transaction in the
// write-ahead log. The pending list makes it survive the process being killed the moment the
// write returns (the next Open applies what the database lacks); Save also makes it survive a
// power cut. Checkpoints, the slow part of a WAL database, run on a thread of the
// store's own with its own connections, never inside a write. They come in batches, since each
// one syncs and a write landing beside a sync can wait for it in the kernel, and the log is
// started over, unsynced, as soon as one has caught up with the game. A stream of writes that
// never pauses for a quarter of a second keeps the log growing until it is very long; it is
// then started over with the game's writes held for one short copy.
//
// The public operations are for the game thread only; nothing the store's threads touch is
// reachable through them.
//
// One game at a time per data folder: Open takes an exclusive lock on the folder itself
// (released by the kernel however the process ends; prefs.lock beside it names the holder's
// pid) and holds it until Close. A folder locked by
// another game is refused before anything in it changes; the caller says so.
//
// A file that is not a prefs database any more (not SQLite, corrupt, failing the integrity
// check, another program's database, or empty) is kept as prefs.sqlite.damaged-N (its WAL with
// it) with one error line in the log, and the store goes on with a fresh file holding every
// row that could still be read from it. A file that merely cannot be used right now (locked,
// read-only, I/O errors) is left alone: the store then runs from memory for the session and
// says so in the log.
//
// While the game runs the memory copy is the truth. A write that fails (a full disk, a size
// limit) or a log cut, removed or replaced by something else drops the connections without
// folding anything in and writes a fresh file from memory, at once or as soon as it can.
#pragma once

// A browser page without threads keeps its file in memory (the page copies it to the browser's
// storage): no checkpoint thread, SQLite's own checkpoints inside writes are cheap there.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define HAUL_STORE_NO_THREADS 1
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace haul {

class PrefsStore {
  public:
    enum class Type { Int, Float, Text };
    struct Entry {
        std::string key;
        Type type;
        int i;
        float f;
        std::string text;
    };

    PrefsStore() = default;
    ~PrefsStore();
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    // The game's one store.
    static PrefsStore& Get();

    // Opens (creating if needed) `dir`/prefs.sqlite and loads every row. Returns false when the
    // store has to run from memory instead (logged), or when another game holds the folder
    // (not logged: InUseBy says so and the caller reports it).
    bool Open(const std::filesystem::path& dir);
    // The process id of the game holding the folder when the last Open was refused for that,
    // else 0.
    long InUseBy() const { return in_use_by_; }
    // The pid of a running game holding `dir` (-1 when it names none), else 0; looks without
    // opening anything, so a second window can be refused before it is made.
    static long FolderHolder(const std::filesystem::path& dir);
    // "DIR is in use by another running game (pid N)", for the caller to report.
    std::string InUseProblem(const std::filesystem::path& dir) const;
    // Makes everything durable, closes the file and leaves the store empty and memory-only.
    void Close();
    // Closes like Close but makes nothing durable and syncs nothing: for a data folder that
    // is removed right after. A later Open of the folder finds every write all the same,
    // unless the machine lost power meanwhile.
    void Abandon();
    // Empty and memory-only, no file at all.
    void OpenInMemory();
    // True while writes go to a database file.
    bool IsPersistent() const { return persistent_.load(std::memory_order_acquire); }

    // $XDG_DATA_HOME/haul when that is an absolute path, else ~/.local/share/haul.
    static std::filesystem::path DefaultDataDir();

    // A key that is absent or holds another type reads as the default. Reads never create keys.
    int GetInt(std::string_view key, int def = 0) const;
    float GetFloat(std::string_view key, float def = 0.f) const;
    std::string GetString(std::string_view key, const std::string& def = "") const;
    bool HasKey(std::string_view key) const;

    // Each write replaces the key's value and type and is committed before it returns. A write
    // the database refuses (disk full, a size limit...) still holds in memory, and the store
    // writes a fresh file from memory at once or as soon as it can; both are logged.
    void SetInt(std::string_view key, int v);
    void SetFloat(std::string_view key, float v);
    void SetString(std::string_view key, std::string_view v);
    void DeleteKey(std::string_view key);

    // Durable at once, also against power loss. Blocks for the disk flushes it needs.
    void Save();
    // Waits until every write so far is in the database file, not only in the pending list
    // (for tests and tools that read the file; Save, Close and Abandon do it themselves).
    void Flush();

    // Every key, sorted by key.
    std::vector<Entry> All() const;

  private:
    struct Value {
        Type type = Type::Int;
        int i = 0;
        float f = 0.f;
        std::string text;
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept;
    };
    using Map = std::unordered_map<std::string, Value, KeyHash, std::equal_to<>>;

    enum class OpenResult { Ok, Damaged, Unusable };

    struct Salvage {
        int lost_rows = 0;
        int lost_pages = 0;
    };
    struct FileId {
        unsigned long dev = 0;
        unsigned long ino = 0;
        bool operator==(const FileId&) const = default;
    };

    static std::int64_t SumOf(std::string_view key, const Value& v);
    static int AddSums(sqlite3* db);
    // A write on its way from the game thread to the store's thread.
    struct Op {
        enum Kind : unsigned char { Set, Delete } kind = Set;
        std::string key;
        Value value;
    };
    void Submit(Op op);
    void ApplyOp(const Op& op);
    void StartWriter();
    void StopWriter();
    void WriterLoop();
    void PublishFiles();
    bool GameSideFilesHold() const;
    bool AppendPending(const Op& op);
    bool WritePending(const std::string& bytes);
    bool OpenJournal();
    void CloseJournal();
    void EmptyJournal();
    void ReplayJournal(const std::filesystem::path& dir);
    void TrimJournal();

    const Value* Find(std::string_view key) const;
    Value& Slot(std::string_view key);
    void Write(std::string_view key, const Value& v);
    void Commit(sqlite3_stmt* stmt, std::string_view key);
    OpenResult OpenFile(const std::filesystem::path& file, std::string& why, Map& loaded);
    void Started();
    static Salvage SalvageRows(const std::filesystem::path& file, Map& rows);
    bool WriteFresh(const std::filesystem::path& file, const Map& rows, bool staged,
                    std::string& why);
    static bool InstallFresh(const std::filesystem::path& file);
    static bool KeepCopy(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::error_code& ec);
    void CheckLog();
    bool FilesHold(std::string& why);
    bool LogIntact(int frames, std::string& why) const;
    void Broken(const std::string& why);
    void Heal(bool now);
    void Damaged(const std::string& why);
    void StartCheckpointer(const std::filesystem::path& file);
    void StopCheckpointer();
    void CheckpointLoop();
    void CheckpointOnce();
    bool Pin();
    void Unpin();
    void CloseConnections();
    static int OnWalCommit(void* self, sqlite3* db, const char* name, int pages);

    bool LockFolder(const std::filesystem::path& dir);
    void UnlockFolder();
    void WritePidFile();
    void CheckPidFile();
    static long HolderPid(const std::filesystem::path& dir);

    Map values_;  // the game thread's
    // The store thread's: what the database holds once the queue is empty; healing writes it.
    Map applied_;
    std::atomic<bool> persistent_ = false;

    // The queue to the store's thread. Each write is first appended to prefs.sqlite.pending
    // (one write call into the page cache, which a killed process keeps), then queued; the
    // next Open replays what the database does not hold yet.
    std::thread writer_;
    std::mutex queue_mutex_;
    std::condition_variable queue_cv_;
    std::condition_variable drained_cv_;
    std::vector<Op> queue_;
    bool writer_stop_ = false;
    // The game thread found the files removed or cut: the store thread looks and heals.
    bool heal_asked_ = false;
    std::uint64_t submitted_ = 0;
    std::uint64_t done_ = 0;
    int journal_fd_ = -1;
    unsigned char* journal_map_ = nullptr;
    std::uint64_t generation_ = 1;
    std::filesystem::path journal_path_;
    FileId journal_id_;
    long long journal_bytes_ = 0;
    bool journal_keep_ = false;  // holds records the database could not take at Open
    // The files as the store thread last knew them, for the game thread's own check.
    FileId seen_main_id_;
    FileId seen_wal_id_;
    long long seen_main_bytes_ = 0;
    long seen_page_bytes_ = 4096;

    int dir_lock_fd_ = -1;  // the folder itself, flocked
    int lock_fd_ = -1;      // prefs.lock, holding our pid
    std::filesystem::path lock_dir_;
    FileId lock_id_;
    long in_use_by_ = 0;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    std::filesystem::path file_;
    // The files our connections have open, to notice them being removed or replaced.
    FileId main_id_;
    FileId wal_id_;
    std::filesystem::path wal_path_;
    long long main_bytes_ = 0;
    long page_bytes_ = 4096;
    unsigned writes_ = 0;
    bool dir_synced_ = true;
    // The file could not be trusted and is to be written again from memory.
    bool heal_pending_ = false;
    bool healed_quietly_ = true;
    std::chrono::steady_clock::time_point next_heal_;

    // Shared with the checkpoint thread.
    sqlite3* checkpoint_db_ = nullptr;  // checkpoints and log restarts
    sqlite3* pin_db_ = nullptr;         // holds a read open so that only we restart the log
    bool pinned_ = false;
    std::thread checkpointer_;
    // Bumped to wake the checkpoint thread; a futex, so a commit never waits on a lock here.
    std::atomic<int> wake_ = 0;
    std::atomic<bool> checkpoint_wanted_ = false;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> wal_frames_ = -1;           // the log's length after the game's last commit
    std::atomic<std::int64_t> last_commit_ = 0;  // steady clock ticks of that commit
    // Set by the checkpoint thread when it finds the log damaged; it copies nothing more.
    std::atomic<bool> log_damaged_ = false;
    std::mutex damage_mutex_;
    std::string damage_why_;
    // Held by the game thread around each commit, and by the checkpoint thread while it starts
    // the log over, which is the one time both connections write.
    std::mutex write_mutex_;
    // Held for a whole checkpoint cycle, by the checkpoint thread or by Save: SQLite refuses a
    // second concurrent checkpoint outright instead of waiting; it also guards the pin.
    std::mutex checkpoint_mutex_;
};

}  // namespace haul
