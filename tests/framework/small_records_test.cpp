#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/color/cube_lut.h"
#include "kesa/cue_editor_id.h"
#include "kesa/log_record.h"
#include "kesa/mapping/mapping_defs.h"
#include "kesa/md5.h"
#include "tests/support/test_support.h"

TEST(md5, rfc_1321_test_suite)
{
    const std::pair<std::string, const char*> rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const auto& [text, digest] : rows)
        EXPECT_EQ(kesa::md5_text(text), digest) << text.substr(0, 20);

    kesa::md5 fresh;
    EXPECT_EQ(fresh.get_byte_count(), 0u);
    EXPECT_EQ(fresh.get_state()[0], 0x67452301u);
    EXPECT_EQ(fresh.get_state()[3], 0x10325476u);
    // Fed in uneven parts across block boundaries.
    kesa::md5 parts;
    const std::string text = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    parts.update(text.substr(0, 7));
    parts.update(text.substr(7, 60));
    parts.update(text.substr(67));
    const auto d = parts.finish();
    EXPECT_EQ(d[0], 0x57);
    EXPECT_EQ(d[15], 0x7a);
}

TEST(mapping_defs, defaults_and_the_next_mapping_id)
{
    const kesa::mapping_data m;
    EXPECT_EQ(m.id, -1);
    EXPECT_EQ(m.external_device_type, "No Type");
    EXPECT_EQ(m.local_event.id, -1);
    EXPECT_EQ(m.local_event.item_type, 0);
    EXPECT_EQ(m.local_event.event_type, -1);
    EXPECT_EQ(m.local_event.rescale_max, 0.0);
    EXPECT_EQ(m.local_event.list_caller_id, -1.0);
    EXPECT_FALSE(m.dynamic);
    EXPECT_TRUE(m.active);

    auto with_ids = [](const std::vector<int>& ids) {
        kesa::mapping_preset::mapping_map map;
        for (int id : ids) {
            kesa::mapping_data d;
            d.id = id;
            map[id % 2 ? "MIDI" : "DMX"].push_back(d);
        }
        return map;
    };
    const std::pair<std::vector<int>, int> rows[] = {{{3, 7, 5}, 8}, {{}, 0}, {{-1}, 0}, {{0, 2}, 3}};
    for (const auto& [ids, next] : rows)
        EXPECT_EQ(kesa::mapping_preset("p", 1, with_ids(ids)).next_generate_mapping_data_id, next);
    const kesa::mapping_preset preset("Global Mappings", 0, with_ids({4}));
    EXPECT_EQ(preset.name, "Global Mappings");
    EXPECT_EQ(preset.id, 0);
    EXPECT_EQ(preset.mappings.at("DMX").front().id, 4);
}

TEST(cube_lut, a_new_record_holds_nothing_yet)
{
    const kesa::cube_lut lut;
    EXPECT_EQ(lut.status, 1);
    EXPECT_TRUE(lut.title.empty());
    EXPECT_TRUE(lut.domain_min.empty() && lut.domain_max.empty());
    EXPECT_TRUE(lut.table_1d.empty() && lut.table_3d.empty());
}

TEST(cue_editor_id, a_refused_id_is_logged_and_the_field_restored)
{
    struct editor : kesa::cue_editor_owner {
        std::int32_t get_cue_editor_first_id() const override { return 70000; }
        std::int32_t get_edited_cue_id() const override { return 12; }
        void set_cue_editor_value(std::int32_t id, double value) override { set.emplace_back(id, value); }
        std::vector<std::pair<std::int32_t, double>> set;
    } cues;
    kesa::test::log_capture log;
    kesa::cue_editor_reject_id(cues, "Cue Editor: cannot assign a negative ID to a cue!");
    const auto logged = log.containing("Cue Editor: cannot assign a negative ID to a cue!");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, kesa::log_level_warning);
    ASSERT_EQ(cues.set.size(), 1u);
    EXPECT_EQ(cues.set[0].first, 70041);
    EXPECT_EQ(cues.set[0].second, 12.0);
}
