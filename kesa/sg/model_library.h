// The process-wide store of meshes by name. Scene objects, projectors,
// editors and import tasks find meshes here; it holds the built-in models
// and every mesh file found under its folders. Thread-safe: import threads
// add and replace meshes while the main thread renders.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <map>
#include <string>
#include <vector>

#include "kesa/noncopyable.h"

namespace kesa::sg {

class model_3d;

class model_library : public noncopyable {
public:
    /// The library, built (and filled) on first use.
    static model_library& instance();
    /// Deletes the library (and its meshes' GL objects, while the contexts
    /// still exist); the next `instance()` builds a new one.
    static void destroy_instance();
    static bool has_instance();

    /// Empties the library, adds the built-in models and scans every folder.
    void reload();
    /// Appends a folder not yet listed and scans it.
    void add_folder(const std::string& folder);
    /// Adds every mesh file of the folder tree; files that do not load are
    /// skipped.
    void scan_folder(const std::string& folder);
    /// A new mesh read from the file, named after it; empty when it does not
    /// load. The library is not changed.
    std::shared_ptr<model_3d> load_model(const std::string& path);
    /// Replaces the first mesh of the same name; names the sub-meshes.
    void add_model(const std::shared_ptr<model_3d>& mesh);
    void remove_model(const std::string& name);
    std::vector<std::string> model_names();
    /// Shared, so that a mesh replaced or removed meanwhile stays alive while
    /// the caller uses it; null when the library has no such mesh.
    std::shared_ptr<model_3d> find_model(const std::string& name);

    std::vector<std::string> folders() const;

private:
    model_library();
    ~model_library();

    void remove_model_locked(const std::string& name);
    void add_builtin_models();

    mutable std::recursive_mutex mutex_;
    std::shared_ptr<model_3d> root_;
    std::set<std::string> sub_mesh_names_;
    std::vector<std::string> folders_;
    std::map<std::string, std::shared_ptr<model_3d>> index_;
};

} // namespace kesa::sg
