// A layer's time: clip activation over generated clips as a table of
// (time -> current clip, fade factor, cues fired, media open, effects
// active), the automatic fade, free run, composition time, shadow session
// restarts, and the media player kept in step with real .vci files written
// by the recorder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "../video/vci_fixtures.h"
#include "kesa/media/fx/fx_registry.h"
#include "kesa/media/fx/light_fx.h"
#include "kesa/media/fx/stack_fx.h"
#include "kesa/media/media_library.h"
#include "kesa/media/player.h"
#include "kesa/scheduler.h"
#include "kesa/shadow/shadow_engine.h"
#include "kesa/show/show_data.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/show_runtime_hooks.h"
#include "kesa/video/vci_info.h"
#include "show_fixture.h"
#include "tests/support/test_support.h"

namespace kesa::show {
namespace {

timing::time seconds(double s)
{
    return timing::time(s * 1e6);
}

class layer_time_test : public test::show_model_test {
protected:
    void SetUp() override
    {
        runtime_hooks() = show_runtime_hooks{};
        runtime_hooks().execute_cue = [this](std::int32_t id) { cues.push_back(id); };
    }
    void TearDown() override { runtime_hooks() = show_runtime_hooks{}; }

    std::shared_ptr<layer_container> add(layer& l, std::int32_t kind, double start, double duration)
    {
        auto c = std::make_shared<layer_container>();
        c->id = next_generate_container_id().take();
        c->set_media_mode(kind);
        c->ti = seconds(start);
        c->du = seconds(duration);
        l.add_container(c);
        return c;
    }

    /// One frame of the render loop for an active layer.
    void frame(layer& l, double t)
    {
        l.set_time(seconds(t), true);
        l.update_current_container();
    }

    show_data data;
    std::vector<std::int32_t> cues;
};

std::unique_ptr<media::fx::light_fx> plain_fx()
{
    return std::make_unique<media::fx::light_fx>("plain_fx", 1);
}

TEST_F(layer_time_test, clip_activation_over_time)
{
    media::fx::fx_registry::instance().register_creator("plain_fx", plain_fx);
    layer l("L", &data);
    auto a = add(l, clip_kind::empty, 0, 100);
    auto b = add(l, clip_kind::empty, 50, 100);
    auto cue = add(l, clip_kind::cue, 200, 10);
    cue->state_.cue_id = 5;
    auto fx = add(l, clip_kind::fx_stack, 220, 10);
    fx->state_.fxs->add_fx("plain_fx");
    auto faded = add(l, clip_kind::empty, 240, 10);
    faded->state_.fade_in = 2;
    faded->state_.fade_out = 2;
    auto open_ended = add(l, clip_kind::empty, 300, 0);

    struct row {
        double t;
        std::int32_t current;
        double fade;
        std::size_t cues;
        std::size_t active_fx;
    } rows[] = {
        {-1, -1, 1, 0, 0},
        {10, a->id, 1, 0, 0},
        {70, b->id, 1, 0, 0},  // the later clip that has begun wins
        {120, b->id, 1, 0, 0},
        {150, -1, 1, 0, 0},    // the end is exclusive
        {160, -1, 1, 0, 0},
        {201, cue->id, 1, 1, 0}, // the cue fires when its clip becomes current
        {205, cue->id, 1, 1, 0}, // and only then
        {221, fx->id, 1, 1, 1},  // the stack starts with its clip
        {235, -1, 1, 1, 0},      // and stops when the layer leaves it
        {241, faded->id, 0.5, 1, 0},
        {245, faded->id, 1, 1, 0},
        {249, faded->id, 0.5, 1, 0},
        {1000, open_ended->id, 1, 1, 0},
        {30 * 3600 + 1, -1, 1, 1, 0}, // past the show's maximum duration
    };
    const std::size_t fx_before = media::fx::light_fx::active_count();
    for (const row& r : rows) {
        frame(l, r.t);
        EXPECT_EQ(l.current_container_id, r.current) << "t=" << r.t;
        if (auto c = l.current_container()) {
            EXPECT_NEAR(c->state_.fade_factor, r.fade, 1e-9) << "t=" << r.t;
        }
        EXPECT_EQ(cues.size(), r.cues) << "t=" << r.t;
        EXPECT_EQ(media::fx::light_fx::active_count() - fx_before, r.active_fx) << "t=" << r.t;
    }
    // The end of a clip is inclusive for the lookup, exclusive for activation.
    EXPECT_EQ(l.container_at(seconds(150)), b);
    EXPECT_EQ(l.container_at(seconds(70)), b);
    EXPECT_EQ(l.container_at(seconds(160)), nullptr);
    // No cue while a frame is rendered out of play.
    data.no_cue = true;
    frame(l, 100000);
    frame(l, 202);
    EXPECT_EQ(cues.size(), 1u);

    // A master layer's one clip is always current.
    layer master("M", &data);
    auto m = add(master, clip_kind::master, 0, 0);
    frame(master, 12345);
    EXPECT_EQ(master.current_container_id, m->id);
}

/// A scheduler whose playlists note each call, with the time played in ms.
class recording_scheduler : public scheduler {
public:
    struct playlist : scheduler_playlist {
        explicit playlist(std::vector<std::string>& calls) : calls(calls) {}
        void restart() override { calls.push_back("restart"); }
        void stop() override { calls.push_back("stop"); }
        void play_at(const timing::time& t) override { calls.push_back(std::to_string(t.to_milliseconds())); }
        std::vector<std::string>& calls;
    };
    scheduler_playlist* find_playlist(std::int32_t id) override { return id == 6 ? &six : nullptr; }
    std::vector<std::string> calls;
    playlist six{calls};
};

TEST_F(layer_time_test, scheduler_clips_play_their_playlist_through_the_show_scheduler)
{
    recording_scheduler planner;
    show_interface show;
    show.set_scheduler(&planner);
    EXPECT_EQ(scheduler::current(), &planner);
    EXPECT_EQ(show.show_controller_.scheduler_, &planner);

    layer l("L", &data);
    add(l, clip_kind::scheduler, 10, 10)->state_.playlist_id = 6;
    add(l, clip_kind::scheduler, 30, 10)->state_.playlist_id = 7; // no such playlist
    const struct {
        double t;
        std::vector<std::string> calls;
    } rows[] = {
        {12, {"restart", "2000"}}, // started from the top, then played at its time in the clip
        {13.5, {"3500"}},
        {25, {"stop"}},            // the layer left the clip
        {31, {}},                  // an unknown playlist is passed over
    };
    for (const auto& r : rows) {
        planner.calls.clear();
        frame(l, r.t);
        EXPECT_EQ(planner.calls, r.calls) << "t=" << r.t;
    }
    frame(l, 15);
    planner.calls.clear();
    l.stop_current_container();
    EXPECT_EQ(planner.calls, std::vector<std::string>{"stop"});

    // Without a scheduler the clips play nothing.
    show.set_scheduler(nullptr);
    EXPECT_EQ(scheduler::current(), nullptr);
    planner.calls.clear();
    frame(l, 11);
    frame(l, 25);
    EXPECT_TRUE(planner.calls.empty());
}

TEST_F(layer_time_test, fades_free_run_composition_time_and_shadow_sessions)
{
    layer l("L", &data);
    auto c = add(l, clip_kind::empty, 0, 10);
    c->state_.fade_in = 6;
    c->state_.fade_out = 6;
    frame(l, 5);
    EXPECT_NEAR(c->state_.fade_factor, 5.0 / 6.0, 1e-9); // overlapping fades: the fade in

    // Pausing twice keeps the elapsed time of the first pause.
    l.set_free_run_ms(500);
    l.pause_free_run();
    const std::int64_t paused = l.free_run_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    l.pause_free_run();
    EXPECT_EQ(l.free_run_ms(), paused);
    l.resume_free_run();
    EXPECT_NEAR(static_cast<double>(l.free_run_ms()), static_cast<double>(paused), 10.0);
    EXPECT_FALSE(l.is_free_running());
    data.global_free_run = true;
    EXPECT_TRUE(l.is_free_running());
    data.global_free_run = false;

    // A ping-pong composition of 10 s at speed 1, 12 s in: 8 s, after the in point.
    layer compo_layer("C", &data);
    auto compo = add(compo_layer, clip_kind::composition, 100, 60);
    compo->state_.offset_start = seconds(1);
    compo->state_.offset_end = seconds(11);
    compo->find_parameter_entry(18)->default_keyframe.set_value(2);
    frame(compo_layer, 112);
    EXPECT_NEAR(compo_layer.composition_time(seconds(112), seconds(300)).usec, 9e6, 1.0);
    compo->find_parameter_entry(18)->default_keyframe.set_value(1); // play once: stops at the length
    EXPECT_NEAR(compo_layer.composition_time(seconds(125), seconds(300)).usec, 11e6, 1.0);
    EXPECT_TRUE(l.composition_time(seconds(5), seconds(1)).is_zero()); // not a composition

    // A new clip's engine starts at 88; a session clip gets 88 back each time it becomes current.
    layer s("S", &data);
    auto session = add(s, clip_kind::shadow_session, 0, 10);
    shadow::shadow_engine& e = *session->state_.sss.engine;
    EXPECT_EQ(e.play_mask(), 88u);
    e.update_pt(8, false, false);
    EXPECT_EQ(e.play_mask(), 80u);
    e.update_pt(8, true, true);
    EXPECT_EQ(e.play_mask(), 8u);
    e.update_pt(8, false, true);
    EXPECT_EQ(e.play_mask(), 0u);
    frame(s, 1);
    EXPECT_EQ(e.play_mask(), 88u);
}

class layer_media_test : public layer_time_test {
protected:
    void SetUp() override
    {
        layer_time_test::SetUp();
        dir_ = kesa::test::make_temp_subdir("layer_media");
        first_ = (dir_ / "first.vci").string();
        second_ = (dir_ / "second.vci").string();
        kesa::test::record_vci(first_, 8, 64, 32, 90, 30.0);
        kesa::test::record_vci(second_, 8, 64, 32, 30, 30.0);
    }
    void TearDown() override
    {
        media::media_library::set_instance(nullptr);
        layer_time_test::TearDown();
        std::filesystem::remove_all(dir_);
    }
    /// A media clip playing `name`.
    std::shared_ptr<layer_container> add_media(layer& l, const std::string& name, double start, double duration)
    {
        auto c = add(l, clip_kind::media, start, duration);
        c->state_.media_name = name;
        return c;
    }

    std::filesystem::path dir_;
    std::string first_, second_;
};

TEST_F(layer_media_test, player_follows_the_time_line)
{
    layer l("L", &data);
    auto clip = add(l, clip_kind::media, 0, 3);
    clip->state_.media_name = first_;
    timing::time in, out;
    in.from_frame(5);
    out.from_frame(50);
    clip->state_.offset_start = in;
    clip->state_.offset_end = out;
    clip->find_parameter_entry(18)->default_keyframe.set_value(1);

    frame(l, 0.5);
    media::player& p = *l.player_;
    ASSERT_TRUE(p.is_open());
    ASSERT_TRUE(p.get_decoder());
    l.sync_media(1.0);
    // Loop range and mode reach the decoder; a player that does not play is sought.
    EXPECT_EQ(p.get_decoder()->get_loop_start(), 5);
    EXPECT_EQ(p.get_decoder()->get_loop_end(), 50);
    EXPECT_EQ(p.get_decoder()->get_loop_mode(), 1);
    EXPECT_DOUBLE_EQ(p.get_speed(), 1.0);
    EXPECT_DOUBLE_EQ(l.target_media_frame(), 15.0);
    EXPECT_EQ(p.get_frame(true), 15);

    // Playing within two frames: left alone; farther: sought.
    p.play();
    p.set_frame(16, true);
    l.sync_media(1.0);
    EXPECT_GE(p.get_frame(true), 16);
    p.set_frame(40, true);
    l.sync_media(1.0);
    EXPECT_LT(p.get_frame(true), 18);

    // A clip speed of 2 plays the player at 2; free run ignores the show speed and never seeks.
    clip->find_parameter_entry(15)->default_keyframe.set_value(2.0);
    clip->find_parameter_entry(9)->default_keyframe.set_value(1.0);
    frame(l, 0.6);
    l.sync_media(0.5);
    EXPECT_DOUBLE_EQ(p.get_speed(), 2.0);
    p.set_frame(45, true); // inside the loop range, 9 frames from the target 36
    l.sync_media(0.5);
    EXPECT_GE(p.get_frame(true), 45);
    l.pause_free_run();
    EXPECT_FALSE(p.is_playing());
    l.resume_free_run();
    EXPECT_TRUE(p.is_playing());

    // The visible region reaches the decoder: the upper half of the image.
    l.update_media_region({{{0.0, 0.0}, {0.0, 0.5}, {1.0, 0.5}, {1.0, 0.0}}});
    ASSERT_TRUE(p.has_region());
    EXPECT_EQ(p.get_region().region_height * 2, p.get_region().source_height);

    // Leaving the clip closes the media.
    frame(l, 10);
    EXPECT_FALSE(p.is_open());
}

TEST_F(layer_media_test, each_clip_opens_its_media_once_and_releases_it_when_it_ends)
{
    layer l("L", &data);
    auto a = add_media(l, first_, 0, 2);
    auto b = add_media(l, second_, 3, 2);
    struct row {
        double t;
        std::int32_t current;
        std::string path; // empty: nothing open
    } rows[] = {
        {0.1, a->id, first_}, {1.0, a->id, first_},  {1.9, a->id, first_}, {2.5, -1, ""},
        {3.2, b->id, second_}, {4.5, b->id, second_}, {6.0, -1, ""},
    };
    const media::media_file_decoder* opened = nullptr;
    std::int32_t opened_for = -1;
    for (const row& r : rows) {
        frame(l, r.t);
        EXPECT_EQ(l.current_container_id, r.current) << "t=" << r.t;
        EXPECT_EQ(l.player_->is_open(), !r.path.empty()) << "t=" << r.t;
        if (r.path.empty())
            continue;
        EXPECT_EQ(l.player_->get_path(), r.path) << "t=" << r.t;
        // The same decoder for every frame of a clip: the file is not reopened.
        if (opened_for == r.current) {
            EXPECT_EQ(l.player_->get_decoder().get(), opened) << "t=" << r.t;
        }
        opened = l.player_->get_decoder().get();
        opened_for = r.current;
    }
}

TEST_F(layer_media_test, automatic_media_steps_through_the_playlist)
{
    media::media_library library;
    media::media_library::set_instance(&library);
    library.set_playlist(3, {first_, "notes.txt", second_});
    layer l("L", &data);
    auto clip = add(l, clip_kind::media, 0, 100);
    clip->state_.media_name = first_;
    clip->state_.pid = 3;
    clip->state_.auto_scroll = 1000.0; // steps only where the test moves the last step back
    const auto step_due = [&] { l.last_auto_scroll_ms_ = -2000000; };
    step_due();
    frame(l, 1);
    EXPECT_EQ(clip->state_.media_name, second_);
    frame(l, 1.1); // the changed name reopens the media; no step is due
    EXPECT_EQ(l.player_->get_path(), second_);
    EXPECT_EQ(clip->state_.media_name, second_);
    step_due();
    frame(l, 1.2);
    EXPECT_EQ(clip->state_.media_name, first_); // after the last comes the first
    clip->state_.media_name = "elsewhere.vci";
    step_due();
    frame(l, 1.3);
    EXPECT_EQ(clip->state_.media_name, "elsewhere.vci"); // a name not in the list stays
    // A folder without media leaves the name alone.
    library.set_playlist(4, {});
    clip->state_.pid = 4;
    step_due();
    frame(l, 1.4);
    EXPECT_EQ(clip->state_.media_name, "elsewhere.vci");
}

TEST_F(layer_media_test, cross_mix_keeps_the_previous_media_and_preloaded_media_is_taken_over)
{
    layer l("L", &data);
    add_media(l, first_, 0, 2);
    auto b = add_media(l, second_, 2, 2);
    b->state_.cmix = 1.0;
    add_media(l, first_, 4, 2);

    frame(l, 1);
    media::player* first_player = l.player_.get();
    ASSERT_EQ(first_player->get_path(), first_);
    // With a cross mix the previous clip's media plays on in the secondary player.
    frame(l, 3);
    EXPECT_EQ(l.second_player_.get(), first_player);
    EXPECT_EQ(l.second_player_->get_path(), first_);
    EXPECT_EQ(l.player_->get_path(), second_);

    // Media already held by the preload player is taken over, not opened again.
    ASSERT_TRUE(l.third_player_->open(first_, false, true, false));
    media::player* preloaded = l.third_player_.get();
    frame(l, 5);
    EXPECT_EQ(l.player_.get(), preloaded);
    EXPECT_EQ(l.player_->get_path(), first_);
    EXPECT_FALSE(l.third_player_->is_open());

    // Without a cross mix the new clip opens in the main player itself.
    b->state_.cmix = 0.0;
    media::player* main_player = l.player_.get();
    frame(l, 3);
    EXPECT_EQ(l.player_.get(), main_player);
    EXPECT_EQ(l.player_->get_path(), second_);
}

} // namespace
} // namespace kesa::show
