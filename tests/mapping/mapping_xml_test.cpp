#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kesa/auto_parameter.h"
#include "kesa/mapping/mapping_manager.h"
#include "kesa/mapping/mapping_xml.h"

namespace {

using kesa::local_event_data;
using kesa::mapping_data;
using kesa::mapping_preset;
using kesa::mapping::mapping_manager;

mapping_data binding(const std::string& type, const std::string& path, std::int32_t id, bool dynamic = false)
{
    mapping_data m;
    m.id = id;
    m.external_device_type = type;
    m.local_event.string_id = path;
    m.local_event.name = "Opacity";
    m.local_event.max_value = 1.5;
    m.local_event.l_values = {2, 3};
    m.external_event.mapping_mode = 2;
    m.external_event.rescale_max = 127;
    m.dynamic = dynamic;
    return m;
}

template <class T>
std::string text_of(const T& record)
{
    std::ostringstream os;
    os << record;
    return os.str();
}

class mapping_manager_xml : public ::testing::Test {
protected:
    mapping_manager& mm = mapping_manager::instance();
    mapping_manager_xml() { mm.clear(); }
    ~mapping_manager_xml() override { mm.clear(); }

    std::string written() const
    {
        std::ostringstream os;
        mm.write_xml(os);
        return os.str();
    }
    void read(const std::string& text)
    {
        std::istringstream is(text);
        mm.read_xml(is);
    }
};

TEST(mapping_records_xml, written_forms_are_line_exact)
{
    local_event_data e;
    e.name = "Fader";
    e.l_values = {4, -1};
    EXPECT_EQ(text_of(e), "<local_event_data>\n"
                          "\n<name>\nFader\n</name>\n\n<id>\n-1\n</id>\n\n<string_id>\n\n</string_id>\n"
                          "\n<item_type>\n0\n</item_type>\n\n<event_type>\n-1\n</event_type>\n"
                          "\n<value>\n0\n</value>\n\n<min_value>\n0\n</min_value>\n\n<max_value>\n0\n</max_value>\n"
                          "\n<rescale_min>\n0\n</rescale_min>\n\n<rescale_max>\n0\n</rescale_max>\n"
                          "\n<list_caller_id>\n-1\n</list_caller_id>\n"
                          "\n<l_values> 4 -1 </l_values>\n</local_event_data>\n");

    mapping_preset p("Show", 3, {});
    p.mappings["MIDI"].push_back(binding("MIDI", "</cid> 1 ", 0));
    const std::string preset = text_of(p);
    EXPECT_EQ(preset.rfind("<mapping_preset>\n\n<name>\nShow\n</name>\n\n<id>\n3\n</id>\n"
                           "\n<next_generate_mapping_data_id>\n0\n</next_generate_mapping_data_id>\n"
                           "\n<mapping_data_iter>\n\n<mapping_data>\n\n<id>\n0\n</id>\n"
                           "\n<external_device_type>\nMIDI\n</external_device_type>\n\n<local_event>\n<local_event_data>\n",
                           0),
              0u);
    EXPECT_NE(preset.find("</local_event_data>\n\n</local_event>\n\n<external_event>\n<external_event_data>\n"
                          "\n<parameters>\n\n<parameter_list>\n\n</parameter_list>\n\n</parameters>\n"),
              std::string::npos);
    EXPECT_NE(preset.find("\n<mapping_mode>\n2\n</mapping_mode>\n</external_event_data>\n\n</external_event>\n"
                          "\n<dynamic>\n0\n</dynamic>\n\n</mapping_data>\n\n</mapping_data_iter>\n</mapping_preset>\n"),
              std::string::npos);
}

TEST(mapping_records_xml, records_read_back_and_older_forms_are_accepted)
{
    // A record written and read back; the parameters keep their id, name and values.
    mapping_data m = binding("DMX", "</sid> 1 </cid> 7 ", 4, true);
    auto channel = std::make_shared<kesa::auto_parameter_float2>();
    channel->id = 3;
    channel->name = "Universe channel";
    channel->components[0].value = 2;
    channel->components[1].value = 12;
    m.external_event.parameters[3] = channel;
    mapping_data back;
    std::istringstream is(text_of(m) + "<next>");
    is >> back;
    EXPECT_EQ(back.id, 4);
    EXPECT_EQ(back.external_device_type, "DMX");
    EXPECT_EQ(back.local_event.string_id, "</sid> 1 </cid> 7");
    EXPECT_EQ(back.local_event.l_values, (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(back.local_event.list_caller_id, -1.0);
    EXPECT_DOUBLE_EQ(back.local_event.max_value, 1.5);
    EXPECT_EQ(back.external_event.mapping_mode, 2);
    EXPECT_TRUE(back.dynamic);
    EXPECT_FALSE(back.active) << "a dynamic mapping reads inactive";
    ASSERT_EQ(back.external_event.parameters.count(3), 1u);
    const auto& p = *back.external_event.parameters.at(3);
    EXPECT_STREQ(p.type_name(), "auto_parameter_float2");
    EXPECT_EQ(p.name, "Universe channel");
    EXPECT_EQ(p.components[1].value, 12);
    std::string rest;
    is >> rest;
    EXPECT_EQ(rest, "<next>");

    // A reader not at its element reads nothing and leaves the stream.
    std::istringstream other("<other>\n1\n</other>\n");
    mapping_data untouched;
    other >> untouched;
    EXPECT_EQ(untouched.id, -1);
    other >> rest;
    EXPECT_EQ(rest, "<other>");

    // Older forms: "Art-Net", tag pairs, the one-line tag, multi-line texts,
    // inline mappings in a preset and ids given from the preset's counter.
    const std::string older = "<mapping_preset>\n<name>\nOld show\n</name>\n"
                              "<next_generate_mapping_data_id>\n8\n</next_generate_mapping_data_id>\n"
                              "<mapping_data_iter>\n<mapping_data>\n<id>\n-1\n</id>\n"
                              "<external_device_type>\nArt-Net\n</external_device_type>\n"
                              "<local_event>\n<local_event_data>\n<string_id>\n  </cid> 4\n\n  </p> 2  \n</string_id>\n"
                              "<l_values> 5 x 6 </l_values>\n<unknown>\n1\n</unknown>\n</local_event_data>\n</local_event>\n"
                              "<external_event>\n<external_event_data>\n<tag>\nUNI=1 CHAN=12\n</tag>\n"
                              "<tags>\n<tag_data>\n<t>\nKEY\n</t>\n<v>\n60\n</v>\n</tag_data>\n</tags>\n"
                              "</external_event_data>\n</external_event>\n</mapping_data>\n</mapping_data_iter>\n"
                              "<mapping_data>\n<id>\n-1\n</id>\n<external_device_type>\nArt-Net\n</external_device_type>\n"
                              "<dynamic>\n1\n</dynamic>\n</mapping_data>\n"
                              "</mapping_preset>\n";
    mapping_preset preset;
    std::istringstream in(older);
    in >> preset;
    EXPECT_EQ(preset.name, "Old show");
    EXPECT_EQ(preset.id, -1);
    EXPECT_EQ(preset.next_generate_mapping_data_id, 10);
    ASSERT_EQ(preset.mappings.count("DMX"), 1u);
    const mapping_data& current = preset.mappings.at("DMX")[0];
    EXPECT_EQ(current.id, 8);
    EXPECT_EQ(current.local_event.string_id, "</cid> 4 </p> 2");
    EXPECT_EQ(current.local_event.l_values, (std::vector<std::int32_t>{5, 0, 6}));
    EXPECT_EQ(current.external_event.tags,
              (std::map<std::string, std::string>{{"CHAN", "12"}, {"KEY", "60"}, {"UNI", "1"}}));
    ASSERT_EQ(preset.mappings.count("Art-Net"), 1u) << "the inline form keeps its type name as written";
    EXPECT_EQ(preset.mappings.at("Art-Net")[0].id, 9);
    EXPECT_TRUE(preset.mappings.at("Art-Net")[0].active) << "the inline form has no dynamic flag";

    // A counter read at the largest id gives it on without overflowing.
    std::istringstream full("<mapping_preset>\n<next_generate_mapping_data_id>\n2147483647\n"
                            "</next_generate_mapping_data_id>\n<mapping_data>\n</mapping_data>\n"
                            "<mapping_data>\n</mapping_data>\n</mapping_preset>\n");
    mapping_preset last;
    full >> last;
    ASSERT_EQ(last.mappings.at("No Type").size(), 2u);
    EXPECT_EQ(last.mappings.at("No Type")[1].id, 2147483647);
    EXPECT_EQ(last.next_generate_mapping_data_id, 2147483647);
}

TEST_F(mapping_manager_xml, the_manager_is_written_as_one_element_and_read_back)
{
    EXPECT_EQ(written(), "<mapping_manager>\n"
                         "\n<current_preset_id>\n0\n</current_preset_id>\n"
                         "\n<next_generate_preset_id>\n1\n</next_generate_preset_id>\n"
                         "\n<global_preset>\n<mapping_preset>\n\n<name>\nGlobal Mappings\n</name>\n"
                         "\n<id>\n0\n</id>\n\n<next_generate_mapping_data_id>\n0\n</next_generate_mapping_data_id>\n"
                         "</mapping_preset>\n\n</global_preset>\n"
                         "\n<mapping_widget_size>\n1004 150\n</mapping_widget_size>\n"
                         "</mapping_manager>\n");

    mm.add_mapping(binding("MIDI", "</cid> 12 </p> 1", -1, true));
    mm.add_mapping(binding("DMX", "</cid> 123 </p> 1", -1));
    mapping_preset second("Second", 2, {});
    second.mappings["OSC"].push_back(binding("OSC", "</cid> 12 </p> 2", 0));
    mm.add_preset(mapping_preset("First", 1, {}));
    mm.add_preset(second);
    mm.set_current_preset_id(2);
    const std::string text = written();

    mm.clear();
    mm.acknowledge_change();
    bool told = false;
    const auto token = mm.change_signal.connect([&] { told = mm.refresh_requested(); });
    read(text);
    EXPECT_TRUE(told) << "the panel refresh is requested before the change is told";
    EXPECT_TRUE(mm.sync_requested());
    EXPECT_TRUE(mm.mappings_changed());
    EXPECT_TRUE(mm.legacy_check_pending());
    EXPECT_EQ(written(), text);
    EXPECT_EQ(mm.current_preset_id(), 2);
    EXPECT_EQ(mm.next_generate_preset_id(), 3);
    const auto global = mm.mappings();
    ASSERT_EQ(global.size(), 2u);
    EXPECT_EQ(global[0].external_device_type, "DMX");
    EXPECT_EQ(global[0].id, 1);
    EXPECT_TRUE(global[0].active);
    EXPECT_FALSE(global[1].active) << "dynamic mappings come back inactive";
    const auto presets = mm.presets();
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].name, "First");
    EXPECT_EQ(presets[1].mappings.at("OSC").size(), 1u);
}

TEST_F(mapping_manager_xml, reading_replaces_presets_and_keeps_what_the_text_leaves_out)
{
    mm.add_mapping(binding("MIDI", "</cid> 1 </p> 1", -1));
    mm.add_preset(mapping_preset("Old", 1, {}));
    mm.acknowledge_change();

    // Not our element: nothing read, no request raised, the stream in place.
    std::istringstream other("<scene_graph>\n</scene_graph>\n");
    mm.read_xml(other);
    EXPECT_FALSE(mm.mappings_changed());
    EXPECT_EQ(mm.presets().size(), 1u);
    std::string token;
    other >> token;
    EXPECT_EQ(token, "<scene_graph>");

    // The older root name; no global preset (its mappings stay); a preset
    // without an id is dropped, the others keep their order; the size and
    // unknown elements.
    read("<mappable_io_module_manager>\n<mapping_list_size> 0 </mapping_list_size>\n"
         "<preset_iter>\n<mapping_preset>\n<name>\nA\n</name>\n<id>\n4\n</id>\n</mapping_preset>\n</preset_iter>\n"
         "<preset_iter>\n<mapping_preset>\n<name>\nno id\n</name>\n</mapping_preset>\n</preset_iter>\n"
         "<preset_iter>\n<mapping_preset>\n<name>\nB\n</name>\n<id>\n5\n</id>\n</mapping_preset>\n</preset_iter>\n"
         "<mapping_widget_size>\n800 90\n</mapping_widget_size>\n"
         "</mappable_io_module_manager>\n");
    EXPECT_TRUE(mm.mappings_changed());
    EXPECT_EQ(mm.mappings().size(), 1u);
    const auto presets = mm.presets();
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].name, "A");
    EXPECT_EQ(presets[1].name, "B");
    EXPECT_EQ(mm.mapping_widget_size(), (std::array<std::int32_t, 2>{800, 90}));

    // A value that does not parse stops the reading with what was read.
    read("<mapping_manager>\n<current_preset_id>\n7\n</current_preset_id>\n"
         "<next_generate_preset_id>\nlots\n</next_generate_preset_id>\n"
         "<preset_iter>\n<mapping_preset>\n<id>\n9\n</id>\n</mapping_preset>\n</preset_iter>\n</mapping_manager>\n");
    EXPECT_EQ(mm.current_preset_id(), 7);
    EXPECT_TRUE(mm.presets().empty());
}

TEST_F(mapping_manager_xml, duplicating_and_removing_give_fragments)
{
    mm.acknowledge_change();
    mm.add_mapping(binding("MIDI", "</cid> 12 </p> 1", -1, true));
    mm.add_mapping(binding("MIDI", "</cid> 123 </p> 1", -1));
    // Nothing duplicated: an empty fragment and no refresh.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"", "</cid> 5 "},
                                   {"</cid> 12 ", ""},
                                   {"</cid> 99 ", "</cid> 5 "}}) {
        std::ostringstream os;
        mm.write_mappings_xml(os, from, to);
        EXPECT_EQ(os.str(), "<mappings>\n\n</mappings>\n");
    }
    EXPECT_EQ(mm.mappings().size(), 2u);

    std::ostringstream copies;
    mm.write_mappings_xml(copies, "</cid> 12 ", "</cid> 12 </cid> 12 ");
    auto list = mm.mappings();
    ASSERT_EQ(list.size(), 3u) << "a copy is not copied again";
    EXPECT_EQ(list[2].id, 2);
    EXPECT_FALSE(list[2].active);
    EXPECT_TRUE(list[0].active) << "the source is untouched";
    EXPECT_EQ(copies.str(), "<mappings>\n" + text_of(list[2]) + "\n</mappings>\n");
    EXPECT_TRUE(mm.refresh_requested());
    EXPECT_FALSE(mm.mappings_changed()) << "neither operation tells a change";

    std::ostringstream removed;
    mm.write_item_mappings_xml(removed, "</cid> 12 ", -1);
    EXPECT_EQ(removed.str(), "<mappings>\n" + text_of(list[0]) + text_of(list[2]) + "\n</mappings>\n");
    ASSERT_EQ(mm.mappings().size(), 1u);
    EXPECT_EQ(mm.mappings()[0].local_event.string_id, "</cid> 123 </p> 1");
}

} // namespace
