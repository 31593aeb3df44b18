// What the per-frame render asks of a sequence, against a small scene:
// sub-sequences following the screens, render sizes with throttled
// messages, source-layer marking, proxies, and the time code chase.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "kesa/media/fx/stack_fx.h"
#include "kesa/sg/object.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_data.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/time_code_source.h"
#include "show_fixture.h"
#include "tests/support/test_support.h"

namespace kesa::show::test {
namespace {

class sequence_frame_test : public show_model_test {
protected:
    sg::primitive* add(std::uint32_t type, const std::string& label, double width = 640.0, double height = 360.0)
    {
        auto p = sg::scene_graph::create_primitive(type, "m");
        EXPECT_TRUE(scene_.assign_primitive_id(*p));
        p->set_label(label);
        p->set_pixel_width(width);
        p->set_pixel_height(height);
        scene_.root().add_child(p);
        return p.get();
    }

    sub_sequence* on_screen(const sequence& s, std::int32_t screen) const { return s.find_sub_sequence(screen); }

    kesa::test::log_capture log_;
    sg::scene_graph scene_;
    show_data show_;
};

TEST_F(sequence_frame_test, sub_sequences_follow_the_screens)
{
    sequence s("s", 1, &show_, nullptr, false);
    kesa::test::log_capture log;
    EXPECT_FALSE(s.update_data());
    EXPECT_FALSE(log.containing("sg_ != 0").empty());

    sg::primitive* a = add(sg::object_type, "Screen A");
    sg::primitive* b = add(sg::object_type, "Screen B", 1e12, 200.0);
    add(sg::null_primitive_type, "Group");
    add(sg::virtual_camera_type, "Camera");
    s.scene_graph_ = &scene_;
    EXPECT_TRUE(s.update_data());
    ASSERT_EQ(s.sub_sequences_.size(), 3u);
    EXPECT_EQ(on_screen(s, a->get_id())->sequence_name, "Screen A");
    EXPECT_EQ(s.resolutions_.at(a->get_id()), std::make_pair(640.0, 360.0));
    // A texture size from the scene is bounded before it sizes a target.
    EXPECT_LE(s.resolutions_.at(b->get_id()).first, 16384.0);
    // A new sub-sequence learns whether its screen has an output at the next call.
    EXPECT_TRUE(s.update_data());
    EXPECT_TRUE(on_screen(s, a->get_id())->has_output);
    EXPECT_FALSE(s.update_data());

    // Renamed, hidden by its display mode, faded out.
    a->set_label("Front");
    static_cast<sg::object*>(a)->display_mode_ = 1;
    a->set_opacity(0.0, false);
    EXPECT_TRUE(s.update_data());
    sub_sequence* front = on_screen(s, a->get_id());
    EXPECT_EQ(front->sequence_name, "Front");
    EXPECT_FALSE(front->sequence_visible);
    EXPECT_FALSE(front->has_output);
    EXPECT_FALSE(front->active);
    a->set_opacity(1.0, false);
    static_cast<sg::object*>(a)->display_mode_ = 0;
    s.update_data();
    EXPECT_FALSE(front->active) << "only a rebuilt sub-sequence is active again";
    EXPECT_TRUE(front->has_output);

    // The current screen removed: the root becomes current.
    const std::int32_t b_id = b->get_id();
    s.current_screen_id_ = b_id;
    scene_.delete_primitive(b_id);
    EXPECT_TRUE(s.update_data());
    EXPECT_EQ(on_screen(s, b_id), nullptr);
    EXPECT_EQ(s.resolutions_.count(b_id), 0u);
    EXPECT_EQ(s.current_screen_id_, -1);
    ASSERT_NE(on_screen(s, -1), nullptr);

    // A composition has no screens.
    sequence compo("c", 2, &show_, &scene_, true);
    EXPECT_FALSE(compo.update_data());
    EXPECT_EQ(compo.sub_sequences_.size(), 1u);

    // Binding the scene to the show updates every sequence.
    show_interface show;
    show.set_scene_graph(&scene_);
    EXPECT_EQ(show.get_show_data().sequence_interface_.sequences_[0]->sub_sequences_.size(), 2u);
}

TEST_F(sequence_frame_test, render_sizes_report_a_lasting_fault_once_a_second)
{
    sequence s("s", 1, &show_, nullptr, false);
    s.resolutions_[7] = {1920.0, 8.0};
    s.resolutions_[8] = {std::nan(""), 100.0};
    s.resolutions_[9] = {1e9, 1e9};
    EXPECT_EQ(s.sub_sequence_resolution(3), std::make_pair(1920.0, 1080.0));
    EXPECT_EQ(s.sub_sequence_resolution(7), std::make_pair(16.0, 16.0));
    EXPECT_EQ(s.sub_sequence_resolution(8), std::make_pair(1920.0, 1080.0));
    EXPECT_LE(s.sub_sequence_resolution(9).first, 16384.0);
    // Within the first second nothing is reported; then about once a second.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2300);
    while (std::chrono::steady_clock::now() < until) {
        s.sub_sequence_resolution(3);
        s.sub_sequence_resolution(7);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto not_found = log_.containing("sub sequence resolution not found").size();
    const auto too_small = log_.containing("will use 16x16").size();
    EXPECT_GE(not_found, 1u);
    EXPECT_LE(not_found, 3u);
    EXPECT_GE(too_small, 1u);
    EXPECT_LE(too_small, 3u);
}

/// Layers 1..n with one current clip each.
struct marking {
    std::vector<std::unique_ptr<layer>> owned;
    std::vector<layer*> layers;

    layer_container& add(std::int32_t id, std::int32_t kind, double alpha = 1.0, bool visible = true)
    {
        auto l = std::make_unique<layer>(nullptr);
        l->id = id;
        l->alpha = alpha;
        l->visible = visible;
        l->active = visible && alpha > 0.0;
        auto clip = std::make_shared<layer_container>();
        clip->id = 100 + id;
        clip->set_media_mode(kind);
        l->containers_.push_back(clip);
        l->current_container_id = clip->id;
        layers.push_back(l.get());
        owned.push_back(std::move(l));
        return *clip;
    }
};

TEST_F(sequence_frame_test, source_layers_are_marked_from_the_last_layer)
{
    struct mark_case {
        const char* name;
        std::function<void(marking&)> build;
        std::vector<bool> active;
    };
    const std::vector<mark_case> cases{
        {"a proxy activates its hidden-by-alpha source",
         [](marking& m) {
             m.add(1, clip_kind::media, 0.0);
             m.add(2, clip_kind::proxy).state_.fx_src_1 = 1;
         },
         {true, true}},
        {"an invisible source stays inactive",
         [](marking& m) {
             m.add(1, clip_kind::media, 0.0, false);
             m.add(2, clip_kind::proxy).state_.fx_src_1 = 1;
         },
         {false, true}},
        {"chains carry on: 3 reads 2 reads 1",
         [](marking& m) {
             m.add(1, clip_kind::media, 0.0);
             m.add(2, clip_kind::virtual_projector, 0.0).state_.fx_src_1 = 1;
             m.add(3, clip_kind::proxy).state_.fx_src_1 = 2;
         },
         {true, true, true}},
        {"an inactive reader marks nothing",
         [](marking& m) {
             m.add(1, clip_kind::media, 0.0);
             m.add(2, clip_kind::proxy, 0.0).state_.fx_src_1 = 1;
         },
         {false, false}},
        {"a composer using source alpha forces nothing",
         [](marking& m) {
             m.add(1, clip_kind::media, 0.0);
             auto& c = m.add(2, clip_kind::composer);
             c.composer_.sources = {{1, 1, 1.0}};
             c.composer_.use_source_alpha = true;
         },
         {false, true}},
        {"without source alpha only sources above 0",
         [](marking& m) {
             m.add(1, clip_kind::media, 0.0);
             m.add(2, clip_kind::media, 0.0);
             auto& c = m.add(3, clip_kind::composer);
             c.composer_.sources = {{1, 1, 0.0}, {2, 1, 0.5}};
             c.composer_.use_source_alpha = false;
         },
         {false, true, true}},
        {"an effect stack reads as many layers as it has inputs",
         [](marking& m) {
             m.add(1, clip_kind::media, 0.0);
             m.add(2, clip_kind::media, 0.0);
             auto& c = m.add(3, clip_kind::fx_stack);
             c.state_.fx_src_1 = 1;
             c.state_.fx_src_2 = 2;
             c.state_.fxs->num_inputs = 1;
         },
         {true, false, true}},
        {"a mask layer is needed",
         [](marking& m) {
             m.add(1, clip_kind::media, 0.0);
             m.add(2, clip_kind::media).set_mask_layer_id(1);
         },
         {true, true}},
    };
    for (const mark_case& c : cases) {
        SCOPED_TRACE(c.name);
        marking m;
        c.build(m);
        layer_source_map sources;
        sequence::mark_source_layers(m.layers, sources);
        std::vector<bool> active;
        for (const layer* l : m.layers)
            active.push_back(l->active);
        EXPECT_EQ(active, c.active);
    }
    // Two inputs mark both sources.
    marking m;
    m.add(1, clip_kind::media, 0.0);
    m.add(2, clip_kind::media, 0.0);
    auto& stack = m.add(3, clip_kind::fx_stack);
    stack.state_.fx_src_1 = 1;
    stack.state_.fx_src_2 = 2;
    stack.state_.fxs->num_inputs = 2;
    layer_source_map sources;
    sequence::mark_source_layers(m.layers, sources);
    EXPECT_TRUE(m.layers[0]->active && m.layers[1]->active);
    EXPECT_TRUE(sources.at(1).needed && !sources.at(1).forced);
}

TEST_F(sequence_frame_test, proxies_copy_only_when_the_source_changed)
{
    sequence source("src", 4, &show_, &scene_, false);
    source.sub_sequences_.push_back(source.add_sub_sequence(6));
    source.root_layers_flag = true;
    layer* l = source.sub_sequences_[0]->layers_[0];
    sequence_proxy proxy(source);
    ASSERT_EQ(proxy.sub_sequences_.size(), 2u);
    EXPECT_EQ(proxy.ssd_id, 4);
    EXPECT_TRUE(proxy.root_layers_flag);
    EXPECT_EQ(proxy.sub_sequences_[1]->sequence_id, source.sub_sequences_[1]->sequence_id);
    EXPECT_EQ(proxy.sub_sequences_[0]->layers_[0]->id, l->id);
    sub_sequence* kept = proxy.sub_sequences_[0];
    proxy.copy_from(source);
    EXPECT_EQ(proxy.sub_sequences_[0], kept) << "an unchanged source is not copied again";
    source.sub_sequences_.push_back(source.add_sub_sequence(7));
    proxy.copy_from(source);
    EXPECT_EQ(proxy.sub_sequences_.size(), 3u);

    // Clips are shared where the layer and clip counts agree.
    auto clip = std::make_shared<layer_container>();
    source.sub_sequences_[1]->layers_[0]->containers_.push_back(clip);
    std::vector<sub_sequence_proxy*> proxies;
    for (sub_sequence* s : proxy.sub_sequences_)
        proxies.push_back(static_cast<sub_sequence_proxy*>(s));
    source.share_clips_with_proxies(proxies);
    EXPECT_NE(proxy.sub_sequences_[1]->layers_[0]->containers_[0], clip) << "clip counts differ";
    EXPECT_EQ(proxy.sub_sequences_[0]->layers_[0]->containers_[0], source.sub_sequences_[0]->layers_[0]->containers_[0]);
}

/// A time code source whose packed value the test sets.
class fake_time_code : public time_code_source {
public:
    bool current_time_code(std::int32_t id, std::int64_t& packed) const override
    {
        if (id != 3 || !valid)
            return false;
        packed = value;
        return true;
    }
    bool valid = true;
    std::int64_t value = 0;
};

std::int64_t packed_of_frame(std::int64_t frame)
{
    timing::time t;
    t.from_frame(frame);
    return t.to_packed_time_code();
}

TEST_F(sequence_frame_test, time_code_chase_plays_pauses_and_ignores_jumps)
{
    timing::set_default_frame_rate(25000);
    sub_sequence s("s", 1, -1, &show_);
    s.itc_enable = true;
    s.itc_id = 3;
    s.itc_aplay = true;
    s.itc_apause = true;
    int plays = 0;
    int pauses = 0;
    show_transport() = {[&] {
                            ++plays;
                            s.clock_.play();
                        },
                        [&] {
                            ++pauses;
                            s.clock_.pause();
                        }};
    s.clock_.pause();
    fake_time_code tc;
    std::int64_t frame = 100;
    for (int k = 0; k < 8; ++k) {
        tc.value = packed_of_frame(frame++);
        s.chase_time_code(tc);
    }
    EXPECT_EQ(plays, 1) << "five running frames start the clock once";
    EXPECT_NEAR(s.clock_.current_time().usec / 1e6, 107 / 25.0, 0.2);
    for (int k = 0; k < 8; ++k)
        s.chase_time_code(tc);
    EXPECT_EQ(pauses, 1) << "five still frames pause it once";

    // A jump beyond 30 frames never moves the clock in that frame.
    const double before = s.clock_.current_time().usec;
    tc.value = packed_of_frame(frame + 200);
    s.chase_time_code(tc);
    EXPECT_EQ(s.clock_.current_time().usec, before);
    // No source or no valid time code: nothing moves.
    tc.valid = false;
    tc.value = packed_of_frame(frame + 201);
    s.chase_time_code(tc);
    EXPECT_EQ(s.clock_.current_time().usec, before);
    show_transport() = {};
    timing::set_default_frame_rate(0);
}

} // namespace
} // namespace kesa::show::test
