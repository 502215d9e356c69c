// Interim memory-only store so the game builds while the durable one is finished.
#include "platform/prefs_store.h"

#include <algorithm>
#include <cstdlib>

namespace haul {

PrefsStore& PrefsStore::Get() {
    static PrefsStore s;
    return s;
}
bool PrefsStore::Open(const std::filesystem::path&) {
    entries_.clear();
    return true;
}
void PrefsStore::Close() {
    entries_.clear();
}
void PrefsStore::OpenInMemory() {
    entries_.clear();
}
std::filesystem::path PrefsStore::DefaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        return std::filesystem::path(x) / "haul";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".local/share/haul";
}
PrefsStore::Entry* PrefsStore::FindEntry(std::string_view key) {
    for (auto& e : entries_)
        if (e.key == key) return &e;
    return nullptr;
}
const PrefsStore::Entry* PrefsStore::FindEntry(std::string_view key) const {
    for (auto& e : entries_)
        if (e.key == key) return &e;
    return nullptr;
}
int PrefsStore::GetInt(std::string_view key, int def) const {
    auto* e = FindEntry(key);
    return e && e->type == Type::Int ? e->i : def;
}
float PrefsStore::GetFloat(std::string_view key, float def) const {
    auto* e = FindEntry(key);
    return e && e->type == Type::Float ? e->f : def;
}
std::string PrefsStore::GetString(std::string_view key, const std::string& def) const {
    auto* e = FindEntry(key);
    return e && e->type == Type::Text ? e->text : def;
}
bool PrefsStore::HasKey(std::string_view key) const {
    return FindEntry(key) != nullptr;
}
void PrefsStore::SetInt(std::string_view key, int v) {
    DeleteKey(key);
    entries_.push_back({std::string(key), Type::Int, v, 0.f, {}});
}
void PrefsStore::SetFloat(std::string_view key, float v) {
    DeleteKey(key);
    entries_.push_back({std::string(key), Type::Float, 0, v, {}});
}
void PrefsStore::SetString(std::string_view key, std::string_view v) {
    DeleteKey(key);
    entries_.push_back({std::string(key), Type::Text, 0, 0.f, std::string(v)});
}
void PrefsStore::DeleteKey(std::string_view key) {
    std::erase_if(entries_, [key](const Entry& e) { return e.key == key; });
}
void PrefsStore::Save() {}
std::vector<PrefsStore::Entry> PrefsStore::All() const {
    auto out = entries_;
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.key < b.key; });
    return out;
}

}  // namespace haul
