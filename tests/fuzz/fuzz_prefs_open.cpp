// Any bytes as the data folder's prefs file (and, after a separator, its write-ahead log): the
// store opens it, moves it aside or runs from memory, and in every case answers reads and takes
// writes. Only the store's public operations are used.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/log.h"
#include "engine/world.h"
#include "store/prefs_store.h"

namespace {

const std::filesystem::path& Folder() {
    static const std::filesystem::path dir = [] {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "haul-fuzz-prefs-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        return std::filesystem::path(tmpl);
    }();
    return dir;
}

void Write(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        haul::Log::SetSink([](haul::LogLevel, std::string_view) {});
        return true;
    }();
    (void)quiet;
    const std::filesystem::path& dir = Folder();
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        std::filesystem::remove_all(entry.path());

    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kSeparator = "#WAL#";
    const std::size_t cut = bytes.find(kSeparator);
    Write(dir / "prefs.sqlite", bytes.substr(0, cut));
    if (cut != std::string_view::npos)
        Write(dir / "prefs.sqlite-wal", bytes.substr(cut + kSeparator.size()));

    haul::World world;  // each input its own run
    haul::PrefsStore& store = haul::PrefsStore::Get();
    store.Open(dir);
    for (const auto& e : store.All()) {
        // Every key read back answers with its own type, and a read never creates a key.
        switch (e.type) {
            case haul::PrefsStore::Type::Int:
                if (store.GetInt(e.key, e.i == 7 ? 8 : 7) != e.i) std::abort();
                break;
            case haul::PrefsStore::Type::Float:
                (void)store.GetFloat(e.key);
                break;
            case haul::PrefsStore::Type::Text:
                if (store.GetString(e.key, e.text + "x") != e.text) std::abort();
                break;
        }
    }
    const bool persistent = store.IsPersistent();
    store.SetInt("TotalCoins", 123);
    if (store.GetInt("TotalCoins", 0) != 123) std::abort();
    store.Close();
    // Whatever was there, once the store wrote a file the folder opens again with the write.
    store.Open(dir);
    const bool kept = !persistent || !store.IsPersistent() || store.GetInt("TotalCoins", 0) == 123;
    store.Close();
    if (!kept) std::abort();
    return 0;
}
