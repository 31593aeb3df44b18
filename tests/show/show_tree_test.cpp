// Sequences, sub-sequences, layers and clips: the copy rules, the limits
// and the tree operations, on shows built in the test.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <set>

#include "kesa/color_correction_interface.h"
#include "kesa/media/fx/stack_fx.h"
#include "kesa/media/player.h"
#include "kesa/shadow/shadow_engine.h"
#include "kesa/show/show_interface.h"
#include "show_fixture.h"

namespace kesa::show {
namespace {

using test::show_model_test;

/// Every id of a sequence's sub-sequences, layers and clips.
std::set<std::int32_t> ids_of(const sequence& s)
{
    std::set<std::int32_t> ids;
    for (const sub_sequence* ss : s.sub_sequences_) {
        ids.insert(ss->sequence_id);
        for (const layer* l : ss->layers_) {
            ids.insert(1000000 + l->id);
            for (const auto& c : l->containers_)
                ids.insert(2000000 + c->id);
        }
    }
    return ids;
}

class show_tree_test : public show_model_test {
protected:
    show_data data;
    sequence_interface& si = data.sequence_interface_;
    sequence& first = *si.sequences_[0];
    sub_sequence& root = *first.sub_sequences_[0];

    /// A free (non-master) layer with `clips` media clips, 10 s apart.
    layer* add_layer_with_clips(sub_sequence& ss, int clips)
    {
        layer* l = ss.insert_layer_copy(layer("layer", &data), -1, true, false);
        for (int i = 0; i < clips; ++i)
            ss.add_new_container(l->id, timing::time(i * 10e6), clip_kind::media);
        return l;
    }
};

// The copy rules as one table of what each copy keeps and renews.
TEST_F(show_tree_test, copy_rules)
{
    // A sequence with a second screen linked to the first, regions and keyframes.
    layer* l1 = add_layer_with_clips(root, 2);
    layer* l2 = add_layer_with_clips(root, 1);
    auto fx = l2->containers_[0];
    fx->set_media_mode(clip_kind::fx_stack);
    fx->state_.fx_src_1 = l1->id;
    fx->composer_.sources.push_back({l1->id, 3, 0.5});
    fx->add_keyframe(5, timing::time(2e6), 0.25);
    sub_sequence* screen = first.add_sub_sequence(7);
    first.sub_sequences_.push_back(screen);
    screen->linked_id = root.sequence_id;
    sub_sequence* orphan = first.add_sub_sequence(8);
    first.sub_sequences_.push_back(orphan);
    orphan->linked_id = 999;
    time_region r;
    r.name = "intro";
    r.duration = timing::time(5e6);
    root.add_region_copy(r, true, true);
    first.resolutions_.erase(-1);

    const sequence* copy = si.add_sequence_copy(first, false);
    ASSERT_NE(copy, nullptr);

    struct row {
        const char* rule;
        bool holds;
    };
    const sub_sequence& croot = *copy->sub_sequences_[0];
    const layer& cl2 = *croot.layers_[2];
    const layer_container& cfx = *cl2.containers_[0];
    std::set<std::int32_t> overlap;
    const auto a = ids_of(first), b = ids_of(*copy);
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(overlap, overlap.begin()));
    const row rows[] = {
        {"sequence copy: new ids everywhere", overlap.empty() && b.size() == a.size()},
        {"sequence copy: link kept inside the copy", copy->sub_sequences_[1]->linked_id == croot.sequence_id},
        {"sequence copy: link to nothing cut", copy->sub_sequences_[2]->linked_id == -1},
        {"sequence copy: 1920 x 1080 when the source has none",
         copy->resolutions_.at(-1) == std::pair<double, double>{1920.0, 1080.0}},
        {"sequence copy: layer references follow", cfx.state_.fx_src_1 == croot.layers_[1]->id},
        {"sequence copy: regions copied", croot.regions_.size() == 1 && croot.regions_[0].name == "intro"},
        {"sequence copy: keyframes copied", cfx.keyframe_count() == 1},
        {"sequence copy: effect stack cloned", cfx.state_.fxs && cfx.state_.fxs != fx->state_.fxs},
        {"sequence copy: settings", copy->duration == first.duration && !copy->is_compo},
    };
    for (const row& x : rows)
        EXPECT_TRUE(x.holds) << x.rule << " (" << overlap.size() << " shared ids, " << a.size() << " / " << b.size()
                             << ")";

    // A copied layer keeps its ids and is unlocked.
    l1->lock = true;
    const layer lc(*l1);
    EXPECT_EQ(lc.id, l1->id);
    EXPECT_FALSE(lc.lock);
    ASSERT_EQ(lc.containers_.size(), 2u);
    EXPECT_EQ(lc.containers_[0]->id, l1->containers_[0]->id);
    EXPECT_NE(lc.containers_[0], l1->containers_[0]);

    // A copied clip: same id, its own colour-correction entry, deep keyframes.
    auto& service = color_correction_interface::instance();
    fx->state_.cccs->saturation = 0.5;
    fx->state_.sss.engine->set_pio(4);
    {
        layer_container clip(*fx);
        EXPECT_EQ(clip.id, fx->id);
        EXPECT_TRUE(clip.refresh_);
        EXPECT_NE(clip.state_.cccs, fx->state_.cccs);
        EXPECT_TRUE(service.has_cc(clip.state_.cccs));
        EXPECT_DOUBLE_EQ(clip.state_.cccs->saturation, 0.5);
        EXPECT_EQ(clip.state_.sss.engine->pio(), 4);
        EXPECT_EQ(clip.state_.sss.engine->play_mask(), 88u);
        ASSERT_EQ(clip.keyframes_.at(5).size(), 1u);
        EXPECT_NE(clip.keyframes_.at(5)[0].get(), fx->keyframes_.at(5)[0].get());
        EXPECT_EQ(*clip.keyframes_.at(5)[0], *fx->keyframes_.at(5)[0]);
    }
    EXPECT_TRUE(service.has_cc(fx->state_.cccs)); // the copy's going leaves the source's

    // Copy assignment: a new entry told the new id, keyframes replaced, adi kept.
    layer_container target;
    target.add_keyframe(0, timing::time(1e6), 1.0);
    target.set_keyframe_display(3, 1, true);
    const auto old_entry = target.state_.cccs;
    target = *fx;
    EXPECT_FALSE(service.has_cc(old_entry));
    EXPECT_TRUE(service.has_cc(target.state_.cccs));
    EXPECT_EQ(target.state_.cccs->id, fx->id);
    EXPECT_EQ(target.keyframes_.count(0), 0u);
    EXPECT_EQ(target.keyframe_count(), 1u);
    EXPECT_EQ(target.adi.size(), 1u);
    EXPECT_EQ(target.id, fx->id);
}

TEST_F(show_tree_test, proxy_limits_and_durations)
{
    sequence_proxy proxy(first);
    EXPECT_EQ(proxy.ssd_id, first.ssd_id);
    EXPECT_EQ(proxy.ssd_name, first.ssd_name);
    EXPECT_EQ(proxy.clock_.framerate(), 30000);
    EXPECT_FALSE(proxy.clock_.network_sync());
    ASSERT_EQ(proxy.sub_sequences_.size(), 1u);

    sequence* compo = si.add_composition(false);
    ASSERT_NE(compo, nullptr);
    EXPECT_TRUE(compo->is_compo);
    EXPECT_EQ(compo->duration.to_string(), "00:05:00:00");
    EXPECT_EQ(compo->sub_sequences_[0]->sequence_name, "Composition");
    EXPECT_EQ(compo->ssd_name, "Composition 2");
    EXPECT_EQ(si.current_sequence_id, 1);

    while (si.sequences_.size() < sequence_interface::max_sequences)
        ASSERT_NE(si.add_sequence(false), nullptr);
    const std::int32_t next = si.next_generate_sequence_id.get();
    EXPECT_EQ(si.add_sequence(true), nullptr);
    EXPECT_EQ(si.add_composition(true), nullptr);
    EXPECT_EQ(si.add_sequence_copy(first, true), nullptr);
    EXPECT_EQ(si.sequences_.size(), 99u);
    EXPECT_EQ(si.next_generate_sequence_id.get(), next);

    si.remove_sequence_at(98); // the last: the one before becomes current
    EXPECT_EQ(si.sequences_.size(), 98u);
    EXPECT_EQ(si.current_sequence_id, si.sequences_[97]->ssd_id);
    si.set_current_sequence(1);
    si.set_current_sequence(12345); // unknown: unchanged
    EXPECT_EQ(si.current_sequence_id, 1);
    si.remove_sequence_at(0);
    EXPECT_EQ(si.current_sequence_id, si.sequences_[0]->ssd_id);
    si.clear_sequences();
    EXPECT_EQ(si.current_sequence_id, -1);
    EXPECT_EQ(si.current_sequence(), nullptr);
}

TEST_F(show_tree_test, clips_on_layers)
{
    const std::int32_t master_id = root.layers_[0]->id;
    EXPECT_EQ(root.add_new_container(master_id, timing::time(), clip_kind::media), nullptr); // master layer
    EXPECT_EQ(root.add_new_container(4711, timing::time(), clip_kind::media), nullptr);      // no such layer
    layer* l = add_layer_with_clips(root, 0);
    l->lock = true;
    EXPECT_EQ(root.add_new_container(l->id, timing::time(), clip_kind::media), nullptr);
    l->lock = false;

    data.clip_show_time = timing::time::from_time_code(0, 0, 10, 0);
    auto marker = root.add_new_container(l->id, timing::time(5e6), clip_kind::marker);
    auto media = root.add_new_container(l->id, timing::time(1e6), clip_kind::media);
    ASSERT_TRUE(marker && media);
    EXPECT_EQ(marker->du, data.marker_clip_time);
    EXPECT_EQ(media->du, data.clip_show_time);
    EXPECT_EQ(media->state_.cc_v2, data.default_clips_color[clip_kind::media]);
    EXPECT_EQ(media->state_.cccs->id, media->id);
    EXPECT_EQ(marker->id + 1, media->id);
    EXPECT_EQ(l->containers_[0], media); // kept in start order
    EXPECT_EQ(root.find_container(marker->id), marker);

    auto copy = root.add_container_copy(l->id, *media);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->id, media->id + 1);
    EXPECT_TRUE(l->remove_container(copy->id));
    EXPECT_FALSE(l->remove_container(copy->id));
}

TEST_F(show_tree_test, layers_of_a_sub_sequence)
{
    layer* a = add_layer_with_clips(root, 2);
    const std::int32_t next_clip = next_generate_container_id().get();
    layer* dup = root.insert_layer_copy(*a, 1, true, true);
    EXPECT_EQ(root.layers_[1], dup);
    EXPECT_EQ(root.current_layer_id_, dup->id);
    EXPECT_NE(dup->id, a->id);
    EXPECT_EQ(dup->containers_[0]->id, next_clip); // consecutive, in clip order
    EXPECT_EQ(dup->containers_[1]->id, next_clip + 1);
    layer* same = root.insert_layer_copy(*a, -1, false, false);
    EXPECT_EQ(same->id, a->id);
    EXPECT_EQ(same->containers_[0]->id, a->containers_[0]->id);

    ASSERT_EQ(root.layers_.size(), 4u);
    EXPECT_FALSE(root.remove_layer(0));
    EXPECT_FALSE(root.remove_layer(4));
    EXPECT_FALSE(root.remove_layer(-1));
    EXPECT_TRUE(root.remove_layer(3));
    EXPECT_EQ(root.layers_.size(), 3u);
    EXPECT_EQ(root.current_layer_id_, root.layers_[2]->id);

    root.set_name("Screen A");
    EXPECT_EQ(root.layers_[0]->name, "Screen A");
    EXPECT_FALSE(root.first_clip_mlp());
    root.set_first_clip_mlp(true);
    EXPECT_TRUE(root.first_clip_mlp());

    // A sub-sequence with copies of no layers has no current layer.
    const sub_sequence empty("e", 9, -1, {}, {}, &data);
    EXPECT_EQ(empty.current_layer_id_, -1);
    EXPECT_TRUE(empty.layers_.empty());
}

TEST_F(show_tree_test, region_copies_take_new_ids_and_stay_in_start_order)
{
    time_region late;
    late.name = "late";
    late.start = timing::time::from_time_code(0, 1, 0, 0);
    late.duration = timing::time::from_time_code(0, 0, 10, 0);
    time_region early = late;
    early.name = "early";
    early.start = timing::time();
    EXPECT_EQ(root.add_region_copy(late, true, true), 1);
    EXPECT_EQ(root.add_region_copy(early, true, false), 2);
    EXPECT_EQ(root.current_region_id_, 1);
    ASSERT_EQ(root.regions_.size(), 2u);
    EXPECT_EQ(root.regions_[0].name, "early");
    // One starting inside another moves to that one's end.
    time_region inside = early;
    inside.name = "inside";
    inside.start = timing::time::from_time_code(0, 0, 5, 0);
    root.add_region_copy(inside, true, false);
    EXPECT_EQ(root.regions_[1].name, "inside");
    EXPECT_EQ(root.regions_[1].start, early.end());
    // Region equality looks at name, start and duration only.
    time_region other = early;
    other.id = 77;
    other.num_loops = 3;
    EXPECT_EQ(other, early);
    other.name = "x";
    EXPECT_NE(other, early);
}

TEST_F(show_tree_test, new_layer_defaults_and_destruction_never_blocks)
{
    auto l = std::make_unique<layer>(&data);
    EXPECT_EQ(l->name, "no name");
    EXPECT_EQ(l->id, -1);
    EXPECT_TRUE(l->visible);
    EXPECT_FALSE(l->lock);
    EXPECT_DOUBLE_EQ(l->alpha, 1.0);
    EXPECT_TRUE(l->containers_.empty());
    EXPECT_FALSE(l->preload_.is_busy());
    EXPECT_EQ(l->preload_.get_name(), "preload_container");
    EXPECT_FALSE(l->preload_.is_running());
    EXPECT_EQ(l->preload_.container_.id, -1);
    const auto start = std::chrono::steady_clock::now();
    l.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(show_tree_test, a_sequence_that_stops_being_current_stops_its_sub_sequences)
{
    sequence* second = si.add_sequence(false);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(si.current_sequence_id, first.ssd_id);
    add_layer_with_clips(root, 2);
    // A layer that shows something holds its textures; a stop releases them.
    auto mark_playing = [](sequence& s) {
        for (sub_sequence* ss : s.sub_sequences_)
            for (layer* l : ss->layers_)
                l->textures_loaded_ = true;
    };
    auto playing_layers = [](const sequence& s) {
        int n = 0;
        for (const sub_sequence* ss : s.sub_sequences_)
            for (const layer* l : ss->layers_)
                n += l->textures_loaded_ ? 1 : 0;
        return n;
    };
    mark_playing(first);
    mark_playing(*second);
    const int first_layers = playing_layers(first);
    ASSERT_EQ(first_layers, 2);

    si.set_current_sequence(first.ssd_id); // already current: nothing stops
    EXPECT_EQ(playing_layers(first), first_layers);

    si.set_current_sequence(second->ssd_id);
    EXPECT_EQ(si.current_sequence_id, second->ssd_id);
    EXPECT_EQ(playing_layers(first), 0);
    EXPECT_EQ(playing_layers(*second), 1); // the new current one plays on

    // By index the same; an index outside the list keeps the current one.
    mark_playing(first);
    si.set_current_sequence_index(5);
    EXPECT_EQ(si.current_sequence_id, second->ssd_id);
    EXPECT_EQ(playing_layers(*second), 1);
    si.set_current_sequence_index(0);
    EXPECT_EQ(si.current_sequence_id, first.ssd_id);
    EXPECT_EQ(playing_layers(*second), 0);
    EXPECT_EQ(playing_layers(first), first_layers);
}

TEST_F(show_tree_test, every_layer_gives_its_three_players_decoder_setting_8)
{
    layer made(&data);
    layer named("L", &data);
    layer copied(named);
    for (layer* l : {&made, &named, &copied}) {
        SCOPED_TRACE(l->name);
        for (auto* p : {l->player_.get(), l->second_player_.get(), l->third_player_.get()}) {
            ASSERT_NE(p, nullptr);
            EXPECT_FALSE(p->is_open());
            EXPECT_EQ(p->decoder_option(), 8);
        }
    }
}

TEST(id_counter, the_id_rule_near_the_int_limits)
{
    struct row {
        std::int32_t counter;
        std::int32_t id;
        std::int32_t after;
    };
    const row rows[] = {
        {1, 1, 2},
        {-5, 5, -4},
        {INT_MIN, INT_MAX, INT_MIN + 1},
        {INT_MAX, INT_MAX, INT_MAX},
        {0, 0, 1},
    };
    for (const row& r : rows) {
        id_counter c(r.counter);
        EXPECT_EQ(c.take(), r.id) << r.counter;
        EXPECT_EQ(c.get(), r.after) << r.counter;
    }
    id_counter c(10);
    c.raise_to_at_least(5);
    EXPECT_EQ(c.get(), 10);
    c.raise_to_at_least(20);
    EXPECT_EQ(c.get(), 20);
}

TEST(shadow_engine, masks_option_and_address_filter)
{
    shadow::shadow_engine e;
    EXPECT_EQ(e.play_mask(), 6u);
    e.update_pt(88, true, true);
    EXPECT_EQ(e.play_mask(), 88u);
    e.update_pt(1, true, false);
    EXPECT_EQ(e.play_mask(), 89u);
    e.update_pt(8, false, false);
    EXPECT_EQ(e.play_mask(), 81u);
    e.set_dmx_address_filter("1,3.22-5.12,8");
    const auto ranges = e.dmx_address_ranges();
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[1], (std::pair<std::string, std::string>{"3.22", "5.12"}));
    EXPECT_EQ(ranges[2], (std::pair<std::string, std::string>{"8", "8"}));
}

} // namespace
} // namespace kesa::show
