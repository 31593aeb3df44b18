// The show state handed over by "Preview Programming", the speed and media
// size the clip editor applies, held in and out points, cue playlist and
// effect removal, "Next Clip", and the editor modules' toolkit side: the
// play controls, the swapped time sliders, the preview modes' controls, the
// clip creator's window, keyframe editors following the play head and the
// media system's hooks.
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/controls.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/media/fx/fx_registry.h"
#include "kesa/media/fx/light_fx.h"
#include "kesa/media/fx/stack_fx.h"
#include "kesa/media/media_system.h"
#include "kesa/show/editor_helpers.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/layer.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/show_state.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/show/time_follow.h"
#include "kesa/show/timeline_widgets.h"
#include "edit_fixture.h"
#include "tests/kglui/kglui_test_support.h"
#include "tests/support/test_support.h"

namespace kesa::show {
namespace {

using test::frames;

class show_state_test : public test::show_model_test {
protected:
    show_state_test()
    {
        seq = list().current_sequence();
        root = seq->sub_sequences_[0];
    }
    sequence_interface& list() { return show.get_show_data().sequence_interface_; }
    time_engine& clock() { return show.get_show_data().show_clock_; }
    std::shared_ptr<layer_container> add_clip(layer* l, std::int64_t start_frame, std::int32_t kind = clip_kind::media)
    {
        auto clip = std::make_shared<layer_container>();
        clip->set_media_mode(kind);
        clip->ti = frames(start_frame);
        clip->du = frames(10);
        l->add_container(clip);
        return clip;
    }

    show_interface show;
    sequence* seq = nullptr;
    sub_sequence* root = nullptr;
};

TEST_F(show_state_test, the_state_text_round_trips_and_bad_values_are_refused)
{
    sequence* second = list().add_sequence(false);
    ASSERT_NE(second, nullptr);
    list().set_current_sequence(second->ssd_id);
    show.get_show_data().global_free_run = true;
    list().cfe = true;
    list().cft = 2.5;
    clock().set_speed(0.5);
    const std::string text = get_show_state(show);
    EXPECT_EQ(text, "<seq_id>\n" + std::to_string(second->ssd_id) +
                        "\n</seq_id>\n<free_run>\n1\n</free_run>\n<ucf>\n1\n</ucf>\n<ucft>\n2.5\n</ucft>\n"
                        "<speed>\n0.5\n</speed>\n");

    // Back to another state, then the text restores the first.
    list().set_current_sequence(seq->ssd_id);
    EXPECT_TRUE(apply_show_state(show, "<speed>\n0\n</speed>\n"));
    EXPECT_FALSE(show.get_show_data().global_free_run) << "missing keys take their defaults";
    EXPECT_FALSE(list().cfe);
    EXPECT_EQ(clock().speed(), 0.0);
    EXPECT_EQ(list().current_sequence_id, seq->ssd_id) << "seq_id -1 names no sequence";
    EXPECT_TRUE(apply_show_state(show, text));
    EXPECT_EQ(list().current_sequence_id, second->ssd_id);
    EXPECT_TRUE(show.get_show_data().global_free_run);
    EXPECT_TRUE(list().cfe);
    EXPECT_EQ(list().cft, 2.5);
    EXPECT_EQ(clock().speed(), 0.5);
    EXPECT_EQ(show.get_show_controller().time_line_.play_speed, 0.5);
    EXPECT_EQ(get_show_state(show), text);

    // A value that is not a number is refused with a log line; the others apply.
    kesa::test::log_capture log;
    for (const char* bad : {"<speed>\nfast\n</speed>\n<ucft>\n4\n</ucft>\n", "<speed>\nnan\n</speed>\n"}) {
        log.clear();
        EXPECT_FALSE(apply_show_state(show, bad)) << bad;
        EXPECT_EQ(log.containing("show state: the value of \"speed\" cannot be read").size(), 1u) << bad;
        EXPECT_EQ(clock().speed(), 0.0);
    }
    EXPECT_EQ(list().cft, 0.0);

    // The modules' speed update (kind 3) moves the clock and the play controls; a NaN is refused.
    for (double speed : {std::nan(""), 1.5}) {
        type::show_update_event e{3, 0, &speed};
        show.on_show_update_event(e);
    }
    EXPECT_EQ(clock().speed(), 1.5);
    EXPECT_EQ(show.get_show_controller().time_line_.play_speed, 1.5);
    clock().set_speed(0.0);

    // The event is ignored in "Preview Programming".
    show.get_show_controller().time_line_.playhead_follow_mode = 2;
    EXPECT_FALSE(on_show_state_event(show, text));
    EXPECT_EQ(clock().speed(), 0.0);
    show.get_show_controller().time_line_.playhead_follow_mode = 0;
    EXPECT_TRUE(on_show_state_event(show, text));
    EXPECT_EQ(clock().speed(), 0.5);
}

TEST_F(show_state_test, media_clips_are_sized_from_their_media_and_screen)
{
    layer* l = root->add_layer(-1, false);
    auto clip = add_clip(l, 0);
    clip->state_.media_name = "big.vci";
    set_media_size_lookup([](const std::string& name) -> std::optional<std::array<double, 2>> {
        if (name == "big.vci")
            return std::array<double, 2>{3840.0, 2160.0};
        return std::nullopt;
    });
    seq->resolutions_[root->sequence_screen_id] = {1920.0, 1080.0};
    layer_interface& editor = show.get_show_controller().layer_interface_;
    struct size_case {
        bool keep;
        const char* media;
        double w, h;
    };
    const size_case cases[] = {{true, "big.vci", 2.0, 2.0}, {true, "unknown.vci", 0.0, 0.0}, {false, "big.vci", 1.0, 1.0}};
    for (const size_case& c : cases) {
        show.get_show_data().keep_media_resolution = c.keep;
        clip->state_.media_name = c.media;
        set_default_keyframe_value(*clip, 2, 0.7);
        set_default_keyframe_value(*clip, 3, 0.7);
        editor.apply_media_size(clip);
        EXPECT_EQ(clip->default_keyframe_value(2), c.w) << c.media << c.keep;
        EXPECT_EQ(clip->default_keyframe_value(3), c.h) << c.media << c.keep;
    }
    // Only media clips, and only clips of the show.
    auto cue_clip = add_clip(l, 20, clip_kind::cue);
    set_default_keyframe_value(*cue_clip, 2, 0.7);
    editor.apply_media_size(cue_clip);
    EXPECT_EQ(cue_clip->default_keyframe_value(2), 0.7);
    auto stray = std::make_shared<layer_container>();
    stray->set_media_mode(clip_kind::media);
    set_default_keyframe_value(*stray, 2, 0.7);
    editor.apply_media_size(stray);
    EXPECT_EQ(stray->default_keyframe_value(2), 0.7);

    // The show's update of kind 8 names the clip by id.
    show.get_show_data().keep_media_resolution = true;
    clip->state_.media_name = "big.vci";
    const std::int32_t id = clip->id;
    type::show_update_event refresh{8, 0, &id};
    show.on_show_update_event(refresh);
    EXPECT_EQ(clip->default_keyframe_value(2), 2.0);
    // An editor module reaches it through the callback the show bound.
    set_default_keyframe_value(*clip, 2, 0.7);
    show.get_show_controller().time_line_.call_clip_update_callback(clip->id);
    EXPECT_EQ(clip->default_keyframe_value(2), 2.0);
    set_media_size_lookup(nullptr);
}

TEST_F(show_state_test, held_points_stay_through_trims_and_kind_changes)
{
    layer_container clip;
    clip.set_media_mode(clip_kind::media);
    clip.state_.offset_start.from_frame(50);
    clip.state_.offset_end.from_frame(100);
    clip.state_.offset_start_held = true;
    set_in_frame(clip, 20);
    EXPECT_EQ(clip.state_.offset_start.to_frame(), 50);
    set_out_frame(clip, 80);
    EXPECT_EQ(clip.state_.offset_end.to_frame(), 80);
    clip.state_.offset_end_held = true;
    set_out_frame(clip, 90);
    EXPECT_EQ(clip.state_.offset_end.to_frame(), 80);

    clip.set_media_mode(clip_kind::cue);
    EXPECT_EQ(clip.state_.offset_start.to_frame(), 50);
    EXPECT_EQ(clip.state_.offset_end.to_frame(), 80);
    clip.state_.offset_start_held = false;
    clip.set_media_mode(clip_kind::media);
    EXPECT_EQ(clip.state_.offset_start.to_frame(), 0);
    EXPECT_EQ(clip.state_.offset_end.to_frame(), 80);

    const container_state copy(clip.state_);
    EXPECT_TRUE(copy.offset_end_held);
}

TEST(cue_playlists, removing_one_keeps_the_current_playlist)
{
    struct remove_case {
        std::vector<std::int32_t> ids;
        std::int32_t current;
        std::int32_t removed;
        std::vector<std::int32_t> left;
        std::int32_t expected;
    };
    const remove_case cases[] = {
        {{7}, 0, 7, {}, playlist_interface::none},
        {{1, 2, 3, 4}, 2, 2, {1, 3, 4}, 1},
        {{1, 2, 3, 4}, 3, 4, {1, 2, 3}, 2},
        {{1, 2, 3, 4}, 1, 2, {1, 3, 4}, 1},
        {{1, 2, 2}, 2, 2, {1, 2}, 1},
        {{1, 2}, 1, 9, {1, 2}, 1},
    };
    for (const remove_case& c : cases) {
        playlist_interface p;
        p.entry_ids = c.ids;
        p.current_index = c.current;
        p.remove_item(c.removed);
        EXPECT_EQ(p.entry_ids, c.left) << c.removed;
        EXPECT_EQ(p.current_index, c.expected) << c.removed;
    }
}

std::unique_ptr<media::fx::light_fx> make_fx(std::int32_t inputs)
{
    return std::make_unique<media::fx::light_fx>("removal_fx", inputs);
}

TEST(effect_stacks, removing_an_effect_keeps_the_selection_and_the_input_count)
{
    media::fx::fx_registry::instance().register_creator("removal_fx_1", [] { return make_fx(1); });
    media::fx::fx_registry::instance().register_creator("removal_fx_3", [] { return make_fx(3); });
    media::fx::stack_fx stack;
    for (const char* name : {"removal_fx_1", "removal_fx_3", "removal_fx_1"})
        ASSERT_NE(stack.add_fx(name), nullptr);
    stack.num_inputs = stack.get_num_inputs();
    ASSERT_EQ(stack.num_inputs, 3);
    stack.selected_index = 2;
    stack.remove_fx(5);
    stack.remove_fx(-1);
    EXPECT_EQ(stack.entries.size(), 3u) << "out of range: nothing";
    stack.remove_fx(1);
    EXPECT_EQ(stack.entries.size(), 2u);
    EXPECT_EQ(stack.selected_index, 1) << "still the same effect";
    EXPECT_EQ(stack.num_inputs, 1);
    stack.remove_fx(1);
    EXPECT_EQ(stack.selected_index, 0) << "the selected last effect goes: the new last one";
    stack.remove_fx(0);
    EXPECT_EQ(stack.selected_index, -1);
    EXPECT_EQ(stack.num_inputs, 0);
}

TEST_F(show_state_test, next_clip_selects_per_screen_the_first_clip_after_the_time)
{
    sub_sequence* second = seq->add_sub_sequence(4);
    seq->sub_sequences_.push_back(second);
    layer* a = root->add_layer(-1, false);
    layer* b = root->add_layer(-1, false);
    layer* c = second->add_layer(-1, false);
    auto a1 = add_clip(a, 0);
    auto a2 = add_clip(a, 200);
    auto b1 = add_clip(b, 120);
    auto c1 = add_clip(c, 100);
    a1->selected_ = true;
    c1->selected_ = true;
    next_clip_on_all_screens(*seq, frames(100));
    EXPECT_FALSE(a1->selected_);
    EXPECT_TRUE(b1->selected_) << "earliest start after the time, over every layer";
    EXPECT_FALSE(a2->selected_);
    EXPECT_TRUE(c1->selected_) << "nothing after frame 100 on screen 4: its selection stays";
    next_clip_on_all_screens(*seq, frames(120));
    EXPECT_TRUE(a2->selected_);
    EXPECT_FALSE(b1->selected_);
}

class editor_widgets_test : public kesa::test::kglui_fixture {
protected:
    static constexpr std::int32_t base = 100000;
    template <class T, class... A>
    T* put(kglui::container* parent, A&&... args)
    {
        auto* it = new T(std::forward<A>(args)...);
        parent->add_item(it);
        return it;
    }
    show_interface show;
};

TEST_F(editor_widgets_test, play_controls_and_time_sliders)
{
    time_line& line = show.get_show_controller().time_line_;
    line.base_event_id_ = base;
    kglui::widget* panel = add_panel(base + 1054, 0, 0, 600, 300);
    auto* play = put<kglui::toggle>(panel, "play", base + 1015);
    auto* pause = put<kglui::toggle>(panel, "pause", base + 1016, true);
    auto* strobe = put<kglui::slider>(panel, "Time strobe", base + 1011, 0.0, -5.0, 5.0);
    auto* fade = put<kglui::slider>(panel, "Cross Fade (sec)", base + 1248, 0.0, 0.0, 10.0);
    show.get_show_data().sequence_interface_.cft = 3.0;
    line.set_play_speed(2.0);
    EXPECT_EQ(line.play_speed, 2.0);
    EXPECT_FALSE(play->get_value()) << "without the module's panel only the speed is kept";
    line.panel_.panel = panel;
    line.panel_.owned_elsewhere = true;
    line.set_play_speed(2.0);
    EXPECT_TRUE(play->get_value());
    EXPECT_FALSE(pause->get_value());
    EXPECT_EQ(strobe->get_value(), 2.0);
    EXPECT_EQ(fade->get_value(), 3.0);
    line.set_play_speed(0.0);
    EXPECT_FALSE(play->get_value());
    EXPECT_TRUE(pause->get_value());
    line.panel_.panel = nullptr;

    // The two time sliders change bars, places and captions.
    kglui::widget* bar_a = add_panel(base + 51310066, 0, 300, 400, 30);
    kglui::widget* bar_b = add_panel(base + 51310067, 0, 340, 400, 30);
    line.swap_time_sliders();
    auto* current = put<kglui::slider>(bar_a, "Current Time", base + 1013, 0.0, 0.0, 100.0);
    current->set_position(10, 2);
    line.swap_time_sliders();
    EXPECT_EQ(current->get_parent(), bar_a) << "without the compact slider nothing moves";
    auto* compact = put<kglui::slider>(bar_b, "compact", base + 51310064, 0.0, 0.0, 100.0);
    compact->set_position(50, 4);
    line.swap_time_sliders();
    EXPECT_EQ(current->get_parent(), bar_b);
    EXPECT_EQ(compact->get_parent(), bar_a);
    EXPECT_EQ(current->get_position(), (kglui::point{50, 4}));
    EXPECT_EQ(compact->get_position(), (kglui::point{10, 2}));
    EXPECT_EQ(current->get_text(), "compact");
    EXPECT_EQ(compact->get_text(), "Current Time");
    line.swap_time_sliders();
    EXPECT_EQ(current->get_parent(), bar_a);
    EXPECT_EQ(current->get_text(), "Current Time");

    // Groups of controls are enabled together; unknown ids are skipped.
    layer_interface::set_controls_enabled({base + 1015, base + 1016, 42}, false);
    EXPECT_FALSE(play->is_enabled());
    EXPECT_FALSE(pause->is_enabled());
    EXPECT_TRUE(strobe->is_enabled());
    layer_interface::set_controls_enabled({base + 1015}, true);
    EXPECT_TRUE(play->is_enabled());
}

TEST_F(editor_widgets_test, the_layout_and_the_play_head_reach_the_time_line_widgets)
{
    time_line& line = show.get_show_controller().time_line_;
    line.base_event_id_ = base;
    kglui::widget* panel = add_panel(base + 1000, 0, 0, 1000, 500);
    auto* bar = put<kglui::pan_zoom_slider>(panel, base + 1051, 0.0, 1.0, 0.0, 1.0);
    auto* ruler = put<kglui::time_bar_widget>(panel, base + 1041);
    auto* rows = put<kglui::container>(panel, "rows", base + 1053, true, false, false, kglui::point{0, 30});
    auto* current = put<kglui::slider>(panel, "Current Time", base + 1013, 0.0, 0.0, 100000.0);
    auto* compact = put<kglui::slider>(panel, "compact", base + 51310064, 0.0, 0.0, 100000.0);
    auto* rate = put<kglui::label>(panel, "rate", base + 51310065);
    const timeline_frame frame{4.0, 180.0, 20.0, 100.0};

    line.set_view_range(0.25, 0.75);
    EXPECT_FALSE(resize_time_line(line, frame).valid) << "without the module's panel nothing is laid out";
    line.panel_.panel = panel;
    line.panel_.owned_elsewhere = true;
    const timeline_layout out = resize_time_line(line, frame);
    ASSERT_TRUE(out.valid);
    // W = 1000 - 8 - 180 - 16 = 796; E = 796 / 0.5 = 1592, placed at -0.25 E.
    EXPECT_EQ(bar->get_width(), 796);
    EXPECT_EQ(bar->low_, 0.25);
    EXPECT_EQ(bar->high_, 0.75);
    EXPECT_EQ(ruler->get_width(), 1592);
    EXPECT_EQ(ruler->get_position().x, -398);
    EXPECT_EQ(rows->get_width(), 1592);
    EXPECT_EQ(rows->get_position().x, -398);
    line.set_view_range(0.5, 0.5);
    kesa::test::log_capture log;
    EXPECT_FALSE(resize_time_line(line, frame).valid);
    EXPECT_EQ(ruler->get_width(), 1592) << "a range without width leaves the widgets";

    // The play head: the ruler's frame, both sliders, the colour of the mode, the frame rate.
    show.set_current_time(frames(90), 0, true);
    EXPECT_EQ(ruler->current_time_, 90.0);
    EXPECT_EQ(current->get_value(), 90.0);
    EXPECT_EQ(compact->get_value(), 90.0);
    EXPECT_EQ(current->get_color(), (kglui::rgba{1, 1, 1, 1}));
    EXPECT_EQ(rate->get_text(), "(30 fps)");
    line.ltc_running = true;
    show.set_current_time(frames(91), 0, true);
    EXPECT_EQ(current->get_color(), (kglui::rgba{1, 0, 0, 1}));
    panel->set_visible(false);
    show.set_current_time(frames(95), 0, true);
    EXPECT_EQ(current->get_value(), 91.0) << "a hidden time line is not refreshed";
    line.panel_.panel = nullptr;
}

TEST_F(editor_widgets_test, tool_windows_are_made_once_and_raised_on_every_call)
{
    time_line& line = show.get_show_controller().time_line_;
    EXPECT_EQ(show_advanced_search(line), nullptr) << "without the id base";
    line.base_event_id_ = base;
    line.time_current = frames(42);
    sub_sequence* root = show.get_show_data().sequence_interface_.current_sequence()->sub_sequences_[0];
    layer* l = root->add_layer(-1, false);
    std::vector<std::int32_t> ids;
    for (const char* name : {"intro.mov", "logo.png", "Outro.mov"}) {
        auto clip = std::make_shared<layer_container>();
        clip->set_media_mode(clip_kind::media);
        clip->state_.media_name = name;
        l->add_container(clip);
        ids.push_back(clip->id);
    }
    line.search_filter = "mov";
    kglui::container* search = show_advanced_search(line);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->get_id(), base + 51200001);
    const auto rows = [&] {
        std::vector<std::pair<std::int32_t, std::string>> out;
        for (kglui::item* child : search->get_children())
            if (auto* found = dynamic_cast<kglui::list*>(child))
                for (kglui::list_item* row : found->rows())
                    out.emplace_back(row->custom_id_, row->get_text());
        return out;
    };
    using rows_t = std::vector<std::pair<std::int32_t, std::string>>;
    EXPECT_EQ(rows(), (rows_t{{ids[0], "intro.mov"}, {ids[2], "Outro.mov"}}));
    EXPECT_EQ(line.found_container_ids_, (std::vector<std::int32_t>{ids[0], ids[2]}));
    kglui::container* push = show_push_agglutinate(line);
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->get_id(), kglui::invalid_id);
    auto* value = dynamic_cast<kglui::slider*>(push->find_by_id(base + 1065, 0));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->get_value(), 42.0);
    EXPECT_EQ(ui().widgets().back(), push);

    search->set_visible(false);
    line.time_current = frames(50);
    line.search_filter = "OUT mov";
    EXPECT_EQ(show_advanced_search(line), search) << "made once";
    EXPECT_EQ(rows(), (rows_t{{ids[2], "Outro.mov"}})) << "the list is rebuilt for the filter";
    EXPECT_TRUE(search->is_visible());
    EXPECT_EQ(ui().widgets().back(), search);
    EXPECT_EQ(show_push_agglutinate(line), push);
    EXPECT_EQ(value->get_value(), 50.0);
    EXPECT_EQ(ui().widgets().back(), push);
}

TEST_F(editor_widgets_test, preview_modes_show_their_controls)
{
    preview_window_manager& m = show.get_show_controller().preview_window_manager_;
    m.base_event_id_ = base;
    m.windows_.resize(2);
    m.remembered_selection_ = {11, 22};
    kglui::widget* panel = add_panel(base + 37 + 1, 0, 0, 600, 400);
    auto* view = put<kglui::container>(panel, "view", base + 127, true, false, false, kglui::point{0, 0});
    kglui::item* overlay = new kglui::button("overlay", base + 999);
    m.overlay_item_ = overlay;
    auto* selection_group = put<kglui::container>(panel, "sel", base + 51310080, true, false, false, kglui::point{0, 0});
    auto* lock = put<kglui::toggle>(selection_group, "Selection Lock", base + 51310082, true);
    auto* checker = put<kglui::toggle>(panel, "Checkerboard", base + 50643089);
    auto* tools = put<kglui::combo>(panel, "Canvas Tools", base + 50643030);
    auto* snap = put<kglui::toggle>(panel, "Snap Borders", base + 51310032);
    auto* view_type = put<kglui::combo>(panel, "view type", base + 50643033);
    auto* opacity = put<kglui::slider>(panel, "path", base + 50643035, 1.0, 0.0, 1.0);
    auto* strip = put<kglui::container>(panel, "strip", base + 51310015 + 1, true, false, false, kglui::point{0, 0});
    auto* frame = put<kglui::toggle>(panel, "Frame", base + 51310009);

    struct mode_case {
        std::int32_t mode, tool;
        bool selection, checker, tools, snap, view_type_on, opacity_on, view, overlay, strip, frame;
        std::int32_t selection_id;
    };
    const mode_case cases[] = {
        {0, 1, true, false, true, true, true, true, true, true, false, true, 11},
        {0, 0, true, false, true, false, true, false, true, false, false, true, 11},
        {1, 1, true, true, false, false, false, false, true, false, false, true, 22},
        {2, 1, false, false, false, false, false, false, true, false, false, true, -1},
        {3, 1, false, false, false, false, false, false, false, false, true, false, -1},
    };
    for (const mode_case& c : cases) {
        lock->set_state(true);
        m.windows_[1].selection_id = -1;
        m.set_canvas_manipulation_tool(c.tool, 1);
        m.set_preview_mode(c.mode, 1);
        SCOPED_TRACE(c.mode * 10 + c.tool);
        EXPECT_EQ(m.windows_[1].preview_mode, c.mode);
        EXPECT_EQ(selection_group->is_visible(), c.selection);
        EXPECT_EQ(checker->is_visible(), c.checker);
        EXPECT_EQ(tools->is_visible(), c.tools);
        EXPECT_EQ(snap->is_visible(), c.snap);
        EXPECT_EQ(view_type->is_enabled(), c.view_type_on);
        EXPECT_EQ(opacity->is_enabled(), c.opacity_on);
        EXPECT_EQ(view->is_visible(), c.view);
        EXPECT_EQ(overlay->get_parent() == view, c.overlay);
        EXPECT_EQ(strip->is_visible(), c.strip);
        EXPECT_EQ(frame->is_visible(), c.frame);
        EXPECT_EQ(m.windows_[1].selection_id, c.selection_id);
        if (c.selection) {
            EXPECT_FALSE(lock->get_value());
        }
    }
    m.set_preview_mode(1, 7); // no such window
    EXPECT_EQ(m.windows_[0].preview_mode, 0);
    m.set_preview_mode(0, 1);
    view->remove_child(overlay, true);
    m.overlay_item_ = nullptr;
}

TEST_F(editor_widgets_test, keyframe_editors_follow_the_play_head_and_the_clip_creator_window)
{
    keyframe_editor& editors = show.get_show_controller().keyframe_editor_;
    editors.base_event_id_ = base;
    editors.curves_.resize(2);
    editors.curves_[0].sync_with_timeline = true;
    kglui::widget* panel = add_panel(base + 540000, 0, 0, 400, 200);
    auto* slider = put<kglui::slider>(panel, "time", base + 541002, 0.0, 0.0, 10.0);
    editors.curves_[0].panel.panel = panel;
    editors.curves_[0].panel.owned_elsewhere = true;
    sequence* seq = show.get_show_data().sequence_interface_.current_sequence();
    seq->duration = frames(1000);

    show.set_current_time(frames(250), 0, true);
    EXPECT_EQ(editors.curves_[0].current_time.to_frame(), 250);
    ASSERT_TRUE(editors.curves_[0].cursor.has_value());
    EXPECT_DOUBLE_EQ(*editors.curves_[0].cursor, 0.25);
    EXPECT_EQ(slider->get_max(), 1000.0);
    EXPECT_EQ(slider->get_value(), 250.0);
    EXPECT_EQ(editors.curves_[1].current_time.to_frame(), 0) << "an editor that does not sync keeps its time";
    editors.set_current_time(frames(5), 9); // no such editor
    editors.curves_[0].panel.panel = nullptr;

    clip_creator& creator = show.get_show_controller().clip_creator_;
    creator.show_window(true);
    EXPECT_TRUE(creator.window_shown_);
    kglui::widget* window = add_panel(base + 7000, 0, 0, 300, 200);
    window->set_visible(false);
    creator.window_ = window;
    creator.show_window(true);
    EXPECT_TRUE(window->is_visible());
    creator.pending_media_ = {"a.vci"};
    creator.end_creation();
    EXPECT_FALSE(window->is_visible());
    EXPECT_TRUE(creator.pending_media_.empty());
}

TEST_F(editor_widgets_test, the_media_system_gets_the_show_hooks)
{
    show.event_base_id_ = base;
    std::vector<std::pair<std::int32_t, std::string>> posted;
    show.follow_state().post_control_event = [&](std::int32_t id, const std::string& text) {
        posted.emplace_back(id, text);
    };
    media::media_system first;
    show.set_media_system(&first);
    EXPECT_EQ(show.media_system(), &first);
    const auto hooks = first.get_show_hooks();
    ASSERT_TRUE(hooks.post_media_names && hooks.create_clips && hooks.find_in_time_line && hooks.refresh_time_line);
    hooks.post_media_names({"a.vci", "b.vci"});
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, base + 1281);
    EXPECT_EQ(posted[0].second, join_media_names({"a.vci", "b.vci"}));
    hooks.create_clips({"c.vci"});
    EXPECT_EQ(show.get_show_controller().clip_creator_.pending_media_, (std::vector<std::string>{"c.vci"}));
    show.get_show_controller().time_line_.base_event_id_ = base;
    hooks.find_in_time_line("d.vci");
    EXPECT_EQ(show.get_show_controller().time_line_.search_filter, "d.vci");
    EXPECT_NE(ui().get_widget(base + 51200001, 0), nullptr) << "the advanced search opens";
    first.kglui_event_signal.emit(5, 1.0);
    EXPECT_EQ(show.media_system_events_, 1);

    media::media_system second;
    show.set_media_system(&second);
    first.kglui_event_signal.emit(5, 1.0);
    EXPECT_EQ(show.media_system_events_, 1) << "the earlier system's connection is released";
    second.kglui_event_signal.emit(5, 1.0);
    EXPECT_EQ(show.media_system_events_, 2);
    show.set_media_system(nullptr);

    // Hooks the media systems still hold once the show has let them go, or is gone, touch nothing.
    const std::size_t pending = show.get_show_controller().clip_creator_.pending_media_.size();
    hooks.create_clips({"stale.vci"});
    hooks.post_media_names({"stale.vci"});
    EXPECT_EQ(show.get_show_controller().clip_creator_.pending_media_.size(), pending);
    EXPECT_EQ(posted.size(), 1u);
    media::media_system::show_hooks orphaned;
    {
        show_interface brief;
        brief.set_media_system(&second);
        orphaned = second.get_show_hooks();
    }
    ASSERT_TRUE(orphaned.create_clips && orphaned.refresh_time_line);
    orphaned.create_clips({"after.vci"});
    orphaned.refresh_time_line();
    orphaned.find_in_time_line("after.vci");
    orphaned.post_media_names({"after.vci"});
}

} // namespace
} // namespace kesa::show
