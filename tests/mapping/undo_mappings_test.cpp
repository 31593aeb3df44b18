#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kesa/mapping/mapping_manager.h"
#include "kesa/show/undo_mappings.h"
#include "kesa/xml_stream.h"

namespace {

using kesa::mapping_data;
using kesa::xml_stream;
using kesa::mapping::mapping_manager;

mapping_data fader(const std::string& path, const std::string& name)
{
    mapping_data m;
    m.external_device_type = "MIDI";
    m.local_event.string_id = path;
    m.local_event.name = name;
    m.local_event.l_values = {1, 2};
    m.dynamic = true;
    return m;
}

class undo_mappings : public ::testing::Test {
protected:
    mapping_manager& mm = mapping_manager::instance();
    undo_mappings() { mm.clear(); }
    ~undo_mappings() override { mm.clear(); }

    std::string manager_text() const
    {
        std::ostringstream os;
        mm.write_xml(os);
        return os.str();
    }
};

// An action recorded with the mappings of its time, then restored after the
// mappings changed: the recorded ones come back, names and paths with "<"
// included, through the payload's node tree and through its text.
TEST_F(undo_mappings, a_payload_brings_back_the_mappings_it_was_refreshed_with)
{
    mm.add_mapping(fader("</sid> 1 </ssid> 3 </cid> 12 </p> 5", "Opacity <A & B>"));
    mm.add_mapping(fader("</sid> 1 </ssid> 3 </cid> 123 </p> 5", "Level"));
    const std::string recorded = manager_text();

    const xml_stream::ptr action = xml_stream::parse_text("<undo>\n<clip_id>\n12\n</clip_id>\n<mappings>\n</mappings>\n</undo>\n");
    ASSERT_TRUE(action);
    kesa::show::refresh_undo_mappings(*action);
    std::string action_text = "<undo>\n<clip_id>\n12\n</clip_id>\n<mappings>\n<stale>\n1\n</stale>\n</mappings>\n</undo>\n";
    kesa::show::refresh_undo_mappings(action_text);
    EXPECT_EQ(action_text.find("<stale>"), std::string::npos);
    EXPECT_NE(action_text.find("<clip_id>\n12\n</clip_id>"), std::string::npos);

    std::ostringstream removed;
    mm.write_item_mappings_xml(removed, "</cid> 12 ", -1);
    mm.add_preset(kesa::mapping_preset("Later", 1, {}));
    ASSERT_EQ(mm.mappings().size(), 1u);

    kesa::show::apply_mappings_section(*action);
    EXPECT_EQ(manager_text(), recorded);

    mm.clear();
    kesa::show::apply_mappings_section(action_text);
    EXPECT_EQ(manager_text(), recorded);
    const auto list = mm.mappings();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].local_event.name, "Opacity <A & B>");
    EXPECT_EQ(list[0].local_event.string_id, "</sid> 1 </ssid> 3 </cid> 12 </p> 5");

    // The element as nodes of its own is read through its text.
    kesa::show::apply_mappings_section(std::string("<undo>\n<mappings>\n<mapping_manager>\n<current_preset_id>\n3\n"
                                                   "</current_preset_id>\n</mapping_manager>\n</mappings>\n</undo>\n"));
    EXPECT_EQ(mm.current_preset_id(), 3);
    EXPECT_EQ(mm.mappings().size(), 2u);
}

TEST_F(undo_mappings, payloads_without_mappings_change_nothing)
{
    mm.add_mapping(fader("</cid> 7 </p> 1", "Level"));
    const std::string before = manager_text();
    mm.acknowledge_change();
    for (const char* payload : {"<undo>\n<clip_id>\n12\n</clip_id>\n</undo>\n", "<undo>\n<mappings>\n</mappings>\n</undo>\n",
                                "", "not xml"}) {
        SCOPED_TRACE(payload);
        kesa::show::apply_mappings_section(std::string(payload));
        std::string text = payload;
        if (std::string(payload).find("<mappings>") == std::string::npos) {
            kesa::show::refresh_undo_mappings(text);
            EXPECT_EQ(text, payload);
        }
    }
    EXPECT_EQ(manager_text(), before);
    EXPECT_FALSE(mm.mappings_changed());
}

} // namespace
