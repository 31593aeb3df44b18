// The per-user store of secrets that must not go into project files (the
// passwords of clips). One file beside the user's registry hive, readable
// and writable by its owner only, replaced atomically on every change.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace kesa::system {

/// Secrets by key. Safe to call from any thread.
class credential_store {
public:
    /// The store of the current user ("credentials.xml" in the folder of
    /// the current-user registry hive, so `KESA_REGISTRY_DIR` moves it too).
    static credential_store& instance();

    /// The secret under the key; empty when there is none.
    std::string get(const std::string& key);
    /// Stores the secret (an empty one removes the key); false, with a log
    /// line, when the file cannot be written.
    bool put(const std::string& key, const std::string& secret);
    /// The file the store uses now.
    static std::string file();

private:
    void load_if_moved();
    bool save() const;

    std::mutex mutex_;
    std::string loaded_file_;
    std::map<std::string, std::string> secrets_;
};

} // namespace kesa::system
