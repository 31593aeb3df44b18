#include "kesa/gl/cg/cg_translation.h"

#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace kesa::gl {

namespace {

struct registry {
    std::mutex mutex;
    std::vector<cg_translation (*)()> pending;
    std::deque<std::unique_ptr<cg_translation>> entries;
    // Keyed by entry point, a NUL, then the Cg text or the name.
    std::unordered_map<std::string, const cg_translation*> by_key;
};

registry& the_registry()
{
    static registry* r = new registry(); // lives past static destruction
    return *r;
}

std::string make_key(std::string_view entry_point, std::string_view source)
{
    std::string key;
    key.reserve(entry_point.size() + 1 + source.size());
    key.append(entry_point);
    key.push_back('\0');
    key.append(source);
    return key;
}

void add_locked(registry& r, cg_translation translation)
{
    auto entry = std::make_unique<cg_translation>(std::move(translation));
    const cg_translation* p = entry.get();
    if (!p->name.empty())
        r.by_key[make_key(p->entry_point, p->name)] = p;
    if (!p->cg_source.empty())
        r.by_key[make_key(p->entry_point, p->cg_source)] = p;
    r.entries.push_back(std::move(entry));
}

} // namespace

void register_cg_translation(cg_translation translation)
{
    registry& r = the_registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    add_locked(r, std::move(translation));
}

const cg_translation* find_cg_translation(std::string_view source, std::string_view entry_point)
{
    registry& r = the_registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.pending.empty()) {
        auto pending = std::move(r.pending);
        r.pending.clear();
        for (auto make : pending)
            add_locked(r, make());
    }
    auto it = r.by_key.find(make_key(entry_point, source));
    return it == r.by_key.end() ? nullptr : it->second;
}

cg_translation_registrar::cg_translation_registrar(cg_translation (*make)())
{
    registry& r = the_registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.pending.push_back(make);
}

} // namespace kesa::gl
