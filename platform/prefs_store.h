// The persistent key-value store of integers, floats and texts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace haul {

// Holds settings as a flat list of entries, each a key with a type tag and separate integer, float
// and text fields. Callers reach the one store through Get and name a value by its key. The
// getters are const and take the fallback from the caller, so different callers may pass different
// defaults for one key.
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
    static PrefsStore& Get();
    bool Open(const std::filesystem::path& dir);
    void Close();
    void OpenInMemory();
    static std::filesystem::path DefaultDataDir();
    int GetInt(std::string_view key, int def = 0) const;
    float GetFloat(std::string_view key, float def = 0.f) const;
    std::string GetString(std::string_view key, const std::string& def = "") const;
    bool HasKey(std::string_view key) const;
    void SetInt(std::string_view key, int v);
    void SetFloat(std::string_view key, float v);
    void SetString(std::string_view key, std::string_view v);
    void DeleteKey(std::string_view key);
    void Save();
    std::vector<Entry> All() const;

  private:
    std::vector<Entry> entries_;
    // A pointer into the vector goes stale once entries are added or removed.
    Entry* FindEntry(std::string_view key);
    const Entry* FindEntry(std::string_view key) const;
};

}  // namespace haul
