// The sequence side of the show XML: layers, sequences, the sequence list and
// the "<sequence_info>" text round-trip byte for byte for a show with clips
// of every kind; the older forms and the id rules as tables; two servers
// exchanging sequences never end with a duplicate id.
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "clip_fixture.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_data.h"
#include "kesa/show/show_xml.h"
#include "show_fixture.h"
#include "tests/support/test_support.h"

namespace kesa::show::test {
namespace {

/// The three process-wide counters, saved and restored as one.
struct counters {
    std::int32_t subs = 1;
    std::int32_t layers = 1;
    std::int32_t clips = 1;

    static counters now()
    {
        return {next_generate_sub_sequence_id().get(), next_generate_layer_id().get(),
                next_generate_container_id().get()};
    }
    void apply() const
    {
        next_generate_sub_sequence_id().set(subs);
        next_generate_layer_id().set(layers);
        next_generate_container_id().set(clips);
    }
};

layer* add_layer(sub_sequence& sub, show_data* data, const std::string& name)
{
    auto* l = new layer(name, data);
    l->id = next_generate_layer_id().take();
    sub.layers_.push_back(l);
    return l;
}

std::shared_ptr<layer_container> add_clip(layer& l, std::int32_t kind, std::int64_t frame)
{
    auto clip = full_clip(kind);
    clip->id = next_generate_container_id().take();
    clip->state_.cccs->set_clip_id(clip->id);
    clip->ti.from_frame(frame);
    l.containers_.push_back(clip);
    return clip;
}

/// A sequence with a second screen, three layers on each, clips of every
/// kind whose sources name layers of the same sub-sequence.
void fill_sequence(sequence& s, show_data* data)
{
    s.sub_sequences_.push_back(s.add_sub_sequence(5));
    s.resolutions_[-1] = {1280.0, 720.0};
    s.master_alpha = 0.5;
    s.auto_loop = true;
    s.duration.from_frame(900);
    for (sub_sequence* sub : s.sub_sequences_) {
        layer* a = add_layer(*sub, data, "first layer");
        layer* b = add_layer(*sub, data, "second");
        b->alpha = 0.25;
        b->or_ = true;
        b->lock = true;
        for (std::int32_t kind = 0; kind < clip_kind::count; ++kind) {
            if (kind == clip_kind::master)
                continue;
            auto clip = add_clip(kind % 2 ? *a : *b, kind, 30 * kind);
            clip->state_.fx_src_1 = a->id;
            clip->state_.fx_src_2 = b->id;
            clip->composer_.sources = {{a->id, 2, 0.5}, {b->id, 3, 1.0}};
        }
    }
}

std::set<std::int32_t> ids_of(const std::vector<sequence*>& list, int what, std::size_t& total)
{
    std::set<std::int32_t> ids;
    total = 0;
    for (const sequence* s : list)
        for (const sub_sequence* sub : s->sub_sequences_) {
            if (what == 0) {
                ids.insert(sub->sequence_id);
                ++total;
            }
            for (const layer* l : sub->layers_) {
                if (what == 1) {
                    ids.insert(l->id);
                    ++total;
                }
                for (const auto& clip : l->containers_)
                    if (what == 2) {
                        ids.insert(clip->id);
                        ++total;
                    }
            }
        }
    return ids;
}

/// Every sub-sequence, layer and clip id of the list appears once.
void expect_unique_ids(const sequence_interface& si)
{
    for (int what = 0; what < 3; ++what) {
        std::size_t total = 0;
        const auto ids = ids_of(si.sequences_, what, total);
        EXPECT_EQ(ids.size(), total) << "kind of id " << what;
    }
}

class sequence_xml_test : public show_model_test {
protected:
    kesa::test::log_capture log_;
    show_data show_;
    show_data other_;
};

TEST_F(sequence_xml_test, a_show_with_every_clip_kind_round_trips_byte_for_byte)
{
    sequence_interface& si = show_.sequence_interface_;
    fill_sequence(*si.sequences_[0], &show_);
    sequence* second = si.add_sequence(false);
    fill_sequence(*second, &show_);
    second->ssd_name = "Second  one";
    si.cft = 2.5;
    si.cfe = true;
    si.current_sequence_id = second->ssd_id;

    layer fresh_layer(&other_);
    expect_round_trip(*si.sequences_[0]->sub_sequences_[1]->layers_[2], fresh_layer);
    EXPECT_EQ(fresh_layer.containers_.size(), 12u);

    const std::string list_text = text_of(si);
    sequence_interface& fresh = other_.sequence_interface_;
    expect_round_trip(si, fresh);
    ASSERT_EQ(fresh.sequences_.size(), 2u);
    EXPECT_EQ(fresh.current_sequence_id, second->ssd_id);
    EXPECT_EQ(fresh.sequences_[1]->ssd_name, "Second  one");
    EXPECT_EQ(fresh.cft, 2.5);
    EXPECT_EQ(fresh.sequences_[0]->resolutions_.at(-1), std::make_pair(1280.0, 720.0));
    expect_unique_ids(fresh);

    // The same text with CR LF line ends reads into the same list.
    show_data windows;
    std::istringstream(crlf(list_text)) >> windows.sequence_interface_;
    EXPECT_EQ(text_of(windows.sequence_interface_), list_text);

    // One sequence alone, and carried as "<sequence_info>".
    sequence alone("x", 99, &other_, nullptr, false);
    expect_round_trip(*si.sequences_[0], alone);
    const std::string info = si.write_sequence_info(*si.sequences_[0]);
    EXPECT_EQ(info.rfind("<sequence_info>\n<sequence_id> 1 </sequence_id>\n", 0), 0u);
    fresh.read_sequence_info(info);
    EXPECT_EQ(fresh.write_sequence_info(*fresh.sequences_[0]), info);
}

struct layer_case {
    const char* name;
    std::string text;
    std::vector<std::int32_t> selected_before;
    std::vector<std::int32_t> clip_ids;
    std::vector<std::int32_t> selected_after;
    double alpha;
    std::string layer_name;
    bool reports;
};

std::string clip_text(std::int32_t id, std::int64_t frame)
{
    layer_container c;
    c.id = id;
    c.ti.from_frame(frame);
    return text_of(c);
}

TEST_F(sequence_xml_test, layer_elements_of_every_form)
{
    const std::string three = "<containers_list_size> 3 </containers_list_size> <containers_list> "
                              "<container_list_iter> " +
                              clip_text(7, 90) + " </container_list_iter> <container_list_iter> " +
                              clip_text(5, 10) + " </container_list_iter> <container_list_iter> " +
                              clip_text(6, 50) + " </container_list_iter> </containers_list>";
    const std::vector<layer_case> cases{
        {"selected clips stay selected, sorted by start", "<layer> " + three + " </layer>", {5, 7, 9}, {5, 6, 7},
         {5, 7}, 1.0, "no name", false},
        {"an unannounced list keeps its first clip",
         "<layer> <containers_list> <container_list_iter> " + clip_text(4, 0) +
             " </container_list_iter> </containers_list> </layer>",
         {}, {4}, {}, 1.0, "no name", true},
        {"an empty list", "<layer> <containers_list_size> 0 </containers_list_size> <containers_list> "
                          "</containers_list> </layer>",
         {5}, {}, {}, 1.0, "no name", false},
        {"older keyframe list",
         "<layer> <keyframe_list_size> 2 </keyframe_list_size> <keyframe_list> <keyframe_list_iter> " +
             clip_text(8, 40) + " </keyframe_list_iter> <keyframe_list_iter> " + clip_text(3, 20) +
             " </keyframe_list_iter> </keyframe_list> </layer>",
         {3, 8}, {3, 8}, {}, 1.0, "no name", false},
        {"older state block carries the alpha",
         "<layer> <container_state> <x> 1 </x> <la> 0.5 </la> <layer_alpha> 0.75 </layer_alpha> <y> </y> "
         "</container_state> <name>\nLayer with  blanks\n</name> </layer>",
         {}, {}, {}, 0.5, "Layer with  blanks", false},
        {"an empty name", "<layer> <name>\n\n</name>\n<alpha> 0.3 </alpha> </layer>", {}, {}, {}, 0.3, "no name",
         false},
        {"unknown tags skipped, a wrong closing tag reported", "<layer> <newer> 3 </newer> <id> 4 </idx> </layer>",
         {}, {}, {}, 1.0, "no name", true},
    };
    for (const layer_case& c : cases) {
        SCOPED_TRACE(c.name);
        kesa::test::log_capture log;
        layer l(&show_);
        for (std::int32_t id : c.selected_before) {
            auto clip = std::make_shared<layer_container>();
            clip->id = id;
            clip->selected_ = true;
            l.containers_.push_back(clip);
        }
        std::istringstream is(c.text + " <next>");
        is >> l;
        std::vector<std::int32_t> ids;
        std::vector<std::int32_t> selected;
        for (const auto& clip : l.containers_) {
            ids.push_back(clip->id);
            if (clip->selected_)
                selected.push_back(clip->id);
        }
        EXPECT_EQ(ids, c.clip_ids);
        EXPECT_EQ(selected, c.selected_after);
        EXPECT_EQ(l.alpha, c.alpha);
        EXPECT_EQ(l.name, c.layer_name);
        EXPECT_EQ(!log.containing("KESA_ASSERT").empty(), c.reports);
        std::string next;
        is >> next;
        EXPECT_EQ(next, "<next>");
    }
}

TEST_F(sequence_xml_test, sequence_elements_reuse_sub_sequences_and_repair_ids)
{
    sequence& s = *show_.sequence_interface_.sequences_[0];
    s.sub_sequences_.push_back(s.add_sub_sequence(3));
    s.sub_sequences_.push_back(s.add_sub_sequence(4));
    sub_sequence* first = s.sub_sequences_[0];
    sub_sequence* second = s.sub_sequences_[1];
    const auto entry = [](std::int32_t screen, const std::string& layers) {
        return "<ssd_map_iter> " + std::to_string(screen) + " <sequence> <sequence_screen_id> " +
               std::to_string(screen) + " </sequence_screen_id> <sequence_layer_list_v2> " + layers +
               " </sequence_layer_list_v2> </sequence> </ssd_map_iter> ";
    };
    const auto layer_el = [](std::int32_t id) {
        return "<sequence_layer_list_iter> <layer> <id> " + std::to_string(id) +
               " </id> </layer> </sequence_layer_list_iter> ";
    };
    // Two entries into three sub-sequences; layer ids 9, 9, -4 and 30.
    std::istringstream("<ssd> <ssd_size> 2 </ssd_size> " + entry(-1, layer_el(9) + layer_el(9)) +
                       entry(3, layer_el(-4) + layer_el(30)) + "</ssd>") >>
        s;
    ASSERT_EQ(s.sub_sequences_.size(), 2u);
    EXPECT_EQ(s.sub_sequences_[0], first);
    EXPECT_EQ(s.sub_sequences_[1], second);
    const auto layers = s.all_layers();
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[0]->id, 9);
    EXPECT_EQ(layers[1]->id, 10);
    EXPECT_EQ(layers[2]->id, 11);
    EXPECT_EQ(layers[3]->id, 30);
    EXPECT_EQ(next_generate_layer_id().get(), 31);
    // No duration: the show's longest; no "<res>": the look-ahead's default.
    EXPECT_EQ(s.duration, show_.long_time);
    EXPECT_EQ(s.resolutions_.at(-1), std::make_pair(1920.0, 1080.0));

    struct res_case {
        const char* name;
        std::string text;
        std::pair<double, double> expected;
    };
    const std::string old_root = "<ssd_map_iter> -1 <sequence> <sequence_screen_id> -1 </sequence_screen_id> "
                                 "<seq_width> 1280 </seq_width> <search_md>\nsome text\n</search_md> "
                                 "<seq_height> 720 </seq_height> </sequence> </ssd_map_iter> ";
    const std::vector<res_case> cases{
        {"older size inside the entry", "<ssd> " + old_root + "</ssd>", {1280.0, 720.0}},
        {"a newer <res> wins", "<ssd> " + old_root + "<res> 800 600 </res> </ssd>", {800.0, 600.0}},
        {"a size beyond the texture limit is clamped", "<ssd> <res> 1e9 600 </res> </ssd>", {16384.0, 600.0}},
        {"a non-finite size counts as missing", "<ssd> <res> 640 480 </res> <res> nan 200 </res> </ssd>",
         {640.0, 480.0}},
    };
    for (const res_case& c : cases) {
        SCOPED_TRACE(c.name);
        sequence fresh("f", 1, &show_, nullptr, false);
        std::istringstream(c.text) >> fresh;
        EXPECT_EQ(fresh.resolutions_.at(-1), c.expected);
    }
    // An empty name reads as "no_name".
    sequence blank("b", 1, &show_, nullptr, false);
    std::istringstream("<ssd> <ssd_name>\n\n</ssd_name>\n</ssd>") >> blank;
    EXPECT_EQ(blank.ssd_name, "no_name");
    // A written non-finite size reads back as 0 x 0.
    sequence odd("odd", 1, &show_, nullptr, false);
    odd.resolutions_[-1] = {std::nan(""), 5.0};
    EXPECT_NE(text_of(odd).find("<res>\n0 5\n</res>"), std::string::npos);
}

TEST_F(sequence_xml_test, sequence_lists_of_every_form)
{
    sequence_interface& si = show_.sequence_interface_;
    si.add_sequence(false);
    si.add_sequence(false);
    ASSERT_EQ(si.sequences_.size(), 3u);
    const std::string ssd = "<ssd_list_iter> <ssd> <ssd_id> 7 </ssd_id> </ssd> </ssd_list_iter> ";

    // Two entries into three sequences, written before ids were unique: the
    // surplus one goes, ids count from 0 and the current one stays current.
    std::istringstream("<sequence_interface> <current_sequence_id> 8 </current_sequence_id> <ssd_list> " + ssd +
                       "<ssd_list_iter> <ssd> <ssd_id> 8 </ssd_id> </ssd> </ssd_list_iter> </ssd_list> "
                       "<newer_tag> 5 </newer_tag> </sequence_interface>") >>
        si;
    ASSERT_EQ(si.sequences_.size(), 2u);
    EXPECT_EQ(si.sequences_[0]->ssd_id, 0);
    EXPECT_EQ(si.sequences_[1]->ssd_id, 1);
    EXPECT_EQ(si.current_sequence_id, 1);
    EXPECT_EQ(si.next_generate_sequence_id.get(), 2);
    expect_unique_ids(si);

    // With the marker ids stay; a current id naming none makes the first current.
    std::istringstream("<sequence_interface> <current_sequence_id> 40 </current_sequence_id> <ssd_list> " + ssd +
                       "</ssd_list> </new_id_generation_v2> </sequence_interface>") >>
        si;
    ASSERT_EQ(si.sequences_.size(), 1u);
    EXPECT_EQ(si.sequences_[0]->ssd_id, 7);
    EXPECT_EQ(si.current_sequence_id, 7);
    // Lower counters than the ids in use start above them.
    EXPECT_EQ(si.next_generate_sequence_id.get(), 8);

    // An empty list leaves one new current sequence.
    std::istringstream("<sequence_interface> <next_generate_sequence_id> 12 </next_generate_sequence_id> <ssd_list> "
                       "</ssd_list> </new_id_generation_v2> </sequence_interface>") >>
        si;
    ASSERT_EQ(si.sequences_.size(), 1u);
    EXPECT_EQ(si.sequences_[0]->ssd_name, "Sequence 12");
    EXPECT_EQ(si.current_sequence_id, 12);

    // The oldest form: one root sub-sequence per sequence, named after it.
    std::istringstream("<sequence_interface> <sequence_list> <sequence_list_iter> <sequence> <sequence_name>\n"
                       "Old show\n</sequence_name> <sequence_screen_id> 3 </sequence_screen_id> </sequence> "
                       "</sequence_list_iter> </sequence_list> </new_id_generation_v2> </sequence_interface>") >>
        si;
    ASSERT_EQ(si.sequences_.size(), 1u);
    EXPECT_EQ(si.sequences_[0]->ssd_name, "Old show");
    EXPECT_EQ(si.sequences_[0]->sub_sequences_[0]->sequence_screen_id, -1);

    // Counters read lower than the ids present start one past the largest.
    std::istringstream("<sequence_interface> <next_generate_layer_id>\n1\n</next_generate_layer_id> "
                       "<next_generate_container_id>\n1\n</next_generate_container_id> <ssd_list> <ssd_list_iter> "
                       "<ssd> <ssd_size> 1 </ssd_size> <ssd_map_iter> -1 <sequence> <sequence_layer_list_v2> "
                       "<sequence_layer_list_iter> <layer> <id> 50 </id> <containers_list_size> 1 "
                       "</containers_list_size> <containers_list> <container_list_iter> " +
                       clip_text(77, 0) +
                       " </container_list_iter> </containers_list> </layer> </sequence_layer_list_iter> "
                       "</sequence_layer_list_v2> </sequence> </ssd_map_iter> </ssd> </ssd_list_iter> </ssd_list> "
                       "</new_id_generation_v2> </sequence_interface>") >>
        si;
    EXPECT_EQ(next_generate_layer_id().get(), 51);
    EXPECT_EQ(next_generate_container_id().get(), 78);

    // Not the element: nothing read, nothing changed.
    std::istringstream other("<other> </other>");
    other >> si;
    EXPECT_EQ(other.tellg(), 0);
    EXPECT_EQ(si.sequences_.size(), 1u);
}

/// Two servers, each with its own process counters while it works.
struct server {
    show_data data;
    counters own = counters::now();

    template <class F>
    void run(F f)
    {
        own.apply();
        f(data.sequence_interface_);
        own = counters::now();
    }
};

TEST_F(sequence_xml_test, servers_exchanging_sequences_never_share_an_id)
{
    server a;
    server b;
    a.run([&](sequence_interface& si) {
        fill_sequence(*si.sequences_[0], &a.data);
        fill_sequence(*si.add_sequence(false), &a.data);
    });
    b.run([&](sequence_interface& si) {
        si.add_sequence(false);
        fill_sequence(*si.sequences_[1], &b.data);
    });
    // Both sides number from 1: b's sequence 1 takes a's, then each sends
    // the other what it lacks, and back again.
    std::string text;
    for (int round = 0; round < 3; ++round) {
        for (std::int32_t index : {0, 1}) {
            a.run([&](sequence_interface& si) { text = si.write_sequence_info(*si.sequences_[index]); });
            b.run([&](sequence_interface& si) { si.read_sequence_info(text); });
            b.run([&](sequence_interface& si) { text = si.write_sequence_info(*si.sequences_.back()); });
            a.run([&](sequence_interface& si) { si.read_sequence_info(text); });
        }
    }
    expect_unique_ids(a.data.sequence_interface_);
    expect_unique_ids(b.data.sequence_interface_);
    // A sender with lower counters never lowers the receiver's below its ids.
    for (server* s : {&a, &b}) {
        std::size_t total = 0;
        const auto layers = ids_of(s->data.sequence_interface_.sequences_, 1, total);
        EXPECT_GT(s->own.layers, *layers.rbegin());
    }
    // An id the receiver lacks adds a sequence under the receiver's own id.
    const std::size_t before = a.data.sequence_interface_.sequences_.size();
    a.run([&](sequence_interface& si) {
        si.read_sequence_info("<sequence_info> <sequence_id> 5000 </sequence_id> </sequence_info> <ssd> <ssd_name>\n"
                              "From afar\n</ssd_name> <ssd_id> 5000 </ssd_id> </ssd>");
        ASSERT_EQ(si.sequences_.size(), before + 1);
        EXPECT_NE(si.sequences_.back()->ssd_id, 5000);
        EXPECT_EQ(si.sequences_.back()->ssd_name, "From afar");
        EXPECT_EQ(si.current_sequence_id, si.sequences_.back()->ssd_id);
    });
}

TEST_F(sequence_xml_test, damaged_lists_end_reading_without_a_crash)
{
    sequence_interface& si = show_.sequence_interface_;
    fill_sequence(*si.sequences_[0], &show_);
    const std::string full = text_of(si);
    for (std::size_t n = 0; n < full.size(); n += 997) {
        std::istringstream is(full.substr(0, n));
        is >> other_.sequence_interface_;
        EXPECT_FALSE(other_.sequence_interface_.sequences_.empty());
    }
    other_.sequence_interface_.read_sequence_info("<sequence_id> x");
    other_.sequence_interface_.read_sequence_info("");
    expect_unique_ids(other_.sequence_interface_);
}

} // namespace
} // namespace kesa::show::test
