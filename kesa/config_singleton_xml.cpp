// The advanced options in the project file: the `<config_singleton>` element,
// whitespace-separated tokens on three lines, read back token by token; and
// the values stored with the options that other components own.
#include <algorithm>
#include <istream>
#include <locale>
#include <ostream>
#include <sstream>

#include "kesa/config_singleton.h"
#include "kesa/advanced_options_panel.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/io/light_sensor_support.h"
#include "kesa/kesa_utils.h"
#include "kesa/string_utils.h"

namespace kesa {

namespace {

std::atomic<bool> g_debug_exceptions{false};

constexpr const char* source_name = "kesa/config_singleton";

std::string toggle_tag(const toggle_item& item)
{
    std::string tag = item.label;
    std::replace(tag.begin(), tag.end(), ' ', '_');
    return tag;
}

// Reads the end tag of a value and reports a mismatch; reading goes on.
void check_end(std::istream& is, const std::string& end_tag)
{
    std::string token;
    is >> token;
    const std::string expression = "token == \"" + end_tag + "\"";
    report_assertion(token == end_tag, expression.c_str(), source_name, __LINE__);
}

// Restores a stream's locale when reading or writing is done.
class classic_locale_scope {
public:
    explicit classic_locale_scope(std::ios& stream) : stream_(stream), saved_(stream.imbue(std::locale::classic())) {}
    ~classic_locale_scope() { stream_.imbue(saved_); }
    classic_locale_scope(const classic_locale_scope&) = delete;
    classic_locale_scope& operator=(const classic_locale_scope&) = delete;

private:
    std::ios& stream_;
    std::locale saved_;
};

} // namespace

bool get_debug_exceptions()
{
    return g_debug_exceptions.load();
}

void set_debug_exceptions(bool on)
{
    g_debug_exceptions.store(on);
}

void config_singleton::write(std::ostream& os)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A stream of our own keeps the caller's formatting and locale out of the element.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << "<config_singleton>\n"
        << "<version>" << 1.0f << "</version>"
        << "<zlib> " << get_zlib() << " </zlib> "
        << "<d_show_control> " << get_d_show_control() << " </d_show_control> "
        << "<d_send_message> " << get_d_send_message() << " </d_send_message> "
        << "<restart_on_thread_crash> " << get_restart_on_thread_crash() << " </restart_on_thread_crash> "
        << "<update_ids_ref_point_precision> " << get_update_ids_ref_point_precision()
        << " </update_ids_ref_point_precision> "
        << "<opti_jpeg> " << get_opti_jpeg() << "</opti_jpeg> "
        << "<p2p_max_wait> " << get_p2p_max_wait() << "</p2p_max_wait> "
        << "<p2p_pool_size> " << static_cast<std::uint64_t>(get_p2p_pool_size()) << "</p2p_pool_size> "
        << "<p2p_convert_perf> " << get_p2p_convert_perf() << "</p2p_convert_perf> "
        << "<log_file_expiration> " << static_cast<std::uint64_t>(get_log_file_expiration())
        << " </log_file_expiration> "
        << "<vp_transformation_delay> " << get_vp_transformation_delay() << " </vp_transformation_delay> "
        << "<h264_max_size> " << get_h264_max_size() << " </h264_max_size> "
        << "<gpu_cache_max_size> " << get_gpu_cache_max_size() << " </gpu_cache_max_size> "
        << "<gpu_pbo_num_buffers> " << static_cast<std::uint32_t>(get_gpu_pbo_num_buffers())
        << " </gpu_pbo_num_buffers> "
        << "<gpu_persistent_mapped_pbo> " << get_gpu_persistent_mapped_pbo() << " </gpu_persistent_mapped_pbo> "
        << "<virtual_depth_sensors_enabled> " << get_virtual_depth_sensors_enabled()
        << " </virtual_depth_sensors_enabled> "
        << "<virtual_depth_sensors_count> " << static_cast<std::uint32_t>(get_virtual_depth_sensors_count())
        << " </virtual_depth_sensors_count> "
        << "<lidar_logging> " << get_owned_flag("lidar_logging") << " </lidar_logging> "
        << "<debug_exceptions> " << get_debug_exceptions() << " </debug_exceptions> "
        << "<prompt_on_error> " << gl::gl_tools::get_prompt_on_error() << " </prompt_on_error> "
        << "<break_on_error> " << gl::gl_tools::get_break_on_error() << " </break_on_error> "
        << "<natural_sort_order> " << string_utils::is_natural_sort_order() << " </natural_sort_order> "
        << "<yocto_enabled> " << io::get_yocto_enabled() << " </yocto_enabled> "
        << "<allow_console_output> " << get_allow_console_output() << " </allow_console_output> "
        << "<stutter_fix_v1> " << get_stutter_fix_v1() << " </stutter_fix_v1> ";
    const toggle_item* items = get_toggle_items();
    for (int i = 0; i < toggle_count; ++i) {
        if (!items[i].saved)
            continue;
        const std::string tag = toggle_tag(items[i]);
        out << " <" << tag << "> " << items[i].value.load() << " </" << tag << "> ";
    }
    const std::vector<std::string> groups = get_open_groups();
    if (!groups.empty())
        out << "<open_groups> " << string_utils::join(groups, ';') << " </open_groups> ";
    out << "\n</config_singleton>\n";
    os << out.str();
}

void config_singleton::read(std::istream& is)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    classic_locale_scope locale(is);
    const std::istream::pos_type start = is.tellg();
    std::string token;
    is >> token;
    if (token != "<config_singleton>") {
        is.clear();
        is.seekg(start);
        return;
    }

    // Each setting: read its value with its type, store it, check the end tag.
    auto setting = [&](const char* name, auto value, auto store) {
        if (is >> value)
            store(value);
        check_end(is, std::string("</") + name + ">");
    };
    float version = 0.0f;
    // A token that stood glued to the one before it, handled next.
    std::string pending;
    while (is && token != "</config_singleton>") {
        if (pending.empty()) {
            is >> token;
        } else {
            token = std::move(pending);
            pending.clear();
        }
        if (token.rfind("<version>", 0) == 0) {
            // The writer puts the number between the tags without blanks and
            // the next setting right after them: "<version>1</version><zlib>".
            std::string rest = token.substr(9);
            if (rest.empty())
                is >> rest;
            const std::size_t tag = rest.find('<');
            std::istringstream number(rest.substr(0, tag));
            number.imbue(std::locale::classic());
            if (!(number >> version)) {
                version = 0.0f;
                is.setstate(std::ios::failbit);
            }
            std::string end;
            if (tag == std::string::npos)
                is >> end;
            else if (rest.compare(tag, 10, "</version>") == 0) {
                end = "</version>";
                pending = rest.substr(tag + 10);
            } else {
                end = rest.substr(tag);
            }
            report_assertion(end == "</version>", "token == \"</version>\"", source_name, __LINE__);
        } else if (token == "<zlib>") {
            setting("zlib", false, [&](bool v) { zlib_ = v; });
        } else if (token == "<d_show_control>") {
            setting("d_show_control", false, [&](bool v) { d_show_control_ = v; });
        } else if (token == "<d_send_message>") {
            setting("d_send_message", false, [&](bool v) { d_send_message_ = v; });
        } else if (token == "<restart_on_thread_crash>") {
            setting("restart_on_thread_crash", false, [&](bool v) { restart_on_thread_crash_ = v; });
        } else if (token == "<update_ids_ref_point_precision>") {
            setting("update_ids_ref_point_precision", 0.0, [&](double v) { update_ids_ref_point_precision_ = v; });
        } else if (token == "<h264_max_size>") {
            setting("h264_max_size", 0.0, [&](double v) { h264_max_size_ = v; });
        } else if (token == "<log_file_expiration>") {
            setting("log_file_expiration", std::uint64_t(0),
                    [&](std::uint64_t v) { log_file_expiration_ = static_cast<std::int64_t>(v); });
        } else if (token == "<opti_jpeg>") {
            setting("opti_jpeg", std::int32_t(0), [&](std::int32_t v) { opti_jpeg_ = v; });
        } else if (token == "<vp_transformation_delay>") {
            setting("vp_transformation_delay", std::int32_t(0), [&](std::int32_t v) { vp_transformation_delay_ = v; });
        } else if (token == "<p2p_max_wait>") {
            setting("p2p_max_wait", std::int32_t(0), [&](std::int32_t v) { p2p_max_wait_.store(v); });
        } else if (token == "<p2p_pool_size>") {
            setting("p2p_pool_size", std::uint64_t(0),
                    [&](std::uint64_t v) { p2p_pool_size_.store(static_cast<std::int64_t>(v)); });
        } else if (token == "<p2p_convert_perf>") {
            setting("p2p_convert_perf", 0.0, [&](double v) { p2p_convert_perf_.store(v); });
        } else if (token == "<gpu_cache_max_size>") {
            // The texture manager reads this member itself: no byte limit is pushed here.
            setting("gpu_cache_max_size", 0.0, [&](double v) { gpu_cache_max_size_.store(v); });
        } else if (token == "<gpu_pbo_num_buffers>") {
            setting("gpu_pbo_num_buffers", std::uint32_t(3), [&](std::uint32_t v) {
                set_gpu_pbo_num_buffers(static_cast<std::int32_t>(std::min<std::uint32_t>(v, INT32_MAX)));
            });
        } else if (token == "<gpu_triple_buffered_pbo>") {
            setting("gpu_triple_buffered_pbo", false, [&](bool v) { gpu_pbo_num_buffers_.store(v ? 3 : 2); });
        } else if (token == "<gpu_persistent_mapped_pbo>") {
            setting("gpu_persistent_mapped_pbo", false, [&](bool v) { gpu_persistent_mapped_pbo_.store(v); });
        } else if (token == "<virtual_depth_sensors_enabled>") {
            setting("virtual_depth_sensors_enabled", false, [&](bool v) { virtual_depth_sensors_enabled_.store(v); });
        } else if (token == "<virtual_depth_sensors_count>") {
            setting("virtual_depth_sensors_count", std::uint32_t(4), [&](std::uint32_t v) {
                virtual_depth_sensors_count_.store(static_cast<std::int32_t>(std::min<std::uint32_t>(v, INT32_MAX)));
            });
        } else if (token == "<lidar_logging>") {
            setting("lidar_logging", get_owned_flag("lidar_logging"), [&](bool v) { set_owned_flag("lidar_logging", v); });
        } else if (token == "<prompt_on_error>") {
            setting("prompt_on_error", gl::gl_tools::get_prompt_on_error(),
                    [](bool v) { gl::gl_tools::set_prompt_on_error(v); });
        } else if (token == "<break_on_error>") {
            setting("break_on_error", gl::gl_tools::get_break_on_error(),
                    [](bool v) { gl::gl_tools::set_break_on_error(v); });
        } else if (token == "<debug_exceptions>") {
            setting("debug_exceptions", get_debug_exceptions(), [](bool v) { set_debug_exceptions(v); });
        } else if (token == "<natural_sort_order>") {
            setting("natural_sort_order", string_utils::is_natural_sort_order(),
                    [](bool v) { string_utils::set_natural_sort_order(v); });
        } else if (token == "<yocto_enabled>") {
            setting("yocto_enabled", io::get_yocto_enabled(), [](bool v) { io::set_yocto_enabled(v, false); });
        } else if (token == "<allow_console_output>") {
            setting("allow_console_output", get_allow_console_output(), [](bool v) { set_allow_console_output(v); });
        } else if (token == "<stutter_fix_v1>") {
            setting("stutter_fix_v1", get_stutter_fix_v1(), [&](bool v) { stutter_fix_v1_.store(v); });
        } else if (token == "<d_drift>") {
            setting("d_drift", false, [](bool) {});
        } else if (token == "<open_groups>") {
            std::string text;
            while (is && is.peek() != '<' && is.peek() != std::char_traits<char>::eof())
                text += static_cast<char>(is.get());
            check_end(is, "</open_groups>");
            const std::size_t first = text.find_first_not_of(" \n\r\t\f\v");
            const std::size_t last = text.find_last_not_of(" \n\r\t\f\v");
            text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
            set_open_groups(string_utils::split(text, ';'));
        } else {
            const toggle_item* items = get_toggle_items();
            for (int i = 0; i < toggle_count; ++i) {
                const std::string tag = toggle_tag(items[i]);
                if (token != "<" + tag + ">")
                    continue;
                bool v = false;
                if (is >> v)
                    set_toggle(items[i].id, v);
                const std::string tag_end = "</" + tag + ">";
                std::string end;
                is >> end;
                report_assertion(end == tag_end, "token == tag_end", source_name, __LINE__);
                break;
            }
            set_toggle(menu_cs_tex_cache_recycler, get_toggle(menu_cs_tex_cache_recycler));
        }
    }
    report_assertion(token == "</config_singleton>", "token == \"</config_singleton>\"", source_name, __LINE__);
    if (version < 1.0f)
        set_toggle(menu_cs_multicast_udp_data, true);
}

std::vector<std::string> config_singleton::get_open_groups() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The panel's groups are the truth once it exists: the operator opens
    // and closes them there.
    if (kglui::widget* panel = panel_.load())
        return advanced_options::open_groups(panel);
    return open_groups_;
}

void config_singleton::set_open_groups(const std::vector<std::string>& names)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    open_groups_ = names;
    if (kglui::widget* panel = panel_.load())
        advanced_options::apply_open_groups(panel, names);
}

void config_singleton::bind_owned_flag(const std::string& name, std::function<bool()> get,
                                       std::function<void(bool)> set)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    owned_flag& flag = owned_flags_[name];
    if (!get || !set) {
        if (flag.get)
            flag.held = flag.get();
        flag.get = nullptr;
        flag.set = nullptr;
        return;
    }
    flag.get = std::move(get);
    flag.set = std::move(set);
    flag.set(flag.held);
}

bool config_singleton::get_owned_flag(const std::string& name) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = owned_flags_.find(name);
    if (it == owned_flags_.end())
        return false;
    return it->second.get ? it->second.get() : it->second.held;
}

void config_singleton::set_owned_flag(const std::string& name, bool value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    owned_flag& flag = owned_flags_[name];
    flag.held = value;
    if (flag.set)
        flag.set(value);
}

} // namespace kesa
