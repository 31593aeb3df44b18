// The elements of the primitives that look at the scene: `<virtual_camera>`
// and `<projector>` (projectors, cameras and moving lights), the latter with
// its projector-array record `<da>` and its format version.
#include <istream>
#include <ostream>

#include "kesa/sg/animation_keys.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/sg_nested_xml.h"
#include "kesa/xml_token_stream.h"

namespace kesa::sg {

namespace {

constexpr const char* camera_source = "kesa/sg/virtual_camera_impl";
constexpr const char* projector_source = "kesa/sg/projector_impl";

// The format version the projector writer writes.
constexpr std::int32_t projector_version = 3;

void load_array_record(std::istream& is, virtual_camera& c)
{
    xml_utils::token_reader r(is, "kesa/sg/primitive_data");
    if (!r.open("<da>"))
        return;
    while (r.next("</da>")) {
        const std::string& t = r.token();
        if (t == "<aw>")
            r.value(c.aw_, "</aw>", __LINE__);
        else if (t == "<ah>")
            r.value(c.ah_, "</ah>", __LINE__);
        else if (t == "<ad>")
            r.value(c.ad_, "</ad>", __LINE__);
        else if (t == "<awo>")
            r.value(c.awo_, "</awo>", __LINE__);
        else if (t == "<aho>")
            r.value(c.aho_, "</aho>", __LINE__);
        else if (t == "<atl>")
            r.value(c.atl_, "</atl>", __LINE__);
        else if (t == "<alt>")
            r.value(c.alt_, "</alt>", __LINE__);
    }
    r.check("</da>", __LINE__);
}

} // namespace

// ---------------------------------------------------------------- camera

void virtual_camera::write_camera_fields(xml_utils::token_writer& w, bool with_children)
{
    w.put("<vc_object>\n");
    primitive::save(w.stream(), with_children);
    w.put("</vc_object>\n<vc_view_control>\n");
    save_view_control(w.stream(), vc_view_control_);
    w.put("</vc_view_control>\n<linked_camera_data_id>\n");
    w.number(static_cast<std::int64_t>(linked_camera_data_id_)).put("</linked_camera_data_id>\n");
    w.value("enable_shading", enable_shading_);
    w.open_line("projection_color").number(projection_color_[0]).put(' ').number(projection_color_[1]);
    w.put(' ').number(projection_color_[2]).close_line("projection_color");
    w.value("texture_projection_mix", texture_projection_mix_);
    w.value("texture_colorize", texture_colorize_);
    w.value("enable_shadow_map", enable_shadow_map_);
    w.value("shadow_map_resolution", shadow_map_resolution_);
    w.value("shadow_map_z_offset", shadow_map_z_offset_);
    w.value("beam_opacity", beam_opacity_);
    w.value("beam_noise_scale", beam_noise_scale_);
    w.value("portal_density", portal_density_);
    w.value("portal_intensity", portal_intensity_);
    w.value("projector_power", projector_power_);
    w.value("projector_resolution", projector_resolution_);
    w.value("blend_channel", blend_channel_);
    w.value("light_channel", light_channel_);
}

bool virtual_camera::read_camera_field(xml_utils::token_reader& r)
{
    const std::string& t = r.token();
    std::istream& is = r.stream();
    if (t == "<vc_object>") {
        primitive::load(is);
        r.expect("</vc_object>", __LINE__);
    } else if (t == "<vc_view_control>") {
        load_view_control(is, vc_view_control_);
        r.expect("</vc_view_control>", __LINE__);
    } else if (t == "<linked_camera_data_id>") {
        r.value(linked_camera_data_id_, "</linked_camera_data_id>", __LINE__);
    } else if (t == "<enable_shading>") {
        r.value(enable_shading_, "</enable_shading>", __LINE__);
    } else if (t == "<enable_shadow_map>") {
        r.value(enable_shadow_map_, "</enable_shadow_map>", __LINE__);
    } else if (t == "<projection_color>") {
        vec3 c;
        if (r.read(c))
            projection_color_ = {c[0], c[1], c[2], projection_color_[3]};
        r.expect("</projection_color>", __LINE__);
    } else if (t == "<texture_projection_mix>") {
        r.value(texture_projection_mix_, "</texture_projection_mix>", __LINE__);
    } else if (t == "<texture_colorize>") {
        r.value(texture_colorize_, "</texture_colorize>", __LINE__);
    } else if (t == "<shadow_map_z_offset>") {
        r.value(shadow_map_z_offset_, "</shadow_map_z_offset>", __LINE__);
    } else if (t == "<beam_opacity>") {
        r.value(beam_opacity_, "</beam_opacity>", __LINE__);
    } else if (t == "<beam_noise_scale>") {
        r.value(beam_noise_scale_, "</beam_noise_scale>", __LINE__);
    } else if (t == "<portal_density>") {
        r.value(portal_density_, "</portal_density>", __LINE__);
    } else if (t == "<portal_intensity>") {
        r.value(portal_intensity_, "</portal_intensity>", __LINE__);
    } else if (t == "<projector_power>") {
        r.value(projector_power_, "</projector_power>", __LINE__);
    } else if (t == "<shadow_map_resolution>") {
        r.value(shadow_map_resolution_, "</shadow_map_resolution>", __LINE__);
    } else if (t == "<projector_resolution>") {
        r.value(projector_resolution_, "</projector_resolution>", __LINE__);
    } else if (t == "<blend_channel>") {
        r.value(blend_channel_, "</blend_channel>", __LINE__);
    } else if (t == "<light_channel>") {
        r.value(light_channel_, "</light_channel>", __LINE__);
    } else {
        return false;
    }
    return true;
}

void virtual_camera::load(std::istream& is)
{
    xml_utils::token_reader r(is, camera_source);
    if (!r.open("<virtual_camera>"))
        return;
    while (r.next("</virtual_camera>"))
        read_camera_field(r);
    r.check("</virtual_camera>", __LINE__);
}

void virtual_camera::save(std::ostream& os, bool with_children)
{
    xml_utils::token_writer w(os);
    w.put("<virtual_camera>\n");
    write_camera_fields(w, with_children);
    w.put("\n</virtual_camera>\n");
}

// ---------------------------------------------------------------- projector

void projector::save(std::ostream& os, bool with_children)
{
    xml_utils::token_writer w(os);
    w.put("<projector>\n");
    write_camera_fields(w, with_children);
    w.value("type", projector_type_);
    w.value("calib_view", calib_view_);
    w.value("view_flip", view_flip_);
    w.value("view_rotation", view_rotation_);
    w.value("brightness", brightness_);
    w.value("contrast", contrast_);
    w.value("mlvi", mlvi_);
    w.value("mlf", mlf_);
    w.value("mlgi", mlgi_);
    w.value("mlgs", mlgs_);
    w.value("ml_iris", ml_iris_);
    w.text("bmn", device_model_.model_name);
    w.put("<pda>\n<da>\n");
    w.value("aw", aw_).value("ah", ah_).value("awo", awo_).value("aho", aho_).value("atl", atl_);
    w.value("ad", ad_).value("alt", alt_);
    w.put("</da>\n</pda>\n<version>\n").number(static_cast<std::int64_t>(projector_version));
    w.put("</version>\n\n</projector>\n");
}

void projector::load(std::istream& is)
{
    xml_utils::token_reader r(is, projector_source);
    if (!r.open("<projector>"))
        return;
    std::int32_t version = 1;
    while (r.next("</projector>")) {
        if (read_camera_field(r))
            continue;
        const std::string& t = r.token();
        if (t == "<cam_mode>") {
            bool camera = false;
            if (r.value(camera, "</cam_mode>", __LINE__))
                projector_type_ = camera ? camera_type : projector_type;
        } else if (t == "<type>") {
            // Only the kinds this class serves; another number keeps the kind.
            std::int32_t kind = projector_type_;
            if (r.value(kind, "</type>", __LINE__))
                set_projector_type(kind);
        } else if (t == "<calib_view>") {
            r.value(calib_view_, "</calib_view>", __LINE__);
        } else if (t == "<view_flip>") {
            r.value(view_flip_, "</view_flip>", __LINE__);
        } else if (t == "<view_rotation>") {
            r.value(view_rotation_, "</view_rotation>", __LINE__);
        } else if (t == "<mlgi>") {
            r.value(mlgi_, "</mlgi>", __LINE__);
        } else if (t == "<brightness>") {
            r.value(brightness_, "</brightness>", __LINE__);
        } else if (t == "<contrast>") {
            r.value(contrast_, "</contrast>", __LINE__);
        } else if (t == "<mlf>") {
            r.value(mlf_, "</mlf>", __LINE__);
        } else if (t == "<mlvi>") {
            r.value(mlvi_, "</mlvi>", __LINE__);
        } else if (t == "<mlgs>") {
            r.value(mlgs_, "</mlgs>", __LINE__);
        } else if (t == "<ml_iris>") {
            r.value(ml_iris_, "</ml_iris>", __LINE__);
        } else if (t == "<bmn>") {
            // An empty name leaves the model as it is.
            std::string name;
            r.text(name, "</bmn>", {}, __LINE__);
            if (!name.empty())
                device_model_ = find_device_model(-1, name);
        } else if (t == "<pda>") {
            load_array_record(is, *this);
            r.expect("</pda>", __LINE__);
        } else if (t == "<version>") {
            r.value(version, "</version>", __LINE__);
        }
    }

    if (version <= 1)
        set_ipt(true);
    if (version <= 2) {
        const affine3x4 parent = get_parent_world_matrix(true);
        for (const auto& key : state_keys_.keys_)
            if (auto* pak = dynamic_cast<projector_animation_key*>(key.get()))
                for (view_control& view : pak->view_controls_)
                    view.apply_calibration(parent);
        vc_view_control_.apply_calibration(parent);
    }
    r.check("</projector>", __LINE__);
}

} // namespace kesa::sg
