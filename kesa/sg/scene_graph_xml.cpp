// The scene document `<sg>`: the tree under the root, the world size, the
// nested elements of the automation input, the editors and the presets, and
// the two id counters; also the older flat primitive list `<sg_list>`.
#include <algorithm>
#include <istream>
#include <limits>
#include <ostream>

#include "kesa/log_stream.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_nested_xml.h"
#include "kesa/sg/virtual_camera.h"
#include "kesa/xml_token_stream.h"
#include "kesa/kesa_utils.h"
#include "kesa/xml_utils.h"

namespace kesa::sg {

namespace {

constexpr const char* source = "kesa/sg/scene_graph";

// The older list knows only these kinds; the volumetric model starts from
// a reset transformation.
std::shared_ptr<primitive> create_listed_primitive(std::int32_t type)
{
    switch (type) {
    case object_type:
    case virtual_camera_type:
    case projector_type:
    case led_processor_type:
        return scene_graph::create_primitive(static_cast<std::uint32_t>(type), "");
    case volumetric_model_type: {
        auto p = scene_graph::create_primitive(volumetric_model_type, "");
        p->reset_transformation();
        return p;
    }
    default:
        return nullptr;
    }
}

} // namespace

std::ostream& scene_graph::save(std::ostream& os)
{
    xml_utils::token_writer w(os);
    w.put("<sg>\n<root_primitive>\n");
    root_.save(w.stream(), true);
    w.put("\n</root_primitive>\n");
    w.value("world_size", world_size);
    w.put("\n<automation>\n");
    save_automation_settings(w.stream(), automation_);
    w.put("\n</automation>\n\n<sg_ui>\n");
    save_sg_ui_data(w.stream(), sg_ui_);
    w.put("\n</sg_ui>\n\n<sg_animation_key_interface>\n");
    save_spi(w.stream(), sg_animation_key_interface_);
    w.put("\n</sg_animation_key_interface>\n\n");
    w.value("next_ad_id", automation_data::next_ad_id());
    w.put('\n');
    w.value("next_primitive_id", next_primitive_id);
    w.put("\n<led_processor_ui>\n");
    save_led_processor_ui(w.stream(), led_processor_ui_);
    w.put("\n</led_processor_ui>\n</sg>\n");
    return os;
}

std::istream& scene_graph::load(std::istream& is)
{
    xml_utils::token_reader r(is, source);
    if (!r.open("<sg>"))
        return is;
    clear();
    bool next_id_read = false;
    std::int32_t sg_size = 0;

    while (r.next("</sg>")) {
        const std::string& t = r.token();
        if (t == "<root_primitive>") {
            root_.load(is);
            r.expect("</root_primitive>", __LINE__);
        } else if (t == "<world_size>") {
            r.value(world_size, "</world_size>", __LINE__);
        } else if (t == "<automation>") {
            load_automation_settings(is, automation_);
            r.expect("</automation>", __LINE__);
        } else if (t == "<sg_ui_view_control>") {
            // Into the selected virtual camera's view; the editor keeps no
            // view of its own yet, so without one the element is read and
            // dropped.
            view_control dropped;
            view_control* view = &dropped;
            if (auto* camera = dynamic_cast<virtual_camera*>(get_single_selected_primitive()))
                if (view_control* current = camera->get_current_view_control())
                    view = current;
            load_view_control(is, *view);
            r.expect("</sg_ui_view_control>", __LINE__);
        } else if (t == "<sg_ui>") {
            load_sg_ui_data(is, sg_ui_);
            r.expect("</sg_ui>", __LINE__);
        } else if (t == "<sg_animation_key_interface>") {
            load_spi(is, sg_animation_key_interface_);
            r.expect("</sg_animation_key_interface>", __LINE__);
        } else if (t == "<next_ad_id>") {
            std::int32_t id = 0;
            if (r.value(id, "</next_ad_id>", __LINE__))
                automation_data::set_next_ad_id(id);
        } else if (t == "<next_primitive_id>") {
            if (r.value(next_primitive_id, "</next_primitive_id>", __LINE__))
                next_id_read = true;
        } else if (t == "<led_processor_ui>") {
            {
                xml_utils::xml_reader reader(is);
                reader.read_element("led_processor_ui", [&] { bind_led_processor_ui(reader, led_processor_ui_); });
            }
            r.expect("</led_processor_ui>", __LINE__);
        } else if (t == "<sg_size>") {
            r.value(sg_size, "</sg_size>", __LINE__);
        } else if (t == "<sg_list>") {
            const std::int32_t entries = load_sg_list(r);
            r.check("</sg_list>", __LINE__);
            report_assertion(sg_size == entries, "sg_size == iter", source, __LINE__);
        }
    }
    r.check("</sg>", __LINE__);
    if (is.fail() && !is.eof())
        log_error("scene_graph") << "scene_graph::load : a value could not be read; the scene holds what was read "
                                    "before it";

    // A counter below the ids in use would hand out an id twice.
    std::int32_t largest = 0;
    for (const primitive* p : get_all_primitives())
        largest = std::max(largest, p->get_id());
    const std::int32_t floor =
        largest == std::numeric_limits<std::int32_t>::max() ? largest : std::max(1, largest + 1);
    if (!next_id_read || next_primitive_id < floor) {
        if (next_id_read)
            log_warning("scene_graph") << "scene_graph::load : next primitive id " << next_primitive_id
                                       << " is not above the ids in use; " << floor << " is used";
        next_primitive_id = floor;
    }

    mask_blending_dirty = true;
    primitive_change_listeners.emit();
    structure_listeners.emit();
    return is;
}

std::int32_t scene_graph::load_sg_list(xml_utils::token_reader& r)
{
    std::istream& is = r.stream();
    clear();
    std::int32_t entries = 0;
    while (r.next("</sg_list>")) {
        if (r.token() != "<sg_list_iter>")
            continue;
        std::int32_t key = 0;
        std::int32_t type = 0;
        while (r.next("</sg_list_iter>")) {
            if (r.token() == "<key>") {
                r.value(key, "</key>", __LINE__);
            } else if (r.token() == "<type>") {
                r.value(type, "</type>", __LINE__);
            } else if (r.token() == "<data>") {
                const auto start = is.tellg();
                auto p = create_listed_primitive(type);
                if (p) {
                    p->load(is);
                    r.read_token();
                }
                r.check("</data>", __LINE__);
                if (!p) {
                    ++entries;
                    r.check("</data>", __LINE__);
                    continue;
                }
                // The parent id sits anywhere inside the entry: scan it again
                // from the start.
                is.clear(is.rdstate() & ~std::ios_base::eofbit);
                is.seekg(start);
                xml_utils::token_reader scan(is, source);
                std::int32_t parent_id = -1;
                while (scan.next("</data>")) {
                    if (scan.token() == "<parent_id>")
                        scan.value(parent_id, "</parent_id>", __LINE__);
                }
                p->set_id(key);
                primitive* parent = root_.find_descendant(parent_id);
                if (parent)
                    parent->add_child(p);
                else
                    root_.add_child(p);
                ++entries;
                scan.check("</data>", __LINE__);
            }
        }
        r.check("</sg_list_iter>", __LINE__);
    }
    return entries;
}

} // namespace kesa::sg
