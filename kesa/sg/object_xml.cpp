// The elements of objects (`<object_2>`, and the older `<object>` that holds
// base and object fields side by side), null primitives and volumetric
// models, each wrapping the base element of the primitive.
#include <istream>
#include <ostream>
#include <string_view>
#include <unordered_map>

#include "kesa/sg/null_primitive.h"
#include "kesa/sg/object.h"
#include "kesa/sg/sg_nested_xml.h"
#include "kesa/sg/volumetric_model.h"
#include "kesa/xml_token_stream.h"

namespace kesa::sg {

namespace {

constexpr const char* object_source = "kesa/sg/object_impl";

enum class object_field {
    obj_prim,
    blending_threshold,
    blending_transition_time,
    blending_transition_threshold,
    blend_mode,
    ignore_blending,
    normal_based_blending,
    normal_culling,
    normal_invert,
    swap_zy,
    tex_repeat,
    shadow_check,
    center_pivot,
    splitting,
    comp_blend_mode,
    convergence,
    calibration_texture_name,
    display_mode,
    hierarchy_mode,
    preview_transformation,
    display_bbox,
    led_panels_count,
    led_panels_res,
    use_led_panels_res,
    soft_edge_u,
    soft_edge_v,
    use_blending,
    blender,
    blocker,
    use_alpha,
    display_calibration_texture,
    tracking_anchors,
};

const std::unordered_map<std::string_view, object_field>& object_tags()
{
    static const std::unordered_map<std::string_view, object_field> tags{
        {"<obj_prim>", object_field::obj_prim},
        {"<blending_threshold>", object_field::blending_threshold},
        {"<blending_transition_time>", object_field::blending_transition_time},
        {"<blending_transition_threshold>", object_field::blending_transition_threshold},
        {"<blend_mode>", object_field::blend_mode},
        {"<ignore_blending>", object_field::ignore_blending},
        {"<normal_based_blending>", object_field::normal_based_blending},
        {"<normal_culling>", object_field::normal_culling},
        {"<normal_invert>", object_field::normal_invert},
        {"<swap_zy>", object_field::swap_zy},
        {"<tex_repeat>", object_field::tex_repeat},
        {"<shadow_check>", object_field::shadow_check},
        {"<center_pivot>", object_field::center_pivot},
        {"<splitting>", object_field::splitting},
        {"<comp_blend_mode>", object_field::comp_blend_mode},
        {"<convergence>", object_field::convergence},
        {"<calibration_texture_name>", object_field::calibration_texture_name},
        {"<display_mode>", object_field::display_mode},
        {"<hierarchy_mode>", object_field::hierarchy_mode},
        {"<preview_transformation>", object_field::preview_transformation},
        {"<display_bbox>", object_field::display_bbox},
        {"<led_panels_count>", object_field::led_panels_count},
        {"<led_panels_res>", object_field::led_panels_res},
        {"<use_led_panels_res>", object_field::use_led_panels_res},
        {"<soft_edge_u>", object_field::soft_edge_u},
        {"<soft_edge_v>", object_field::soft_edge_v},
        {"<use_blending>", object_field::use_blending},
        {"<blender>", object_field::blender},
        {"<blocker>", object_field::blocker},
        {"<use_alpha>", object_field::use_alpha},
        {"<display_calibration_texture>", object_field::display_calibration_texture},
        {"<tracking_anchors>", object_field::tracking_anchors},
    };
    return tags;
}

// The fields the older `<object>` element may carry: these object fields,
// next to the base fields.
bool older_object_field(object_field f)
{
    switch (f) {
    case object_field::obj_prim:
    case object_field::blend_mode:
    case object_field::swap_zy:
    case object_field::tex_repeat:
    case object_field::shadow_check:
    case object_field::preview_transformation:
    case object_field::display_bbox:
    case object_field::led_panels_count:
    case object_field::led_panels_res:
    case object_field::use_led_panels_res:
        return false;
    default:
        return true;
    }
}

// The base fields the older `<object>` element may carry.
bool older_base_tag(std::string_view tag)
{
    static constexpr std::string_view tags[] = {
        "<model_name>", "<label>", "<init_pose>", "<pose_matrix>", "<translation_abs>", "<scale_abs>",
        "<rotation_abs>", "<tex_transfer_start>", "<tex_transfer_end>", "<opacity>", "<silhouette_opacity>", "<id>",
        "<normalize_tex>", "<silh_aa>", "<soft_silhouette_enable>", "<soft_silhouette_interior_width>",
        "<soft_silhouette_exterior_width>", "<model_culling>", "<front_face_culling>", "<automation_data>",
    };
    for (std::string_view t : tags)
        if (t == tag)
            return true;
    return false;
}

std::string closing_of(std::string_view open)
{
    std::string close = "</";
    close.append(open.substr(1));
    return close;
}

} // namespace

bool object::read_object_field(xml_utils::token_reader& r, bool older)
{
    const auto& tags = object_tags();
    const auto it = tags.find(r.token());
    if (it == tags.end() || (older && !older_object_field(it->second)))
        return false;
    const std::string close = closing_of(r.token());
    switch (it->second) {
    case object_field::obj_prim:
        primitive::load(r.stream());
        r.expect(close, __LINE__);
        break;
    case object_field::blending_threshold: r.value(blending_threshold_, close, __LINE__); break;
    case object_field::blending_transition_time: r.value(blending_transition_time_, close, __LINE__); break;
    case object_field::blending_transition_threshold:
        r.value(blending_transition_threshold_, close, __LINE__);
        break;
    case object_field::blend_mode: r.value(blend_mode_, close, __LINE__); break;
    case object_field::ignore_blending: r.value(ignore_blending_, close, __LINE__); break;
    case object_field::normal_based_blending: r.value(normal_based_blending_, close, __LINE__); break;
    case object_field::normal_culling: r.value(normal_culling_, close, __LINE__); break;
    case object_field::normal_invert: r.value(normal_invert_, close, __LINE__); break;
    case object_field::swap_zy: r.value(swap_zy_, close, __LINE__); break;
    case object_field::tex_repeat: r.value(tex_repeat_, close, __LINE__); break;
    case object_field::shadow_check: r.value(shadow_check_, close, __LINE__); break;
    case object_field::center_pivot: r.value(center_pivot_, close, __LINE__); break;
    case object_field::splitting: r.value(splitting_, close, __LINE__); break;
    case object_field::comp_blend_mode: r.value(comp_blend_mode_, close, __LINE__); break;
    case object_field::convergence: r.value(convergence_, close, __LINE__); break;
    case object_field::calibration_texture_name: {
        std::string name;
        r.text(name, close, "default", __LINE__);
        set_calibration_texture_name(name);
        break;
    }
    case object_field::display_mode: r.value(display_mode_, close, __LINE__); break;
    case object_field::hierarchy_mode: {
        std::int32_t mode = hierarchy_mode_;
        if (r.value(mode, close, __LINE__))
            set_hierarchy_mode(mode, false);
        break;
    }
    case object_field::preview_transformation: r.value(preview_transformation_, close, __LINE__); break;
    case object_field::display_bbox: r.value(display_bbox_, close, __LINE__); break;
    case object_field::led_panels_count:
    case object_field::led_panels_res: {
        auto& target = it->second == object_field::led_panels_count ? led_panels_count_ : led_panels_res_;
        r.value(target, close, __LINE__);
        break;
    }
    case object_field::use_led_panels_res: r.value(use_led_panels_res_, close, __LINE__); break;
    case object_field::soft_edge_u:
    case object_field::soft_edge_v: {
        double dropped = 0.0;
        r.value(dropped, close, __LINE__);
        break;
    }
    case object_field::use_blending:
    case object_field::blender:
    case object_field::blocker: {
        bool v = false;
        if (r.value(v, close, __LINE__) && v)
            blend_mode_ = it->second == object_field::use_blending ? 0 : it->second == object_field::blender ? 2 : 3;
        break;
    }
    case object_field::use_alpha: {
        bool v = false;
        if (r.value(v, close, __LINE__))
            set_use_alpha(v);
        break;
    }
    case object_field::display_calibration_texture: {
        bool v = false;
        if (r.value(v, close, __LINE__))
            display_mode_ = v ? 1 : 0;
        break;
    }
    case object_field::tracking_anchors: {
        // Read and dropped: the count drives the loop only while the
        // stream is good and sizes nothing.
        std::int32_t count = 0;
        if (r.read(count)) {
            vec3 anchor;
            for (std::int32_t i = 0; i < count && r.read(anchor); ++i) {
            }
        }
        r.expect(close, __LINE__);
        break;
    }
    }
    return true;
}

void object::load(std::istream& is)
{
    xml_utils::token_reader r(is, object_source);
    const int form = r.open("<object_2>", "<object>");
    if (form == 0)
        return;
    if (form == 1) {
        while (r.next("</object_2>"))
            read_object_field(r, false);
        r.check("</object_2>", __LINE__);
        return;
    }
    read_older_object(r);
}

void object::read_older_object(xml_utils::token_reader& r)
{
    // The older element: base fields as the base reader takes them (the
    // model name "Plan 3D" kept), without resetting lists or children.
    std::int32_t id_version = 0;
    while (r.next("</object>")) {
        if (read_object_field(r, true))
            continue;
        if (older_base_tag(r.token()))
            read_base_field(r, id_version, true);
    }
    r.check("</object>", __LINE__);
}

void object::save(std::ostream& os, bool with_children)
{
    xml_utils::token_writer w(os);
    w.put("<object_2>\n<obj_prim>\n");
    primitive::save(w.stream(), with_children);
    w.put("</obj_prim>\n");
    w.value("blending_threshold", blending_threshold_);
    w.value("blending_transition_time", blending_transition_time_);
    w.value("blending_transition_threshold", blending_transition_threshold_);
    w.value("blend_mode", blend_mode_);
    w.value("ignore_blending", ignore_blending_);
    w.value("normal_based_blending", normal_based_blending_);
    w.value("normal_culling", normal_culling_);
    w.value("normal_invert", normal_invert_);
    w.value("swap_zy", swap_zy_);
    w.value("tex_repeat", tex_repeat_);
    w.value("shadow_check", shadow_check_);
    w.value("center_pivot", center_pivot_);
    w.value("splitting", splitting_);
    w.value("comp_blend_mode", comp_blend_mode_);
    w.value("convergence", convergence_);
    w.text("calibration_texture_name", calibration_texture_name_);
    w.value("display_mode", display_mode_);
    w.value("hierarchy_mode", hierarchy_mode_);
    w.value("preview_transformation", preview_transformation_);
    w.value("display_bbox", display_bbox_);
    w.value("led_panels_count", led_panels_count_);
    w.value("led_panels_res", led_panels_res_);
    w.value("use_led_panels_res", use_led_panels_res_);
    w.put("\n</object_2>\n");
}

void object::set_calibration_texture_name(const std::string& name)
{
    if (&name != &calibration_texture_name_)
        calibration_texture_name_ = name;
}

void object::set_use_alpha(bool use_alpha)
{
    if (!use_alpha)
        comp_blend_mode_ = 0;
    else if (comp_blend_mode_ == 0)
        comp_blend_mode_ = 1;
}

void object::set_hierarchy_mode(std::int32_t mode, bool propagate)
{
    hierarchy_mode_ = mode;
    if (!propagate)
        return;
    const std::int32_t below = mode == 1 || mode == 2 ? 2 : 0;
    const std::vector<primitive*> nodes = get_descendants();
    for (primitive* p : nodes)
        if (auto* o = dynamic_cast<object*>(p))
            o->set_hierarchy_mode(below, false);
}

// ---------------------------------------------------------------- null

namespace {

// A kind's element whose child `wrapper` holds the base element; `other`
// reads the kind's further children (the token names them).
template <class F>
void read_wrapped_base(primitive& p, std::istream& is, const char* source, std::string_view open,
                       std::string_view close, std::string_view wrapper, std::string_view wrapper_close, F&& other)
{
    xml_utils::token_reader r(is, source);
    if (!r.open(open))
        return;
    while (r.next(close)) {
        if (r.token() == wrapper) {
            p.primitive::load(is);
            r.expect(wrapper_close, __LINE__);
        } else {
            other(r);
        }
    }
    r.check(close, __LINE__);
}

} // namespace

void null_primitive::load(std::istream& is)
{
    read_wrapped_base(*this, is, "kesa/sg/null_primitive_impl", "<null_primitive>", "</null_primitive>", "<base>",
                      "</base>", [&](xml_utils::token_reader& r) {
                          if (r.token() == "<lt_id>")
                              r.value(lt_id_, "</lt_id>", __LINE__);
                      });
}

void null_primitive::save(std::ostream& os, bool with_children)
{
    xml_utils::token_writer w(os);
    w.put("<null_primitive>\n<base>\n");
    primitive::save(w.stream(), with_children);
    w.put("</base>\n");
    w.value("lt_id", lt_id_);
    w.put("\n</null_primitive>\n");
}

// ---------------------------------------------------------------- volumetric

void volumetric_model::load(std::istream& is)
{
    read_wrapped_base(*this, is, "kesa/sg/volumetric_model_impl", "<volumetric_model>", "</volumetric_model>",
                      "<vol_object>", "</vol_object>", [](xml_utils::token_reader&) {});
}

void volumetric_model::save(std::ostream& os, bool with_children)
{
    xml_utils::token_writer w(os);
    w.put("<volumetric_model>\n<vol_object>\n");
    primitive::save(w.stream(), with_children);
    w.put("</vol_object>\n\n</volumetric_model>\n");
}

} // namespace kesa::sg
