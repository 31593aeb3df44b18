// Mapping paths of show items and the taking out of their mappings, and the
// clip creator's common block, byte for byte (the selection record's text is
// checked with its reader in the show interface tests).
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/mapping/mapping_manager.h"
#include "kesa/mapping/mapping_xml.h"
#include "kesa/sg/object.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/show/clip_creator_common.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/layer.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/mapping_path.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_data.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/sub_sequence.h"
#include "show_fixture.h"

namespace kesa::show {
namespace {

using mapping::mapping_manager;

mapping_data bound_to(const std::string& target, std::int32_t id, const std::string& device = "MIDI")
{
    mapping_data m;
    m.id = id;
    m.external_device_type = device;
    m.local_event.string_id = target;
    return m;
}

std::vector<std::int32_t> mapping_ids()
{
    std::vector<std::int32_t> ids;
    for (const mapping_data& m : mapping_manager::instance().mappings())
        ids.push_back(m.id);
    return ids;
}

class show_records : public test::show_model_test {
protected:
    void SetUp() override
    {
        mapping_manager::instance().clear();
        mapping_manager::instance().acknowledge_reset();
    }
    void TearDown() override { mapping_manager::instance().clear(); }
};

TEST_F(show_records, mapping_paths_name_each_given_id_followed_by_a_blank)
{
    const struct {
        std::int32_t sequence, sub_sequence, clip;
        const char* path;
    } rows[] = {
        {1, 3, 12, "</sid> 1 </ssid> 3 </cid> 12 "},
        {-1, -1, 12, "</cid> 12 "},
        {1, -1, -1, "</sid> 1 "},
        {-1, 3, 0, "</ssid> 3 </cid> 0 "},
        {-1, -1, -1, ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(mapping_path(r.sequence, r.sub_sequence, r.clip), r.path);
    EXPECT_EQ(mapping_path(1, 3, 12).find(mapping_path(-1, -1, 1)), std::string::npos);
}

TEST_F(show_records, extracting_a_clip_writes_and_removes_only_its_mappings)
{
    mapping_manager& manager = mapping_manager::instance();
    const std::string clip_12 = mapping_path(1, 3, 12);
    mapping_data full = bound_to(clip_12 + "</p> 5", 1);
    full.dynamic = true;
    full.local_event.name = "Opacity <A & B>";
    full.local_event.id = 77;
    full.local_event.max_value = 1.5;
    full.local_event.l_values = {2, 3};
    full.external_event.mapping_mode = 2;
    full.external_event.tags = {{"note", "60"}};
    manager.add_mapping(full);
    manager.add_mapping(bound_to(clip_12 + "</p> 6", 2, "DMX"));
    manager.add_mapping(bound_to(mapping_path(1, 3, 1) + "</p> 5", 3));
    manager.add_mapping(bound_to(mapping_path(1, 4, 12) + "</p> 5", 4)); // same clip id, other screen

    // Only a sequence id: nothing is taken, the stream stays as it is.
    time_line line;
    std::ostringstream os;
    os << "kept";
    EXPECT_EQ(&line.extract_mappings(os, -1, -1, 1), &os);
    EXPECT_EQ(os.str(), "kept");
    EXPECT_EQ(mapping_ids(), (std::vector<std::int32_t>{2, 1, 3, 4}));

    line.extract_mappings(os, 12, 3, 1);
    // The clip's two mappings, device types in name order, in the manager's fragment form.
    std::ostringstream expected;
    expected << "kept<mappings>\n" << bound_to(clip_12 + "</p> 6", 2, "DMX") << full << "\n</mappings>\n";
    EXPECT_NE(expected.str().find("\n</sid> 1 </ssid> 3 </cid> 12 </p> 5\n"), std::string::npos);
    EXPECT_EQ(os.str(), expected.str());
    EXPECT_EQ(mapping_ids(), (std::vector<std::int32_t>{3, 4}));

    // Switching by path reaches clip 1 only, never clip 12 of the other screen.
    manager.set_mappings_active(mapping_path(-1, -1, 1), false);
    for (const mapping_data& m : manager.mappings())
        EXPECT_EQ(m.active, m.id != 3) << m.id;
    EXPECT_FALSE(manager.mappings_were_reset());
    manager.clear();
    EXPECT_TRUE(manager.mappings_were_reset());
}

TEST_F(show_records, a_screen_that_goes_takes_its_clips_mappings_along)
{
    sg::scene_graph scene;
    show_interface show;
    const auto add_screen = [&](const char* label) {
        auto p = sg::scene_graph::create_primitive(sg::object_type, "m");
        EXPECT_TRUE(scene.assign_primitive_id(*p));
        p->set_label(label);
        scene.root().add_child(p);
        return p->get_id();
    };
    const std::int32_t kept_screen = add_screen("Kept");
    const std::int32_t gone_screen = add_screen("Gone");
    show.set_scene_graph(&scene);
    sequence& s = *show.show_data_.sequence_interface_.current_sequence();
    s.update_data();
    sub_sequence* kept = s.find_sub_sequence(kept_screen);
    sub_sequence* gone = s.find_sub_sequence(gone_screen);
    ASSERT_TRUE(kept && gone);
    // Two layers on the screen that goes: every layer's clips count.
    layer* second = gone->add_layer(gone->layers_.back()->id, false);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(gone->add_new_container(second->id, timing::time(), clip_kind::media));
    std::vector<std::int32_t> gone_clips;
    for (layer* l : gone->layers_)
        for (const auto& clip : l->containers_)
            gone_clips.push_back(clip->id);
    ASSERT_GE(gone_clips.size(), 2u);
    const std::int32_t kept_clip = kept->layers_.front()->containers_.front()->id;

    mapping_manager& manager = mapping_manager::instance();
    std::int32_t id = 0;
    for (std::int32_t clip : gone_clips)
        manager.add_mapping(bound_to(mapping_path(s.ssd_id, gone->sequence_id, clip) + "</p> 1", ++id));
    manager.add_mapping(bound_to(mapping_path(s.ssd_id, kept->sequence_id, kept_clip) + "</p> 1", 100));

    scene.delete_primitive(gone_screen);
    EXPECT_TRUE(s.update_data());
    EXPECT_EQ(s.find_sub_sequence(gone_screen), nullptr);
    EXPECT_EQ(mapping_ids(), (std::vector<std::int32_t>{100}));

    // Asked directly, the release leaves the sub-sequence and its clips in place.
    s.drop_sub_sequence_mappings(*kept);
    EXPECT_TRUE(mapping_ids().empty());
    EXPECT_EQ(kept->layers_.front()->containers_.front()->id, kept_clip);
}

TEST_F(show_records, clip_creator_common_block_escapes_only_its_metadata)
{
    clip_creator_common common;
    common.type = 3;
    common.set_screen = -2;
    common.metadata = "a<b & c\nd>e\t\"f\"";
    std::ostringstream os;
    common.write_xml(os);
    EXPECT_EQ(os.str(), "<type>\n3\n</type>\n<set_screen>\n-2\n</set_screen>\n"
                        "<metadata>\na&lt;b &amp; c&#xA;d>e\t\"f\"\n</metadata>\n");
}

} // namespace
} // namespace kesa::show
