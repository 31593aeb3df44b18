#include "kesa/monitoring/profiler.h"

#include "kesa/config_singleton.h"
#include "kesa/monitoring/profiler_repository_v1.h"
#include "kesa/monitoring/profiler_repository_v2.h"
#include "kesa/xml_utils.h"

namespace kesa::monitoring {

profiler_manager::profiler_manager()
    : repository_v2_(std::make_shared<profiler_repository_v2>()),
      repository_v1_(std::make_shared<profiler_repository_v1>())
{
    if (config_singleton::get_toggle(menu_cs_use_profiler_v2))
        use_repository_v2();
    else
        use_repository_v1();
}

profiler_manager::~profiler_manager() = default;

void profiler_manager::set_enabled(bool enabled)
{
    get_current()->set_enabled(enabled);
}

void profiler_manager::set_thread_name(std::uint32_t thread_id, const std::string& name)
{
    get_current()->set_thread_name(thread_id, name);
}

void profiler_manager::set_mesh_servers(const std::string& own_name,
                                        const std::vector<socket::mesh_server_entry>& servers)
{
    repository_v2_->set_mesh_servers(own_name, servers);
}

void profiler_manager::handle_event(const kglui::event& event)
{
    get_current()->handle_event(event);
}

void profiler_manager::write_xml(std::ostream& os) const
{
    repository_v2_->write_mesh_xml(os);
    xml_utils::xml_writer writer(os);
    writer.begin("profiler_settings");
    writer.write("red_threshold", get_red_threshold());
    writer.write("yellow_threshold", get_yellow_threshold());
    writer.end("profiler_settings");
}

void profiler_manager::read_xml(std::istream& is)
{
    repository_v2_->read_mesh_xml(is);
    xml_utils::xml_reader reader(is);
    double red = get_red_threshold();
    double yellow = get_yellow_threshold();
    reader.read_element("profiler_settings", [&] {
        reader.on("red_threshold", red);
        reader.on("yellow_threshold", yellow);
    });
    set_red_threshold(red);
    set_yellow_threshold(yellow);
}

void profiler_manager::use_repository_v1()
{
    use_repository(repository_v1_.get());
}

void profiler_manager::use_repository_v2()
{
    use_repository(repository_v2_.get());
}

void profiler_manager::use_repository(repository_version* target)
{
    repository_version* current = current_.load();
    // During construction there is no store to leave yet.
    if (current && current != target) {
        current->set_enabled(false);
        current->set_view_visible(false);
    }
    current_.exchange(target);
}

} // namespace kesa::monitoring
