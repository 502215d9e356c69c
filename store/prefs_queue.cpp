// The store's write queue: the game thread's half of a write (the memory copy, one append to
// the pending list, the queue) and the store thread's half (the database), so no write on the
// game thread waits for SQLite, its log or a sync.
//
// The pending list, prefs.sqlite.pending, is what makes a write survive a kill the moment it
// returns: each record is copied into the file's pages, mapped into memory, which the kernel
// keeps however the process ends; no system call, so no wait on the file system's journal
// while another file is being synced. Records are whole or ignored (each carries its length, a
// sum and the list's generation); the next Open applies them over what the database holds, in
// order, so a record the database already has changes nothing. The store thread starts the
// list over (a new generation in its header) once the database holds all of it.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/log.h"
#include "store/prefs_store.h"

namespace haul {
namespace fs = std::filesystem;

namespace {

constexpr const char* kPendingName = "prefs.sqlite.pending";
// The list's file, made this long at once: a write finds it there. Fuller than that, a write
// waits for the database instead.
constexpr long long kPendingCapacity = 1 << 20;
// The list is started over once it is this long and the database holds all of it.
constexpr long long kPendingKeepBytes = 64 * 1024;
constexpr char kPendingMagic[8] = {'H', 'A', 'U', 'L', 'P', 'N', 'D', '1'};
constexpr long long kPendingHeader = 16;  // the magic, then the generation
// A record longer than this is damage (the longest text the game stores is a few dozen bytes).
constexpr std::uint32_t kLongestRecord = 16u << 20;

enum : unsigned char { kRecordSet = 's', kRecordDelete = 'd', kRecordClear = 'c' };

std::uint32_t Sum32(const unsigned char* p, std::size_t n) {
    std::uint32_t h = 0x811c9dc5u;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x01000193u;
    }
    return h;
}

void Put32(std::string& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<char>(v >> (8 * k)));
}

std::uint32_t Get32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

template <typename Id>
Id IdOf(const struct stat& st) {
    return Id{static_cast<unsigned long>(st.st_dev), static_cast<unsigned long>(st.st_ino)};
}

}  // namespace

// ---- The game thread's half ----

namespace {

// One record: length, sum, then kind, type, key and value.
std::string Record(std::uint64_t generation, unsigned char kind, std::string_view key, int type,
                   int i, float f, std::string_view text) {
    std::string body;
    Put32(body, static_cast<std::uint32_t>(generation));
    Put32(body, static_cast<std::uint32_t>(generation >> 32));
    body.push_back(static_cast<char>(kind));
    body.push_back(static_cast<char>(type));
    Put32(body, static_cast<std::uint32_t>(key.size()));
    body.append(key);
    if (kind == kRecordSet) {
        if (type == 0) {
            Put32(body, static_cast<std::uint32_t>(i));
        } else if (type == 1) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &f, 4);
            Put32(body, bits);
        } else {
            Put32(body, static_cast<std::uint32_t>(text.size()));
            body.append(text);
        }
    }
    std::string out;
    Put32(out, static_cast<std::uint32_t>(body.size()));
    Put32(out, Sum32(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
    return out + body;
}

}  // namespace

void PrefsStore::Submit(Op op) {
    if (file_.empty()) return;  // memory only
    if (!writer_.joinable()) {
        // No thread of its own (a page without threads): the write goes in at once.
        ApplyOp(op);
        persistent_.store(db_ != nullptr, std::memory_order_release);
        return;
    }
    std::unique_lock lock(queue_mutex_);
    const bool pending = AppendPending(op);
    queue_.push_back(std::move(op));
    const std::uint64_t id = ++submitted_;
    lock.unlock();
    queue_cv_.notify_one();
    // Without the pending list the write only counts once it is in the database.
    if (!pending) {
        lock.lock();
        drained_cv_.wait(lock, [&] { return done_ >= id; });
    }
}

// Under the queue's lock. Before the record goes in, the files are looked at: a database or log
// removed or cut would lose what it held at a kill, and a pending list removed or cut would
// lose its records; either way the whole memory copy goes into a fresh list, so it alone is
// enough, and the store thread is asked to look.
bool PrefsStore::AppendPending(const Op& op) {
    if (journal_fd_ < 0) return false;
    bool whole = false;
    if (!heal_asked_ && !GameSideFilesHold()) {
        heal_asked_ = true;
        whole = true;
    }
    struct stat st {};
    if (::stat(journal_path_.c_str(), &st) != 0 || IdOf<FileId>(st) != journal_id_ ||
        st.st_size < kPendingCapacity) {
        if (!OpenJournal()) return false;
        whole = true;
    }
    if (!whole) {
        const Value& v = op.value;
        return WritePending(op.kind == Op::Delete
                                ? Record(generation_, kRecordDelete, op.key, 0, 0, 0.f, {})
                                : Record(generation_, kRecordSet, op.key, static_cast<int>(v.type),
                                         v.i, v.f, v.text));
    }
    std::string all = Record(generation_, kRecordClear, {}, 0, 0, 0.f, {});
    for (const auto& [key, v] : values_)
        all += Record(generation_, kRecordSet, key, static_cast<int>(v.type), v.i, v.f, v.text);
    return WritePending(all);
}

// A copy into the mapped pages; the record's bytes after it stay zero, which ends the list.
bool PrefsStore::WritePending(const std::string& bytes) {
    if (journal_bytes_ + static_cast<long long>(bytes.size()) + 8 > kPendingCapacity) return false;
    std::memcpy(journal_map_ + journal_bytes_, bytes.data(), bytes.size());
    journal_bytes_ += static_cast<long long>(bytes.size());
    return true;
}

// Stats of the two files against what the store thread last published; nothing to check while
// there is no database (the pending list is then the whole truth, and kept).
bool PrefsStore::GameSideFilesHold() const {
    if (seen_main_id_ == FileId{}) return true;
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0 || IdOf<FileId>(st) != seen_main_id_ ||
        st.st_size < seen_main_bytes_)
        return false;
    if (::stat(wal_path_.c_str(), &st) != 0 || IdOf<FileId>(st) != seen_wal_id_) return false;
    const int frames = wal_frames_.load(std::memory_order_relaxed);
    const long long needed = 32 + static_cast<long long>(frames < 0 ? 0 : frames) *
                                      (static_cast<long long>(seen_page_bytes_) + 24);
    return st.st_size >= needed;
}

void PrefsStore::Flush() {
    if (!writer_.joinable()) return;
    std::unique_lock lock(queue_mutex_);
    drained_cv_.wait(lock, [&] { return done_ >= submitted_; });
}

// ---- The store thread's half ----

void PrefsStore::StartWriter() {
#ifndef HAUL_STORE_NO_THREADS
    PublishFiles();
    writer_stop_ = false;
    writer_ = std::thread([this] { WriterLoop(); });
#endif
    persistent_.store(db_ != nullptr, std::memory_order_release);
}

void PrefsStore::StopWriter() {
    if (!writer_.joinable()) return;
    {
        std::lock_guard lock(queue_mutex_);
        writer_stop_ = true;
    }
    queue_cv_.notify_one();
    writer_.join();
    heal_asked_ = false;
}

// Under the queue's lock, or before the thread runs.
void PrefsStore::PublishFiles() {
    seen_main_id_ = db_ ? main_id_ : FileId{};
    seen_wal_id_ = wal_id_;
    seen_main_bytes_ = main_bytes_;
    seen_page_bytes_ = page_bytes_;
}

void PrefsStore::WriterLoop() {
    std::unique_lock lock(queue_mutex_);
    for (;;) {
        queue_cv_.wait(lock, [&] { return writer_stop_ || heal_asked_ || !queue_.empty(); });
        if (queue_.empty() && !heal_asked_ && writer_stop_) return;
        std::vector<Op> batch;
        batch.swap(queue_);
        const bool asked = heal_asked_;
        lock.unlock();
        for (const Op& op : batch)
            ApplyOp(op);
        if (asked && db_ && !heal_pending_) {
            std::string why;
            if (!FilesHold(why)) Broken(why);
        }
        lock.lock();
        if (asked) heal_asked_ = false;
        PublishFiles();
        done_ += batch.size();
        if (queue_.empty()) TrimJournal();
        persistent_.store(db_ != nullptr, std::memory_order_release);
        drained_cv_.notify_all();
    }
}

// Under the queue's lock with the queue empty: the database holds every record, so the list
// starts over, once the files have been seen to be sound once more.
void PrefsStore::TrimJournal() {
    if (journal_fd_ < 0 || journal_bytes_ < kPendingKeepBytes || heal_asked_ || heal_pending_ ||
        !db_ || journal_keep_)
        return;
    std::string why;
    if (!FilesHold(why)) return;  // the next write finds it and heals first
    EmptyJournal();
}

// ---- Open and close ----

// A new, empty list at the path, its whole length written (not only reserved), so that a
// write into it never waits for the file system to find room.
bool PrefsStore::OpenJournal() {
    const bool keep = journal_keep_;
    CloseJournal();
    journal_keep_ = keep;
    const int fd = ::open(journal_path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::string zeros(64 * 1024, '\0');
    bool ok = true;
    for (long long at = 0; ok && at < kPendingCapacity; at += static_cast<long long>(zeros.size()))
        ok = ::pwrite(fd, zeros.data(), zeros.size(), at) == static_cast<ssize_t>(zeros.size());
    void* map = ok ? ::mmap(nullptr, static_cast<std::size_t>(kPendingCapacity),
                            PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                   : MAP_FAILED;
    struct stat st {};
    if (map == MAP_FAILED || ::fstat(fd, &st) != 0) {
        if (map != MAP_FAILED) ::munmap(map, static_cast<std::size_t>(kPendingCapacity));
        ::close(fd);
        ::unlink(journal_path_.c_str());
        return false;
    }
    journal_fd_ = fd;
    journal_map_ = static_cast<unsigned char*>(map);
    journal_id_ = IdOf<FileId>(st);
    generation_ = 1;
    std::memcpy(journal_map_, kPendingMagic, 8);
    std::memcpy(journal_map_ + 8, &generation_, 8);
    journal_bytes_ = kPendingHeader;
    return true;
}

// The records still there are of an old generation now, which ends the list.
void PrefsStore::EmptyJournal() {
    if (journal_fd_ < 0 || journal_keep_) return;
    ++generation_;
    std::memcpy(journal_map_ + 8, &generation_, 8);
    journal_bytes_ = kPendingHeader;
}

void PrefsStore::CloseJournal() {
    if (journal_map_) ::munmap(journal_map_, static_cast<std::size_t>(kPendingCapacity));
    journal_map_ = nullptr;
    if (journal_fd_ >= 0) ::close(journal_fd_);
    journal_fd_ = -1;
    journal_bytes_ = 0;
    journal_keep_ = false;
}

// At Open, with the database open and loaded into values_: the records a killed game left go
// into memory and the database, in one transaction, and the list starts over.
void PrefsStore::ReplayJournal(const fs::path& dir) {
#ifdef HAUL_STORE_NO_THREADS
    (void)dir;
    return;
#else
    journal_path_ = dir / kPendingName;
    std::string bytes;
    if (std::FILE* f = std::fopen(journal_path_.c_str(), "rb")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            bytes.append(buf, n);
        std::fclose(f);
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t at = static_cast<std::size_t>(kPendingHeader);
    std::uint64_t generation = 0;
    if (bytes.size() >= at && std::memcmp(p, kPendingMagic, 8) == 0)
        std::memcpy(&generation, p + 8, 8);
    else
        at = bytes.size();  // no list, or not one of ours
    int applied = 0;
    bool ok = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    while (ok && at + 8 <= bytes.size()) {
        const std::uint32_t len = Get32(p + at);
        if (len < 14 || len > kLongestRecord || at + 8 + len > bytes.size() ||
            Sum32(p + at + 8, len) != Get32(p + at + 4) ||
            (std::uint64_t{Get32(p + at + 8)} | std::uint64_t{Get32(p + at + 12)} << 32) !=
                generation)
            break;  // the end, a record torn by the kill, or one of an earlier generation
        const unsigned char* r = p + at + 16;
        const unsigned char* end = p + at + 8 + len;
        at += 8 + len;
        const unsigned char kind = r[0];
        const int type = r[1];
        const std::uint32_t key_len = Get32(r + 2);
        if (key_len > len - 14) break;
        std::string key(reinterpret_cast<const char*>(r + 6), key_len);
        const unsigned char* v = r + 6 + key_len;
        if (kind == kRecordClear) {
            values_.clear();
            ok = sqlite3_exec(db_, "DELETE FROM prefs", nullptr, nullptr, nullptr) == SQLITE_OK;
        } else if (kind == kRecordDelete) {
            values_.erase(key);
            sqlite3_bind_text64(delete_, 1, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            ok = sqlite3_step(delete_) == SQLITE_DONE;
            sqlite3_reset(delete_);
        } else if (kind == kRecordSet && type >= 0 && type <= 2 && v + 4 <= end) {
            Value value;
            value.type = static_cast<Type>(type);
            const std::uint32_t word = Get32(v);
            if (type == 0) {
                value.i = static_cast<int>(word);
                sqlite3_bind_int(upsert_, 3, value.i);
            } else if (type == 1) {
                std::memcpy(&value.f, &word, 4);
                sqlite3_bind_double(upsert_, 3, static_cast<double>(value.f));
            } else {
                if (word > static_cast<std::uint32_t>(end - v - 4)) break;
                value.text.assign(reinterpret_cast<const char*>(v + 4), word);
                sqlite3_bind_text64(upsert_, 3, value.text.data(), value.text.size(),
                                    SQLITE_TRANSIENT, SQLITE_UTF8);
            }
            sqlite3_bind_text64(upsert_, 1, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            sqlite3_bind_int(upsert_, 2, type);
            sqlite3_bind_int64(upsert_, 4, SumOf(key, value));
            ok = sqlite3_step(upsert_) == SQLITE_DONE;
            sqlite3_reset(upsert_);
            values_.insert_or_assign(std::move(key), std::move(value));
        } else {
            break;
        }
        ++applied;
    }
    if (ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
        // In the database now; the list starts over.
        OpenJournal();
        return;
    }
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // The records stay in memory and in the list, which this session then never empties, so
    // the next Open tries them again.
    Log::Error("prefs: cannot apply the " + std::to_string(applied) + " pending writes to " +
               file_.string() + " (" + sqlite3_errmsg(db_) + "); they are kept for the next start");
    // The list is left as it is, for the next start to try again; without one, each write of
    // this session waits until it is in the database.
    journal_keep_ = true;
#endif
}

}  // namespace haul
