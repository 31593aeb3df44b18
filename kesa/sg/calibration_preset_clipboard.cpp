// The calibration preset on the clipboard: the focus projector's current key
// copied as its "pak" element inside a small tag tree, and pasted back into
// the focus projector's key, whole or as extra calibration points.
#include <sstream>

#include "kesa/clipboard.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/output_helpers.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/projector_key_codec.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_animation_key_interface.h"
#include "kesa/xml_stream.h"

namespace kesa::sg {

namespace {

projector_key_codec* installed_codec = nullptr;

// The type name of a calibration preset on the clipboard.
constexpr const char* clipboard_type = "calibration preset";

// A "pak" element read into a fresh key; null when it cannot be read.
std::unique_ptr<projector_animation_key> read_key(projector_key_codec& codec, const std::string& element)
{
    auto key = std::make_unique<projector_animation_key>("State Key", -1);
    std::istringstream in(element);
    if (!codec.read(in, *key))
        return nullptr;
    return key;
}

// In calibration-display mode only the selected display is a target.
primitive* calibration_target(sg_animation_key_interface& keys)
{
    if (!keys.sg_)
        return nullptr;
    sg_ui& editor = keys.sg_->editor();
    primitive* p = editor.mode_ == 1 ? editor.get_selected_calibration_display() : keys.get_focus_primitive();
    return p && is_projector_family(*p) && get_current_projector_key(*p) ? p : nullptr;
}

} // namespace

projector_key_codec* projector_key_codec::get() { return installed_codec ? installed_codec : &builtin(); }
void projector_key_codec::set(projector_key_codec* codec) { installed_codec = codec; }

void sg_animation_key_interface::copy_calibration_preset()
{
    primitive* p = calibration_target(*this);
    projector_key_codec* codec = projector_key_codec::get();
    if (!p || !codec)
        return;
    projector_animation_key& key = *get_current_projector_key(*p);

    std::ostringstream element;
    codec->write(element, key);
    auto data = xml_stream::make("data");
    data->add_child(xml_stream::parse_text(element.str()));
    auto stream = xml_stream::make("pak_stream");
    stream->add_child(xml_stream::make_value("p_id", p->get_id()));
    stream->add_child(xml_stream::make_value("pak_id", key.id_));
    stream->add_child(xml_stream::make_value("pak_type", key.type()));
    stream->add_child(data);
    auto root = xml_stream::make("root");
    root->add_child(stream);

    clipboard_item item(clipboard_type);
    item.set_data(root);
    clipboard::instance().set(item);
}

void sg_animation_key_interface::paste_calibration_preset(const std::string& text, int mode)
{
    if (text.empty())
        return;
    // Clipboard text comes from outside: the tag tree caps its nesting, and
    // nothing below changes the key unless the whole element reads.
    const xml_stream::ptr root = xml_stream::parse_text(text);
    if (!root)
        return;
    KESA_ASSERT(root->tag() == "root", "root->tag() == \"root\"");
    std::int32_t pak_type = -1;
    root->get_value("pak_type", pak_type);
    const xml_stream::ptr stream = root->find_child("pak_stream");
    const xml_stream::ptr data = stream ? stream->find_child("data") : nullptr;
    if (!data || data->children().empty())
        return;
    const std::string element = data->children().front()->to_string();

    primitive* p = calibration_target(*this);
    if (!p)
        return;
    projector_animation_key& key = *get_current_projector_key(*p);
    if (key.type() != pak_type)
        return;
    projector_key_codec* codec = projector_key_codec::get();
    if (!codec && (mode == 1 || mode == 2)) {
        log_error("scene_graph") << "paste calibration preset : no reader for projector keys";
        return;
    }

    view_control* view = key.get_current_view_control();
    if (mode == 2) {
        const auto pasted = read_key(*codec, element);
        if (!pasted) {
            log_error("scene_graph") << "paste calibration preset : the pasted key could not be read";
            return;
        }
        const view_control* source = pasted->get_current_view_control();
        if (source && view) {
            if (view->prim_ref_id_ == -1)
                view->prim_ref_id_ = source->prim_ref_id_;
            const calibration_3d_interface& from = source->calib_interface_;
            view->calib_interface_.set_points(from.get_points_3d(true), from.pixels_, from.active_, true, true);
        }
    } else if (mode == 1) {
        const auto pasted = read_key(*codec, element);
        if (!pasted) {
            log_error("scene_graph") << "paste calibration preset : the pasted key could not be read";
            return;
        }
        const std::int32_t id = key.id_;
        key = *pasted;
        key.id_ = id;
        view = key.get_current_view_control();
    }
    if (view)
        view->apply_calibration(p->get_parent_world_matrix(true));
    if (auto* proj = dynamic_cast<projector*>(p))
        proj->take_key_view();
}

} // namespace kesa::sg
