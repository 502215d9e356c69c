// The salvage reader: the database file's pages with the log's committed frames laid over them,
// a walk of the prefs table's b-tree from its root that skips what it cannot read, and record
// decoding. Every length and offset comes from a damaged file, so each is checked before use.
#include "store/prefs_salvage.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace haul::prefs_salvage {
namespace {

namespace fs = std::filesystem;

// Larger files are not ours; reading them whole would only cost memory.
constexpr std::uint64_t kMaxBytes = 256ull << 20;

std::string ReadAll(const fs::path& p) {
    std::string bytes;
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    if (ec || size > kMaxBytes) return bytes;
    if (FILE* f = std::fopen(p.c_str(), "rb")) {
        bytes.resize(static_cast<std::size_t>(size));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    return bytes;
}

std::uint32_t Be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}
std::uint32_t Be16(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 8) | std::uint32_t{p[1]};
}

// The log's checksum: pairs of 32-bit words, in the byte order the log's magic names.
void Checksum(bool big_endian, const unsigned char* p, std::size_t n, std::uint32_t& s1,
              std::uint32_t& s2) {
    for (std::size_t at = 0; at + 8 <= n; at += 8) {
        std::uint32_t a;
        std::uint32_t b;
        if (big_endian) {
            a = Be32(p + at);
            b = Be32(p + at + 4);
        } else {
            std::memcpy(&a, p + at, 4);
            std::memcpy(&b, p + at + 4, 4);
        }
        s1 += a + s2;
        s2 += b + s1;
    }
}

class Pages {
  public:
    explicit Pages(const fs::path& file) : main_(ReadAll(file)) {
        const auto* h = Bytes(main_);
        if (main_.size() >= 100 && std::memcmp(h, "SQLite format 3", 16) == 0) {
            std::uint32_t size = Be16(h + 16);
            if (size == 1) size = 65536;
            if (size >= 512 && size <= 65536 && (size & (size - 1)) == 0) page_size_ = size;
            reserved_ = h[20];
            has_header_ = page_size_ != 0;
        }
        fs::path wal_path = file;
        wal_path += "-wal";
        wal_ = ReadAll(wal_path);
        LayLog();
        if (page_size_ == 0) page_size_ = 4096;  // what the store creates
        if (reserved_ >= page_size_ - 480) reserved_ = 0;
        const std::size_t from_main = main_.size() / page_size_;
        count_ = std::max<std::size_t>(count_, from_main);
    }

    bool HasHeader() const { return has_header_; }
    // The file's own 100-byte header when it has one, even where page 1 is cut short.
    const unsigned char* Header() const { return has_header_ ? Bytes(main_) : nullptr; }
    std::uint32_t page_size() const { return page_size_; }
    std::uint32_t usable() const { return page_size_ - reserved_; }
    std::size_t count() const { return count_; }

    // Page `n` (from 1), or nullptr when no copy of it exists.
    const unsigned char* Get(std::uint32_t n) const {
        if (n == 0) return nullptr;
        if (auto it = from_log_.find(n); it != from_log_.end()) return Bytes(wal_) + it->second;
        const std::size_t at = std::size_t{n - 1} * page_size_;
        if (at + page_size_ > main_.size()) return nullptr;
        return Bytes(main_) + at;
    }

    // The free-list's pages as the header lists them; empty when that chain is unreadable.
    std::set<std::uint32_t> FreePages() const {
        std::set<std::uint32_t> free;
        const unsigned char* first = Get(1);
        if (!first) return free;
        std::uint32_t trunk = Be32(first + 32);
        while (trunk != 0 && free.size() <= count_) {
            const unsigned char* p = Get(trunk);
            if (!p || !free.insert(trunk).second) break;
            const std::uint32_t leaves = Be32(p + 4);
            if (leaves > (usable() - 8) / 4) break;
            for (std::uint32_t i = 0; i < leaves; ++i)
                free.insert(Be32(p + 8 + 4 * i));
            trunk = Be32(p);
        }
        return free;
    }

  private:
    static const unsigned char* Bytes(const std::string& s) {
        return reinterpret_cast<const unsigned char*>(s.data());
    }

    // Only frames up to the last commit whose checksums chain from the header count, as SQLite
    // itself would read the log.
    void LayLog() {
        if (wal_.size() < 32) return;
        const auto* h = Bytes(wal_);
        const std::uint32_t magic = Be32(h);
        if (magic != 0x377f0682 && magic != 0x377f0683) return;
        const bool big = (magic & 1) != 0;
        const std::uint32_t size = Be32(h + 8);
        if (size < 512 || size > 65536 || (size & (size - 1)) != 0) return;
        if (page_size_ != 0 && size != page_size_) return;
        std::uint32_t s1 = 0;
        std::uint32_t s2 = 0;
        Checksum(big, h, 24, s1, s2);
        if (s1 != Be32(h + 24) || s2 != Be32(h + 28)) return;
        std::map<std::uint32_t, std::size_t> pending;
        for (std::size_t at = 32; at + 24 + size <= wal_.size(); at += 24 + size) {
            const auto* f = h + at;
            if (std::memcmp(f + 8, h + 16, 8) != 0) break;
            Checksum(big, f, 8, s1, s2);
            Checksum(big, f + 24, size, s1, s2);
            if (s1 != Be32(f + 16) || s2 != Be32(f + 20)) break;
            const std::uint32_t pgno = Be32(f);
            if (pgno == 0) break;
            pending[pgno] = at + 24;
            if (const std::uint32_t commit_size = Be32(f + 4); commit_size != 0) {
                for (const auto& [n, offset] : pending)
                    from_log_[n] = offset;
                pending.clear();
                count_ = commit_size;
            }
        }
        if (!from_log_.empty()) page_size_ = size;
    }

    std::string main_;
    std::string wal_;
    bool has_header_ = false;
    std::uint32_t page_size_ = 0;
    std::uint32_t reserved_ = 0;
    std::size_t count_ = 0;
    std::unordered_map<std::uint32_t, std::size_t> from_log_;
};

// SQLite's variable-length integer; false when it runs past `end`.
bool Varint(const unsigned char*& p, const unsigned char* end, std::uint64_t& v) {
    v = 0;
    for (int i = 0; i < 9; ++i) {
        if (p >= end) return false;
        const unsigned char c = *p++;
        if (i == 8) {
            v = (v << 8) | c;
            return true;
        }
        v = (v << 7) | (c & 0x7f);
        if (!(c & 0x80)) return true;
    }
    return true;
}

// The cell's whole payload, following its overflow chain; false when any of it is unreadable.
bool Payload(const Pages& pages, const unsigned char* page, const unsigned char* cell,
             bool table_leaf, std::string& out, std::uint64_t* rowid = nullptr) {
    const std::uint32_t u = pages.usable();
    const unsigned char* end = page + u;
    const unsigned char* p = cell;
    std::uint64_t size = 0;
    if (!Varint(p, end, size) || size > (64u << 20)) return false;
    if (table_leaf) {
        std::uint64_t id = 0;
        if (!Varint(p, end, id)) return false;
        if (rowid) *rowid = id;
    }
    const std::uint64_t max_local = table_leaf ? u - 35 : (u - 12) * 64 / 255 - 23;
    const std::uint64_t min_local = (u - 12) * 32 / 255 - 23;
    std::uint64_t local = size;
    if (size > max_local) {
        local = min_local + (size - min_local) % (u - 4);
        if (local > max_local) local = min_local;
    }
    if (p + local + (local < size ? 4 : 0) > end) return false;
    out.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(local));
    if (local == size) return true;
    std::uint32_t next = Be32(p + local);
    std::set<std::uint32_t> seen;
    while (out.size() < size) {
        const unsigned char* o = pages.Get(next);
        if (!o || !seen.insert(next).second) return false;
        const std::size_t take = std::min<std::size_t>(u - 4, size - out.size());
        out.append(reinterpret_cast<const char*>(o + 4), take);
        next = Be32(o);
    }
    return true;
}

struct Value {
    enum Kind { Null, Int, Float, Text, Blob } kind = Null;
    std::int64_t i = 0;
    double f = 0;
    std::string bytes;
};

bool Record(const std::string& payload, std::vector<Value>& values) {
    values.clear();
    const auto* base = reinterpret_cast<const unsigned char*>(payload.data());
    const unsigned char* end = base + payload.size();
    const unsigned char* p = base;
    std::uint64_t header = 0;
    if (!Varint(p, end, header) || header > payload.size() ||
        header < static_cast<std::uint64_t>(p - base))
        return false;
    const unsigned char* types_end = base + header;
    const unsigned char* body = types_end;
    while (p < types_end) {
        std::uint64_t t = 0;
        if (!Varint(p, types_end, t)) return false;
        Value v;
        std::size_t n = 0;
        if (t == 0) {
            v.kind = Value::Null;
        } else if (t <= 6 || t == 8 || t == 9) {
            static constexpr std::size_t kWidth[] = {0, 1, 2, 3, 4, 6, 8};
            n = t <= 6 ? kWidth[t] : 0;
            if (body + n > end) return false;
            std::int64_t x = n ? static_cast<std::int8_t>(body[0]) : (t == 9 ? 1 : 0);
            for (std::size_t k = 1; k < n; ++k)
                x = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) << 8 | body[k]);
            v.kind = Value::Int;
            v.i = x;
        } else if (t == 7) {
            n = 8;
            if (body + n > end) return false;
            std::uint64_t bits = 0;
            for (std::size_t k = 0; k < 8; ++k)
                bits = bits << 8 | body[k];
            std::memcpy(&v.f, &bits, 8);
            v.kind = Value::Float;
        } else if (t >= 12) {
            n = static_cast<std::size_t>((t - 12) / 2);
            if (n > static_cast<std::size_t>(end - body)) return false;
            v.kind = t % 2 ? Value::Text : Value::Blob;
            v.bytes.assign(reinterpret_cast<const char*>(body), n);
        } else {
            return false;
        }
        body += n;
        values.push_back(std::move(v));
    }
    return body == end;
}

// A prefs row: text key, integer type, value and, since rows carry one, their sum; false when
// the record is not one, or its sum says it was changed.
bool ToRow(const std::vector<Value>& v, Row& row) {
    if ((v.size() != 3 && v.size() != 4) || v[0].kind != Value::Text || v[1].kind != Value::Int)
        return false;
    row = Row{};
    row.key = v[0].bytes;
    if (v[1].i < 0 || v[1].i > 2) return false;
    row.type = static_cast<int>(v[1].i);
    switch (v[2].kind) {
        case Value::Null:
            row.null_value = true;
            break;
        case Value::Int:
            row.int_value = true;
            row.i = v[2].i;
            break;
        case Value::Float:
            row.float_value = true;
            row.f = v[2].f;
            break;
        case Value::Text:
            row.text_value = true;
            row.text = v[2].bytes;
            break;
        case Value::Blob:
            return false;
    }
    // A row of the format before sums has three columns; the sum column is never NULL after.
    if (v.size() == 4) {
        const char kind = row.null_value ? 'n' : row.int_value ? 'i' : row.float_value ? 'f' : 't';
        if (v[3].kind != Value::Int ||
            v[3].i != RowSum(row.key, row.type, kind, row.i, row.f, row.text))
            return false;
    }
    return true;
}

struct Cells {
    std::vector<const unsigned char*> cells;
    std::vector<std::uint32_t> children;
};

// The cells of a b-tree page of `want_leaf`/`want_interior` type, or false when its header or
// cell pointers do not hold up.
bool ReadPage(const Pages& pages, std::uint32_t n, unsigned char want_leaf,
              unsigned char want_interior, Cells& out) {
    out = Cells{};
    const unsigned char* page = pages.Get(n);
    if (!page) return false;
    const std::size_t start = n == 1 ? 100 : 0;
    const unsigned char* h = page + start;
    const unsigned char type = h[0];
    if (type != want_leaf && type != want_interior) return false;
    const bool interior = type == want_interior;
    const std::size_t header = interior ? 12 : 8;
    const std::uint32_t count = Be16(h + 3);
    const std::uint32_t u = pages.usable();
    if (start + header + 2 * std::size_t{count} > u) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t at = Be16(h + header + 2 * i);
        if (at < start + header + 2 * count || at + 4 > u) return false;
        out.cells.push_back(page + at);
        if (interior) out.children.push_back(Be32(page + at));
    }
    if (interior) out.children.push_back(Be32(h + 8));
    return true;
}

// The prefs table's root page, from the schema table on page 1; 0 when it cannot be found.
std::uint32_t PrefsRoot(const Pages& pages) {
    std::vector<std::uint32_t> stack = {1};
    std::set<std::uint32_t> seen;
    std::vector<Value> values;
    while (!stack.empty()) {
        const std::uint32_t n = stack.back();
        stack.pop_back();
        Cells c;
        if (!seen.insert(n).second || !ReadPage(pages, n, 0x0d, 0x05, c)) continue;
        if (!c.children.empty()) {
            stack.insert(stack.end(), c.children.begin(), c.children.end());
            continue;
        }
        const unsigned char* page = pages.Get(n);
        for (const auto* cell : c.cells) {
            std::string payload;
            if (!Payload(pages, page, cell, true, payload) || !Record(payload, values)) continue;
            if (values.size() == 5 && values[0].kind == Value::Text && values[0].bytes == "table" &&
                values[1].kind == Value::Text && values[1].bytes == "prefs" &&
                values[3].kind == Value::Int && values[3].i > 1 && values[3].i <= 0xffffffffll)
                return static_cast<std::uint32_t>(values[3].i);
        }
    }
    return 0;
}

void TakeCells(const Pages& pages, std::uint32_t n, const Cells& c, bool interior, Result& r,
               std::map<std::string, Row>& rows, std::set<std::string>& doubtful) {
    const unsigned char* page = pages.Get(n);
    std::vector<Value> values;
    for (const auto* cell : c.cells) {
        std::string payload;
        Row row;
        if (!Payload(pages, page, interior ? cell + 4 : cell, false, payload) ||
            !Record(payload, values) || !ToRow(values, row)) {
            ++r.lost_rows;
            continue;
        }
        // In a sound tree each key is on one page; two copies mean one of them is stale.
        if (doubtful.count(row.key)) continue;
        if (auto [it, fresh] = rows.emplace(row.key, row); !fresh) {
            rows.erase(it);
            doubtful.insert(row.key);
            ++r.lost_rows;
        }
    }
}

// Whether some page is a prefs table page whose every cell reads as a prefs row: random bytes
// or another program's tables almost never do.
bool HoldsPrefsRows(const Pages& pages) {
    std::vector<Value> values;
    for (std::uint32_t n = 2; n <= pages.count() && n != 0; ++n) {
        Cells c;
        if (!ReadPage(pages, n, 0x0a, 0x02, c) || !c.children.empty() || c.cells.empty()) continue;
        const unsigned char* page = pages.Get(n);
        bool all = true;
        for (const auto* cell : c.cells) {
            std::string payload;
            Row row;
            if (!Payload(pages, page, cell, false, payload) || !Record(payload, values) ||
                !ToRow(values, row)) {
                all = false;
                break;
            }
        }
        if (all) return true;
    }
    return false;
}

}  // namespace

// FNV-1a, 64 bits, over each part with its length, so no two rows' parts run together alike.
std::int64_t RowSum(std::string_view key, int type, char kind, std::int64_t i, double f,
                    std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t k = 0; k < n; ++k) {
            h ^= p[k];
            h *= 0x100000001b3ull;
        }
    };
    auto number = [&mix](std::uint64_t v) {
        unsigned char b[8];
        for (int k = 0; k < 8; ++k)
            b[k] = static_cast<unsigned char>(v >> (8 * k));
        mix(b, 8);
    };
    number(key.size());
    mix(key.data(), key.size());
    number(static_cast<std::uint64_t>(type));
    mix(&kind, 1);
    switch (kind) {
        case 'i':
            number(static_cast<std::uint64_t>(i));
            break;
        case 'f': {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &f, 8);
            number(bits);
            break;
        }
        case 't':
            number(text.size());
            mix(text.data(), text.size());
            break;
        default:
            break;
    }
    return static_cast<std::int64_t>(h);
}

bool LogHolds(int fd, int frames) {
    unsigned char h[32];
    if (::pread(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return false;
    const std::uint32_t magic = Be32(h);
    if (magic != 0x377f0682 && magic != 0x377f0683) return false;
    const bool big = (magic & 1) != 0;
    const std::uint32_t size = Be32(h + 8);
    if (size < 512 || size > 65536 || (size & (size - 1)) != 0) return false;
    std::uint32_t s1 = 0;
    std::uint32_t s2 = 0;
    Checksum(big, h, 24, s1, s2);
    if (s1 != Be32(h + 24) || s2 != Be32(h + 28)) return false;
    std::vector<unsigned char> frame(24 + std::size_t{size});
    for (int i = 0; i < frames; ++i) {
        const off_t at = 32 + static_cast<off_t>(i) * static_cast<off_t>(frame.size());
        if (::pread(fd, frame.data(), frame.size(), at) != static_cast<ssize_t>(frame.size()))
            return false;
        if (std::memcmp(frame.data() + 8, h + 16, 8) != 0) return false;
        Checksum(big, frame.data(), 8, s1, s2);
        Checksum(big, frame.data() + 24, size, s1, s2);
        if (s1 != Be32(frame.data() + 16) || s2 != Be32(frame.data() + 20)) return false;
    }
    return true;
}

Result ReadRows(const fs::path& file, std::uint32_t application_id) {
    Result r;
    const Pages pages(file);
    if (pages.count() == 0) return r;
    // Another program's database in our place holds none of our rows, however readable.
    // The header may be all that is left of page 1 (a file cut short inside it).
    const unsigned char* header = pages.Get(1);
    if (!header) header = pages.Header();
    const bool header_readable = header && std::memcmp(header, "SQLite format 3", 16) == 0;
    if (header_readable && Be32(header + 68) != application_id) return r;
    // Without a readable header (page 1 overwritten, zeroed) the store is known by its pages:
    // it is ours when some page of it holds nothing but prefs rows.
    if (!header_readable && !HoldsPrefsRows(pages)) return r;
    std::map<std::string, Row> rows;
    std::set<std::string> doubtful;
    std::set<std::uint32_t> seen;
    if (const std::uint32_t root = PrefsRoot(pages); root != 0) {
        std::vector<std::uint32_t> stack = {root};
        while (!stack.empty()) {
            const std::uint32_t n = stack.back();
            stack.pop_back();
            if (!seen.insert(n).second) continue;
            Cells c;
            if (!ReadPage(pages, n, 0x0a, 0x02, c)) {
                ++r.lost_pages;
                continue;
            }
            TakeCells(pages, n, c, !c.children.empty(), r, rows, doubtful);
            stack.insert(stack.end(), c.children.begin(), c.children.end());
        }
    }
    // Pages the walk could not reach (below an unreadable page, or all of them without the
    // schema) still hold their rows. A page is in the table, on the free-list or an overflow
    // page; freed pages keep their old rows, so without a readable free-list nothing found
    // this way is taken, and a key the walk found already is the current one.
    // With page 1 gone the free-list is unknown too; every page is read then, and a key found
    // on two of them (a freed page's old copy) is dropped as doubtful rather than guessed.
    const unsigned char* first = pages.Get(1);
    const auto free = header_readable ? pages.FreePages() : std::set<std::uint32_t>{};
    if (!header_readable || (first && (Be32(first + 32) == 0) == free.empty())) {
        std::map<std::string, Row> orphans;
        for (std::uint32_t n = 2; n <= pages.count() && n != 0; ++n) {
            Cells c;
            if (seen.count(n) || free.count(n) || !ReadPage(pages, n, 0x0a, 0x02, c)) continue;
            TakeCells(pages, n, c, !c.children.empty(), r, orphans, doubtful);
        }
        for (auto& [key, row] : orphans)
            rows.emplace(key, std::move(row));
    }
    for (auto& [key, row] : rows)
        r.rows.push_back(std::move(row));
    return r;
}

}  // namespace haul::prefs_salvage
