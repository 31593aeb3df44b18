// The base element `<primitive>` of every primitive: its fields, lists and
// children, read and written in the stream form of tag-per-line XML.
#include <istream>
#include <ostream>
#include <string_view>
#include <unordered_map>

#include "kesa/log_stream.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/primitive_data_xml.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_nested_xml.h"
#include "kesa/xml_token_stream.h"

namespace kesa::sg {

namespace {

constexpr const char* source = "kesa/sg/primitive_impl";

enum class field {
    model_name,
    label,
    init_pose,
    pose_matrix,
    transformation_freeze,
    translation_abs,
    scale_abs,
    rotation_abs,
    axis_rotation,
    axis_rotation_angle,
    scale_freeze,
    tco,
    translation_offset,
    rotation_offset,
    rotation_angle_offset,
    tex_transfer_start,
    tex_transfer_end,
    opacity,
    silhouette_opacity,
    silhouette_pj_size,
    max_speed_t,
    max_acc_t,
    max_speed_r,
    max_acc_r,
    max_speed_s,
    max_acc_s,
    v_radius,
    v_sigma,
    v_gauss_norm,
    v_fade_time,
    v_max_passive_distance,
    v_max_track,
    v_tracking,
    id,
    normalize_tex,
    fade_bbox,
    silh_aa,
    soft_silhouette_enable,
    soft_silhouette_interior_width,
    soft_silhouette_exterior_width,
    model_culling,
    front_face_culling,
    sel,
    sel_anim,
    rse,
    ipt,
    id_version,
    pix_res,
    scale_locked,
    resolution_aspect_ratio_locked,
    smd,
    adl_iter,
    automation_data,
    current_ad_id,
    sel_vertex_index,
    vertex_info_list,
    ps_item,
    ps_item_v2,
    ucsx,
    ucsy,
    csbbti,
    csbbm,
    csbbo,
    primitive_pski,
    ambiant_c,
    diffuse_c,
    specular_c,
    specular_decay,
    children,
    children_collapsed,
};

const std::unordered_map<std::string_view, field>& field_tags()
{
    static const std::unordered_map<std::string_view, field> tags{
        {"<model_name>", field::model_name},
        {"<label>", field::label},
        {"<init_pose>", field::init_pose},
        {"<pose_matrix>", field::pose_matrix},
        {"<transformation_freeze>", field::transformation_freeze},
        {"<translation_abs>", field::translation_abs},
        {"<scale_abs>", field::scale_abs},
        {"<rotation_abs>", field::rotation_abs},
        {"<axis_rotation>", field::axis_rotation},
        {"<axis_rotation_angle>", field::axis_rotation_angle},
        {"<scale_freeze>", field::scale_freeze},
        {"<tco>", field::tco},
        {"<translation_offset>", field::translation_offset},
        {"<rotation_offset>", field::rotation_offset},
        {"<rotation_angle_offset>", field::rotation_angle_offset},
        {"<tex_transfer_start>", field::tex_transfer_start},
        {"<tex_transfer_end>", field::tex_transfer_end},
        {"<opacity>", field::opacity},
        {"<silhouette_opacity>", field::silhouette_opacity},
        {"<silhouette_pj_size>", field::silhouette_pj_size},
        {"<max_speed_t>", field::max_speed_t},
        {"<max_acc_t>", field::max_acc_t},
        {"<max_speed_r>", field::max_speed_r},
        {"<max_acc_r>", field::max_acc_r},
        {"<max_speed_s>", field::max_speed_s},
        {"<max_acc_s>", field::max_acc_s},
        {"<v_radius>", field::v_radius},
        {"<v_sigma>", field::v_sigma},
        {"<v_gauss_norm>", field::v_gauss_norm},
        {"<v_fade_time>", field::v_fade_time},
        {"<v_max_passive_distance>", field::v_max_passive_distance},
        {"<v_max_track>", field::v_max_track},
        {"<v_tracking>", field::v_tracking},
        {"<id>", field::id},
        {"<normalize_tex>", field::normalize_tex},
        {"<fade_bbox>", field::fade_bbox},
        {"<silh_aa>", field::silh_aa},
        {"<soft_silhouette_enable>", field::soft_silhouette_enable},
        {"<soft_silhouette_interior_width>", field::soft_silhouette_interior_width},
        {"<soft_silhouette_exterior_width>", field::soft_silhouette_exterior_width},
        {"<model_culling>", field::model_culling},
        {"<front_face_culling>", field::front_face_culling},
        {"<sel>", field::sel},
        {"<sel_anim>", field::sel_anim},
        {"<rse>", field::rse},
        {"<ipt>", field::ipt},
        {"<id_version>", field::id_version},
        {"<pix_res>", field::pix_res},
        {"<scale_locked>", field::scale_locked},
        {"<resolution_aspect_ratio_locked>", field::resolution_aspect_ratio_locked},
        {"<smd>", field::smd},
        {"<adl_iter>", field::adl_iter},
        {"<automation_data>", field::automation_data},
        {"<current_ad_id>", field::current_ad_id},
        {"<sel_vertex_index>", field::sel_vertex_index},
        {"<vertex_info_list>", field::vertex_info_list},
        {"<ps_item>", field::ps_item},
        {"<ps_item_v2>", field::ps_item_v2},
        {"<ucsx>", field::ucsx},
        {"<ucsy>", field::ucsy},
        {"<csbbti>", field::csbbti},
        {"<csbbm>", field::csbbm},
        {"<csbbo>", field::csbbo},
        {"<primitive_pski>", field::primitive_pski},
        {"<ambiant_c>", field::ambiant_c},
        {"<diffuse_c>", field::diffuse_c},
        {"<specular_c>", field::specular_c},
        {"<specular_decay>", field::specular_decay},
        {"<children>", field::children},
        {"<children_collapsed>", field::children_collapsed},
    };
    return tags;
}

// "<x>" -> "</x>".
std::string closing_of(std::string_view open)
{
    std::string close = "</";
    close.append(open.substr(1));
    return close;
}

} // namespace

void skip_data(xml_utils::token_reader& r)
{
    int depth = 1;
    while (r.good()) {
        const std::string& t = r.read_token();
        if (t == "<data>")
            ++depth;
        else if (t == "</data>" && --depth == 0)
            return;
    }
}

std::istream& primitive::load_into(std::istream& is, primitive& p)
{
    p.load(is);
    return is;
}

void primitive::load(std::istream& is)
{
    xml_utils::token_reader r(is, source);
    if (!r.open("<primitive>", "<object>"))
        return;
    xml_utils::nesting_guard nesting;

    ps_items_.clear();
    selected_ps_item_ = -1;
    automation_data_.clear();
    clear_children();
    vertex_edited_ = false;
    std::int32_t id_version = 0;

    while (r.next("</primitive>", "</object>"))
        read_base_field(r, id_version, false);
    r.check_either("</primitive>", "</object>", __LINE__);
    if (id_version > 1)
        log_warning() << "primitive::load() : Invalid Light Tracker ID version.";
    invalidate_caches();
}

bool primitive::read_base_field(xml_utils::token_reader& r, std::int32_t& id_version, bool older)
{
    std::istream& is = r.stream();
    const auto& tags = field_tags();
    const auto it = tags.find(r.token());
    if (it == tags.end())
        return false;
    const std::string close = closing_of(r.token());
    auto as_double = [&](auto&& apply) {
        double v = 0.0;
        if (r.value(v, close, __LINE__))
            apply(v);
    };
    auto as_vec3 = [&](auto&& apply) {
        vec3 v;
        if (r.value(v, close, __LINE__))
            apply(v);
    };
    switch (it->second) {
    case field::model_name: {
        std::string name;
        r.text(name, close, "", __LINE__);
        if (name == "Plan 3D" && !older)
            name = "Plane";
        set_model_name(name, false);
        break;
    }
    case field::label:
        r.text(label_, close, "", __LINE__);
        invalidate_caches();
        break;
    case field::init_pose: {
        affine3x4 m = init_pose_;
        if (r.value(m, close, __LINE__))
            set_init_pose(m);
        break;
    }
    case field::pose_matrix: {
        affine3x4 m = pose_matrix_;
        if (r.value(m, close, __LINE__))
            set_pose_matrix(m);
        break;
    }
    case field::transformation_freeze: r.value(transformation_freeze_, close, __LINE__); break;
    case field::translation_abs: as_vec3([&](const vec3& v) { set_translation_abs(v, false); }); break;
    case field::scale_abs: as_vec3([&](const vec3& v) { set_scale_abs(v, false); }); break;
    case field::rotation_abs: as_vec3([&](const vec3& v) { set_rotation_abs(v, false); }); break;
    case field::axis_rotation: as_vec3([&](const vec3& v) { set_axis_rotation(v); }); break;
    case field::axis_rotation_angle: as_double([&](double v) { set_axis_rotation_angle(v, false); }); break;
    case field::scale_freeze: r.value(scale_freeze_, close, __LINE__); break;
    case field::tco: r.value(tco_, close, __LINE__); break;
    case field::translation_offset: as_vec3([&](const vec3& v) { set_translation_offset(v); }); break;
    case field::rotation_offset: as_vec3([&](const vec3& v) { set_rotation_offset(v); }); break;
    case field::rotation_angle_offset: r.value(rotation_angle_offset_, close, __LINE__); break;
    case field::tex_transfer_start: {
        vec2 v;
        if (r.value(v, close, __LINE__))
            set_tex_transfer_start(v);
        break;
    }
    case field::tex_transfer_end: {
        vec2 v;
        if (r.value(v, close, __LINE__))
            set_tex_transfer_end(v);
        break;
    }
    case field::opacity: as_double([&](double v) { set_opacity(v, false); }); break;
    case field::silhouette_opacity: as_double([&](double v) { set_silhouette_opacity(v); }); break;
    case field::silhouette_pj_size: as_double([&](double v) { set_silhouette_pj_size(v); }); break;
    case field::max_speed_t: as_double([&](double v) { set_max_speed_t(v); }); break;
    case field::max_acc_t: as_double([&](double v) { set_max_acc_t(v); }); break;
    case field::max_speed_r: as_double([&](double v) { set_max_speed_r(v); }); break;
    case field::max_acc_r: as_double([&](double v) { set_max_acc_r(v); }); break;
    case field::max_speed_s: as_double([&](double v) { set_max_speed_s(v); }); break;
    case field::max_acc_s: as_double([&](double v) { set_max_acc_s(v); }); break;
    case field::v_radius: r.value(v_radius_, close, __LINE__); break;
    case field::v_sigma: r.value(v_sigma_, close, __LINE__); break;
    case field::v_gauss_norm: as_double([&](double v) { set_v_gauss_norm(v); }); break;
    case field::v_fade_time: as_double([&](double v) { set_v_fade_time(v); }); break;
    case field::v_max_passive_distance: r.value(v_max_passive_distance_, close, __LINE__); break;
    case field::v_max_track: r.value(v_max_track_, close, __LINE__); break;
    case field::v_tracking: {
        bool v = v_tracking_;
        if (r.value(v, close, __LINE__))
            set_v_tracking(v);
        break;
    }
    case field::id:
        r.value(id_, close, __LINE__);
        invalidate_caches();
        break;
    case field::normalize_tex: r.value(normalize_tex_, close, __LINE__); break;
    case field::fade_bbox: r.value(fade_bbox_, close, __LINE__); break;
    case field::silh_aa: r.value(silh_aa_, close, __LINE__); break;
    case field::soft_silhouette_enable: r.value(soft_silhouette_enable_, close, __LINE__); break;
    case field::soft_silhouette_interior_width: r.value(soft_silhouette_interior_width_, close, __LINE__); break;
    case field::soft_silhouette_exterior_width: r.value(soft_silhouette_exterior_width_, close, __LINE__); break;
    case field::model_culling: r.value(model_culling_, close, __LINE__); break;
    case field::front_face_culling: r.value(front_face_culling_, close, __LINE__); break;
    case field::sel: r.value(sel_, close, __LINE__); break;
    case field::sel_anim: r.value(sel_anim_, close, __LINE__); break;
    case field::rse: r.value(rse_, close, __LINE__); break;
    case field::ipt: r.value(ipt_, close, __LINE__); break;
    case field::id_version: r.value(id_version, close, __LINE__); break;
    case field::pix_res: r.value(pix_res_, close, __LINE__); break;
    case field::scale_locked: r.value(scale_locked_, close, __LINE__); break;
    case field::resolution_aspect_ratio_locked:
        r.value(resolution_aspect_ratio_locked_, close, __LINE__);
        break;
    case field::smd: r.text(smd_, close, "", __LINE__); break;
    case field::adl_iter: {
        kesa::sg::automation_data record;
        load_automation_data(is, record);
        automation_data_.push_back(record);
        r.expect(close, __LINE__);
        break;
    }
    case field::automation_data:
        // The older single binding: this tag wraps one whole element.
        if (automation_data_.empty())
            add_default_automation_data();
        load_automation_data(is, automation_data_[0]);
        r.expect(close, __LINE__);
        break;
    case field::current_ad_id: r.value(current_ad_id_, close, __LINE__); break;
    case field::sel_vertex_index: r.value(sel_vertex_index_, close, __LINE__); break;
    case field::vertex_info_list:
        vertex_info_list_.clear();
        vertex_edited_ = true;
        vertex_list_changed_ = true;
        while (r.next(close)) {
            if (r.token() != "<vil_iter>")
                continue;
            vertex_info record;
            read_vi(is, record);
            vertex_info_list_.push_back(std::move(record));
            r.expect("</vil_iter>", __LINE__);
        }
        r.check(close, __LINE__);
        break;
    case field::ps_item: as_vec3([&](const vec3& v) { ps_items_.emplace_back(-1, v); }); break;
    case field::ps_item_v2: {
        std::int32_t sensor = -1;
        vec3 v;
        if (r.read(sensor) && r.read(v))
            ps_items_.emplace_back(id_version == 0 ? -1 : sensor, v);
        r.expect(close, __LINE__);
        break;
    }
    case field::ucsx: r.value(ucsx_, close, __LINE__); break;
    case field::ucsy: r.value(ucsy_, close, __LINE__); break;
    case field::csbbti: r.value(csbbti_, close, __LINE__); break;
    case field::csbbm:
        read_quad(is, csbbm_);
        r.expect(close, __LINE__);
        break;
    case field::csbbo: r.value(csbbo_, close, __LINE__); break;
    case field::primitive_pski:
        load_pski(is, state_keys_);
        r.expect(close, __LINE__);
        break;
    case field::ambiant_c: r.value(ambiant_c_, close, __LINE__); break;
    case field::diffuse_c: r.value(diffuse_c_, close, __LINE__); break;
    case field::specular_c: r.value(specular_c_, close, __LINE__); break;
    case field::specular_decay: r.value(specular_decay_, close, __LINE__); break;
    case field::children: {
        if (!r.good()) {
            r.check(close, __LINE__);
            break;
        }
        while (r.next(close)) {
            if (r.token() != "<child_iter>")
                continue;
            std::int32_t key = 0;
            std::int32_t type = 0;
            while (r.next("</child_iter>")) {
                if (r.token() == "<key>") {
                    r.value(key, "</key>", __LINE__);
                } else if (r.token() == "<type>") {
                    r.value(type, "</type>", __LINE__);
                } else if (r.token() == "<data>") {
                    if (!xml_utils::nesting_guard::room_for_child("primitive::load")) {
                        skip_data(r);
                        continue;
                    }
                    if (auto child = scene_graph::create_primitive(static_cast<std::uint32_t>(type), "")) {
                        child->load(is);
                        r.read_token();
                        child->set_id(key);
                        child->invalidate_caches();
                        add_child(std::move(child));
                    }
                    r.check("</data>", __LINE__);
                }
            }
            r.check("</child_iter>", __LINE__);
            if (!r.good())
                break;
        }
        r.check(close, __LINE__);
        break;
    }
    case field::children_collapsed:
        r.value(children_collapsed_, close, __LINE__);
        invalidate_caches();
        break;
    }
    return true;
}

void primitive::save(std::ostream& os, bool with_children)
{
    xml_utils::token_writer w(os);
    w.put("<primitive>\n");
    w.text("model_name", model_name_);
    w.text("label", label_);
    w.value("init_pose", init_pose_);
    w.value("pose_matrix", pose_matrix_);
    w.value("transformation_freeze", transformation_freeze_);
    w.value("translation_abs", translation_abs_);
    w.value("scale_abs", scale_abs_);
    w.value("rotation_abs", rotation_abs_);
    w.value("axis_rotation", axis_rotation_);
    w.value("axis_rotation_angle", axis_rotation_angle_);
    w.value("scale_freeze", scale_freeze_);
    w.value("tco", tco_);
    w.value("translation_offset", translation_offset_);
    w.value("rotation_offset", rotation_offset_);
    w.value("rotation_angle_offset", rotation_angle_offset_);
    w.value("tex_transfer_start", tex_transfer_start_);
    w.value("tex_transfer_end", tex_transfer_end_);
    w.value("opacity", opacity_.value());
    w.value("silhouette_opacity", silhouette_opacity_);
    w.value("silhouette_pj_size", silhouette_pj_size_);
    w.value("max_speed_t", max_speed_t_);
    w.value("max_acc_t", max_acc_t_);
    w.value("max_speed_r", max_speed_r_);
    w.value("max_acc_r", max_acc_r_);
    w.value("max_speed_s", max_speed_s_);
    w.value("max_acc_s", max_acc_s_);
    w.value("v_radius", v_radius_);
    w.value("v_sigma", v_sigma_);
    w.value("v_gauss_norm", v_gauss_norm_);
    w.value("v_fade_time", v_fade_time_);
    w.value("v_max_passive_distance", v_max_passive_distance_);
    w.value("v_max_track", v_max_track_);
    w.value("v_tracking", v_tracking_);
    w.value("id", id_);
    w.value("normalize_tex", normalize_tex_);
    w.value("fade_bbox", fade_bbox_);
    w.value("silh_aa", silh_aa_);
    w.value("soft_silhouette_enable", soft_silhouette_enable_);
    w.value("soft_silhouette_interior_width", soft_silhouette_interior_width_);
    w.value("soft_silhouette_exterior_width", soft_silhouette_exterior_width_);
    w.value("model_culling", model_culling_);
    w.value("front_face_culling", front_face_culling_);
    w.value("sel", sel_);
    w.value("sel_anim", sel_anim_);
    w.value("rse", rse_);
    w.value("ipt", ipt_);
    w.value("id_version", std::int32_t{1});
    w.value("pix_res", pix_res_);
    w.value("scale_locked", scale_locked_);
    w.value("resolution_aspect_ratio_locked", resolution_aspect_ratio_locked_);
    w.text("smd", smd_);
    for (const auto& record : automation_data_) {
        w.put("<adl_iter>\n");
        save_automation_data(w.stream(), record);
        w.put("\n</adl_iter>\n");
    }
    w.value("current_ad_id", current_ad_id_);
    if (vertex_edited_) {
        w.value("sel_vertex_index", sel_vertex_index_);
        w.put("<vertex_info_list>\n");
        for (const auto& record : vertex_info_list_) {
            w.put("<vil_iter>\n");
            write_vi(w, record);
            w.put("\n</vil_iter>\n");
        }
        w.put("</vertex_info_list>\n");
    }
    for (const auto& point : ps_items_) {
        w.put("<ps_item_v2> ").number(static_cast<std::int64_t>(point.id)).put(' ');
        w.numbers(point.position).put("</ps_item_v2>\n");
    }
    w.value("ucsx", ucsx_);
    w.value("ucsy", ucsy_);
    w.value("csbbti", csbbti_);
    w.put("<csbbm>\n");
    write_quad(w, csbbm_);
    w.put("\n</csbbm>\n");
    w.value("csbbo", csbbo_);
    w.put("<primitive_pski>\n");
    save_pski(w.stream(), state_keys_);
    w.put("\n</primitive_pski>\n");
    w.value("ambiant_c", ambiant_c_);
    w.value("diffuse_c", diffuse_c_);
    w.value("specular_c", specular_c_);
    w.value("specular_decay", specular_decay_);
    if (with_children) {
        w.put("<children>\n");
        for (const auto& child : children_) {
            w.put("<child_iter>\n<key> ").number(static_cast<std::int64_t>(child->get_id())).put(" </key>\n");
            w.value("type", child->type());
            w.put("<data>\n");
            child->save(w.stream(), true);
            w.put("\n</data>\n</child_iter>\n");
        }
        w.put("</children>\n");
        w.value("children_collapsed", children_collapsed_);
    }
    w.put("\n</primitive>\n");
}

automation_data* primitive::get_automation_data(int index)
{
    if (index < 0 || index >= static_cast<int>(automation_data_.size()))
        return nullptr;
    return &automation_data_[static_cast<std::size_t>(index)];
}

} // namespace kesa::sg
