// The `<view_control>` element of a camera view, with the older forms that
// stored the eye, the look-at point and the up vector instead of the frame,
// and the view's `<calibration_3d_interface>` element as far as the view's
// calibration record holds its members.
#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "kesa/sg/sg_nested_xml.h"
#include "kesa/sg/view_control.h"
#include "kesa/xml_token_stream.h"

namespace kesa::sg {

namespace {

constexpr const char* view_source = "kesa/sg/view_control";
constexpr const char* calibration_source = "kesa/calibration/calibration_3d_interface";

using xml_utils::token_reader;
using xml_utils::token_writer;

void inline_value(token_writer& w, std::string_view open, double v, std::string_view close)
{
    w.put(open).number(v).put(close);
}

void inline_value(token_writer& w, std::string_view open, std::int64_t v, std::string_view close)
{
    w.put(open).number(v).put(close);
}

void inline_value(token_writer& w, std::string_view open, bool v, std::string_view close)
{
    w.put(open).number(v).put(close);
}

// The rotation that takes (0, 1, 0) onto `up`, by the angle about their
// common normal; the identity when there is none.
matrix3 rotation_onto_up(vec3 up)
{
    up[1] = std::clamp(up[1], -1.0, 1.0);
    const double angle = std::acos(up[1]);
    vec3 n{up[2], 0.0, -up[0]};
    const double length2 = n[0] * n[0] + n[2] * n[2];
    matrix3 r;
    if (!(length2 > 0.0))
        return r;
    const double length = std::sqrt(length2);
    n = vec3{n[0] / length, 0.0, n[2] / length};
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    const double cross[3][3] = {{0.0, -n[2], n[1]}, {n[2], 0.0, -n[0]}, {-n[1], n[0], 0.0}};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            r(i, j) = (i == j ? c : 0.0) + s * cross[i][j] + t * n[i] * n[j];
    return r;
}

} // namespace

void save_view_control(std::ostream& os, const view_control& v)
{
    token_writer w(os);
    w.put("<view_control>\n<frame> ");
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            if (c)
                w.put(' ');
            w.number(v.frame_(r, c));
        }
        if (r < 2)
            w.put('\n');
    }
    w.put(" </frame>\n");
    inline_value(w, "<pan> ", v.pan_, " </pan>\n");
    inline_value(w, "<tilt> ", v.tilt_, " </tilt>\n");
    inline_value(w, "<distance> ", v.distance_, " </distance>\n");
    w.put("<view_eye> ").numbers(v.get_eye()).put(" </view_eye>\n");
    w.put("<view_look_at> ").numbers(v.get_look_at()).put(" </view_look_at>\n");
    const vec3 up = v.get_up();
    w.put("<view_up_vector> ").numbers(up).put(" </view_up_vector>\n");
    const bool locked = up[0] == 0.0 && up[1] == 1.0 && up[2] == 0.0;
    inline_value(w, "<up_vector_locked> ", locked, " </up_vector_locked>\n");
    w.put("<c_offset> ").numbers(v.c_offset_).put(" </c_offset>\n");
    inline_value(w, "<overscan> ", v.overscan_, " </overscan>\n");
    inline_value(w, "<view_fovy> ", v.view_fovy_, " </view_fovy>\n");
    inline_value(w, "<ortho_width> ", v.ortho_width_, " </ortho_width>\n");
    inline_value(w, "<ortho_height> ", v.ortho_height_, " </ortho_height>\n");
    inline_value(w, "<view_aspect_ratio> ", v.view_aspect_ratio_, " </view_aspect_ratio>\n");
    inline_value(w, " <pyramid_length> ", v.pyramid_length_, " </pyramid_length>\n");
    inline_value(w, " <max_plength> ", v.max_plength_, " </max_plength>\n");
    inline_value(w, " <portrait_mode> ", v.portrait_mode_, " </portrait_mode>\n");
    inline_value(w, " <projection_mode> ", std::int64_t{v.projection_mode_}, " </projection_mode>\n");
    inline_value(w, " <fmin> ", v.fmin_, " </fmin>\n");
    inline_value(w, " <fmax> ", v.fmax_, " </fmax>\n");
    inline_value(w, " <gl_near> ", v.gl_near_, " </gl_near>\n");
    inline_value(w, " <gl_far> ", v.gl_far_, " </gl_far>\n");
    inline_value(w, " <prim_ref_id> ", std::int64_t{v.prim_ref_id_}, " </prim_ref_id>\n");
    w.put(" <calib_interface> ");
    save_calibration(w.stream(), v.calib_interface_);
    w.put(" </calib_interface>\n<vis_iter_v2>\n");
    save_fix_data(w.stream(), v.fix_data_);
    w.put("\n</vis_iter_v2>\n</view_control>\n");
}

void load_view_control(std::istream& is, view_control& v)
{
    token_reader r(is, view_source);
    if (!r.open("<view_control>"))
        return;
    v.fix_data_.vis.clear();
    vec3 eye{0.0, 0.0, 0.0}, look_at{0.0, 0.0, 0.0}, up{0.0, 0.0, 0.0};
    bool frame_read = false;
    const auto one = [&](double& target, std::string_view close) { r.value(target, close, __LINE__); };

    while (r.next("</view_control>")) {
        const std::string& t = r.token();
        if (t == "<frame>") {
            double values[12];
            bool ok = true;
            for (double& value : values)
                if (!(ok = r.read(value)))
                    break;
            if (ok) {
                for (std::size_t i = 0; i < 12; ++i)
                    v.frame_(i / 4, i % 4) = values[i];
                frame_read = true;
            }
            r.expect("</frame>", __LINE__);
        } else if (t == "<pan>") {
            one(v.pan_, "</pan>");
        } else if (t == "<tilt>") {
            one(v.tilt_, "</tilt>");
        } else if (t == "<distance>") {
            one(v.distance_, "</distance>");
        } else if (t == "<view_eye>") {
            r.value(eye, "</view_eye>", __LINE__);
        } else if (t == "<view_look_at>") {
            r.value(look_at, "</view_look_at>", __LINE__);
        } else if (t == "<view_up_vector>") {
            r.value(up, "</view_up_vector>", __LINE__);
        } else if (t == "<view_origin_x>") {
            one(eye[0], "</view_origin_x>");
        } else if (t == "<view_origin_y>") {
            one(eye[1], "</view_origin_y>");
        } else if (t == "<view_dolly>") {
            one(eye[2], "</view_dolly>");
        } else if (t == "<view_center_x>") {
            one(look_at[0], "</view_center_x>");
        } else if (t == "<view_center_y>") {
            one(look_at[1], "</view_center_y>");
        } else if (t == "<view_center_z>") {
            one(look_at[2], "</view_center_z>");
        } else if (t == "<c_offset>") {
            r.value(v.c_offset_, "</c_offset>", __LINE__);
        } else if (t == "<overscan>") {
            one(v.overscan_, "</overscan>");
        } else if (t == "<view_fovy>") {
            one(v.view_fovy_, "</view_fovy>");
        } else if (t == "<ortho_width>") {
            one(v.ortho_width_, "</ortho_width>");
        } else if (t == "<ortho_height>") {
            one(v.ortho_height_, "</ortho_height>");
        } else if (t == "<view_aspect_ratio>") {
            one(v.view_aspect_ratio_, "</view_aspect_ratio>");
        } else if (t == "<pyramid_length>") {
            one(v.pyramid_length_, "</pyramid_length>");
        } else if (t == "<max_plength>") {
            one(v.max_plength_, "</max_plength>");
        } else if (t == "<fmin>") {
            one(v.fmin_, "</fmin>");
        } else if (t == "<fmax>") {
            one(v.fmax_, "</fmax>");
        } else if (t == "<gl_near>") {
            one(v.gl_near_, "</gl_near>");
        } else if (t == "<gl_far>") {
            one(v.gl_far_, "</gl_far>");
        } else if (t == "<portrait_mode>") {
            r.value(v.portrait_mode_, "</portrait_mode>", __LINE__);
        } else if (t == "<projection_mode>") {
            r.value(v.projection_mode_, "</projection_mode>", __LINE__);
        } else if (t == "<use_custom_matrix>") {
            r.value(v.use_custom_matrix_, "</use_custom_matrix>", __LINE__);
        } else if (t == "<vis_iter>") {
            std::int32_t id = -1;
            if (r.value(id, "</vis_iter>", __LINE__))
                v.fix_data_.vis.push_back({id, false});
        } else if (t == "<vis_iter_v2>") {
            load_fix_data(is, v.fix_data_);
            r.expect("</vis_iter_v2>", __LINE__);
        } else if (t == "<prim_ref_id>") {
            r.value(v.prim_ref_id_, "</prim_ref_id>", __LINE__);
        } else if (t == "<calib_interface>") {
            load_calibration(is, v.calib_interface_);
            r.expect("</calib_interface>", __LINE__);
        }
    }
    r.check("</view_control>", __LINE__);

    if (frame_read)
        return;
    // A view written before the frame was stored: the frame turns (0, 1, 0)
    // onto the stored up vector, and the view aims at the look-at point.
    const matrix3 rotation = rotation_onto_up(up);
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j)
            v.frame_(i, j) = rotation(i, j);
        v.frame_(i, 3) = eye[i];
    }
    v.aim_at(look_at);
}

// ---------------------------------------------------------------- calibration

namespace {

void write_matrix4(token_writer& w, const math::matrix4& m)
{
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            if (c)
                w.put(' ');
            w.number(m(r, c));
        }
        if (r < 3)
            w.put('\n');
    }
}

bool read_matrix4(token_reader& r, math::matrix4& m)
{
    double values[16];
    for (double& value : values)
        if (!r.read(value))
            return false;
    for (std::size_t i = 0; i < 16; ++i)
        m(i / 4, i % 4) = values[i];
    return true;
}

// Whether another number of a list follows; a list shorter than the count
// ends at its closing tag instead of failing the rest of the scene.
bool more_values(std::istream& is)
{
    is >> std::ws;
    return is.good() && is.peek() != '<';
}

} // namespace

void save_calibration(std::ostream& os, const calibration_3d_interface& c)
{
    token_writer w(os);
    w.put("<calibration_3d_interface>\n");
    inline_value(w, "<points_3d_size> ", static_cast<std::int64_t>(c.points_3d_.size()), " </points_3d_size>\n");
    inline_value(w, "<current_point> ", std::int64_t{c.current_point_}, " </current_point>\n");
    w.put("<pose_transform> ").numbers(c.pose_transform_).put(" </pose_transform>\n");
    w.put("<pose_inv> ").numbers(c.pose_transform_inverse_).put(" </pose_inv>\n");
    w.put("<affine_matrix>\n").numbers(c.affine_matrix_).put("\n</affine_matrix>\n");
    w.put("\n<affine_inverse_matrix>\n").numbers(c.affine_inverse_matrix_).put("\n</affine_inverse_matrix>\n");
    w.put("\n<gl_projection_matrix>\n");
    write_matrix4(w, c.gl_projection_matrix_);
    w.put("\n</gl_projection_matrix>\n");
    w.put("\n<gl_modelview_matrix>\n").numbers(c.gl_modelview_matrix_).put("\n</gl_modelview_matrix>\n");
    inline_value(w, "<is_3D> ", c.is_3d_, " </is_3D>\n");
    inline_value(w, "<calibration_mode> ", std::int64_t{c.calibration_mode_}, " </calibration_mode>\n");
    inline_value(w, "<linked_fixture_id> ", std::int64_t{c.fixture_id_}, " </linked_fixture_id>\n");
    inline_value(w, "<c_err> ", c.c_err_, " </c_err>\n");
    inline_value(w, "<p_err> ", c.error_, " </p_err>\n");
    w.put("<points_3d_list>\n");
    for (const vec3& p : c.points_3d_)
        w.number(p[0]).put(' ').number(p[1]).put(' ').number(p[2]).put(' ');
    w.put("\n</points_3d_list>\n<pixels_list>\n");
    for (const vec2& p : c.pixels_)
        w.number(p[0]).put(' ').number(p[1]).put(' ').number(0.0).put(' ');
    w.put("\n</pixels_list>\n<is_active_list>\n");
    for (bool active : c.active_)
        w.number(active).put(' ');
    w.put("\n</is_active_list>\n<transformation_freeze>\n").numbers(c.transformation_freeze_);
    w.put("</transformation_freeze>\n");
    inline_value(w, " <has_lens_shift> ", c.has_lens_shift_, " </has_lens_shift>\n");
    w.put(" <lens_shift> ").numbers(c.lens_shift_).put(" </lens_shift>\n");
    inline_value(w, " <priors_use_transformation> ", c.priors_use_transformation_,
                 " </priors_use_transformation>\n");
    inline_value(w, " <priors_transformation_selection> ", std::int64_t{c.priors_transformation_selection_},
                 " </priors_transformation_selection>\n");
    w.put(" <priors_position> ").numbers(c.priors_position_).put(" </priors_position>\n <priors_orientation> ");
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t col = 0; col < 3; ++col) {
            if (col)
                w.put(' ');
            w.number(c.priors_orientation_(r, col));
        }
        if (r < 2)
            w.put('\n');
    }
    w.put(" </priors_orientation>\n");
    inline_value(w, " <priors_position_deviation> ", c.priors_position_deviation_, " </priors_position_deviation>\n");
    inline_value(w, " <priors_orientation_deviation> ", c.priors_orientation_deviation_,
                 " </priors_orientation_deviation>\n");
    w.put(" <version> 2 </version>\n</calibration_3d_interface>\n");
}

void load_calibration(std::istream& is, calibration_3d_interface& c)
{
    token_reader r(is, calibration_source);
    if (!r.open("<calibration_3d_interface>"))
        return;
    c.points_3d_.clear();
    c.pixels_.clear();
    c.active_.clear();
    std::int64_t count = 0;
    affine3x4 pose, pose_inverse;
    bool pose_read = false, pose_inverse_read = false, recalibrate = true;
    std::int32_t version = 1;

    while (r.next("</calibration_3d_interface>")) {
        const std::string& t = r.token();
        if (t == "<points_3d_size>") {
            std::int32_t n = 0;
            if (r.value(n, "</points_3d_size>", __LINE__))
                count = n < 0 ? 0 : n;
        } else if (t == "<current_point>") {
            r.value(c.current_point_, "</current_point>", __LINE__);
        } else if (t == "<pose_transform>") {
            pose_read = r.value(pose, "</pose_transform>", __LINE__);
        } else if (t == "<pose_inv>") {
            pose_inverse_read = r.value(pose_inverse, "</pose_inv>", __LINE__);
        } else if (t == "<points_3d_list>") {
            // Points are taken as they come: the count sizes nothing.
            vec3 p;
            for (std::int64_t i = 0; i < count && more_values(is) && r.read(p); ++i)
                c.points_3d_.push_back(p);
            r.expect("</points_3d_list>", __LINE__);
        } else if (t == "<pixels_list>") {
            vec3 p;
            for (std::int64_t i = 0; i < count && more_values(is) && r.read(p); ++i)
                c.pixels_.push_back(vec2{p[0], p[1]});
            r.expect("</pixels_list>", __LINE__);
        } else if (t == "<is_active_list>") {
            bool active = false;
            for (std::int64_t i = 0; i < count && more_values(is) && r.read(active); ++i)
                c.active_.push_back(active);
            r.expect("</is_active_list>", __LINE__);
        } else if (t == "<transformation_freeze>") {
            if (r.value(c.transformation_freeze_, "</transformation_freeze>", __LINE__))
                c.transformation_freeze_inverse_ = c.transformation_freeze_.inverse();
        } else if (t == "<affine_matrix>") {
            affine3x4 m;
            if (r.value(m, "</affine_matrix>", __LINE__))
                c.set_affine_matrix(m);
            recalibrate = false;
        } else if (t == "<affine_inverse_matrix>") {
            r.value(c.affine_inverse_matrix_, "</affine_inverse_matrix>", __LINE__);
            recalibrate = false;
        } else if (t == "<gl_projection_matrix>") {
            read_matrix4(r, c.gl_projection_matrix_);
            r.expect("</gl_projection_matrix>", __LINE__);
            recalibrate = false;
        } else if (t == "<gl_modelview_matrix>") {
            r.value(c.gl_modelview_matrix_, "</gl_modelview_matrix>", __LINE__);
            recalibrate = false;
        } else if (t == "<is_3D>") {
            r.value(c.is_3d_, "</is_3D>", __LINE__);
        } else if (t == "<calibration_mode>") {
            r.value(c.calibration_mode_, "</calibration_mode>", __LINE__);
        } else if (t == "<linked_fixture_id>") {
            r.value(c.fixture_id_, "</linked_fixture_id>", __LINE__);
        } else if (t == "<c_err>") {
            r.value(c.c_err_, "</c_err>", __LINE__);
        } else if (t == "<p_err>") {
            r.value(c.error_, "</p_err>", __LINE__);
        } else if (t == "<has_lens_shift>") {
            r.read_int_bool(c.has_lens_shift_);
            r.expect("</has_lens_shift>", __LINE__);
        } else if (t == "<lens_shift>") {
            r.value(c.lens_shift_, "</lens_shift>", __LINE__);
        } else if (t == "<priors_use_transformation>") {
            r.value(c.priors_use_transformation_, "</priors_use_transformation>", __LINE__);
        } else if (t == "<priors_transformation_selection>") {
            r.value(c.priors_transformation_selection_, "</priors_transformation_selection>", __LINE__);
        } else if (t == "<priors_position>") {
            r.value(c.priors_position_, "</priors_position>", __LINE__);
        } else if (t == "<priors_orientation>") {
            double values[9];
            bool ok = true;
            for (double& value : values)
                if (!(ok = r.read(value)))
                    break;
            if (ok)
                for (std::size_t i = 0; i < 9; ++i)
                    c.priors_orientation_(i / 3, i % 3) = values[i];
            r.expect("</priors_orientation>", __LINE__);
        } else if (t == "<priors_position_deviation>") {
            r.value(c.priors_position_deviation_, "</priors_position_deviation>", __LINE__);
        } else if (t == "<priors_orientation_deviation>") {
            r.value(c.priors_orientation_deviation_, "</priors_orientation_deviation>", __LINE__);
        } else if (t == "<version>") {
            r.value(version, "</version>", __LINE__);
        }
    }
    r.check("</calibration_3d_interface>", __LINE__);

    if (c.current_point_ < 0 || c.current_point_ >= count)
        c.current_point_ = 0;
    if (c.points_3d_.size() != c.pixels_.size()) {
        c.points_3d_.clear();
        c.pixels_.clear();
    } else if (recalibrate) {
        c.compute_calibration();
    }
    if (pose_read)
        c.pose_transform_ = pose;
    if (pose_inverse_read)
        c.pose_transform_inverse_ = pose_inverse;
    if (version <= 1)
        c.set_affine_matrix(c.affine_matrix_);
}

} // namespace kesa::sg
