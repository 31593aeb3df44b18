// Layers and clip lists of a sub-sequence, and the lookups and selection of
// sequences: default names, copies, moves, refusals, source-layer clean-up,
// state transfer, and the search orders and tie-breaks as tables.
#include <gtest/gtest.h>

#include "kesa/media/fx/fx_registry.h"
#include "kesa/media/fx/light_fx.h"
#include "kesa/media/fx/stack_fx.h"
#include "kesa/media/media_library.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/show_data.h"
#include "show_fixture.h"

namespace kesa::show {
namespace {

using test::show_model_test;

class layer_lists_test : public show_model_test {
protected:
    show_data data;
    sequence_interface& si = data.sequence_interface_;
    sequence& seq = *si.sequences_[0];
    sub_sequence& root = *seq.sub_sequences_[0];

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const layer* l : root.layers_)
            out.push_back(l->name);
        return out;
    }
};

TEST_F(layer_lists_test, default_names_insertion_and_moves)
{
    root.set_name("Root");
    layer* r1 = root.add_layer(-1, true);
    EXPECT_EQ(r1->name, "Root 1");
    EXPECT_EQ(root.current_layer(), r1);
    root.add_layer(12345, false); // unknown id: appended
    root.add_layer(root.layers_[0]->id, false); // directly after the master layer
    EXPECT_EQ(names(), (std::vector<std::string>{"Root", "Root 3", "Root 1", "Root 2"}));
    root.layer_naming_base_ = "Layer";
    root.layer_naming_first_ = 1;
    EXPECT_EQ(root.add_layer(-1, false)->name, "Layer 4");

    // Moves: to the end, towards the start, duplicates, refusals.
    delete root.layers_.back(); // drop the last one again
    root.layers_.pop_back();
    EXPECT_EQ(root.move_layer(1, 4, false)->name, "Root 3");
    EXPECT_EQ(names(), (std::vector<std::string>{"Root", "Root 1", "Root 2", "Root 3"}));
    EXPECT_EQ(root.move_layer(3, 1, false)->name, "Root 3");
    EXPECT_EQ(names(), (std::vector<std::string>{"Root", "Root 3", "Root 1", "Root 2"}));
    EXPECT_EQ(root.move_layer(4, 0, false), nullptr);
    EXPECT_EQ(root.move_layer(0, 5, false), nullptr);
    root.add_new_container(root.layers_[1]->id, timing::time(0.0), clip_kind::media);
    layer* dup = root.move_layer(1, 2, true);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->name, "Copy of Root 3");
    EXPECT_NE(dup->id, root.layers_[1]->id);
    EXPECT_NE(dup->containers_[0]->id, root.layers_[1]->containers_[0]->id);
    EXPECT_EQ(root.layers_[2], dup);
}

TEST_F(layer_lists_test, copies_refusals_and_clip_kinds)
{
    layer* l = root.add_layer(-1, false);
    auto a = root.add_new_container(l->id, timing::time(0.0), clip_kind::media);
    auto b = root.add_new_container(l->id, timing::time(5e6), clip_kind::marker);
    EXPECT_EQ(b->du, data.marker_clip_time);
    EXPECT_TRUE(root.layers_[0]->containers_[0]->du.is_zero()); // the master clip
    // The master layer and a locked layer take no clips.
    EXPECT_EQ(root.add_new_container(root.layers_[0]->id, timing::time(0.0), clip_kind::media), nullptr);
    l->lock = true;
    EXPECT_EQ(root.add_container_copy(l->id, *a), nullptr);
    l->lock = false;

    // A copy without new ids keeps every id; with new ids the clips are numbered in order.
    layer* same = root.insert_layer_copy(*l, -1, false, false);
    EXPECT_EQ(same->id, l->id);
    EXPECT_EQ(same->containers_[0]->id, a->id);
    const std::int32_t next = next_generate_container_id().get();
    layer* renewed = root.insert_layer_copy(*l, 1, true, true);
    EXPECT_EQ(root.layers_[1], renewed);
    EXPECT_EQ(renewed->containers_[0]->id, next);
    EXPECT_EQ(renewed->containers_[1]->id, next + 1);
    EXPECT_EQ(root.current_layer_id_, renewed->id);

    // A negative counter still gives a positive id.
    next_generate_container_id().set(-40);
    EXPECT_EQ(root.add_container_copy(l->id, *a)->id, 40);

    // Kind changes: the master clip refuses, a stack takes the layer above as sources.
    root.set_container_kind(root.layers_[0]->containers_[0]->id, clip_kind::media);
    EXPECT_EQ(root.layers_[0]->containers_[0]->media_mode(), clip_kind::master);
    root.set_container_kind(a->id, clip_kind::fx_stack);
    const std::int32_t above = root.layers_[root.layers_.size() - 3]->id; // l is third from the end
    EXPECT_EQ(a->state_.fx_src_1, above);
    EXPECT_EQ(a->state_.fx_src_2, above);
}

TEST_F(layer_lists_test, media_names_and_fitted_durations)
{
    media::media_library library;
    media::media_library::set_instance(&library);
    timing::time one_frame;
    one_frame.from_frame(1);
    timing::time long_one;
    long_one.from_frame(90);
    library.add_media({"Short.mov", ".mov", one_frame});
    library.add_media({"long.MP4", ".mp4", long_one});
    layer* l = root.add_layer(-1, false);
    auto clip = root.add_new_container(l->id, timing::time(0.0), clip_kind::media);
    seq.set_container_media_name(clip->id, "LONG.mp4", true);
    EXPECT_EQ(clip->state_.file_extension, ".mp4");
    EXPECT_EQ(clip->du.to_frame(), 90);
    EXPECT_TRUE(clip->state_.media_mode_changed);
    seq.set_container_media_name(clip->id, "short.mov", true);
    EXPECT_EQ(clip->du, data.clip_show_time); // under 2 frames: the default duration
    clip->state_.lock_in_point = true;
    clip->state_.offset_start = long_one;
    root.set_container_media_name(clip->id, "long.mp4", false);
    EXPECT_EQ(clip->state_.offset_start, long_one);
    // A marker clip has no media name: reported, unchanged.
    auto marker = root.add_new_container(l->id, timing::time(1e9), clip_kind::marker);
    root.set_container_media_name(marker->id, "x", false);
    EXPECT_TRUE(marker->state_.media_name.empty());
    media::media_library::set_instance(nullptr);
}

TEST_F(layer_lists_test, clips_in_a_row_take_their_sources)
{
    time_line tl;
    tl.set_show_data(&data);
    std::vector<std::int64_t> events;
    tl.update_callback_func_ = [&](type::show_update_event& e) { events.push_back(e.value); };
    layer* l = root.add_layer(-1, false);
    timing::time start;
    start.from_frame(10);
    const timing::time length = data.clip_show_time;

    // A Cue source keeps its kind and id; an FX Stack source plays as Media
    // in the FX Stack colour; the edit-list id sets no reference.
    struct row {
        std::int32_t kind;
        clip_source source;
        std::int32_t kind_after;
        std::int32_t cue_id;
        std::int32_t input_id;
        std::int32_t graph_id;
    } rows[] = {
        {clip_kind::cue, {"go", 7}, clip_kind::cue, 7, -1, -1},
        {clip_kind::input_device, {"cam", 2}, clip_kind::input_device, -1, 2, -1},
        {clip_kind::fx_graph, {"graph", 4}, clip_kind::fx_graph, -1, -1, 4},
        {clip_kind::fx_stack, {"a.vci", -999999999}, clip_kind::media, -1, -1, -1},
        {clip_kind::cue, {"", -999999999}, clip_kind::cue, -1, -1, -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.source.name);
        events.clear();
        auto clips = seq.add_containers_in_row(tl, {r.source}, r.kind, l->id, start, clip_kind::empty);
        ASSERT_EQ(clips.size(), 1u);
        const layer_container& c = *clips[0];
        EXPECT_EQ(c.media_mode(), r.kind_after);
        EXPECT_EQ(c.state_.cue_id, r.cue_id);
        EXPECT_EQ(c.state_.input_id, r.input_id);
        EXPECT_EQ(c.state_.fxts.fxtid, r.graph_id);
        EXPECT_EQ(c.state_.media_name, r.source.name);
        EXPECT_EQ(c.state_.cc_v2, data.default_clips_color[static_cast<std::size_t>(r.kind)]);
        EXPECT_TRUE(c.selected_);
        EXPECT_EQ(events, (std::vector<std::int64_t>{r.source.name.empty() ? 8 : 19}));
        root.find_layer(l->id)->remove_container(c.id);
    }

    // Several sources: end to end from the start, selection as the editor says.
    tl.select_new_containers_ = false;
    auto row_clips = seq.add_containers_in_row(tl, {{"a.vci", -1}, {"b.vci", -1}, {"c.vci", -1}}, clip_kind::media,
                                               l->id, start, clip_kind::media);
    ASSERT_EQ(row_clips.size(), 3u);
    for (std::size_t i = 0; i < row_clips.size(); ++i) {
        EXPECT_EQ(row_clips[i]->ti.to_frame(), 10 + static_cast<std::int64_t>(i) * length.to_frame());
        EXPECT_FALSE(row_clips[i]->selected_);
    }
    // A master or locked layer, or a layer no sub-sequence holds, takes none.
    EXPECT_TRUE(seq.add_containers_in_row(tl, {{"a.vci", -1}}, 1, root.layers_[0]->id, start, 1).empty());
    l->lock = true;
    EXPECT_TRUE(seq.add_containers_in_row(tl, {{"a.vci", -1}}, 1, l->id, start, 1).empty());
    EXPECT_TRUE(seq.add_containers_in_row(tl, {{"a.vci", -1}}, 1, 98765, start, 1).empty());
}

TEST_F(layer_lists_test, selection_narrows_to_the_found_clips)
{
    time_line tl;
    tl.set_show_data(&data);
    layer* l = root.add_layer(-1, false);
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(root.add_new_container(l->id, timing::time(i * 1e7), clip_kind::media)->id);
    seq.select_containers({ids[0], ids[1], ids[2]}, false);
    tl.found_container_ids_ = {ids[1], ids[2], ids[3]};
    tl.narrow_selection_to_found();
    EXPECT_EQ(seq.selected_container_ids(), (std::vector<std::int32_t>{ids[1], ids[2]}));
    // Without a current sequence nothing changes.
    si.current_sequence_id = -5;
    tl.found_container_ids_.clear();
    tl.narrow_selection_to_found();
    EXPECT_EQ(seq.selected_container_ids().size(), 2u);
}

std::unique_ptr<media::fx::light_fx> one_input_fx()
{
    return std::make_unique<media::fx::light_fx>("one_input_fx", 1);
}

TEST_F(layer_lists_test, invalid_layer_references_are_cleared)
{
    media::fx::fx_registry::instance().register_creator("one_input_fx", one_input_fx);
    layer* top = root.add_layer(-1, false);
    layer* low = root.add_layer(-1, false);
    auto good = root.add_new_container(low->id, timing::time(0.0), clip_kind::proxy);
    auto own = root.add_new_container(low->id, timing::time(1e9), clip_kind::proxy);
    auto stack = root.add_new_container(top->id, timing::time(0.0), clip_kind::fx_stack);
    auto composer = root.add_new_container(low->id, timing::time(2e9), clip_kind::composer);
    auto media = root.add_new_container(low->id, timing::time(3e9), clip_kind::media);
    good->state_.fx_src_1 = top->id;
    good->state_.fx_src_2 = top->id;
    own->state_.fx_src_1 = low->id;
    stack->state_.fxs->add_fx("one_input_fx");
    stack->state_.fx_src_1 = low->id; // below the stack's layer
    stack->state_.fx_src_2 = top->id;
    composer->composer_.sources = {{top->id, 1, 1.0}, {low->id, 1, 1.0}};
    media->state_.fx_src_1 = top->id;
    root.clear_invalid_layer_references();
    struct row {
        const char* what;
        std::int32_t got, want;
    } rows[] = {
        {"proxy naming the layer above", good->state_.fx_src_1, top->id},
        {"proxy's second source", good->state_.fx_src_2, -1},
        {"proxy naming its own layer", own->state_.fx_src_1, -1},
        {"one-input stack naming a lower layer", stack->state_.fx_src_1, -1},
        {"one-input stack's second source", stack->state_.fx_src_2, -1},
        {"composer input above", composer->composer_.sources[0].id, top->id},
        {"composer input on its own layer", composer->composer_.sources[1].id, -1},
        {"media clip source", media->state_.fx_src_1, -1},
    };
    for (const row& r : rows)
        EXPECT_EQ(r.got, r.want) << r.what;
}

TEST_F(layer_lists_test, assign_from_shares_clips_and_copies_state)
{
    layer* l = root.add_layer(-1, true);
    root.add_new_container(l->id, timing::time(0.0), clip_kind::media);
    auto fx = root.add_new_container(l->id, timing::time(20e6), clip_kind::fx_stack);
    time_region r;
    r.name = "a";
    r.duration = timing::time(1e6);
    root.add_region_copy(r, true, true);
    l->current_container_id = fx->id;

    sub_sequence_proxy proxy;
    proxy.assign_from(root);
    ASSERT_EQ(proxy.layers_.size(), root.layers_.size());
    EXPECT_EQ(proxy.sequence_id, root.sequence_id);
    EXPECT_EQ(proxy.regions_.size(), 1u);
    EXPECT_EQ(proxy.regions_[0].id, root.regions_[0].id);
    layer* mirrored = proxy.layers_.back();
    EXPECT_EQ(mirrored->current_container_id, fx->id);
    EXPECT_EQ(l->current_container_id, -1); // swapped with the source
    EXPECT_EQ(mirrored->containers_[0], l->containers_[0]); // media clips are shared
    EXPECT_NE(mirrored->containers_[1], fx);                 // the current non-media clip is a copy
    EXPECT_EQ(mirrored->containers_[1]->id, fx->id);
}

TEST_F(layer_lists_test, sequence_lookups_and_selection)
{
    sub_sequence* screen_a = seq.add_sub_sequence(7);
    sub_sequence* screen_b = seq.add_sub_sequence(7);
    seq.sub_sequences_.push_back(screen_a);
    seq.sub_sequences_.push_back(screen_b);
    seq.current_screen_id_ = 7;
    layer* la = screen_a->add_layer(-1, true);
    layer* lb = screen_b->add_layer(-1, false);
    la->name = "Bar";
    lb->name = "Bee";
    auto ca = screen_a->add_new_container(la->id, timing::time(0.0), clip_kind::media);
    auto cb = screen_b->add_new_container(lb->id, timing::time(0.0), clip_kind::media);
    auto master = screen_b->layers_[0]->containers_[0];

    struct row {
        const char* what;
        const void* got;
        const void* want;
    } rows[] = {
        {"current sub-sequence is the last on the screen", seq.current_sub_sequence(), screen_b},
        {"find by screen gives the first", seq.find_sub_sequence(7), screen_a},
        {"current layer from any sub-sequence", seq.current_layer(), la},
        {"show-wide current layer only in the current sub-sequence", si.current_layer(false), nullptr},
        {"sub-sequence by layer", seq.find_sub_sequence_by_layer_id(lb->id), screen_b},
        {"sub-sequence by clip", si.find_sub_sequence(cb->id), screen_b},
        {"sequence of a sub-sequence", si.find_sequence_of_sub_sequence(screen_a->sequence_id), &seq},
        {"sequence at -1", si.sequence_at(-1), nullptr},
        {"sequence at the count", si.sequence_at(static_cast<std::int32_t>(si.sequences_.size())), nullptr},
    };
    for (const row& r : rows)
        EXPECT_EQ(r.got, r.want) << r.what;
    EXPECT_EQ(si.sequence_index(424242), -1);

    // Layer filter: spaces admit all; "a b" admits Bar, not Bee.
    EXPECT_EQ(seq.filter_layer_ids("   ").size(), seq.filter_layer_ids("").size());
    EXPECT_EQ(seq.filter_layer_ids("a b"), (std::vector<std::int32_t>{la->id}));

    // A master clip is selected alone, and never toggled.
    seq.select_containers({ca->id}, false);
    seq.select_containers({master->id}, true);
    EXPECT_EQ(seq.selected_container_ids(), (std::vector<std::int32_t>{master->id}));
    seq.select_containers({master->id, cb->id}, false);
    EXPECT_EQ(seq.selected_container_ids(), (std::vector<std::int32_t>{cb->id}));
    seq.select_containers({ca->id, 99999}, true);
    EXPECT_EQ(seq.selected_container_ids(), (std::vector<std::int32_t>{ca->id, cb->id}));
    EXPECT_EQ(seq.single_selected_container(), ca); // first sub-sequence with exactly one

    // Cueing a clip selects it alone and moves its sub-sequence's clock.
    cb->ti = timing::time(4e6);
    seq.select_and_cue_container(cb->id);
    EXPECT_EQ(seq.selected_container_ids(), (std::vector<std::int32_t>{cb->id}));
    EXPECT_NEAR(screen_b->clock_.current_time().usec, 4e6, 2e5);

    // Current layer: an unknown id clears every current layer, screen kept.
    seq.current_screen_id_ = -1;
    seq.set_current_layer(lb->id);
    EXPECT_EQ(seq.current_screen_id_, 7);
    EXPECT_EQ(screen_a->current_layer_id_, -1);
    seq.set_current_layer(-77);
    EXPECT_EQ(seq.first_current_layer_id(), -1);
    EXPECT_EQ(seq.current_screen_id_, 7);

    // Displayed rows: minimized gives its master layers, invisible none.
    screen_a->sequence_minimized = true;
    screen_b->sequence_visible = false;
    const auto rowsd = seq.displayed_layers();
    EXPECT_EQ(rowsd.size(), root.layers_.size() + 1);
    EXPECT_EQ(rowsd.back(), screen_a->layers_[0]);

    // Composition editing with a composition clip whose sequence was deleted.
    si.mode_flag_ = true;
    si.current_sequence_id = seq.ssd_id;
    cb->set_media_mode(clip_kind::composition);
    cb->state_.comst.id = 4242;
    seq.select_containers({cb->id}, false);
    EXPECT_EQ(si.current_sequence(true), &seq);
    EXPECT_EQ(si.effective_sequence_id(true), 4242);
    EXPECT_EQ(si.effective_sequence_id(false), seq.ssd_id);
    sequence* compo = si.add_composition(false);
    ASSERT_NE(compo, nullptr);
    cb->state_.comst.id = compo->ssd_id;
    EXPECT_EQ(si.current_sequence(true), compo);
    EXPECT_EQ(si.compositions(), (std::vector<sequence*>{compo}));
}

} // namespace
} // namespace kesa::show
