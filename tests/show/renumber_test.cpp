// New ids for an imported sequence and for a show read from an older file:
// a clip's layer references follow the layers' new ids also when the layer
// comes after the clip's own, or (show-wide) sits in a later sequence; a
// sequence's own layers win over a same-numbered layer of another one.
#include <memory>

#include <gtest/gtest.h>

#include "kesa/show/layer.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/sub_sequence.h"
#include "show_fixture.h"

namespace kesa::show {
namespace {

class renumber_test : public test::show_model_test {
protected:
    /// A layer with the old id `id` holding one effect-stack clip whose
    /// sources are the layers `fs1` and `fs2`.
    layer_container& layer_with_sources(sequence& seq, std::int32_t id, std::int32_t fs1, std::int32_t fs2)
    {
        layer* l = seq.sub_sequences_[0]->add_layer(-1, false);
        l->id = id;
        auto clip = std::make_shared<layer_container>();
        clip->set_media_mode(clip_kind::fx_stack);
        clip->state_.fx_src_1 = fs1;
        clip->state_.fx_src_2 = fs2;
        l->add_container(clip);
        return *clip;
    }
    static std::int32_t id_of(sequence& seq, std::size_t index) { return seq.sub_sequences_[0]->layers_[index]->id; }

    show_interface show;
    sequence_interface& si = show.get_show_data().sequence_interface_;
};

TEST_F(renumber_test, an_imported_sequence_maps_references_to_later_layers)
{
    sequence& seq = *si.current_sequence();
    // Layers 1.. (old ids 5, 9, 12): the first clip names the later layer 9 and a missing 77.
    auto& first = layer_with_sources(seq, 5, 9, 77);
    auto& second = layer_with_sources(seq, 9, 9, 5);
    auto& third = layer_with_sources(seq, 12, 5, 12);
    seq.renumber_ids();
    struct expect {
        layer_container* clip;
        std::int32_t fs1, fs2;
    };
    for (const auto& e : {expect{&first, id_of(seq, 2), 77}, expect{&second, id_of(seq, 2), id_of(seq, 1)},
                          expect{&third, id_of(seq, 1), id_of(seq, 3)}}) {
        EXPECT_EQ(e.clip->state_.fx_src_1, e.fs1);
        EXPECT_EQ(e.clip->state_.fx_src_2, e.fs2);
    }
    EXPECT_NE(id_of(seq, 2), 9);
}

TEST_F(renumber_test, a_show_from_an_older_file_maps_through_the_whole_table)
{
    sequence& one = *si.current_sequence();
    sequence& two = *si.add_sequence(false);
    // Both sequences have a layer 103 (older files numbered per sequence);
    // the first sequence's clip also names layer 140 of the second.
    auto& in_one = layer_with_sources(one, 103, 103, 140);
    auto& in_two = layer_with_sources(two, 103, 103, -1);
    layer_with_sources(two, 140, -1, -1);
    two.sub_sequences_[0]->linked_id = two.sub_sequences_[0]->sequence_id;
    si.renumber_all_ids();
    EXPECT_EQ(in_one.state_.fx_src_1, id_of(one, 1));
    EXPECT_EQ(in_one.state_.fx_src_2, id_of(two, 2));
    EXPECT_EQ(in_two.state_.fx_src_1, id_of(two, 1));
    EXPECT_NE(id_of(one, 1), id_of(two, 1));
    EXPECT_EQ(two.sub_sequences_[0]->linked_id, two.sub_sequences_[0]->sequence_id);
}

TEST_F(renumber_test, the_current_sequence_stays_current_under_its_new_id)
{
    sequence* one = si.current_sequence();
    sequence* two = si.add_sequence(false);
    ASSERT_EQ(one->ssd_id, 1);
    ASSERT_EQ(two->ssd_id, 2);
    // Ids start again from 0, so the old id 1 names the second sequence
    // afterwards and the old id 2 names none.
    for (sequence* current : {one, two}) {
        si.set_current_sequence(current->ssd_id);
        si.renumber_all_ids();
        EXPECT_EQ(one->ssd_id, 0);
        EXPECT_EQ(two->ssd_id, 1);
        EXPECT_EQ(si.current_sequence(), current);
    }
}

} // namespace
} // namespace kesa::show
