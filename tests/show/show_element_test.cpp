// The "<show_interface>" element: byte-exact round trips with the editor
// modules' elements carried through, and its edge cases as one table
// (older tags, colour counts, frame number modes, shows from before
// sequences, frame-rate changes that keep the show time).
#include <gtest/gtest.h>

#include <sstream>

#include "kesa/show/layer.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_element.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/show_xml.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/timing/time.h"
#include "show_fixture.h"

namespace kesa::show {
namespace {

using test::show_model_test;

std::string written(show_interface& show)
{
    std::ostringstream os;
    os << show;
    return os.str();
}

TEST_F(show_model_test, show_element_round_trips_byte_for_byte)
{
    std::string text;
    {
        show_interface show;
        show_data& d = show.get_show_data();
        d.default_frame_number_mode = 0;
        d.cross_fade_threshold_sec = 1.5;
        d.keep_media_resolution = true;
        d.marker_clip_time = timing::time(1234567.0);
        d.default_clips_color[3] = {0.25, 0.5, 0.75, 1.0};
        d.show_clock_.set_process_threshold(7);
        show.si_super_widget_size = {800, 600};
        // The editor modules' own elements inside their wrappers.
        show_controller& modules = show.get_show_controller();
        auto source = modules.time_code_interface_.add_time_code_parameters();
        ASSERT_NE(source, nullptr);
        source->name = "Front of house LTC";
        source->fps = 25000;
        source->channel = 3;
        preview_window window;
        window.view_zoom = 2.5;
        window.preview_mode = 2;
        window.selection_id = 7;
        modules.preview_window_manager_.windows_.push_back(window);
        modules.rendering_interface_.settings_.file_name = "C:/Program Files/render out.vci";
        modules.rendering_interface_.settings_.msaa = 8;
        modules.time_line_.search_filter = "intro  loop";
        modules.time_line_.time_pos_min = 0.125;
        modules.time_line_.time_pos_max = 0.75;
        modules.time_line_.play_speed = 1.5;
        modules.time_line_.tc_id = 4;
        modules.time_line_.source_adjustment_mode = 2;
        modules.keyframe_editor_.curves_.emplace_back();
        modules.keyframe_editor_.curves_[0].grid_subdivisions = 9;
        modules.keyframe_editor_.curves_[0].pan_zoom = {0.25, 0.5, -1.0, 2.0};
        d.sequence_interface_.sequences_[0]->ssd_name = "Main  show";
        d.sequence_interface_.add_sequence(false)->master_alpha = 0.5;
        text = written(show);
    }
    EXPECT_NE(text.find("<default_frame_number_mode>\nF0\n</default_frame_number_mode>"), std::string::npos);
    EXPECT_NE(text.find("<media_file_interface>\n<mfi>\n</mfi>\n</media_file_interface>\n"), std::string::npos);
    EXPECT_NE(text.find("<time_code_interface>\n<time_code_interface_v2>\n"), std::string::npos);
    EXPECT_NE(text.find("<show_pwm>\n<pwm>\n<pwm_data_iter>\n"), std::string::npos);
    EXPECT_NE(text.find("<show_rendering_interface>\n<rendering_interface>\n"), std::string::npos);
    EXPECT_NE(text.find("<time_line>\n<time_line>\n<time_control_tab>\n"), std::string::npos);
    EXPECT_NE(text.find("<show_keyframe_editor>\n<keyframe_editor>\n<key_data_iter>\n"), std::string::npos);
    show_interface again;
    // The keyframe editor fills the views it has.
    again.get_show_controller().keyframe_editor_.curves_.emplace_back();
    std::istringstream in(text + "<after>");
    in >> again;
    std::string next;
    in >> next;
    EXPECT_EQ(next, "<after>");
    EXPECT_EQ(written(again), text);
    EXPECT_EQ(again.get_show_data().default_clips_color[3], (clip_colour{0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(again.si_super_widget_size[1], 600);
    show_controller& modules = again.get_show_controller();
    const auto sources = again.get_show_data().time_code_data_->snapshot();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources.begin()->second->name, "Front of house LTC");
    EXPECT_EQ(sources.begin()->second->fps, 25000);
    EXPECT_EQ(sources.begin()->second->channel, 3);
    ASSERT_EQ(modules.preview_window_manager_.windows_.size(), 1u);
    EXPECT_EQ(modules.preview_window_manager_.windows_[0].view_zoom, 2.5);
    EXPECT_EQ(modules.preview_window_manager_.windows_[0].preview_mode, 2);
    EXPECT_EQ(modules.preview_window_manager_.windows_[0].selection_id, 7);
    EXPECT_EQ(modules.rendering_interface_.settings_.file_name, "C:/Program Files/render out.vci");
    EXPECT_EQ(modules.rendering_interface_.settings_.msaa, 8);
    EXPECT_EQ(modules.time_line_.search_filter, "intro  loop");
    EXPECT_EQ(modules.time_line_.time_pos_min, 0.125);
    EXPECT_EQ(modules.time_line_.time_pos_max, 0.75);
    EXPECT_EQ(modules.time_line_.play_speed, 1.5);
    EXPECT_EQ(modules.time_line_.tc_id, 4);
    EXPECT_EQ(modules.time_line_.source_adjustment_mode, 2);
    EXPECT_EQ(modules.keyframe_editor_.curves_[0].grid_subdivisions, 9);
    EXPECT_EQ(modules.keyframe_editor_.curves_[0].pan_zoom[3], 2.0);
    EXPECT_EQ(again.carried_elements_.count("time_line"), 0u);
    EXPECT_EQ(again.carried_elements_.count("show_keyframe_editor"), 0u);
    // The sequence list goes through its own element.
    const sequence_interface& list = again.get_show_data().sequence_interface_;
    ASSERT_EQ(list.sequences_.size(), 2u);
    EXPECT_EQ(list.sequences_[0]->ssd_name, "Main  show");
    EXPECT_EQ(list.sequences_[1]->master_alpha, 0.5);
    EXPECT_EQ(again.carried_elements_.count("show_sequence_interface"), 0u);
}

/// The element around `children`.
std::string element(const std::string& children) { return "<show_interface>\n" + children + "</show_interface>\n"; }

TEST_F(show_model_test, show_element_edge_cases)
{
    std::string colours30 = "<default_clips_color>\n30\n";
    for (int i = 0; i < 30; ++i)
        colours30 += "0.5 0.5 0.5 ";
    colours30 += "\n</default_clips_color>\n<global_free_run>\n1\n</global_free_run>\n";
    struct row {
        const char* name;
        std::string text;
        std::function<void(show_interface&, std::istream&)> check;
    };
    const std::vector<row> rows = {
        {"another element is left where it was", "<time_line>\n</time_line>\n",
         [](show_interface& s, std::istream& in) {
             std::string t;
             in >> t;
             EXPECT_EQ(t, "<time_line>");
             EXPECT_EQ(s.get_show_data().default_frame_number_mode, 1);
         }},
        {"thirty colours: 25 kept, all consumed", element(colours30),
         [](show_interface& s, std::istream&) {
             EXPECT_EQ(s.get_show_data().default_clips_color[24], (clip_colour{0.5, 0.5, 0.5, 1.0}));
             EXPECT_TRUE(s.get_show_data().global_free_run);
         }},
        {"three colours change three",
         element("<default_clips_color>\n3\n0 0 0 0 0 0 0 0 0\n</default_clips_color>\n"),
         [](show_interface& s, std::istream&) {
             show_interface fresh;
             EXPECT_EQ(s.get_show_data().default_clips_color[2], (clip_colour{0, 0, 0, 1.0}));
             EXPECT_EQ(s.get_show_data().default_clips_color[3], fresh.get_show_data().default_clips_color[3]);
         }},
        {"any word but FS is mode 0", element("<default_frame_number_mode>\nfs\n</default_frame_number_mode>\n"),
         [](show_interface& s, std::istream&) { EXPECT_EQ(s.get_show_data().default_frame_number_mode, 0); }},
        {"older canvas element is the preview windows' and closes with </canvas>",
         element("<canvas>\n<canvas>\n<view_zoom>\n3\n</view_zoom>\n</canvas>\n</canvas>\n<si_layer_height>\n9\n"
                 "</si_layer_height>\n<si_master_layer_height>\n9\n</si_master_layer_height>\n"
                 "<keep_media_resolution>\n1\n</keep_media_resolution>\n"),
         [](show_interface& s, std::istream&) {
             const auto& windows = s.get_show_controller().preview_window_manager_.windows_;
             ASSERT_EQ(windows.size(), 1u);
             EXPECT_EQ(windows[0].view_zoom, 3.0);
             EXPECT_TRUE(s.get_show_data().keep_media_resolution);
             EXPECT_NE(written(s).find("<show_pwm>\n<pwm>\n<pwm_data_iter>\n"), std::string::npos);
         }},
        {"a frame-rate change keeps the show time", element("<framerate>\n25000\n</framerate>\n"),
         [](show_interface& s, std::istream&) {
             EXPECT_EQ(s.get_show_data().show_clock_.framerate(), 25000);
             EXPECT_EQ(timing::get_default_frame_rate(), 25000);
             for (sequence* q : s.get_show_data().sequence_interface_.sequences_)
                 for (sub_sequence* sub : q->sub_sequences_)
                     EXPECT_EQ(sub->clock_.framerate(), 25000);
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        show_interface show;
        // An older "<canvas>" updates the windows the show has by position.
        show.get_show_controller().preview_window_manager_.windows_.resize(1);
        std::istringstream in(r.text);
        in >> show;
        r.check(show, in);
    }
    timing::set_default_frame_rate(30000);
}

TEST_F(show_model_test, frame_rate_change_keeps_the_clock_at_its_show_time)
{
    show_interface show;
    time_engine& clock = show.get_show_data().show_clock_;
    clock.set_speed(0.0);
    clock.set_time(timing::time(5000000.0), clock.local_time_ms());
    std::istringstream in(element("<framerate>\n50000\n</framerate>\n"));
    in >> show;
    timing::time now;
    clock.current_time(now);
    EXPECT_NEAR(now.usec, 5000000.0, 1.0);
    timing::set_default_frame_rate(30000);
}

TEST_F(show_model_test, a_show_from_before_sequences_lands_in_the_first_sequence_with_fresh_ids)
{
    // Older regions go through the region element's own reader; the layer
    // element is not built yet, so a small stand-in takes a layer's name.
    show_legacy_readers().read_layer = [](std::istream& is, layer& l) {
        std::string t;
        is >> t >> l.name >> t;
    };
    time_region intro;
    intro.name = "Intro part";
    intro.id = 0;
    intro.num_loops = 3;
    std::ostringstream region;
    write_time_region(region, intro);
    show_interface show;
    sub_sequence& root = *show.get_show_data().sequence_interface_.sequences_[0]->find_sub_sequence(-1);
    std::istringstream in(element("<layer_interface>\n<layer_list>\n"
                                  "<layer_list_iter>\n<l> A </l>\n</layer_list_iter>\n"
                                  "<layer_list_iter>\n<l> B </l>\n</layer_list_iter>\n</layer_list>\n"
                                  "</layer_interface>\n<time_line>\n<zoom> 2 </zoom>\n<region_list>\n"
                                  "<region_list_iter>\n" +
                                  region.str() + "</region_list_iter>\n</region_list>\n</time_line>\n") +
                          "<next>");
    in >> show;
    std::string next;
    in >> next;
    EXPECT_EQ(next, "<next>");
    ASSERT_EQ(root.layers_.size(), 3u);
    EXPECT_EQ(root.layers_[1]->name, "A");
    EXPECT_EQ(root.layers_[2]->name, "B");
    EXPECT_NE(root.layers_[1]->id, root.layers_[2]->id);
    // Everything is renumbered from zero afterwards, the first sequence staying current.
    const auto& sequences = show.get_show_data().sequence_interface_.sequences_;
    EXPECT_EQ(sequences[0]->ssd_id, 0);
    EXPECT_EQ(show.get_show_data().sequence_interface_.current_sequence(), sequences[0]);
    EXPECT_LT(root.layers_[0]->id, root.layers_[1]->id);
    EXPECT_LT(root.layers_[1]->id, root.layers_[2]->id);
    ASSERT_EQ(root.regions_.size(), 1u);
    EXPECT_EQ(root.regions_[0].name, "Intro part");
    EXPECT_EQ(root.regions_[0].num_loops, 3);
    EXPECT_GE(root.regions_[0].id, 0);
    show_legacy_readers().read_layer = nullptr;
}

} // namespace
} // namespace kesa::show
