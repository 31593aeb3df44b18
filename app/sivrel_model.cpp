#include "app/sivrel_model.h"

#include <algorithm>
#include <sstream>

#include "app/app_constants.h"
#include "app/exception_policy.h"
#include "kesa/build_info.h"
#include "kesa/config_singleton.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/sg/editor/editor_events.h"
#include "kesa/sg/editor/editor_frame.h"
#include "kesa/sg/led/led_editor_overlay.h"
#include "kesa/sg/sg_ui.h"
#include "kesa/system/directory_manager.h"
#include "kesa/system/path.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/socket/host_keeper_command.h"
#include "kesa/socket/network_adapter_manager.h"
#include "kesa/socket/network_communication.h"
#include "kesa/string_utils.h"
#include "kesa/structured_light/auto_calibration.h"
#include "kesa/system/directory_operations.h"
#include "kesa/system/quit.h"
#include "kesa/system/system_info.h"
#include "kesa/timing/clock.h"
#include "kesa/xml_utils.h"

namespace kesa {

namespace {
/// The cluster link's datagram port for the model's messages.
constexpr std::int32_t model_udp_port = 55504;
/// Datagrams taken per frame at most, so a flood cannot stall the frame.
constexpr int max_datagrams_per_frame = 64;
// The command handler's id ranges (both ends included).
constexpr std::int32_t scene_editor_base = 120000000;
constexpr std::int32_t scene_editor_last = 120199999;
constexpr std::int32_t main_menu_first = 130000000;
constexpr std::int32_t main_menu_last = 130999999;
constexpr std::int32_t system_menu_3d_scene = 130001502;

std::string lower(const std::string& s) { return string_utils::to_lower(s); }

std::string trim(const std::string& s)
{
    const std::size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

void write_element(std::ostringstream& out, const char* tag, const std::string& value)
{
    out << xml_utils::get_open_tag(tag) << "\n" << value << "\n" << xml_utils::get_close_tag(tag) << "\n";
}
} // namespace

namespace discovery {

bool read_request(const std::string& text, std::string& recipients, std::string& ports)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line) && trim(line).empty()) {
    }
    if (trim(line) != xml_utils::get_open_tag(TAG_SERVER_DISCOVERY_REQUEST))
        return false;
    std::string token;
    while (std::getline(in, line)) {
        token = trim(line);
        if (token.empty())
            continue;
        if (token == xml_utils::get_close_tag(TAG_SERVER_DISCOVERY_REQUEST))
            return true;
        std::string* target = token == xml_utils::get_open_tag(TAG_RECIPIENTS) ? &recipients
                              : token == xml_utils::get_open_tag(TAG_PORTS)    ? &ports
                                                                    : nullptr;
        if (!target)
            continue;
        std::getline(in, *target);
        *target = trim(*target);
        std::getline(in, line);
    }
    KESA_ASSERT(token == xml_utils::get_close_tag(TAG_SERVER_DISCOVERY_REQUEST),
                "token == get_close_tag( TAG_SERVER_DISCOVERY_REQUEST )");
    return true;
}

bool addresses(const std::string& recipients, const std::string& own_name)
{
    if (recipients.empty())
        return true;
    // A whole name of the list: "show1" is not addressed by "show10".
    const std::string own = lower(own_name);
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = recipients.find('|', start);
        if (lower(trim(recipients.substr(start, bar - start))) == own)
            return true;
        if (bar == std::string::npos)
            return false;
        start = bar + 1;
    }
}

std::string write_request(const std::string& recipients, const std::string& ports)
{
    std::ostringstream out;
    out << xml_utils::get_open_tag(TAG_SERVER_DISCOVERY_REQUEST) << "\n";
    if (!recipients.empty())
        write_element(out, TAG_RECIPIENTS, recipients);
    write_element(out, TAG_PORTS, ports);
    out << xml_utils::get_close_tag(TAG_SERVER_DISCOVERY_REQUEST) << "\n";
    return out.str();
}

std::string write_reply(const std::string& own_name, const std::string& recipients, const std::string& ports)
{
    std::ostringstream out;
    out << xml_utils::get_open_tag(TAG_SERVER_DISCOVERY_REPLY) << "\n";
    write_element(out, TAG_SERVER_NAME, own_name);
    write_element(out, TAG_RECIPIENTS, recipients);
    write_element(out, TAG_PORTS, ports);
    out << xml_utils::get_close_tag(TAG_SERVER_DISCOVERY_REPLY) << "\n";
    return out.str();
}

std::string write_removal(const std::string& server_name, const std::string& recipients)
{
    std::ostringstream out;
    out << xml_utils::get_open_tag(TAG_REMOVE_SERVER) << "\n";
    write_element(out, TAG_SERVER_NAME, server_name);
    write_element(out, TAG_RECIPIENTS, recipients);
    out << xml_utils::get_close_tag(TAG_REMOVE_SERVER) << "\n";
    return out.str();
}

} // namespace discovery

sivrel_model::sivrel_model()
    : release_notes_(system::join_path(directory_manager::instance().get_directory(dir_doc), "release_notes", ""),
                     build::product_name)
{
    remote_.set_data(&data_);
    scene_search_.id_base_ = scene_editor_base;
    // Only Controller and Display Master drive the show until a load or a
    // mode change applies the role (which also counts Dravel in).
    const sivrel_data* local = data_.find_sivrel_data(data_.local_sivrel_id);
    const std::int32_t type = local ? local->sivrel_type : sivrel_data().sivrel_type;
    data_.get_show().set_controller_flag(type == 0 || type == 1);
}

sivrel_model::~sivrel_model()
{
    // The link's threads end before the data they report into.
    network_.reset();
}

void sivrel_model::set_network_id(std::uint32_t subnet)
{
    network_id_ = subnet;
    data_.local_network_id = subnet;
    if (subnet != 0)
        structured_light_auto_calibration::instance().set_network_id(static_cast<std::int32_t>(subnet));
    if (network_ && subnet != 0)
        network_->set_network_id(static_cast<std::int32_t>(subnet));
    if (network_)
        set_up_show_sync();
}

void sivrel_model::start_network(bool enabled)
{
    if (!network_) {
        network_ = std::make_unique<socket::network_communication>(model_udp_port);
        if (network_id_ != 0)
            network_->set_network_id(static_cast<std::int32_t>(network_id_));
        data_.set_local_sivrel_id(get_server_name());
        remote_.set_network(network_.get());
    }
    network_->set_enabled(enabled);
    set_up_show_sync();
}

std::string sivrel_model::get_server_name() const
{
    return network_ ? network_->get_local_host_name() : lower(system::get_host_name());
}

void sivrel_model::timer_update_sync()
{
    ++timer_sync_count_;
    // Until the network initialisation chose the sync adapter there is
    // nothing to join.
    if (!sync_ready_.load())
        return;
    show::show_interface& show = data_.get_show();
    show::time_sync_pump::server_state state;
    state.offline = network_ && network_->is_suspended();
    const std::int32_t role = sync_role_.load();
    state.sends = role == 0 || role == 1;
    state.playhead_follow_mode = show.show_controller_.time_line_.playhead_follow_mode.load();
    sync_pump_.tick(show.show_data_.show_clock_, state);
}

void sivrel_model::set_up_show_sync()
{
    show::time_engine& clock = data_.get_show().show_data_.show_clock_;
    socket::network_adapter adapter;
    if (network_id_ != 0)
        clock.set_network_id(static_cast<std::int32_t>(network_id_));
    else if (socket::network_adapter_manager::instance().get_default_adapter(adapter))
        clock.set_network_id(adapter.network_id);
    if (network_)
        clock.set_port(network_->get_udp_port());
    sync_ready_.store(true);
}

void sivrel_model::timer_update_win32()
{
    if (const sivrel_data* local = data_.find_sivrel_data(data_.local_sivrel_id))
        sync_role_.store(local->sivrel_type);
    set_abort_handler(config_singleton::instance().get_restart_on_thread_crash());
    if (network_) {
        // Cluster messages belong to the application model's readers; until
        // they exist the queue is drained so it cannot grow.
        network_->get_tcp_messages();
        for (int i = 0; i < max_datagrams_per_frame; ++i) {
            const std::string datagram = network_->get_udp_message();
            if (datagram.empty())
                break;
            process_network_info(datagram);
        }
        socket::host_keeper_command::answer_messages(*network_, [] { system::quit_application(0, true); });
    }
    ++frame_count_;
}

bool sivrel_model::on_command(std::int32_t id)
{
    if (id != sg::unlock_borders_command)
        return false;
    bool unlocked = false;
    if (!kglui::kglui_interface::has_instance() ||
        !kglui::kglui_interface::instance().get_toggle_state(id, "", unlocked)) {
        log_warning() << "No \"Unlock Borders\" toggle to read; the LED editor's borders stay as they are.";
        return true;
    }
    const bool shown = sg::apply_unlock_borders(data_.get_scene().get_led_processor_ui(), unlocked);
    for (kglui::item* it : kglui::kglui_interface::instance().collect_items(id, 3)) // toggles
        static_cast<kglui::toggle*>(it)->set_state(shown);
    return true;
}

void sivrel_model::on_kglui_event(const kglui::event& e)
{
    if (e.id < 0)
        return;
    if (e.id >= scene_editor_base && e.id <= scene_editor_last) {
        sg::scene_graph& scene = data_.get_scene();
        // The scene can be replaced by a load: the search follows the current one.
        scene_search_.sg_ = &scene;
        // The model keeps no undo history of its own yet.
        if (!sg::handle_editor_event(scene, scene_editor_base, nullptr, e))
            sg::handle_search_event(scene_search_, e);
        return;
    }
    if (e.id >= main_menu_first && e.id <= main_menu_last) {
        on_menu_command(e);
        return;
    }
    on_command(e.id);
}

bool sivrel_model::on_menu_command(const kglui::event& e)
{
    if (e.id != system_menu_3d_scene)
        return false;
    if (!e.network_event)
        data_.get_scene().editor().frame().toggle_window();
    return true;
}

void sivrel_model::process_network_info(const std::string& text)
{
    std::string recipients;
    std::string ports;
    if (!discovery::read_request(text, recipients, ports))
        return;
    const std::string own = get_server_name();
    if (!discovery::addresses(recipients, own) || !network_)
        return;
    network_->send_udp_message(discovery::write_reply(own, recipients, ports));
}

} // namespace kesa

namespace kesa {

namespace {
double fade_clock_ms()
{
    return static_cast<double>(timing::get_monotonic_ms());
}
} // namespace

void sivrel_model::set_fade_target(double target)
{
    fade_from_ = get_fade_level();
    fade_target_ = std::clamp(target, 0.0, 1.0);
    fade_start_ms_ = fade_clock_ms();
}

double sivrel_model::get_fade_level() const
{
    if (fade_time_ms_ <= 0.0)
        return fade_target_;
    const double t = std::clamp((fade_clock_ms() - fade_start_ms_) / fade_time_ms_, 0.0, 1.0);
    return fade_from_ + (fade_target_ - fade_from_) * t;
}

} // namespace kesa
