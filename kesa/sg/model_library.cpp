#include "kesa/sg/model_library.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>

#include "kesa/sg/blend_file.h"
#include "kesa/sg/builtin_models.h"
#include "kesa/sg/import_model_file.h"
#include "kesa/sg/model_3d.h"
#include "kesa/system/file_structure.h"
#include "kesa/system/path.h"

namespace kesa::sg {

namespace {

std::string file_name_of(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Serialises file loading: the readers are not reentrant.
std::recursive_mutex& load_mutex()
{
    static std::recursive_mutex m;
    return m;
}

void collect_named(const std::shared_ptr<model_3d>& node, std::map<std::string, std::shared_ptr<model_3d>>& out)
{
    for (const auto& child : node->children()) {
        out[child->name_] = child;
        collect_named(child, out);
    }
}

} // namespace

namespace {
std::atomic<model_library*> g_library{nullptr};
std::mutex& library_creation_mutex()
{
    static auto* m = new std::mutex();
    return *m;
}
} // namespace

model_library& model_library::instance()
{
    if (model_library* library = g_library.load(std::memory_order_acquire))
        return *library;
    std::lock_guard<std::mutex> lock(library_creation_mutex());
    if (!g_library.load(std::memory_order_relaxed))
        g_library.store(new model_library(), std::memory_order_release);
    return *g_library.load(std::memory_order_relaxed);
}

void model_library::destroy_instance()
{
    std::lock_guard<std::mutex> lock(library_creation_mutex());
    delete g_library.exchange(nullptr, std::memory_order_acq_rel);
}

bool model_library::has_instance() { return g_library.load(std::memory_order_acquire) != nullptr; }

model_library::model_library() : root_(std::make_shared<model_3d>()), folders_{"models"} { reload(); }

model_library::~model_library()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    index_.clear();
    root_->clear_children();
}

void model_library::reload()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    root_->clear_children();
    index_.clear();
    sub_mesh_names_.clear();
    add_builtin_models();
    for (const std::string& folder : folders_)
        scan_folder(folder);
}

void model_library::add_builtin_models()
{
    for (const auto& [name, shape] : builtin_model_table())
        add_model(build_builtin_model(name, shape));
}

void model_library::add_folder(const std::string& folder)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        for (const std::string& known : folders_)
            if (known == folder)
                return;
        folders_.push_back(folder);
    }
    scan_folder(folder);
}

std::vector<std::string> model_library::folders() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return folders_;
}

void model_library::scan_folder(const std::string& folder)
{
    auto listing = std::make_shared<system::file_structure>();
    system::list_folder(listing, folder, -1, system::list_files_and_folders, true);
    for (const auto& entry : listing->children()) {
        if (entry->is_folder())
            continue;
        // A Blender file holds many meshes, each named file|mesh.
        std::string ext = system::get_extension(entry->full_path());
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".blend") {
            std::vector<std::shared_ptr<model_3d>> meshes;
            {
                std::lock_guard<std::recursive_mutex> lock(load_mutex());
                meshes = load_blend_models(entry->full_path());
            }
            for (const auto& mesh : meshes)
                add_model(mesh);
            continue;
        }
        add_model(load_model(entry->full_path()));
    }
}

std::shared_ptr<model_3d> model_library::load_model(const std::string& path)
{
    auto mesh = std::make_shared<model_3d>();
    {
        std::lock_guard<std::recursive_mutex> lock(load_mutex());
        if (!import_model_file(path, *mesh))
            return nullptr;
    }
    mesh->name_ = mesh->display_name_ = file_name_of(path);
    return mesh;
}

void model_library::add_model(const std::shared_ptr<model_3d>& mesh)
{
    if (!mesh)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    remove_model_locked(mesh->name_);
    for (model_3d* d : mesh->get_descendants()) {
        const std::string first = mesh->name_ + "." + d->display_name_;
        std::string candidate = first;
        for (int counter = 1; sub_mesh_names_.count(candidate); ++counter)
            candidate = first + "_" + std::to_string(counter);
        d->name_ = candidate;
        sub_mesh_names_.insert(candidate);
        if (d->display_name_.empty())
            d->display_name_ = candidate;
    }
    root_->add_child(mesh);
    index_.clear();
}

void model_library::remove_model(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    remove_model_locked(name);
}

void model_library::remove_model_locked(const std::string& name)
{
    for (model_3d* mesh : root_->get_descendants()) {
        if (mesh->name_ != name)
            continue;
        for (model_3d* d : mesh->get_descendants())
            sub_mesh_names_.erase(d->name_);
        root_->remove_descendant(mesh);
        index_.clear();
        return;
    }
}

std::vector<std::string> model_library::model_names()
{
    std::vector<std::shared_ptr<model_3d>> top;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        top = root_->children();
    }
    std::vector<std::string> names;
    for (const auto& mesh : top)
        names.push_back(mesh->name_);
    return names;
}

std::shared_ptr<model_3d> model_library::find_model(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (index_.empty())
        collect_named(root_, index_);
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
}

} // namespace kesa::sg
