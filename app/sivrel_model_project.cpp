// The application model's project files: opening (plain or compressed),
// loading with the side files, and saving every file of the set durably.
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "app/application.h"
#include "app/project_file.h"
#include "app/sivrel_model.h"
#include "kesa/gl/nvapi_wrapper.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/ui_state.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/log_stream.h"
#include "kesa/migration/migration_pipeline.h"
#include "kesa/sg/editor_selection.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/socket/network_communication.h"
#include "kesa/string_utils.h"
#include "kesa/structured_light/auto_calibration.h"
#include "kesa/system/compression.h"
#include "kesa/system/directory_manager.h"
#include "kesa/system/directory_operations.h"
#include "kesa/system/durable_file.h"
#include "kesa/timing/measurement.h"
#include "kesa/undo_manager.h"

namespace kesa {

namespace {

std::size_t max_inflated_bytes = std::size_t(1) << 30;

// The whole file, read in blocks of 4096 bytes; false when it cannot be read.
bool read_whole_file(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    char block[4096];
    while (in.read(block, sizeof(block)) || in.gcount() > 0)
        bytes.append(block, static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}

// As a text-mode read where the file was written: CR LF becomes LF; a lone
// CR stays (and fails whatever token it sticks to).
std::string drop_cr_of_crlf(std::string text)
{
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        text[out++] = text[i];
    }
    text.resize(out);
    return text;
}

std::string replace_last(const std::string& text, const std::string& pattern, const std::string& replacement)
{
    const std::size_t at = text.rfind(pattern);
    if (at == std::string::npos)
        return text;
    return text.substr(0, at) + replacement + text.substr(at + pattern.size());
}

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string random_name()
{
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    static std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, 61);
    std::string name;
    for (int i = 0; i < 4; ++i)
        name.push_back(alphabet[pick(engine)]);
    return name;
}

// Keeps `path` under a new name beside it (a hard link, else a copy).
bool keep_aside(const std::string& path, std::string& kept)
{
    kept = path + "." + random_name() + ".unread";
    if (::link(path.c_str(), kept.c_str()) == 0)
        return true;
    std::string bytes;
    std::string error;
    return read_whole_file(path, bytes) && system::write_file_synced(kept, bytes, error);
}

} // namespace

void sivrel_model::set_max_inflated_bytes(std::size_t bytes) { max_inflated_bytes = bytes; }
std::size_t sivrel_model::get_max_inflated_bytes() { return max_inflated_bytes; }

std::unique_ptr<std::istream> sivrel_model::open_project_stream(const std::string& path)
{
    std::string bytes;
    if (!read_whole_file(path, bytes)) {
        log_error() << "Sivrel_model - Failed to read project file : " << path;
        return nullptr;
    }
    const std::size_t dot = path.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : string_utils::to_lower(path.substr(dot));
    if (extension != ".svz")
        return std::make_unique<std::istringstream>(drop_cr_of_crlf(std::move(bytes)));
    std::string text;
    const int ret = system::zlib_inflate(bytes, text, system::compression_chunk_size, false, max_inflated_bytes);
    if (ret != 0) {
        log_error() << "Sivrel_model - Failed to inflate project file : " << path << " (zlib error " << ret
                    << "); the project was not loaded.";
        return nullptr;
    }
    return std::make_unique<std::istringstream>(std::move(text));
}

bool sivrel_model::load_project(const std::string& path, int mode)
{
    if (!system::file_exists(path)) {
        apply_loaded_project();
        return true;
    }
    std::unique_ptr<std::istream> stream = open_project_stream(path);
    if (!stream) {
        last_load_complete_ = false;
        unreadable_project_ = path;
        apply_loaded_project();
        return false;
    }
    return load(path, *stream, mode);
}

std::int32_t sivrel_model::get_canvas_view_mode()
{
    const sivrel_data* local = data_.find_sivrel_data(data_.local_sivrel_id);
    return local ? local->options.canvas_view_mode : 1;
}

void sivrel_model::set_canvas_view_mode(std::int32_t mode)
{
    const sivrel_data* local = data_.find_sivrel_data(data_.local_sivrel_id);
    if (!local)
        return;
    ui_options options = local->options;
    options.canvas_view_mode = mode;
    data_.set_local_ui_options(options);
}

void sivrel_model::set_sivrel_type(std::int32_t type)
{
    sivrel_data* local = data_.local_sivrel_data();
    if (local)
        local->sivrel_type = type;
    data_.get_show().set_controller_flag(type == 0 || type == 1 || type == 3);
    media::media_system_module& media = data_.get_media_module();
    media::media_system_configuration configuration = media.get_configuration();
    configuration.role = type == 0 ? 1 : type == 3 ? 2 : 0;
    media.set_configuration(configuration);
    if (!local)
        return;
    if (kglui::kglui_interface::has_instance())
        kglui::kglui_interface::instance().set_multisample(local->msaa != 0);
    if (!application_)
        return;
    application_->set_msaa(local->msaa != 0);
    application_->set_context_type(local->context_type);
    if ((type == 0 || type == 3) && local->auto_window_creation)
        application_->take_display_resolution();
    application_->rebuild_output_windows(local->auto_window_creation);
    application_->refresh_controller();
}

void sivrel_model::apply_media_preferences()
{
    const directory_manager& dirs = directory_manager::instance();
    media::media_system_module& media = data_.get_media_module();
    media::media_system_preferences preferences = media.get_preferences();
    preferences.set_import_base_directory(dirs.get_directory(dir_project));
    // Pictures, videos, file sequences and sounds go to the content folder.
    for (const std::int32_t media_type : {1, 2, 4, 3})
        preferences.set_prefered_import_directory(media_type, dirs.get_directory(dir_content));
    preferences.set_prefered_import_directory(5, dirs.get_directory(dir_models));
    preferences.set_prefered_import_directory(7, dirs.get_directory(dir_plugins));
    preferences.set_prefered_import_directory(9, dirs.get_directory(dir_data));
    preferences.set_tmp_directory(dirs.get_directory(dir_tmp));
    media.set_preferences(preferences);
}

void sivrel_model::apply_loaded_project()
{
    set_canvas_view_mode(1);
    const std::uint32_t network_id = network_id_ != 0 ? network_id_ : data_.local_network_id;
    data_.local_network_id = network_id;
    if (network_id != 0) {
        if (network_)
            network_->set_network_id(static_cast<std::int32_t>(network_id));
        data_.get_show().show_data_.show_clock_.set_network_id(static_cast<std::int32_t>(network_id));
        structured_light_auto_calibration::instance().set_network_id(static_cast<std::int32_t>(network_id));
    }
    if (network_) {
        // The project's servers are the cluster (the link skips names it has).
        data_.update_sivrel_ids();
        for (const std::string& host : data_.sivrel_ids)
            if (!host.empty() && host != "-1")
                network_->add_host(host);
    }
    refresh_port_labels();
    apply_media_preferences();
    sg::scene_graph& scene = data_.get_scene();
    sg::reapply_view_selection(scene.editor());
    undo_manager::instance().clear();
    if (const sivrel_data* local = data_.find_sivrel_data(data_.local_sivrel_id)) {
        set_sivrel_type(local->sivrel_type);
        // The type change may have rebuilt the windows; the project's own
        // window settings rebuild them once more as they stand now.
        if (kglui::kglui_interface::has_instance())
            kglui::kglui_interface::instance().set_multisample(local->msaa != 0);
        if (application_) {
            // Without the driver's interface there is no setting to write.
            gl::nvapi_wrapper& nvapi = gl::nvapi_wrapper::instance();
            if (nvapi.is_initialized())
                nvapi.set_triple_buffering(local->triple_buffering);
            application_->set_msaa(local->msaa != 0);
            application_->set_context_type(local->context_type);
            application_->rebuild_output_windows(local->auto_window_creation);
        }
    }
    scene.animation_keys().blending_interface_.prepare_gpu_cache(scene, scene.animation_keys().get_current_preset());
}

void sivrel_model::refresh_port_labels()
{
    if (!kglui::kglui_interface::has_instance())
        return;
    std::vector<std::pair<int, std::int32_t>> labels;
    if (network_)
        labels = {{319, network_->get_udp_port()},
                  {320, network_->get_cluster_udp_port()},
                  {321, network_->get_tcp_port()}};
    labels.emplace_back(361, structured_light_auto_calibration::instance().get_port());
    for (const auto& [id, port] : labels)
        if (auto* text = dynamic_cast<kglui::label*>(kglui::kglui_interface::instance().get_item(id, 21)))
            text->set_text(std::to_string(port));
}

bool sivrel_model::load(const std::string& path, std::istream& project, int mode)
{
    timing::scoped_duration duration("sivrel_model::load", 0);
    data_.reset_sivrel_data();
    if (network_) {
        const std::string own = get_server_name();
        for (const std::string& host : network_->get_hosts())
            if (host != own)
                data_.get_or_create_sivrel_data(host);
    }
    const std::size_t dot = path.find_last_of('.');
    const std::string base = dot == std::string::npos ? path : path.substr(0, dot);
    std::ifstream io(base + ".io");
    std::ifstream ui(base + ".uuc");
    migration::migration_pipeline(&project, &io, &ui);
    bool complete = true;
    if (mode == 1) {
        Sivrel::load_show(data_, project);
    } else {
        if (project.good())
            complete = Sivrel::load(data_, project);
        if (io.good()) {
            std::ostringstream text;
            text << io.rdbuf();
            io_text_ = text.str();
        }
        std::string token;
        if (ui.good() && kglui::kglui_interface::has_instance() && ui >> token && token == "<kglui>")
            kglui::read_ui_state(ui, kglui::kglui_interface::instance());
    }
    last_load_complete_ = complete;
    if (!complete) {
        log_error() << "Sivrel_model - The project file " << path
                    << " did not load completely; it will be kept aside before it is saved over.";
        unreadable_project_ = path;
    } else if (unreadable_project_ == path) {
        unreadable_project_.clear();
    }
    apply_loaded_project();
    return complete;
}

bool sivrel_model::safe_write_file(const std::string& temp_path)
{
    const std::string final_path = replace_last(temp_path, ".tmp", "");
    std::string error;
    if (system::replace_file_synced(temp_path, final_path, error))
        return true;
    log_warning() << "Sivrel_model - Updating file " << final_path << " failed. "
                  << "The existing file was not modified. "
                  << "The most up to date version is " << temp_path << " (" << error << ")";
    return false;
}

bool sivrel_model::save(const std::string& path)
{
    if (path.empty()) {
        log_warning() << "Sivrel_model - Cannot write to file : file path is empty";
        return false;
    }
    timing::scoped_duration duration("sivrel_model::save", 0);
    const bool svd = path.size() >= 4 && path.compare(path.size() - 4, 4, ".svd") == 0;
    const std::string base = svd ? path.substr(0, path.size() - 4) : path;
    const std::string temp = base + ".tmp";

    std::ostringstream project;
    Sivrel::save(data_, project);
    std::string error;
    if (!system::write_file_synced(temp + ".svd", project.str(), error)) {
        log_error() << "Sivrel_model - Failed to open file : " << temp << ".svd"
                    << " for writing. The project will not be saved. (" << error << ")";
        ::unlink((temp + ".svd").c_str());
        return false;
    }
    bool ok = true;
    auto write_side = [&](const std::string& name, const std::string& text) {
        if (system::write_file_synced(name, text, error))
            return true;
        log_error() << "Sivrel_model - Failed to write file : " << name << " (" << error << ")";
        ::unlink(name.c_str());
        ok = false;
        return false;
    };
    bool ui_written = false;
    if (kglui::kglui_interface::has_instance()) {
        std::ostringstream ui;
        ui << "<kglui>\n";
        kglui::write_ui_state(ui, kglui::kglui_interface::instance());
        ui << "\n</kglui>\n";
        ui_written = write_side(temp + ".uuc", ui.str());
    }
    const bool io_written = write_side(temp + ".io", io_text_);

    const std::string final_project = base + ".svd";
    if (!unreadable_project_.empty() && unreadable_project_ == final_project && system::file_exists(final_project)) {
        std::string kept;
        if (keep_aside(final_project, kept)) {
            log_warning() << "Sivrel_model - " << final_project << " did not load completely; it is kept as " << kept;
            unreadable_project_.clear();
        } else {
            log_error() << "Sivrel_model - " << final_project
                        << " did not load completely and could not be kept aside. The project will not be saved.";
            ::unlink((temp + ".svd").c_str());
            return false;
        }
    }
    ok = safe_write_file(temp + ".svd") && ok;
    if (ui_written)
        ok = safe_write_file(temp + ".uuc") && ok;
    if (io_written)
        ok = safe_write_file(temp + ".io") && ok;

    if (network_) {
        std::ostringstream hosts;
        network_->write_hosts(hosts);
        const std::string hosts_path = folder_of(path) + "/network_config.dat";
        if (write_side(hosts_path + ".tmp", hosts.str()))
            ok = safe_write_file(hosts_path + ".tmp") && ok;
    }
    if (ok)
        last_load_complete_ = true;
    return ok;
}

} // namespace kesa
