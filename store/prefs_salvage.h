// Reads what can still be read of a damaged prefs database, page by page, without SQLite: a
// damaged page stops SQLite's own reading of everything after it, while the rows on the other
// pages are intact.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace haul::prefs_salvage {

// The check sum kept beside each stored row: of its key, type and value as stored, so a byte
// changed anywhere in a row shows as a row whose sum does not match rather than as another
// value. `kind` is how the value column holds it: 'n' NULL, 'i' integer, 'f' float, 't' text.
std::int64_t RowSum(std::string_view key, int type, char kind, std::int64_t i, double f,
                    std::string_view text);

struct Row {
    std::string key;
    int type = 0;  // as stored: 0 integer, 1 float, 2 text
    std::int64_t i = 0;
    double f = 0;
    bool null_value = false;
    bool int_value = false;  // the value column held an integer (also allowed for floats)
    bool float_value = false;
    std::string text;
    bool text_value = false;
    // The row's stored sum did not match (counted as lost, never returned).
};

struct Result {
    std::vector<Row> rows;
    // Rows seen but not readable, and pages of the table that could not be read at all (how
    // many rows those held is unknown).
    int lost_rows = 0;
    int lost_pages = 0;
};

// `file` and, when present, its write-ahead log (`file`-wal), whose committed frames are the
// newer copies of their pages. A file whose header names another application holds no rows.
Result ReadRows(const std::filesystem::path& file, std::uint32_t application_id);

// Whether the log open as `fd` has a sound header and its first `frames` frames chain from it,
// as they do unless something else cut or overwrote it.
bool LogHolds(int fd, int frames);

}  // namespace haul::prefs_salvage
