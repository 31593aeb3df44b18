// Pause cues: the show clock crossing the start of a Cue clip whose cue
// holds the time line's pause stops exactly at the clip's start, also after
// jumping back onto it; a sub-sequence on its own clock stops on the layer
// panel's pause.
#include <memory>

#include <gtest/gtest.h>

#include "kesa/cue_interface.h"
#include "kesa/show/layer.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/show/time_follow.h"
#include "show_fixture.h"

namespace kesa::show {
namespace {

timing::time seconds(double s) { return timing::time(s * 1e6); }

class pause_cue_test : public test::show_model_test {
protected:
    pause_cue_test()
    {
        root = show.get_show_data().sequence_interface_.current_sequence()->sub_sequences_[0];
        layer* l = root->add_layer(-1, false);
        clip = std::make_shared<layer_container>();
        clip->set_media_mode(clip_kind::cue);
        clip->ti = seconds(10.0);
        clip->du = seconds(5.0);
        clip->state_.cue_id = 7;
        l->add_container(clip);
        show.follow_state().find_cue = [this](std::int32_t id) { return id == 7 ? &the_cue : nullptr; };
        clock().set_speed(0.0);
    }

    void pause_on(std::int32_t offset)
    {
        cue_event_info e;
        e.event = cue_ui_event(3, show.event_base_id_ + offset, 0);
        e.time = timing::time();
        the_cue.events = {e};
    }
    time_engine& clock() { return show.get_show_data().show_clock_; }
    /// One frame at show time `t` (the clock playing).
    void frame_at(double s)
    {
        clock().set_speed(1.0);
        clock().set_time(seconds(s));
        pre_check_pause_cue(show);
    }

    show_interface show;
    sub_sequence* root = nullptr;
    std::shared_ptr<layer_container> clip;
    cue the_cue;
};

TEST_F(pause_cue_test, the_show_stops_exactly_at_the_start_and_again_after_jumping_back)
{
    pause_on(1016);
    time_line& line = show.get_show_controller().time_line_;
    line.play_speed = 1.0;
    struct step {
        double at;
        bool paused;
    };
    const step steps[] = {{9.96, false}, {10.03, true}};
    for (const step& s : steps) {
        frame_at(s.at);
        EXPECT_EQ(clock().speed() == 0.0, s.paused) << s.at;
    }
    EXPECT_EQ(clock().current_time(), seconds(10.0));
    EXPECT_EQ(line.time_current, seconds(10.0));
    EXPECT_EQ(line.play_speed, 0.0);

    // Playing on from the start does not pause again; jumping back onto it does.
    frame_at(10.1);
    EXPECT_EQ(clock().speed(), 1.0);
    show.set_current_time(seconds(10.0), 0, true);
    frame_at(10.04);
    EXPECT_EQ(clock().speed(), 0.0);
    EXPECT_EQ(clock().current_time(), seconds(10.0));
    // Back well before it, then across it again.
    show.set_current_time(seconds(3.0), 0, true);
    pre_check_pause_cue(show);
    frame_at(10.2);
    EXPECT_EQ(clock().current_time(), seconds(10.0));

    // A cue whose pause is not at frame 0, or another control, or no cue: no pause.
    for (auto change : {+[](cue& c) { c.events[0].time = timing::time(0.5e6); },
                        +[](cue& c) { c.events[0].event.value_a += 1; }, +[](cue& c) { c.events.clear(); }}) {
        pause_on(1016);
        change(the_cue);
        show.set_current_time(seconds(3.0), 0, true);
        pre_check_pause_cue(show);
        frame_at(10.2);
        EXPECT_EQ(clock().speed(), 1.0);
    }
}

TEST_F(pause_cue_test, a_sub_sequence_on_its_own_clock_stops_on_the_layer_panel_pause)
{
    pause_on(1243);
    root->ite = true;
    root->clock_.set_speed(1.0);
    root->clock_.set_time(seconds(9.99));
    pre_check_pause_cue(show);
    EXPECT_EQ(root->clock_.speed(), 1.0);
    root->clock_.set_time(seconds(10.02));
    pre_check_pause_cue(show);
    EXPECT_EQ(root->clock_.speed(), 0.0);
    EXPECT_EQ(root->clock_.current_time(), seconds(10.0));
    EXPECT_EQ(show.get_show_data().show_clock_.speed(), 0.0) << "the show clock was never playing";
    root->ite = false;
}

} // namespace
} // namespace kesa::show
