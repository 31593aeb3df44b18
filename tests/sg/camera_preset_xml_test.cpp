// The elements of what looks at the scene and of the presets: views with
// their fixture presets and calibration, blending records, virtual cameras,
// projectors, the key lists of primitives and the scene presets. Round trips
// into fresh objects must write the same text again; the older forms and
// the layout details the readers depend on are checked by table.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

#include "kesa/clipboard.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/device_model_list.h"
#include "kesa/sg/dmx_fixture_interface.h"
#include "kesa/sg/led_processor.h"
#include "kesa/sg/object.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_animation_key_interface.h"
#include "kesa/sg/sg_nested_xml.h"
#include "kesa/xml_stream.h"
#include "tests/support/test_support.h"

namespace {

using namespace kesa::sg;

template <class T, class Save>
std::string text_of(const T& record, Save save)
{
    std::ostringstream os;
    save(os, record);
    return os.str();
}

template <class T, class Load>
void read_into(T& record, const std::string& text, Load load)
{
    std::istringstream is(text);
    load(is, record);
}

std::string view_text(const view_control& v) { return text_of(v, save_view_control); }
std::string key_text(const projector_animation_key& k) { return text_of(k, save_projector_key); }

std::string primitive_text(primitive& p)
{
    std::ostringstream os;
    p.save(os, true);
    return os.str();
}

std::string scene_text(scene_graph& sg)
{
    std::ostringstream os;
    sg.save(os);
    return os.str();
}

fix_data sample_fix_data(const std::string& name, std::int32_t id)
{
    fix_data f;
    f.name = name;
    f.id = id;
    f.pan = 12.5;
    f.tilt_v2 = -3.25;
    f.pee = 0.125;
    f.pe(0, 3) = 4.0;
    f.pe(1, 1) = 0.5;
    f.vis = {{3, false}, {7, true}, {9, false}};
    f.bpd.brightness = 0.1;
    f.bpd.proj_gamma_new = 1.8;
    f.bpd.alpha_gamma_new = 2.4;
    f.bpd.black_level = 0.05;
    return f;
}

view_control sample_view(double x)
{
    // A quarter turn about y: exact in six digits, so that the values the
    // writer derives from the frame come out the same after a read.
    view_control v;
    v.frame_(0, 0) = 0.0, v.frame_(0, 2) = 1.0, v.frame_(2, 0) = -1.0, v.frame_(2, 2) = 0.0;
    v.frame_(0, 3) = x;
    v.frame_(1, 3) = 2.0;
    v.pan_ = 0.25;
    v.tilt_ = -0.125;
    v.distance_ = 7.5;
    v.c_offset_ = vec2{0.1, -0.2};
    v.overscan_ = 0.05;
    v.view_fovy_ = 41.0;
    v.view_aspect_ratio_ = 1.6;
    v.ortho_width_ = 12.0;
    v.ortho_height_ = 7.5;
    v.pyramid_length_ = 3.0;
    v.max_plength_ = 9.0;
    v.portrait_mode_ = true;
    v.projection_mode_ = 1;
    v.fmin_ = 1.0;
    v.fmax_ = 2.0;
    v.gl_near_ = 0.5;
    v.gl_far_ = 250.0;
    v.prim_ref_id_ = 4;
    v.fix_data_ = sample_fix_data("View preset", 2);
    v.calib_interface_.set_points({{1, 2, 3}, {4, 5, 6}}, {{0.1, 0.2}, {0.3, 0.4}}, {true, false}, false, false);
    v.calib_interface_.calibration_mode_ = 1;
    v.calib_interface_.fixture_id_ = 6;
    v.calib_interface_.c_err_ = 0.75;
    return v;
}

// ---------------------------------------------------------------- views

TEST(view_control_xml, round_trip_into_a_fresh_view)
{
    const view_control v = sample_view(1.5);
    const std::string text = view_text(v);
    view_control back;
    back.fix_data_.vis = {{99, true}};
    read_into(back, text, load_view_control);
    EXPECT_EQ(view_text(back), text);
    EXPECT_NEAR(back.frame_(0, 3), 1.5, 1e-12);
    EXPECT_EQ(back.distance_, 7.5);
    EXPECT_EQ(back.pan_, 0.25);
    EXPECT_TRUE(back.portrait_mode_);
    EXPECT_EQ(back.prim_ref_id_, 4);
    EXPECT_EQ(back.fix_data_.vis, v.fix_data_.vis);
    EXPECT_EQ(back.fix_data_.name, "View preset");
    EXPECT_EQ(back.calib_interface_.points_3d_, v.calib_interface_.points_3d_);
    EXPECT_EQ(back.calib_interface_.pixels_, v.calib_interface_.pixels_);
    EXPECT_EQ(back.calib_interface_.active_, v.calib_interface_.active_);
    EXPECT_EQ(back.calib_interface_.calibration_mode_, 1);
    EXPECT_EQ(back.calib_interface_.fixture_id_, 6);
}

TEST(view_control_xml, layout_and_non_finite_values)
{
    view_control v;
    v.frame_(0, 1) = std::nan("");
    v.c_offset_ = vec2{INFINITY, 0.5};
    v.pan_ = std::nan("");
    const std::string text = view_text(v);
    EXPECT_EQ(text.rfind("<view_control>\n<frame> 1 0 0 0\n0 1 0 0\n0 0 1 2 </frame>\n<pan> 0 </pan>\n", 0), 0u);
    for (const char* piece : {"<c_offset> 0 0.5 </c_offset>\n", "<up_vector_locked> 0 </up_vector_locked>\n",
                              " <gl_far> 500 </gl_far>\n <prim_ref_id> -1 </prim_ref_id>\n <calib_interface> "
                              "<calibration_3d_interface>\n",
                              "</calibration_3d_interface>\n </calib_interface>\n<vis_iter_v2>\n<fix_data>\n",
                              "</fix_data>\n\n</vis_iter_v2>\n</view_control>\n"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece;

    const std::string locked = view_text(view_control{});
    EXPECT_NE(locked.find("<up_vector_locked> 1 </up_vector_locked>"), std::string::npos);
    EXPECT_NE(locked.find("<view_eye> 0 0 2 </view_eye>\n<view_look_at> 0 0 0 </view_look_at>"), std::string::npos);
    view_control back;
    read_into(back, locked, load_view_control);
    EXPECT_EQ(view_text(back), locked);
}

TEST(view_control_xml, older_forms)
{
    kesa::test::log_capture log;
    struct row {
        const char* body;
        vec3 eye;
        double distance;
        double pan;
        double pyramid;
    };
    const double half_pi = std::numbers::pi / 2;
    const row rows[] = {
        // No frame: rebuilt from eye, look-at and up, then aimed.
        {"<view_eye> 0 0 5 </view_eye> <view_look_at> 0 0 0 </view_look_at> <view_up_vector> 0 1 0 </view_up_vector>",
         {0, 0, 5}, 5.0, 0.0, 5.0},
        // Nothing at all: the eye at the origin aimed at itself.
        {"", {0, 0, 0}, 0.0, 0.3, 0.0},
        // The oldest separate values.
        {"<view_origin_x> 5 </view_origin_x> <view_dolly> 5 </view_dolly> <view_center_z> 5 </view_center_z>",
         {5, 0, 5}, 5.0, half_pi, 5.0},
    };
    for (const row& r : rows) {
        view_control v;
        v.pan_ = 0.3;
        v.pyramid_length_ = 1.0;
        v.distance_ = 1.0;
        read_into(v, std::string("<view_control> ") + r.body + " </view_control>", load_view_control);
        EXPECT_EQ(v.get_eye(), r.eye) << r.body;
        EXPECT_NEAR(v.distance_, r.distance, 1e-12) << r.body;
        EXPECT_NEAR(v.pan_, r.pan, 1e-12) << r.body;
        EXPECT_NEAR(v.pyramid_length_, r.pyramid, 1e-12) << r.body;
        EXPECT_EQ(v.get_up(), (vec3{0, 1, 0})) << r.body;
    }

    // A tilted up vector turns the frame; an older visibility entry is no
    // blocker; an older custom-matrix flag is taken.
    view_control v;
    read_into(v,
              "<view_control> <view_up_vector> 1 0 0 </view_up_vector> <vis_iter> 8 </vis_iter> "
              "<use_custom_matrix> 1 </use_custom_matrix> <up_vector_locked> 1 </up_vector_locked> </view_control>",
              load_view_control);
    EXPECT_NEAR(v.get_up()[0], 1.0, 1e-12);
    EXPECT_NEAR(v.get_up()[1], 0.0, 1e-12);
    EXPECT_EQ(v.fix_data_.vis, (std::vector<visibility_entry>{{8, false}}));
    EXPECT_TRUE(v.use_custom_matrix_);
    EXPECT_TRUE(log.records().empty());
}

TEST(view_control_xml, failures_keep_what_was_read)
{
    kesa::test::log_capture log;
    view_control v;
    read_into(v, "<frame> 1 0 0 0 0 1 0 0 0 0 1 0 </frame>", load_view_control);
    EXPECT_EQ(v.get_eye(), (vec3{0, 0, 2})); // not a view: nothing read

    // A bad number fails the stream; what came before stays, the frame is
    // then rebuilt as for an older view.
    read_into(v, "<view_control> <view_fovy> 30 </view_fovy> <gl_far> x </gl_far> <gl_near> 3 </gl_near>",
              load_view_control);
    EXPECT_EQ(v.view_fovy_, 30.0);
    EXPECT_EQ(v.gl_near_, 0.1);
    EXPECT_FALSE(log.containing("</gl_far>").empty());

    // A wrong closing tag is reported and reading goes on.
    log.clear();
    view_control w;
    read_into(w, "<view_control> <pan> 0.5 </tilt> <tilt> 0.25 </tilt> </view_control>", load_view_control);
    EXPECT_EQ(w.tilt_, 0.25);
    EXPECT_FALSE(log.containing("</pan>").empty());
}

TEST(calibration_xml, round_trip_and_repairs)
{
    kesa::test::log_capture log;
    calibration_3d_interface c;
    c.set_points({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}}, {true, true, false}, false,
                 false);
    c.current_point_ = 2;
    c.has_lens_shift_ = true;
    c.lens_shift_ = vec2{0.25, -0.5};
    c.priors_position_ = vec3{1, 2, 3};
    c.pose_transform_(0, 3) = 5.0;
    const std::string text = text_of(c, save_calibration);
    calibration_3d_interface back;
    read_into(back, text, load_calibration);
    EXPECT_EQ(text_of(back, save_calibration), text);
    EXPECT_EQ(back.points_3d_, c.points_3d_);
    EXPECT_EQ(back.current_point_, 2);
    EXPECT_EQ(back.pose_transform_(0, 3), 5.0);

    // A current point past the list reads as 0; lists of different lengths
    // are both emptied.
    calibration_3d_interface odd;
    read_into(odd,
              "<calibration_3d_interface> <points_3d_size> 2 </points_3d_size> <current_point> 5 </current_point> "
              "<points_3d_list> 1 2 3 4 5 6 </points_3d_list> "
              "<affine_matrix> 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 </affine_matrix> <version> 2 </version> "
              "</calibration_3d_interface>",
              load_calibration);
    EXPECT_EQ(odd.current_point_, 0);
    EXPECT_TRUE(odd.points_3d_.empty());
    EXPECT_TRUE(odd.pixels_.empty());

    // A huge announced count sizes nothing: each list ends with its data,
    // and what follows is still read.
    calibration_3d_interface huge;
    read_into(huge,
              "<calibration_3d_interface> <points_3d_size> 2000000000 </points_3d_size> "
              "<points_3d_list> 1 2 3 </points_3d_list> <pixels_list> 0.5 0.5 0 </pixels_list> "
              "<is_active_list> </is_active_list> <c_err> 2 </c_err> </calibration_3d_interface>",
              load_calibration);
    EXPECT_EQ(huge.points_3d_.size(), 1u);
    EXPECT_TRUE(huge.active_.empty());
    EXPECT_EQ(huge.c_err_, 2.0);
}

// ---------------------------------------------------------------- blending

TEST(blending_xml, parameters_round_trip_and_layout)
{
    blending_parameters_data p = sample_fix_data("x", 1).bpd;
    p.alpha_offset_y = -0.5;
    const std::string text = text_of(p, save_blending_parameters);
    EXPECT_EQ(text.rfind("<blending_parameters_data>\n<brightness> 0.1 </brightness> <contrast> 1 </contrast> "
                         "<proj_gamma_new> 1.8</proj_gamma_new>\n<alpha_brightness> ",
                         0),
              0u);
    EXPECT_EQ(text.find('\n', text.find("<alpha_brightness>")), text.size() - 1);
    blending_parameters_data back;
    back.contrast = 9.0;
    read_into(back, text, load_blending_parameters);
    EXPECT_EQ(back, p);
}

TEST(blending_xml, older_reciprocal_gammas)
{
    kesa::test::log_capture log;
    struct row {
        const char* body;
        double proj_gamma;
        double alpha_gamma;
    };
    const row rows[] = {
        {"<proj_gamma> 2.5 </proj_gamma>", 0.4, 2.2},
        {"<proj_gamma> 0 </proj_gamma>", 1.0, 2.2},
        {"<proj_gamma> -2 </proj_gamma>", 1.0, 2.2},
        {"<alpha_gamma> 2 </alpha_gamma> <alpha_gamma_new> 2.2 </alpha_gamma_new>", 1.0, 2.2},
        {"<alpha_gamma_new> 2.2 </alpha_gamma_new> <alpha_gamma> 2 </alpha_gamma>", 1.0, 0.5},
        {"<gamma> 4 </gamma>", 1.0, 0.25},
        {"<gamma> 4 </alpha_gamma>", 1.0, 0.25},
    };
    for (const row& r : rows) {
        blending_parameters_data p;
        read_into(p, std::string("<blending_parameters_data> ") + r.body + " </blending_parameters_data>",
                  load_blending_parameters);
        EXPECT_NEAR(p.proj_gamma_new, r.proj_gamma, 1e-12) << r.body;
        EXPECT_NEAR(p.alpha_gamma_new, r.alpha_gamma, 1e-12) << r.body;
    }
    EXPECT_TRUE(log.records().empty());
}

TEST(blending_xml, interface_options)
{
    mask_blending b;
    b.mode = 9;
    b.mask_width = 1024;
    b.blending_blur = 2.5;
    b.enable_blending = false;
    b.preset_mix_time = 1.5;
    const std::string text = text_of(b, save_blending_interface);
    EXPECT_EQ(text.rfind("<bi>\n<bo>\n<blending_options>\n<preset_mix_time> 1.5 </preset_mix_time>\n", 0), 0u);
    EXPECT_NE(text.find("</blending_options>\n</bo>\n\n</bi>\n"), std::string::npos);
    mask_blending back;
    back.mask_records = {1, 2};
    read_into(back, text, load_blending_interface);
    EXPECT_EQ(back.mode, 9);
    EXPECT_EQ(back.mask_width, 1024);
    EXPECT_EQ(back.blending_blur, 2.5);
    EXPECT_FALSE(back.enable_blending);
    EXPECT_TRUE(back.mask_records.empty());
    EXPECT_EQ(text_of(back, save_blending_interface), text);

    // The working masks go even when no options follow.
    back.mask_records = {3};
    read_into(back, "<bi> </bi>", load_blending_interface);
    EXPECT_TRUE(back.mask_records.empty());

    EXPECT_EQ(blending_type_name(0), "original");
    EXPECT_EQ(blending_type_name(5), "m-zone v3.3 (GPU)");
    EXPECT_EQ(blending_type_name(8), "Static Blending");
    EXPECT_EQ(blending_type_name(9), "");
    EXPECT_EQ(blending_type_name(-1), "");
}

// ---------------------------------------------------------------- fix_data

struct ranged_dmx : dmx_fixture_interface {
    void set_fixture_pan(std::int32_t, double) override {}
    void set_fixture_tilt(std::int32_t, double) override {}
    bool get_fixture_pan_tilt_range(std::int32_t id, double pan[2], double tilt[2]) override
    {
        if (id != 5)
            return false;
        pan[0] = 100.0, pan[1] = 200.0, tilt[0] = 1000.0, tilt[1] = 2000.0;
        return true;
    }
};

TEST(fix_data_xml, round_trip_and_edges)
{
    fix_data f = sample_fix_data("", 4);
    f.pe(2, 2) = std::nan("");
    const std::string text = text_of(f, save_fix_data);
    EXPECT_EQ(text.rfind("<fix_data>\n\n<name>\n\n</name>\n\n<id>\n4\n</id>\n", 0), 0u);
    EXPECT_NE(text.find("<pee>\n0.125</pee>\n<pe>\n1 0 0 4\n0 0.5 0 0\n0 0 0 0\n0 0 0 1</pe>\n"), std::string::npos);
    EXPECT_NE(text.find("<vis_iter_v2>\n<vs>\n\n<id>\n7\n</id>\n\n<blocker>\n1\n</blocker>\n</vs>\n\n</vis_iter_v2>"),
              std::string::npos);
    fix_data back;
    back.vis = {{1, true}, {2, true}, {3, true}, {4, true}};
    read_into(back, text, load_fix_data);
    EXPECT_EQ(back.name, "no name");
    EXPECT_EQ(back.pe(2, 2), 0.0);
    EXPECT_EQ(back.vis, f.vis);
    f.name = "no name";
    f.pe(2, 2) = 0.0;
    EXPECT_EQ(back, f);
}

TEST(fix_data_xml, older_tilt_and_visibility)
{
    ranged_dmx dmx;
    dmx_fixture_interface::set(&dmx);
    struct row {
        const char* body;
        double tilt;
    };
    const row rows[] = {
        {"<id> 5 </id> <tilt> 10 </tilt>", 110.0},   // the pan range's minimum is added
        {"<tilt> 10 </tilt> <id> 5 </id>", 10.0},    // the id as held when the tilt is read
        {"<id> 6 </id> <tilt> 10 </tilt>", 10.0},    // no such fixture
        {"<id> 5 </id> <tilt_v2> 10 </tilt_v2>", 10.0},
    };
    for (const row& r : rows) {
        fix_data f;
        read_into(f, std::string("<fix_data> ") + r.body + " </fix_data>", load_fix_data);
        EXPECT_EQ(f.tilt_v2, r.tilt) << r.body;
    }
    dmx_fixture_interface::set(nullptr);

    fix_data f;
    read_into(f,
              "<fix_data> <vis_iter> 4 </vis_iter> <vis_iter_v2> <vs> <id> 6 </id> <blocker> 1 </blocker> </vs> "
              "</vis_iter_v2> <name>\nTwo words \n</name> </fix_data>",
              load_fix_data);
    EXPECT_EQ(f.vis, (std::vector<visibility_entry>{{4, false}, {6, true}}));
    EXPECT_EQ(f.name, "Two words ");
}

// ---------------------------------------------------------------- keys

projector_animation_key sample_key()
{
    projector_animation_key k("Front key", 3);
    k.view_controls_ = {sample_view(1.0), sample_view(2.0)};
    k.cur_vc_ = 1;
    k.fix_data_list_ = {sample_fix_data("Preset 1", 1), sample_fix_data("Preset 2", 2)};
    k.cur_fd_ = 0;
    k.fix_track_mode_ = 2;
    k.fix_st_enable_ = true;
    k.fix_flip_fade_angle_ = 35.0;
    k.tracker_lost_fade_in_ = 1.5;
    k.fix_center_ = vec3{1, 2, 3};
    k.fix_pt_ = vec2{0.5, 0.25};
    k.fix_rt_calib_ = true;
    k.set_fix_id(11);
    k.twister_.points()[7] = {0.3, 0.45};
    return k;
}

TEST(projector_key_xml, two_views_round_trip_into_a_fresh_key)
{
    const projector_animation_key k = sample_key();
    const std::string text = key_text(k);
    EXPECT_EQ(text.rfind("<pak>\n<name>\nFront key\n</name>\n<id> 3 </id>\n<fix_track_mode> 2 </fix_track_mode>\n", 0),
              0u);
    EXPECT_NE(text.find("<fix_pt> 0.5 0.25 </fix_pt>\n<fix_to> 0 0 0 </fix_to>\n<fix_vc> 0 </fix_vc>\n"),
              std::string::npos);
    EXPECT_NE(text.find("<cur_vc> 1 </cur_vc>\n<cur_fd> 0 </cur_fd>\n <twister>  <warp> "), std::string::npos);

    projector_animation_key back("State Key", -1);
    read_into(back, text, load_projector_key);
    EXPECT_EQ(key_text(back), text);
    EXPECT_EQ(back.view_control_count(), 2);
    EXPECT_EQ(back.cur_vc_, 1);
    EXPECT_EQ(back.fix_data_list_.size(), 2u);
    EXPECT_EQ(back.fix_data_list_[1].vis, k.fix_data_list_[1].vis);
    EXPECT_EQ(back.fix_id_, 11);
    EXPECT_EQ(back.view_controls_[0].calib_interface_.fixture_id_, 11);
    EXPECT_EQ(back.twister_.points()[7], (kesa::gl::splines::warp::point{0.3, 0.45}));
    EXPECT_EQ(back.name_, "Front key");
}

TEST(projector_key_xml, older_tags_and_preset_ids)
{
    kesa::test::log_capture log;
    projector_animation_key k("State Key", -1);
    read_into(k, "<pak> <name>\n\n</name>\n <tracker_lost_fade> 3.5 </tracker_lost_fade> </pak>", load_projector_key);
    EXPECT_EQ(k.name_, "no name");
    EXPECT_EQ(k.tracker_lost_fade_in_, 3.5);
    EXPECT_EQ(k.tracker_lost_fade_out_, 3.5);
    EXPECT_EQ(k.view_control_count(), 0); // the constructor's view does not survive

    // A read preset takes the first free id before its own values; the
    // older `fd_iter_v2` reads the same.
    std::ostringstream body;
    body << "<pak> <fd_iter>\n" << text_of(sample_fix_data("One", 1), save_fix_data) << "</fd_iter> ";
    body << "<fd_iter_v2>\n" << text_of(sample_fix_data("Three", 3), save_fix_data) << "</fd_iter_v2> ";
    body << "<fd_iter> <fix_data> <pan> 4 </pan> </fix_data> </fd_iter> </pak>";
    projector_animation_key p("State Key", -1);
    read_into(p, body.str(), load_projector_key);
    ASSERT_EQ(p.fix_data_list_.size(), 3u);
    EXPECT_EQ(p.fix_data_list_[2].id, 2);
    EXPECT_EQ(p.fix_data_list_[2].name, "Preset 2");
    EXPECT_EQ(p.fix_data_list_[2].pan, 4.0);
    EXPECT_EQ(p.fix_data_list_[2].tilt_v2, -3.25); // copied from the current preset
    EXPECT_EQ(p.cur_fd_, 2);
    EXPECT_TRUE(log.records().empty());
}

// A key class the list does not know is written as a plain key.
struct odd_key : primitive_animation_key {
    using primitive_animation_key::primitive_animation_key;
    std::int32_t type() const override { return 7; }
};

TEST(state_keys_xml, key_list_round_trip)
{
    primitive_state_keys keys;
    keys.key_type_ = 1;
    keys.keys_.push_back(std::make_unique<projector_animation_key>(sample_key()));
    auto plain = std::make_unique<primitive_animation_key>("Plain", 4);
    plain->translate_ = vec3{1, 2, 3};
    plain->opacity_ = 0.5;
    keys.keys_.push_back(std::move(plain));
    auto led = std::make_unique<led_processor_animation_key>("Wall <A> & B", 5);
    led->cur_pr_ = 8;
    led->screens_.emplace_back();
    led->screens_.back().prim = 8;
    keys.keys_.push_back(std::move(led));
    keys.keys_.push_back(std::make_unique<odd_key>("Odd", 6));
    keys.current_id_ = 4;
    keys.auto_save_locked_ = true;
    const std::string text = text_of(keys, save_pski);
    EXPECT_EQ(text.rfind("<pski_save>\n<key_type>\n1\n</key_type>\n<pjakt_iter>\n<pak>\n", 0), 0u);
    EXPECT_NE(text.find("<pski_iter>\n<name>\nOdd\n</name>\n<id> 6 </id>\n<scale>\n1 1 1\n</scale>\n"),
              std::string::npos);
    EXPECT_NE(text.find("<auto_save_locked>\n1\n</auto_save_locked>\n</pski_save>\n"), std::string::npos);

    primitive_state_keys back;
    back.keys_.push_back(std::make_unique<primitive_animation_key>("Old", 1));
    read_into(back, text, load_pski);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(text_of(back, save_pski), text);
    EXPECT_EQ(back.keys_[0]->type(), 1);
    EXPECT_EQ(back.keys_[1]->translate_, (vec3{1, 2, 3}));
    ASSERT_EQ(back.keys_[2]->type(), 2);
    auto& led_back = static_cast<led_processor_animation_key&>(*back.keys_[2]);
    EXPECT_EQ(led_back.name_, "Wall <A> & B");
    EXPECT_EQ(led_back.cur_pr_, 8);
    ASSERT_EQ(led_back.screens_.size(), 1u);
    EXPECT_EQ(led_back.screens_[0].prim, 8);
    EXPECT_EQ(back.keys_[3]->type(), 0);
    EXPECT_EQ(back.current_id_, 4);
    EXPECT_TRUE(back.auto_save_locked_);
}

TEST(state_keys_xml, non_finite_values_and_older_key_type)
{
    kesa::test::log_capture log;
    primitive_state_keys keys;
    auto plain = std::make_unique<primitive_animation_key>("Plain", 1);
    plain->scale_ = vec3{INFINITY, 1, 1};
    plain->opacity_ = INFINITY; // written 0: "inf" would fail the rest of the scene when read
    plain->opacity_dur_ = std::nan("");
    keys.keys_.push_back(std::move(plain));
    const std::string text = text_of(keys, save_pski);
    EXPECT_NE(text.find("<scale>\n0 1 1\n</scale>"), std::string::npos);
    EXPECT_NE(text.find("<opacity>\n0\n</opacity>\n<opacity_dur>\n0\n</opacity_dur>"), std::string::npos);
    primitive_state_keys back;
    read_into(back, text + "<after>", load_pski);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(text_of(back, save_pski), text);

    for (const char* form : {"<key_type> 2 </key_type>", "<::kesa::system::key_type> 2 </key_type>",
                             "<key_type> 2 </::kesa::system::key_type>",
                             "<::kesa::system::key_type> 2 </::kesa::system::key_type>"}) {
        primitive_state_keys k;
        read_into(k, std::string("<pski_save> ") + form + " </pski_save>", load_pski);
        EXPECT_EQ(k.key_type_, 2) << form;
    }
    EXPECT_TRUE(log.records().empty());

    // select_key_at ignores indices outside the list.
    back.current_id_ = 9;
    back.select_key_at(-1);
    back.select_key_at(1);
    EXPECT_EQ(back.current_id_, 9);
    back.select_key_at(0);
    EXPECT_EQ(back.current_id_, 1);
}

// ---------------------------------------------------------------- cameras

TEST(camera_xml, virtual_camera_round_trip)
{
    auto cam = std::dynamic_pointer_cast<virtual_camera>(scene_graph::create_primitive(1, "Cam"));
    ASSERT_NE(cam, nullptr);
    cam->vc_view_control_ = sample_view(3.0);
    cam->linked_camera_data_id_ = 42;
    cam->projection_color_ = {0.5, 0.25, 0.125, 0.75};
    cam->shadow_map_resolution_ = {1024, 256};
    cam->projector_power_ = 35.0;
    cam->blend_channel_ = 3;
    const std::string text = primitive_text(*cam);
    EXPECT_EQ(text.rfind("<virtual_camera>\n<vc_object>\n<primitive>\n", 0), 0u);
    EXPECT_NE(text.find("</vc_view_control>\n<linked_camera_data_id>\n42</linked_camera_data_id>\n"
                        "<enable_shading>\n0\n</enable_shading>\n<projection_color>\n0.5 0.25 0.125\n"),
              std::string::npos);
    EXPECT_NE(text.find("<light_channel>\n0\n</light_channel>\n\n</virtual_camera>\n"), std::string::npos);
    auto back = std::dynamic_pointer_cast<virtual_camera>(scene_graph::create_primitive(1, "Other"));
    std::istringstream is(text);
    back->load(is);
    EXPECT_EQ(primitive_text(*back), text);
    EXPECT_EQ(back->projection_color_[0], 0.5);
    EXPECT_EQ(back->projection_color_[3], 1.0); // alpha is not stored
    EXPECT_EQ(back->shadow_map_resolution_[0], 1024);
}

class projector_xml : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_device_model_finder([](std::int32_t type, const std::string& name) -> std::optional<device_model> {
            // Two types hold the same name; -1 takes the lower type.
            if (name == "Laser Beam 3000" && (type == -1 || type == 5))
                return device_model{5, name, "laser5.obj"};
            if (name == "Laser Beam 3000" && type == 10)
                return device_model{10, name, "laser10.obj"};
            return std::nullopt;
        });
    }
    void TearDown() override { set_device_model_finder({}); }

    static std::shared_ptr<projector> make(std::uint32_t type)
    {
        return std::dynamic_pointer_cast<projector>(scene_graph::create_primitive(type, "Projector"));
    }
};

TEST_F(projector_xml, round_trip_with_model_name_and_keys)
{
    auto p = make(10);
    p->device_model_ = {10, "Laser Beam 3000", "laser10.obj"};
    p->view_flip_ = 4;
    p->view_rotation_ = 3;
    p->brightness_ = 0.2;
    p->mlvi_ = 0.5;
    p->mlgi_ = 3;
    p->ml_iris_ = 0.75;
    p->calib_view_ = false;
    p->aw_ = 3;
    p->atl_ = 4.5;
    p->alt_ = true;
    p->state_keys_.keys_.push_back(std::make_unique<projector_animation_key>(sample_key()));
    const std::string text = primitive_text(*p);
    EXPECT_EQ(text.rfind("<projector>\n<vc_object>\n<primitive>\n", 0), 0u);
    EXPECT_NE(text.find("\n</light_channel>\n<type>\n10\n</type>\n<calib_view>\n0\n</calib_view>\n"),
              std::string::npos);
    EXPECT_NE(text.find("<bmn>\nLaser Beam 3000\n</bmn>\n<pda>\n<da>\n<aw>\n3\n</aw>\n"), std::string::npos);
    EXPECT_NE(text.find("<alt>\n1\n</alt>\n</da>\n</pda>\n<version>\n3</version>\n\n</projector>\n"),
              std::string::npos);

    auto back = make(4);
    std::istringstream is(text);
    back->load(is);
    EXPECT_EQ(primitive_text(*back), text);
    EXPECT_EQ(back->type(), 10);
    EXPECT_EQ(back->device_model_.device_type, 5); // the first type holding the name
    EXPECT_EQ(back->device_model_.model_name, "Laser Beam 3000");
    EXPECT_FALSE(back->get_ipt());
    EXPECT_EQ(back->aw_, 3);
    EXPECT_EQ(back->view_flip_, 4);
}

TEST_F(projector_xml, older_forms_and_version_steps)
{
    kesa::test::log_capture log;
    struct row {
        const char* body;
        std::int32_t type;
        bool ipt;
        bool recalibrated;
        const char* model;
    };
    const row rows[] = {
        {"<cam_mode> 1 </cam_mode>", 5, true, true, "Before"},
        {"<cam_mode> 1 </cam_mode> <type> 10 </type> <version> 2 </version>", 10, false, true, "Before"},
        {"<type> 10 </type> <cam_mode> 0 </cam_mode> <version> 3 </version>", 4, false, false, "Before"},
        {"<bmn>\nNo Such Model\n</bmn>\n <version> 3 </version>", 4, false, false, "Projector"},
        {"<bmn>\n\n</bmn>\n <version> 3 </version>", 4, false, false, "Before"},
    };
    for (const row& r : rows) {
        auto p = make(4);
        p->device_model_.model_name = "Before";
        // A calibration that re-applying moves: the frame is shifted by its
        // pose correction.
        auto* key = get_current_projector_key(*p);
        ASSERT_NE(key, nullptr);
        view_control& view = *key->get_current_view_control();
        view.calib_interface_.calibration_mode_ = 2;
        view.calib_interface_.pose_transform_(0, 3) = 1.0;
        const double x_before = view.frame_(0, 3);
        std::istringstream is(std::string("<projector> ") + r.body + " </projector>");
        p->load(is);
        EXPECT_EQ(p->type(), r.type) << r.body;
        EXPECT_EQ(p->get_ipt(), r.ipt) << r.body;
        EXPECT_EQ(view.frame_(0, 3) != x_before, r.recalibrated) << r.body;
        EXPECT_EQ(p->device_model_.model_name, r.model) << r.body;
    }
    EXPECT_TRUE(log.records().empty());
}

// ---------------------------------------------------------------- presets

void fill_presets(sg_animation_key_interface& k)
{
    k.scene_presets_.clear();
    for (int preset = 0; preset < 2; ++preset) {
        scene_state_key s;
        s.name = preset ? "Finale" : "Opening";
        s.id = preset * 5;
        for (int e = 0; e < 3; ++e) {
            scene_animation_key_data entry(e + 1, e + 10 * preset, preset - 1);
            entry.bpd.brightness = 0.1 * e;
            entry.input_settings.projector.exposure = 1000 + e;
            entry.input_settings.camera.ir_filter = e % 2 == 0;
            s.entries.push_back(entry);
        }
        k.scene_presets_.push_back(s);
    }
    k.cur_ = 5;
    k.pfod_ = 1.5;
    k.pfid_ = 2.5;
    k.pbd_ = 0.5;
    k.caci_ = 3;
    k.auto_save_locked_ = true;
    k.new_preset_name_ = "Next one";
    k.blending_interface_.mode = 8;
}

std::string spi_text(sg_animation_key_interface& k)
{
    std::ostringstream os;
    save_spi(os, k);
    return os.str();
}

TEST(scene_presets_xml, manager_round_trip)
{
    sg_animation_key_interface k;
    fill_presets(k);
    const std::string text = spi_text(k);
    EXPECT_EQ(text.rfind(" <spi>\n  <cur> 5 </cur> \n <auto_save_locked> 1 </auto_save_locked> \n\n"
                         "<blending_interface>\n<bi>\n",
                         0),
              0u);
    EXPECT_NE(text.find("<spi_sp_iter>\n<ssk>\n<ssk_name>\nOpening\n</ssk_name>\n<ssk_id>\n0\n</ssk_id>\n"
                        "<sak_data_iter>\n<sakd>\n<sg_id>\n1\n</sg_id>\n"),
              std::string::npos);
    EXPECT_NE(text.find("</slac_input_settings>\n\n</camera>\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 6), "</spi>");

    sg_animation_key_interface back;
    read_into(back, text, load_spi);
    EXPECT_EQ(spi_text(back), text);
    ASSERT_EQ(back.scene_presets_.size(), 2u);
    EXPECT_EQ(back.scene_presets_[1].name, "Finale");
    EXPECT_EQ(back.scene_presets_[1].id, 5);
    ASSERT_EQ(back.scene_presets_[1].entries.size(), 3u);
    EXPECT_EQ(back.scene_presets_[1].entries[2].primitive_animation_key_id, 12);
    EXPECT_EQ(back.scene_presets_[1].entries[2].input_settings.projector.exposure, 1002);
    EXPECT_EQ(back.cur_, 5);
    EXPECT_EQ(back.caci_, 3);
    EXPECT_EQ(back.new_preset_name_, "Next one");
    EXPECT_EQ(back.blending_interface_.mode, 8);
}

TEST(scene_presets_xml, reader_edges)
{
    kesa::test::log_capture log;
    // An empty name line keeps the previous name; no presets gives one.
    sg_animation_key_interface k;
    k.new_preset_name_ = "Kept";
    read_into(k, " <spi> <new_preset_name>\n\n</new_preset_name>\n <pfod> 2 </pfod> </spi>", load_spi);
    EXPECT_EQ(k.new_preset_name_, "Kept");
    EXPECT_EQ(k.pfod_, 2.0);
    ASSERT_EQ(k.scene_presets_.size(), 1u);
    EXPECT_EQ(k.scene_presets_[0].name, "Scene Preset 0");

    // An empty preset name reads back as "no name".
    scene_state_key unnamed;
    read_into(unnamed, "<ssk> <ssk_name>\n\n</ssk_name>\n <ssk_id> 3 </ssk_id> </ssk>", load_scene_preset);
    EXPECT_EQ(unnamed.name, "no name");
    EXPECT_EQ(unnamed.id, 3);

    // An entry without input settings keeps the defaults.
    scene_animation_key_data e(-1, -1, -1);
    read_into(e, "<sakd> <sg_id> 4 </sg_id> </sakd>", load_preset_entry);
    EXPECT_EQ(e.sg_id, 4);
    EXPECT_EQ(e.input_settings.camera, preset_input_settings{}.camera);
    EXPECT_EQ(e.input_settings.reconstruction.ir_power, 15.0);
    EXPECT_TRUE(log.records().empty());

    // A preset cut short is still appended with what it read.
    sg_animation_key_interface cut;
    fill_presets(cut);
    const std::string text = spi_text(cut);
    sg_animation_key_interface back;
    read_into(back, text.substr(0, text.find("<sak_data_iter>", text.find("Opening")) + 200), load_spi);
    ASSERT_EQ(back.scene_presets_.size(), 1u);
    EXPECT_EQ(back.scene_presets_[0].name, "Opening");
    EXPECT_EQ(back.scene_presets_[0].entries.size(), 1u);
}

// ---------------------------------------------------------------- scene

TEST(camera_preset_scene, whole_scene_round_trip)
{
    scene_graph sg;
    const auto add = [&](std::uint32_t type) {
        auto p = scene_graph::create_primitive(type, "m");
        EXPECT_TRUE(sg.assign_primitive_id(*p));
        sg.root().add_child(p);
        return p;
    };
    auto cam = std::dynamic_pointer_cast<virtual_camera>(add(1));
    cam->vc_view_control_ = sample_view(0.5);
    auto front = std::dynamic_pointer_cast<projector>(add(4));
    front->state_keys_.add_key("Second");
    get_current_projector_key(*front)->view_controls_.push_back(sample_view(1.0));
    auto camera = std::dynamic_pointer_cast<projector>(add(5));
    auto light = std::dynamic_pointer_cast<projector>(add(10));
    light->mlf_ = 0.4;
    get_current_projector_key(*light)->fix_data_list_.push_back(sample_fix_data("Spot", 1));
    auto wall = add(6);
    wall->state_keys_.set_key_type(2);
    auto screen = std::dynamic_pointer_cast<object>(add(0));
    screen->calibration_texture_name_ = "default";
    screen->state_keys_.add_key("Bright");
    scene_state_key& act = sg.animation_keys().add_scene_preset("Act 2");
    act.add_entry(scene_animation_key_data(front->get_id(), 2, -1));
    act.add_entry(scene_animation_key_data(light->get_id(), 1, 1));
    const std::string text = scene_text(sg);
    EXPECT_NE(text.find("<pjakt_iter>"), std::string::npos);
    EXPECT_NE(text.find("<lpakt_iter>"), std::string::npos);
    EXPECT_NE(text.find("<pski_iter>"), std::string::npos);
    EXPECT_NE(text.find("<ssk_name>\nAct 2\n</ssk_name>"), std::string::npos);

    scene_graph back;
    std::istringstream is(text);
    back.load(is);
    EXPECT_EQ(scene_text(back), text);
    EXPECT_EQ(back.primitive_count(), 6);
    auto* light_back = dynamic_cast<projector*>(back.get_primitive(light->get_id()));
    ASSERT_NE(light_back, nullptr);
    EXPECT_EQ(light_back->type(), 10);
    EXPECT_EQ(light_back->mlf_, 0.4);
    EXPECT_EQ(get_current_projector_key(*light_back)->fix_data_list_.size(), 1u);
    auto* front_back = back.get_primitive(front->get_id());
    EXPECT_EQ(front_back->state_keys_.size(), 2u);
    EXPECT_EQ(get_current_projector_key(*front_back)->view_control_count(), 2);
    ASSERT_EQ(back.animation_keys().scene_presets_.size(), 2u);
    EXPECT_EQ(back.animation_keys().scene_presets_[1].entries.size(), 2u);
    EXPECT_EQ(back.animation_keys().cur_, sg.animation_keys().cur_);
}

// The calibration preset goes through the clipboard's tag tree and back
// with the key's own XML.
TEST(camera_preset_scene, calibration_preset_through_the_clipboard)
{
    kesa::clipboard::instance().set_system_clipboard(nullptr);
    scene_graph sg;
    const auto add = [&] {
        auto p = scene_graph::create_primitive(4, "m");
        EXPECT_TRUE(sg.assign_primitive_id(*p));
        sg.root().add_child(p);
        return std::dynamic_pointer_cast<projector>(p);
    };
    auto source = add();
    auto target = add();
    projector_animation_key& key = *get_current_projector_key(*source);
    key.view_controls_[0] = sample_view(2.0);
    key.name_ = "Calibrated key";
    sg.editor().current_primitive_id_ = source->get_id();
    sg.animation_keys().copy_calibration_preset();
    auto& board = kesa::clipboard::instance();
    ASSERT_NE(board.get_data(), nullptr);
    const std::string copied = board.get_data()->to_string();

    sg.editor().current_primitive_id_ = target->get_id();
    sg.animation_keys().paste_calibration_preset(copied, 1);
    projector_animation_key& pasted = *get_current_projector_key(*target);
    EXPECT_EQ(pasted.name_, "Calibrated key");
    ASSERT_EQ(pasted.view_control_count(), 1);
    EXPECT_EQ(pasted.view_controls_[0].calib_interface_.points_3d_, key.view_controls_[0].calib_interface_.points_3d_);
    EXPECT_EQ(pasted.view_controls_[0].prim_ref_id_, 4);
}

} // namespace
